#pragma once

#include "RenderOptions.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

class QuendaProcessor;

namespace quenda::render
{

/** One track ready to render: its audio and its parameter settings. */
struct TrackSource
{
    juce::String name;
    juce::AudioBuffer<float> audio;
    std::vector<ParameterSetting> settings;
    TrackExtras extras;
};

/** A complete render: the tracks, their common sample rate and how the host runs them. */
struct RenderJob
{
    double sampleRate = 48000.0;
    int blockSize = 512;
    juce::String layout = "stereo";
    double tailSeconds = 0.0;
    std::vector<TrackSource> tracks;
};

/** A track preset asked for with --save-preset: where it goes and its text. It is written only
    once the render's output is. */
struct PendingPreset
{
    juce::File file;
    juce::String text;
};

/** Receives the rendered fraction (0 .. 1) now and then during a render. */
using ProgressCallback = std::function<void(double)>;

/** The output channel set of a layout name; an empty set for an unknown name. */
juce::AudioChannelSet outputChannelSet(const juce::String& layoutName);

/** Reads every track's input file into the job. Fails with a one-line message on a missing or
    unreadable file, a channel count other than 1 or 2, or sample rates that differ. */
juce::Result loadTracks(const RenderOptions& options, RenderJob& job);

/** Applies a track's options to a processor in a fixed order, whatever their order on the command
    line: preset, parameter settings (in real units, as a host writes them), impulse response,
    then name and colour in the shared scene. Fails with a one-line message on an unknown
    parameter, a preset that does not load or an impulse response that does not import. */
juce::Result applyTrackOptions(QuendaProcessor& processor, const std::vector<ParameterSetting>& settings,
                               const TrackExtras& extras);

/** Hosts one processor per track in this process, runs them block by block as a DAW does and
    sums their outputs into mix (resized to the layout's channels and the render length).

    Before the render every instance runs on silence until its placement has settled and its
    imported impulse response is active, so the render sounds like a host that has finished
    loading. A failed preset or impulse import ends the render with its message. The presets asked
    for with --save-preset are collected into presets, to be written after the output. */
juce::Result renderMix(const RenderJob& job, juce::AudioBuffer<float>& mix,
                       const ProgressCallback& progress = {}, std::vector<PendingPreset>* presets = nullptr);

/** Writes the presets collected by a render; fails on the first that cannot be written. */
juce::Result writePresets(const std::vector<PendingPreset>& presets);

/** Writes a 32-bit float WAV. The file appears only when it is complete: it is written beside the
    target, checked after the last byte is flushed, and renamed at the end. A target that is a
    directory is refused. */
juce::Result writeWav(const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate);

} // namespace quenda::render
