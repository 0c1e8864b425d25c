#pragma once

#include "SnapshotOptions.h"

#include <juce_graphics/juce_graphics.h>

namespace quenda::snapshot
{

/** Builds the scene the options ask for in this process (the pictured instance first, then the
    demo tracks, then the named ones, each restored and set as a host would), opens the pictured
    instance's editor without a window, sets its view, lets it refresh once and renders it with
    its controls. Fails with a one-line message when a track's options cannot be applied or the
    row to select does not exist. */
juce::Result renderSnapshot(const SnapshotOptions& options, juce::Image& picture);

/** Writes a picture as PNG. The file appears only when it is complete. */
juce::Result writePng(const juce::File& file, const juce::Image& picture);

} // namespace quenda::snapshot
