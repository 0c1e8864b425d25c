/*
 * Turns the words after the program name into a RenderOptions, checking the syntax and every value
 * that needs no file: numbers, layout names, parameter identifiers and colours. parseArguments
 * walks the words once, left to right. An option that takes a value consumes the next word, and
 * per-track options attach to the track most recently opened by --track, so they must come after
 * it. The first problem stops the walk and returns the options read so far with a one-line
 * message. After the walk, help and parameter listing skip the remaining checks, and a demo render
 * refuses explicit tracks and output.
 */
#include "RenderOptions.h"

#include "parameters/Parameters.h"

#include <cmath>

namespace quenda::render
{

// strtod stops at the first character it cannot use. Requiring that it ends at the terminator
// rejects trailing text such as "12dB", and requiring that end moved rejects text with no number
// at all. isfinite rejects "inf" and "nan", which strtod accepts. For example, " 0.5 " trims to
// "0.5" and gives 0.5.
bool parseNumber(const juce::String& text, double& value)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return false;

    // The pointer refers to the bytes of trimmed, so it is valid only while trimmed lives, which
    // covers the strtod call.
    const auto* start = trimmed.toRawUTF8();
    char* end = nullptr;
    value = std::strtod(start, &end);
    return end != start && *end == '\0' && std::isfinite(value);
}

namespace
{
// A linear scan of the specs rows, matching the identifier exactly against each row's id.
bool isKnownParameter(const juce::String& id)
{
    for (const auto& row : specs)
        if (id == row.id)
            return true;
    return false;
}
} // namespace

// Splits at the first '=', so "mix=1=2" gives the id "mix" and the value "1=2", which parseNumber
// then refuses. The checks run in order: shape, then identifier, then number, and only the first
// failure is reported. On success the setting keeps the trimmed value text, so the parsed double
// serves only as a check.
std::optional<ParameterSetting> parseSetting(const juce::String& text, juce::String& error)
{
    const auto id = text.upToFirstOccurrenceOf("=", false, false).trim();
    const auto number = text.fromFirstOccurrenceOf("=", false, false).trim();
    if (! text.contains("=") || id.isEmpty())
        error = "--set needs ID=VALUE, got '" + text + "'";
    else if (! isKnownParameter(id))
        error = "unknown parameter '" + id + "' (see --list-params)";
    else if (double parsed = 0.0; ! parseNumber(number, parsed))
        error = "value of " + id + " is not a number: '" + number + "'";
    else
        return ParameterSetting {id, number};
    return std::nullopt;
}

// Accepts exactly eight hexadecimal digits in either case, after an optional '#'. Spaces or a sign
// fail the containsOnly test. Eight digits always fit in 32 bits, so "#FF336699" becomes
// 0xFF336699 without loss.
std::optional<juce::uint32> parseColour(const juce::String& text)
{
    const auto digits = text.startsWithChar('#') ? text.substring(1) : text;
    if (digits.length() != 8 || ! digits.containsOnly("0123456789abcdefABCDEF"))
        return std::nullopt;
    return static_cast<juce::uint32>(digits.getHexValue64());
}

// The layout list is built from supportedLayoutNames, so the help text names the same layouts that
// --layout accepts.
juce::String usageText()
{
    return "usage: quenda-render -o OUT.wav [--block N] [--layout L] [--tail SECONDS]\n"
           "                     --track IN.wav [--set ID=VALUE]... [--track IN2.wav [--set ...]...]...\n"
           "       quenda-render --demo DIR [--block N] [--layout L] [--tail SECONDS]\n"
           "       quenda-render --list-params\n"
           "\n"
           "Hosts one Quenda instance per track, as a DAW does, and writes the sum of their outputs\n"
           "as a 32-bit float WAV at the input files' sample rate.\n"
           "\n"
           "  -o, --output FILE   output WAV file\n"
           "  --block N           host block size in samples (default 512)\n"
           "  --layout L          output layout: "
           + supportedLayoutNames().joinIntoString(", ")
           + " (default stereo)\n"
             "  --tail SECONDS      render this long past the end of the longest input (default 0)\n"
             "  --track FILE        a mono or stereo WAV input; the options after it apply to it\n"
             "  --set ID=VALUE      set a parameter of the current track in real units\n"
             "  --preset FILE       load a track preset into the current track\n"
             "  --ir FILE           import a WAV or AIFF impulse response as the track's room\n"
             "  --name TEXT         the track's name in the scene\n"
             "  --colour AARRGGBB   the track's colour in the scene, eight hexadecimal digits\n"
             "  --save-preset FILE  save the track's state, after its options, as a .quenda preset\n"
             "  A track's preset is loaded first, then its --set values, impulse response, name and\n"
             "  colour are applied, whatever their order.\n"
             "  --list-params       print the parameters: index, identifier, name, range, default, step\n"
             "  --demo DIR          render the built-in orchestral demo into DIR/demo-LAYOUT.wav\n"
             "  -h, --help          show this text\n";
}

ParseResult parseArguments(const juce::StringArray& arguments)
{
    ParseResult result;
    auto& options = result.options;

    // Records the message and returns a copy of the result, with the options filled in up to the
    // failing word; callers tell failure apart through ok().
    auto fail = [&result](const juce::String& message)
    {
        result.error = message;
        return result;
    };

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto argument = arguments[i];

        // Advances i past the consumed word, so the loop's own ++i moves on to the word after it.
        // On the last word it returns false and leaves value empty. A following option name, as in
        // "-o --track", is taken as the value.
        auto takeValue = [&](juce::String& value)
        {
            if (i + 1 >= arguments.size())
                return false;
            value = arguments[++i];
            return true;
        };

        juce::String value;

        if (argument == "-h" || argument == "--help")
        {
            options.showHelp = true;
        }
        else if (argument == "--list-params")
        {
            options.listParameters = true;
        }
        else if (argument == "-o" || argument == "--output")
        {
            if (! takeValue(value) || value.isEmpty())
                return fail("option " + argument + " needs a file name");
            // A relative name is resolved against the working directory at parse time.
            options.output = juce::File::getCurrentWorkingDirectory().getChildFile(value);
        }
        else if (argument == "--block")
        {
            double number = 0.0;
            // A whole number is required but may be written with a fraction: "256.0" gives 256,
            // while "256.5" and "0" are refused. A missing value shows as '' in the message.
            if (! takeValue(value) || ! parseNumber(value, number) || number != std::floor(number)
                || number < 1.0 || number > 65536.0)
                return fail("--block needs a whole number of samples from 1 to 65536, got '" + value + "'");
            options.blockSize = static_cast<int>(number);
        }
        else if (argument == "--layout")
        {
            if (! takeValue(value))
                return fail("--layout needs a layout name");
            // StringArray::contains compares case-sensitively here, so only the exact spellings in
            // supportedLayoutNames pass.
            if (! supportedLayoutNames().contains(value))
                return fail("unknown layout '" + value
                            + "' (use one of: " + supportedLayoutNames().joinIntoString(", ") + ")");
            options.layout = value;
        }
        else if (argument == "--tail")
        {
            double number = 0.0;
            if (! takeValue(value) || ! parseNumber(value, number) || number < 0.0 || number > 3600.0)
                return fail("--tail needs a number of seconds from 0 to 3600, got '" + value + "'");
            options.tailSeconds = number;
            // Records that --tail was given, so a demo render keeps its own tail unless one is
            // asked for.
            options.tailGiven = true;
        }
        else if (argument == "--demo")
        {
            if (! takeValue(value) || value.isEmpty())
                return fail("--demo needs a directory");
            options.demoDirectory = juce::File::getCurrentWorkingDirectory().getChildFile(value);
        }
        else if (argument == "--track")
        {
            if (! takeValue(value) || value.isEmpty())
                return fail("--track needs an input file");
            // Each --track opens a new track with no settings and no extras; the options that
            // follow it fill in back().
            options.tracks.push_back({juce::File::getCurrentWorkingDirectory().getChildFile(value), {}, {}});
        }
        else if (argument == "--set")
        {
            if (! takeValue(value))
                return fail("--set needs ID=VALUE");
            if (options.tracks.empty())
                return fail("--set " + value + " comes before any --track");

            juce::String error;
            const auto setting = parseSetting(value, error);
            if (! setting.has_value())
                return fail(error);
            // Settings are kept in command-line order, and a repeated identifier is not refused
            // here.
            options.tracks.back().settings.push_back(*setting);
        }
        else if (argument == "--preset" || argument == "--ir" || argument == "--save-preset"
                 || argument == "--name" || argument == "--colour")
        {
            if (! takeValue(value) || value.isEmpty())
                return fail(argument + " needs a value");
            if (options.tracks.empty())
                return fail(argument + " " + value + " comes before any --track");

            auto& extras = options.tracks.back().extras;
            // The value is resolved as a path even for --name and --colour, where that result goes
            // unused.
            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(value);
            // Refuses a second value for the same field of one track. The generic lambda serves
            // the file, string and colour fields alike.
            auto setOnce = [&](auto& field, auto newValue)
            {
                if (field.has_value())
                    return false;
                field = newValue;
                return true;
            };

            bool first = true;
            if (argument == "--preset")
                first = setOnce(extras.preset, file);
            else if (argument == "--ir")
                first = setOnce(extras.impulse, file);
            else if (argument == "--save-preset")
                first = setOnce(extras.savePreset, file);
            else if (argument == "--name")
                first = setOnce(extras.name, value);
            else
            {
                // The colour is validated before the repeat check, so a malformed second --colour
                // is reported as malformed.
                const auto colour = parseColour(value);
                if (! colour.has_value())
                    return fail("--colour needs eight hexadecimal digits AARRGGBB, got '" + value + "'");
                first = setOnce(extras.colour, *colour);
            }

            if (! first)
                return fail(argument + " is given twice for one track");
        }
        else
        {
            return fail("unknown option '" + argument + "' (see --help)");
        }
    }

    // Help or listing ends parsing without the output and track checks, so "--help" alone parses
    // as ok.
    if (options.showHelp || options.listParameters)
        return result;

    if (options.demoDirectory.has_value())
    {
        // Comparison with a default-constructed File shows whether -o was given at all.
        if (! options.tracks.empty() || options.output != juce::File())
            return fail("--demo renders its own tracks; it takes no --track or -o");
        return result;
    }

    if (options.output == juce::File())
        return fail("no output file (use -o OUT.wav)");
    if (options.tracks.empty())
        return fail("no input track (use --track IN.wav)");

    return result;
}

} // namespace quenda::render
