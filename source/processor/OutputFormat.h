#pragma once

#include "engine/Decoder.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace quenda
{

/** True for the output channel sets the plug-in renders: stereo, 5.1, 7.1, 5.1.4, 7.1.4, 7.1.6,
    9.1.6 and third-order ambisonics (AmbiX). */
bool supportedOutput(const juce::AudioChannelSet& set);

/** Loudspeaker direction and LFE flag of an output channel type; types that are no loudspeaker of
    a supported layout face the front. */
hoa::Speaker speakerFor(juce::AudioChannelSet::ChannelType type);

/** The speaker table of an output set: one entry per channel (at most 16), the rest zero. */
std::array<hoa::Speaker, hoa::maxSpeakers> speakersFor(const juce::AudioChannelSet& set);

/** The output sets the plug-in accepts, in the order stereo, 5.1, 7.1, 5.1.4, 7.1.4, 7.1.6, 9.1.6,
    AmbiX. */
std::array<juce::AudioChannelSet, 8> supportedOutputSets();

} // namespace quenda
