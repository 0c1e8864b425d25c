#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

namespace quenda::render
{

/** One parameter setting of a track as written on the command line: identifier and value text. */
struct ParameterSetting
{
    juce::String id;
    juce::String valueText;
};

/** One track of a render: its input file and the options that followed its --track. */
/** What a track takes besides its parameter settings: preset, impulse response, scene name and
    colour, and where to save its state as a preset. */
struct TrackExtras
{
    std::optional<juce::File> preset;
    std::optional<juce::File> impulse;
    std::optional<juce::String> name;
    std::optional<juce::uint32> colour;
    std::optional<juce::File> savePreset;
};

struct TrackOptions
{
    juce::File input;
    std::vector<ParameterSetting> settings;
    TrackExtras extras;
};

/** Everything the command line asks for. */
struct RenderOptions
{
    juce::File output;
    int blockSize = 512;
    juce::String layout = "stereo";
    double tailSeconds = 0.0;
    bool tailGiven = false;
    std::vector<TrackOptions> tracks;
    bool listParameters = false;
    bool showHelp = false;
    std::optional<juce::File> demoDirectory;
};

/** Result of parsing: the options, or the one-line message that explains why they are unusable. */
struct ParseResult
{
    RenderOptions options;
    juce::String error;

    bool ok() const { return error.isEmpty(); }
};

/** Reads a number the way the command line takes it: the whole text (spaces around it aside) is one
    finite number. */
bool parseNumber(const juce::String& text, double& value);

/** Reads the ID=VALUE of a --set: a known parameter identifier and a number. Empty, with the
    one-line reason in error, when either is not. */
std::optional<ParameterSetting> parseSetting(const juce::String& text, juce::String& error);

/** Reads a --colour: eight hexadecimal digits AARRGGBB, optionally after a '#'. */
std::optional<juce::uint32> parseColour(const juce::String& text);

/** Parses the arguments after the program name. Checks the syntax and the option values that need
    no files (block size, tail, layout name, parameter identifiers and values). */
ParseResult parseArguments(const juce::StringArray& arguments);

/** The usage text printed by --help. */
juce::String usageText();

/** Output layouts the renderer accepts, by name (defined with the layouts themselves in Render.cpp). */
juce::StringArray supportedLayoutNames();

} // namespace quenda::render
