/*
 * Turns the quenda-snapshot command line into SnapshotOptions and supplies its usage text.
 * Arguments are read left to right; any option with a value takes the next argument, and per-track
 * options go to the pictured track until the first --track, then to the most recently added track.
 * The first bad argument ends the parse, with a one-line message in the result's error. After the
 * loop, rules tying --no-editor, --show-seconds and -o together are checked. The ranges accepted
 * here keep later indexing of the demo seats in bounds.
 */
#include "SnapshotOptions.h"

#include "Demo.h"

#include <cmath>

namespace quenda::snapshot
{

namespace
{
/** Reads "on" or "off". */
std::optional<bool> parseSwitch(const juce::String& text)
{
    // Exact, case-sensitive match: "On", "yes" or "1" all give no value.
    if (text == "on")
        return true;
    if (text == "off")
        return false;
    return std::nullopt;
}

/** Reads a number within [minimum, maximum]; whole when asked. */
std::optional<double> parseWithin(const juce::String& text, double minimum, double maximum, bool whole)
{
    // Both bounds are inclusive, and whole rejects fractions: "2.5" fails because its floor is 2,
    // while "3" passes.
    double value = 0.0;
    if (! render::parseNumber(text, value) || value < minimum || value > maximum
        || (whole && value != std::floor(value)))
        return std::nullopt;
    return value;
}
} // namespace

juce::String snapshotUsageText()
{
    // Counted at run time, so the help text always matches the demo's seat list.
    const auto demoCount = juce::String(static_cast<int>(render::demoSeats().size()));
    return "usage: quenda-snapshot -o OUT.png [--view live|layout] [--fields on|off] [--grid on|off]\n"
           "                       [--select ROW] [--signal LEVEL] [--scale S]\n"
           "                       [--show-seconds N [--no-editor]]\n"
           "                       [--preset FILE] [--set ID=VALUE]... [--name TEXT] [--colour AARRGGBB]\n"
           "                       [--demo-tracks N] [--track NAME [--set ID=VALUE]... [--preset FILE]\n"
           "                                                   [--colour AARRGGBB]]...\n"
           "\n"
           "Opens the editor of one Quenda instance without a display, with further instances in the\n"
           "same scene, and writes what it shows as a PNG picture.\n"
           "\n"
           "  -o, --output FILE   the PNG file to write\n"
           "  --view V            live (every track of the scene group, the default) or layout (the\n"
           "                      orchestra seating plan kept in the instance's state)\n"
           "  --fields on|off     the \"Fields\" switch (default: as the state says, on when new)\n"
           "  --grid on|off       the \"1 m grid\" switch (default on)\n"
           "  --select ROW        select this row of the track list (0 is the first)\n"
           "  --signal LEVEL      every track first plays a 220 Hz tone of this amplitude (0 to 2) for\n"
           "                      a quarter of a second, so the level rings and the meter show\n"
           "  --scale S           picture pixels per editor pixel, 0.25 to 4 (default 1: 1220 x 780)\n"
           "\n"
           "The pictured instance, options before any --track:\n"
           "  --preset FILE       restore it from a .quenda track preset (default: a new instance)\n"
           "  --set ID=VALUE      set one of its parameters in real units (see quenda-render\n"
           "                      --list-params), after the preset\n"
           "  --name TEXT         its track name\n"
           "  --colour AARRGGBB   its track colour, eight hexadecimal digits\n"
           "\n"
           "Further tracks in the scene, in list order after the pictured one:\n"
           "  --demo-tracks N     the first N (0 to "
           + demoCount
           + ") tracks of quenda-render's demo, by name and seat\n"
             "  --track NAME        one more track of that name; the --set, --preset and --colour after\n"
             "                      it apply to it\n"
             "\n"
             "What the open editor costs (needs a display; scripts/editor-load.sh brings its own):\n"
             "  --show-seconds N    show the editor in a window for 1 + N seconds (0.1 to 3600) with its\n"
             "                      refresh running while a background thread plays every track at real\n"
             "                      time pace (512-sample blocks at 48 kHz: the demo tracks their demo\n"
             "                      stems, the others quiet noise), then print the CPU time of the whole\n"
             "                      process over the last N seconds as a share of one core; -o is\n"
             "                      optional and pictures the editor at the end\n"
             "  --no-editor         the same run with the editor never opened, for the baseline\n"
             "\n"
             "  -h, --help          show this text\n";
}

SnapshotParse parseSnapshotArguments(const juce::StringArray& arguments)
{
    SnapshotParse result;
    auto& options = result.options;
    // The returned result carries the message together with whatever options were parsed before
    // the failure.
    auto fail = [&result](const juce::String& message)
    {
        result.error = message;
        return result;
    };

    // The track the per-track options go to: the pictured one until the first --track.
    auto current = [&options]() -> SnapshotTrack&
    { return options.tracks.empty() ? options.own : options.tracks.back(); };
    const auto demoCount = static_cast<int>(render::demoSeats().size());

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto argument = arguments[i];
        juce::String value;
        // Advancing i here means the loop resumes after the value. An empty argument counts as
        // missing, so --name "" fails with "needs a value".
        auto takeValue = [&]
        {
            if (i + 1 >= arguments.size())
                return false;
            value = arguments[++i];
            return ! value.isEmpty();
        };

        // Help does not stop the loop, so an unknown or malformed option after -h still fails the
        // parse.
        if (argument == "-h" || argument == "--help")
        {
            options.showHelp = true;
            continue;
        }
        if (argument == "--no-editor")
        {
            options.openEditor = false;
            continue;
        }
        // Built once; anything that is neither here nor one of the two flags fails, stray
        // positional arguments included.
        static const juce::StringArray valueOptions {
            "-o",       "--output", "--view",  "--fields",      "--grid",
            "--select", "--signal", "--scale", "--demo-tracks", "--track",
            "--set",    "--preset", "--name",  "--colour",      "--show-seconds"};
        if (! valueOptions.contains(argument))
            return fail("unknown option '" + argument + "' (see --help)");
        if (! takeValue())
            return fail("option " + argument + " needs a value");

        // A relative path is resolved against the working directory at parse time.
        if (argument == "-o" || argument == "--output")
            options.output = juce::File::getCurrentWorkingDirectory().getChildFile(value);
        else if (argument == "--view")
        {
            if (value != "live" && value != "layout")
                return fail("--view needs live or layout, got '" + value + "'");
            options.liveView = value == "live";
        }
        else if (argument == "--fields" || argument == "--grid")
        {
            const auto on = parseSwitch(value);
            if (! on.has_value())
                return fail(argument + " needs on or off, got '" + value + "'");
            if (argument == "--fields")
                options.fields = *on;
            else
                options.grid = *on;
        }
        else if (argument == "--select")
        {
            // The upper bound keeps the cast to int in range; whether the row exists is checked
            // only once the editor is open, by selectRow.
            const auto row = parseWithin(value, 0.0, 1.0e6, true);
            if (! row.has_value())
                return fail("--select needs a row number from 0, got '" + value + "'");
            options.selectedRow = static_cast<int>(*row);
        }
        else if (argument == "--signal")
        {
            const auto level = parseWithin(value, 0.0, 2.0, false);
            if (! level.has_value())
                return fail("--signal needs an amplitude from 0 to 2, got '" + value + "'");
            options.signal = static_cast<float>(*level);
        }
        else if (argument == "--scale")
        {
            const auto scale = parseWithin(value, 0.25, 4.0, false);
            if (! scale.has_value())
                return fail("--scale needs a factor from 0.25 to 4, got '" + value + "'");
            options.scale = static_cast<float>(*scale);
        }
        else if (argument == "--show-seconds")
        {
            // At 0.1 s the measured window is 0.1 s, after the fixed one-second settling run.
            const auto seconds = parseWithin(value, 0.1, 3600.0, false);
            if (! seconds.has_value())
                return fail("--show-seconds needs a number of seconds from 0.1 to 3600, got '" + value + "'");
            options.showSeconds = *seconds;
        }
        else if (argument == "--demo-tracks")
        {
            // The bound ties the count to the demo seats, so buildScene can index them directly.
            const auto count = parseWithin(value, 0.0, demoCount, true);
            if (! count.has_value())
                return fail("--demo-tracks needs a whole number from 0 to " + juce::String(demoCount)
                            + ", got '" + value + "'");
            options.demoTracks = static_cast<int>(*count);
        }
        else if (argument == "--track")
        {
            // A new track named by the value; the per-track options that follow reach it through
            // current().
            options.tracks.push_back({});
            options.tracks.back().extras.name = value;
        }
        else if (argument == "--set")
        {
            juce::String error;
            const auto setting = render::parseSetting(value, error);
            if (! setting.has_value())
                return fail(error);
            // --set may repeat for one track; the settings are kept in the order given.
            current().settings.push_back(*setting);
        }
        else // --preset, --name or --colour
        {
            auto& extras = current().extras;
            bool given = false;
            if (argument == "--preset")
            {
                // given records a value set earlier for this track; the new value is stored but
                // the whole parse then fails.
                given = extras.preset.has_value();
                extras.preset = juce::File::getCurrentWorkingDirectory().getChildFile(value);
            }
            else if (argument == "--name")
            {
                given = extras.name.has_value();
                extras.name = value;
            }
            else
            {
                // The colour's format is checked first, so a malformed repeat reports the format
                // and not the repetition.
                const auto colour = render::parseColour(value);
                if (! colour.has_value())
                    return fail("--colour needs eight hexadecimal digits AARRGGBB, got '" + value + "'");
                given = extras.colour.has_value();
                extras.colour = *colour;
            }
            if (given)
                return fail(argument + " is given twice for one track");
        }
    }

    // Help returns before the cross-checks, so --help alone succeeds without -o.
    if (options.showHelp)
        return result;
    // --no-editor only means something for a timed run.
    if (! options.openEditor && ! options.showSeconds.has_value())
        return fail("--no-editor is for a timed run: give --show-seconds N");
    // Comparing with a default File tells whether -o was given.
    if (! options.openEditor && options.output != juce::File())
        return fail("-o pictures the editor, which --no-editor never opens");
    // A timed run may leave out -o; any other run needs it.
    if (! options.showSeconds.has_value() && options.output == juce::File())
        return fail("no output file (use -o OUT.png)");
    return result;
}

} // namespace quenda::snapshot
