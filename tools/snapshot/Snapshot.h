#pragma once

#include "SnapshotOptions.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <vector>

class QuendaEditor;
class QuendaProcessor;

namespace quenda::snapshot
{

/** The sample rate and block size every instance of a snapshot's scene is prepared for. */
constexpr double sceneSampleRate = 48000.0;
constexpr int sceneBlockSize = 512;

/** The instances of a snapshot's scene in list order: the pictured one first, then the demo
    tracks, then the named ones. */
struct SnapshotScene
{
    SnapshotScene();
    ~SnapshotScene();

    std::vector<std::unique_ptr<QuendaProcessor>> processors;
    std::vector<int> demoSeats; ///< for each instance, the index of its demo seat, or -1
};

/** Builds the scene the options ask for in this process, each instance prepared and restored and
    set as a host would. Fails with a one-line message when a track's options cannot be applied. */
juce::Result buildScene(const SnapshotOptions& options, SnapshotScene& scene);

/** Opens the pictured instance's editor without a window, in the mode and with the switches the
    options ask for. */
juce::Result openEditor(const SnapshotOptions& options, SnapshotScene& scene,
                        std::unique_ptr<QuendaEditor>& editor);

/** Selects the track-list row the options ask for, if any; fails when the row does not exist. */
juce::Result selectRow(const SnapshotOptions& options, QuendaEditor& editor);

/** Builds the scene the options ask for, opens the pictured instance's editor without a window,
    sets its view, lets it refresh once and renders it with its controls. Fails with a one-line
    message when a track's options cannot be applied or the row to select does not exist. */
juce::Result renderSnapshot(const SnapshotOptions& options, juce::Image& picture);

/** Writes a picture as PNG. The file appears only when it is complete. */
juce::Result writePng(const juce::File& file, const juce::Image& picture);

} // namespace quenda::snapshot
