#pragma once

#include <juce_core/juce_core.h>

class QuendaProcessor;

/** Track presets: one track's state saved to and loaded from a ".quenda" file. */
namespace quenda::state
{

/** The processor's track state as preset text (the XML document with its declaration), with the
    track name, colour and artwork the scene holds; empty if it cannot be made. */
juce::String presetText(QuendaProcessor& processor);

/** Saves the processor's track state as a preset: writes the state document as XML text to
    presetFileFor(chosen). An empty file writes nothing. Returns the written file through
    writtenFile when given. */
juce::Result savePreset(QuendaProcessor& processor, const juce::File& chosen,
                        juce::File* writtenFile = nullptr);

/** Loads a preset file into the processor. Any file whose root element is "QuendaState" loads,
    whatever its extension; other files change nothing and fail with a message. Without
    withImpulse the preset's impulse-response path is left out, for a caller that imports its own
    response. */
juce::Result loadPreset(QuendaProcessor& processor, const juce::File& file, bool withImpulse = true);

} // namespace quenda::state
