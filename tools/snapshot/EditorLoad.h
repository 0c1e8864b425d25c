#pragma once

#include "SnapshotOptions.h"

#include <juce_graphics/juce_graphics.h>

namespace quenda::snapshot
{

/** What a timed run of a snapshot's scene measured: the CPU time the process spent while its
    tracks played at real time pace, with the editor shown in a window or not opened at all. CPU
    figures are shares of one core (1 is one core busy all the time). */
struct EditorLoad
{
    int instances = 0;
    bool editorShown = false;
    double settleSeconds = 0.0; ///< run before the measurement, not counted
    double seconds = 0.0;       ///< wall-clock time measured
    double processCpu = 0.0;    ///< every thread of the process
    double messageThreadCpu = 0.0;
    double audioThreadCpu = 0.0;
    juce::int64 audioBlocks = 0; ///< blocks every instance processed while measured
    int framesPainted = 0;       ///< times the window was painted while measured
    double paintedPixels = 0.0;  ///< editor pixels painted while measured (bounds of each frame)
    double editorPixels = 0.0;   ///< the editor's whole area
};

/** Builds the scene the options ask for and runs it for options.showSeconds after a settling
    second: a background thread plays every instance at real time pace (the demo tracks their
    demo stems, the others quiet noise) while the message loop runs, with the pictured instance's
    editor in a window on the desktop unless options.openEditor is false. When picture is given
    and the editor was shown, it receives what the editor shows at the end. Fails with a one-line
    message when the scene cannot be built, there is no display for the window, or the window was
    never painted. */
juce::Result measureEditorLoad(const SnapshotOptions& options, EditorLoad& load,
                               juce::Image* picture = nullptr);

/** The lines quenda-snapshot prints for a timed run; the first reads
    "process CPU (all threads): P % of one core". */
juce::String describeLoad(const EditorLoad& load);

} // namespace quenda::snapshot
