// The renderer's command-line parser: what it accepts and the one-line reasons it gives for what it
// does not.

#include "RenderOptions.h"

#include <gtest/gtest.h>

#include <utility>

namespace
{
using quenda::render::parseArguments;

// Builds the argument list from a brace list of C strings, so each case can write its command line
// inline. An empty list gives an empty array, which is the "nothing" case.
juce::StringArray args(std::initializer_list<const char*> list)
{
    juce::StringArray result;
    for (const auto* item : list)
        result.add(item);
    return result;
}

// One command line the parser must refuse. It starts at the first option, with no program name.
struct RejectedCase
{
    // Names the case. The instantiation below turns it into the test name, so labels must be
    // unique and use only letters, digits and underscores.
    const char* label;
    juce::StringArray arguments;
    // A substring the error must contain. The full message may hold more, such as the offending
    // value.
    const char* messagePart;
};

// Test names and messages show the label only.
void PrintTo(const RejectedCase& c, std::ostream* os)
{
    *os << c.label;
}

class RejectedArguments : public ::testing::TestWithParam<RejectedCase>
{
};

// Every refused command line must fail, name its problem, and keep the reason on one line.
TEST_P(RejectedArguments, GiveAOneLineReason)
{
    const auto& c = GetParam();
    const auto result = parseArguments(c.arguments);

    // The test expects ok() to be false exactly when a reason is given.
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.error.contains(c.messagePart))
        << "message '" << result.error << "' lacks '" << c.messagePart << "'";
    // containsAnyOf looks for each character of "\r\n" on its own, so a carriage return or a line
    // feed anywhere fails the case. The executable tests in RenderTest count stderr lines and rely
    // on this.
    EXPECT_FALSE(result.error.containsAnyOf("\r\n")) << result.error;
}

// The cases pin rules that are easy to break. --set must follow a --track. Identifiers are case
// sensitive ("X" is not "x"). A value with trailing text ("0.5dB"), "nan" or "inf" is not a
// number. --block refuses 0, 1.5 and 65537. A bare word such as "in.wav" that does not follow
// --track is an unknown option. --demo may not be combined with --track or -o.
const RejectedCase rejectedCases[] {
    {"nothing", args({}), "no output file"},
    {"outputWithoutName", args({"-o"}), "-o needs a file name"},
    {"longOutputWithoutName", args({"--output"}), "--output needs a file name"},
    {"noTrack", args({"-o", "out.wav"}), "no input track"},
    {"noOutput", args({"--track", "in.wav"}), "no output file"},
    {"trackWithoutFile", args({"-o", "out.wav", "--track"}), "--track needs an input file"},
    {"setBeforeTrack", args({"-o", "out.wav", "--set", "x=1", "--track", "in.wav"}),
     "comes before any --track"},
    {"setWithoutValue", args({"-o", "out.wav", "--track", "in.wav", "--set"}), "--set needs ID=VALUE"},
    {"setWithoutEquals", args({"-o", "out.wav", "--track", "in.wav", "--set", "x"}),
     "--set needs ID=VALUE, got 'x'"},
    {"setWithoutId", args({"-o", "out.wav", "--track", "in.wav", "--set", "=1"}), "--set needs ID=VALUE"},
    {"unknownParameter", args({"-o", "out.wav", "--track", "in.wav", "--set", "loudness=3"}),
     "unknown parameter 'loudness'"},
    {"parameterIdIsCaseSensitive", args({"-o", "out.wav", "--track", "in.wav", "--set", "X=0"}),
     "unknown parameter 'X'"},
    {"wordValue", args({"-o", "out.wav", "--track", "in.wav", "--set", "x=left"}),
     "value of x is not a number: 'left'"},
    {"emptyValue", args({"-o", "out.wav", "--track", "in.wav", "--set", "x="}), "value of x is not a number"},
    {"trailingJunk", args({"-o", "out.wav", "--track", "in.wav", "--set", "wet=0.5dB"}),
     "value of wet is not a number"},
    {"notANumber", args({"-o", "out.wav", "--track", "in.wav", "--set", "wet=nan"}),
     "value of wet is not a number"},
    {"infinite", args({"-o", "out.wav", "--track", "in.wav", "--set", "gain=inf"}),
     "value of gain is not a number"},
    {"blockZero", args({"-o", "out.wav", "--track", "in.wav", "--block", "0"}),
     "--block needs a whole number"},
    {"blockFraction", args({"-o", "out.wav", "--track", "in.wav", "--block", "1.5"}),
     "--block needs a whole number"},
    {"blockTooLarge", args({"-o", "out.wav", "--track", "in.wav", "--block", "65537"}),
     "--block needs a whole number"},
    {"blockMissing", args({"-o", "out.wav", "--track", "in.wav", "--block"}), "--block needs a whole number"},
    {"tailNegative", args({"-o", "out.wav", "--track", "in.wav", "--tail", "-1"}),
     "--tail needs a number of seconds"},
    {"tailWord", args({"-o", "out.wav", "--track", "in.wav", "--tail", "long"}),
     "--tail needs a number of seconds"},
    {"unknownLayout", args({"-o", "out.wav", "--track", "in.wav", "--layout", "7.2"}),
     "unknown layout '7.2'"},
    {"layoutMissing", args({"-o", "out.wav", "--track", "in.wav", "--layout"}),
     "--layout needs a layout name"},
    {"unknownOption", args({"-o", "out.wav", "--track", "in.wav", "--frobnicate"}),
     "unknown option '--frobnicate'"},
    {"strayWord", args({"-o", "out.wav", "in.wav"}), "unknown option 'in.wav'"},
    {"demoWithTracks", args({"--demo", "dir", "--track", "in.wav"}), "--demo renders its own tracks"},
    {"demoWithOutput", args({"--demo", "dir", "-o", "out.wav"}), "--demo renders its own tracks"},
    {"demoWithoutDirectory", args({"--demo"}), "--demo needs a directory"},
};

INSTANTIATE_TEST_SUITE_P(RenderOptions, RejectedArguments, ::testing::ValuesIn(rejectedCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.label); });

// One command line that uses every option kind, with two tracks, each carrying its own --set
// values.
TEST(RenderOptions, ReadsAFullCommandLine)
{
    // The test expects relative paths ("mix/out.wav", "violins.wav") to resolve against the
    // current directory, and an absolute path ("/tmp/horns.wav") to be kept as given.
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    // " wet = 0 " checks that spaces around both the identifier and the value are trimmed. "x=-1"
    // checks that a value starting with a minus is not taken as an option. Each --set attaches to
    // the --track before it.
    const auto result =
        parseArguments(args({"-o", "mix/out.wav", "--block", "256", "--tail", "2.5", "--layout", "stereo",
                             "--track", "violins.wav", "--set", "x=-1", "--set", " wet = 0 ", "--track",
                             "/tmp/horns.wav", "--set", "depth=1e0"}));
    // ASSERT stops the test here, since the options are not worth reading after a parse failure.
    ASSERT_TRUE(result.ok()) << result.error;

    const auto& o = result.options;
    EXPECT_EQ(o.output, cwd.getChildFile("mix/out.wav"));
    EXPECT_EQ(o.blockSize, 256);
    EXPECT_DOUBLE_EQ(o.tailSeconds, 2.5);
    EXPECT_EQ(o.layout, "stereo");
    EXPECT_FALSE(o.listParameters);
    EXPECT_FALSE(o.showHelp);
    EXPECT_FALSE(o.demoDirectory.has_value());

    // The size is asserted before indexing, so a short list fails cleanly instead of indexing out
    // of range.
    ASSERT_EQ(o.tracks.size(), 2u);
    EXPECT_EQ(o.tracks[0].input, cwd.getChildFile("violins.wav"));
    ASSERT_EQ(o.tracks[0].settings.size(), 2u);
    EXPECT_EQ(o.tracks[0].settings[0].id, "x");
    EXPECT_EQ(o.tracks[0].settings[0].valueText, "-1");
    EXPECT_EQ(o.tracks[0].settings[1].id, "wet");
    EXPECT_EQ(o.tracks[0].settings[1].valueText, "0");

    EXPECT_EQ(o.tracks[1].input, juce::File("/tmp/horns.wav"));
    ASSERT_EQ(o.tracks[1].settings.size(), 1u);
    EXPECT_EQ(o.tracks[1].settings[0].id, "depth");
    // valueText keeps the text as written ("1e0", not "1"), so the numeric check and the value
    // given to the track are separate steps.
    EXPECT_EQ(o.tracks[1].settings[0].valueText, "1e0");
}

// With only a track and an output, the defaults apply: block 512, stereo layout, no tail. --output
// is accepted as the long form, and it may come after --track.
TEST(RenderOptions, DefaultsWithOneTrack)
{
    const auto result = parseArguments(args({"--track", "in.wav", "--output", "out.wav"}));
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.options.blockSize, 512);
    EXPECT_EQ(result.options.layout, "stereo");
    EXPECT_DOUBLE_EQ(result.options.tailSeconds, 0.0);
    ASSERT_EQ(result.options.tracks.size(), 1u);
    EXPECT_TRUE(result.options.tracks[0].settings.empty());
}

TEST(RenderOptions, AcceptsEveryParameterIdentifier)
{
    // The list holds 38 identifiers, the same count as the rows the --list-params test in
    // RenderTest expects. The parser must accept "=0" for each one, so only the identifier is
    // under test.
    for (const auto* id :
         {"x",           "depth",     "width",     "wet",       "decay",   "damping", "size",    "gain",
          "height",      "yaw",       "pitch",     "roll",      "profile", "autoaim", "air",     "distance",
          "directivity", "invertWet", "mute",      "solo",      "bypass",  "hidden",  "group",   "micX",
          "micY",        "micZ",      "predelay",  "globalWet", "mode",    "wetLow",  "wetHigh", "micYaw",
          "groupLink",   "useIR",     "hoaStereo", "maxRE",     "lfeGain", "fieldYaw"})
    {
        // setting outlives the parse call, and args copies each C string into the array, so the
        // toRawUTF8 pointer stays valid for as long as it is used.
        const auto setting = juce::String(id) + "=0";
        const auto result =
            parseArguments(args({"-o", "out.wav", "--track", "in.wav", "--set", setting.toRawUTF8()}));
        EXPECT_TRUE(result.ok()) << id << ": " << result.error;
    }
}

// --list-params, -h/--help and --demo each stand alone without -o or --track.
TEST(RenderOptions, ModesThatNeedNoTracks)
{
    const auto list = parseArguments(args({"--list-params"}));
    ASSERT_TRUE(list.ok()) << list.error;
    EXPECT_TRUE(list.options.listParameters);

    for (const auto* help : {"-h", "--help"})
    {
        const auto result = parseArguments(args({help}));
        ASSERT_TRUE(result.ok()) << result.error;
        EXPECT_TRUE(result.options.showHelp);
    }

    // In demo mode the directory resolves against the current directory, and options such as
    // --block still apply.
    const auto demo = parseArguments(args({"--demo", "renders", "--block", "128"}));
    ASSERT_TRUE(demo.ok()) << demo.error;
    ASSERT_TRUE(demo.options.demoDirectory.has_value());
    EXPECT_EQ(*demo.options.demoDirectory, juce::File::getCurrentWorkingDirectory().getChildFile("renders"));
    EXPECT_EQ(demo.options.blockSize, 128);
}

// The usage text must mention every option and every supported layout name. A layout added to
// supportedLayoutNames without being documented fails here.
TEST(RenderOptions, UsageNamesEveryOptionAndLayout)
{
    const auto usage = quenda::render::usageText();
    for (const auto* option :
         {"-o", "--block", "--layout", "--tail", "--track", "--set", "--list-params", "--demo", "--help"})
        EXPECT_TRUE(usage.contains(option)) << option;

    const auto layouts = quenda::render::supportedLayoutNames();
    EXPECT_TRUE(layouts.contains("stereo"));
    for (const auto& layout : layouts)
        EXPECT_TRUE(usage.contains(layout)) << layout;
}

} // namespace
