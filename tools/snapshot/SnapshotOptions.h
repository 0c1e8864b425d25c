#pragma once

#include "RenderOptions.h"

#include <optional>
#include <vector>

namespace quenda::snapshot
{

/** One instance of the pictured scene: its parameter settings and its preset, name and colour. */
struct SnapshotTrack
{
    std::vector<render::ParameterSetting> settings;
    render::TrackExtras extras;
};

/** Everything the command line of quenda-snapshot asks for. */
struct SnapshotOptions
{
    juce::File output;                 ///< the picture; may be left empty for a timed run
    bool liveView = true;              ///< live view ("DAW tracks" on) or the orchestra layout
    std::optional<bool> fields;        ///< the "Fields" switch; empty keeps what the state says
    bool grid = true;                  ///< the "1 m grid" switch
    std::optional<int> selectedRow;    ///< the track-list row to select; empty keeps the editor's choice
    float signal = 0.0f;               ///< amplitude of a test tone every track plays first, 0 for none
    float scale = 1.0f;                ///< picture pixels per editor pixel
    SnapshotTrack own;                 ///< the instance whose editor is pictured
    int demoTracks = 0;                ///< how many of the renderer's demo tracks join the scene
    std::vector<SnapshotTrack> tracks; ///< further named tracks, after the demo ones
    std::optional<double> showSeconds; ///< show the editor in a window this long, audio running, and measure
    bool openEditor = true;            ///< false for the same timed run without the editor (a baseline)
    bool showHelp = false;
};

/** Result of parsing: the options, or the one-line message that explains why they are unusable. */
struct SnapshotParse
{
    SnapshotOptions options;
    juce::String error;

    bool ok() const { return error.isEmpty(); }
};

/** Parses the arguments after the program name; checks everything that needs no file. */
SnapshotParse parseSnapshotArguments(const juce::StringArray& arguments);

/** The usage text printed by --help and on a missing argument. */
juce::String snapshotUsageText();

} // namespace quenda::snapshot
