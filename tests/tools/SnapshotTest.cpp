// quenda-snapshot: its command line, and the scene it builds and pictures without a display.

#include "Snapshot.h"
#include "EditorLoad.h"

#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

namespace
{
using namespace quenda::snapshot;

// Builds a StringArray in the given order, so each test can spell its command line as a braced
// list; an empty list gives an empty array.
juce::StringArray args(std::initializer_list<const char*> list)
{
    juce::StringArray result;
    for (const auto* item : list)
        result.add(item);
    return result;
}

TEST(SnapshotOptions, ReadTheViewTheTracksAndWhichTrackEachOptionGoesTo)
{
    // Global options (view, fields, grid, select, signal, scale, demo-tracks) mix with per-track
    // ones. --set and --name before the first --track belong to the pictured track; --set and
    // --colour after it belong to the track it names.
    const auto parsed = parseSnapshotArguments(
        args({"-o",    "out.png",  "--view",  "layout",   "--fields",      "off",     "--grid",
              "off",   "--select", "3",       "--signal", "0.5",           "--scale", "0.5",
              "--set", "x=0.5",    "--name",  "Harp",     "--demo-tracks", "12",      "--track",
              "Choir", "--set",    "depth=1", "--colour", "ff92b4d0"}));
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    const auto& options = parsed.options;
    EXPECT_EQ(options.output.getFileName(), "out.png");
    EXPECT_FALSE(options.liveView);
    EXPECT_EQ(options.fields, std::optional<bool>(false));
    EXPECT_FALSE(options.grid);
    EXPECT_EQ(options.selectedRow, std::optional<int>(3));
    EXPECT_EQ(options.signal, 0.5f);
    EXPECT_EQ(options.scale, 0.5f);
    EXPECT_EQ(options.demoTracks, 12);

    ASSERT_EQ(options.own.settings.size(), 1u);
    EXPECT_EQ(options.own.settings[0].id, "x");
    EXPECT_EQ(options.own.extras.name, std::optional<juce::String>("Harp"));
    ASSERT_EQ(options.tracks.size(), 1u);
    EXPECT_EQ(options.tracks[0].extras.name, std::optional<juce::String>("Choir"));
    ASSERT_EQ(options.tracks[0].settings.size(), 1u);
    EXPECT_EQ(options.tracks[0].settings[0].id, "depth");
    EXPECT_EQ(options.tracks[0].extras.colour, std::optional<juce::uint32>(0xff92b4d0));

    // With only -o, the defaults apply: live view, fields left unset, grid on, no demo tracks,
    // scale 1.
    const auto defaults = parseSnapshotArguments(args({"-o", "out.png"}));
    ASSERT_TRUE(defaults.ok());
    EXPECT_TRUE(defaults.options.liveView);
    EXPECT_FALSE(defaults.options.fields.has_value());
    EXPECT_TRUE(defaults.options.grid);
    EXPECT_EQ(defaults.options.demoTracks, 0);
    EXPECT_EQ(defaults.options.scale, 1.0f);
}

// Each case must fail with an error that contains the given phrase and has no line break, so the
// reason prints as one line.
TEST(SnapshotOptions, RejectWhatTheyCannotUseWithAOneLineReason)
{
    struct Case
    {
        juce::StringArray arguments;
        const char* messagePart;
    };
    // The limits checked: select takes whole non-negative rows, signal 0–2, scale 0.25–4,
    // demo-tracks 0–12, show-seconds 0.1–3600. --no-editor needs --show-seconds and is refused
    // together with -o. A missing -o is reported even when the other options are valid.
    const Case cases[] {
        {args({}), "no output file"},
        {args({"--view", "live"}), "no output file"},
        {args({"-o"}), "-o needs a value"},
        {args({"-o", "out.png", "--bogus"}), "unknown option '--bogus'"},
        {args({"-o", "out.png", "--view", "stage"}), "--view needs live or layout"},
        {args({"-o", "out.png", "--fields", "yes"}), "--fields needs on or off"},
        {args({"-o", "out.png", "--select", "-1"}), "--select needs a row number"},
        {args({"-o", "out.png", "--select", "1.5"}), "--select needs a row number"},
        {args({"-o", "out.png", "--signal", "3"}), "--signal needs an amplitude from 0 to 2"},
        {args({"-o", "out.png", "--scale", "0.1"}), "--scale needs a factor from 0.25 to 4"},
        {args({"-o", "out.png", "--demo-tracks", "13"}), "--demo-tracks needs a whole number from 0 to 12"},
        {args({"-o", "out.png", "--set", "loudness=3"}), "unknown parameter 'loudness'"},
        {args({"-o", "out.png", "--set", "x=left"}), "value of x is not a number"},
        {args({"-o", "out.png", "--colour", "red"}), "--colour needs eight hexadecimal digits"},
        {args({"-o", "out.png", "--track", "Harp", "--name", "Lute"}), "--name is given twice for one track"},
        {args({"-o", "out.png", "--track"}), "--track needs a value"},
        {args({"--show-seconds", "0.05"}), "--show-seconds needs a number of seconds from 0.1 to 3600"},
        {args({"--show-seconds", "3601"}), "--show-seconds needs a number of seconds from 0.1 to 3600"},
        {args({"--show-seconds", "ten"}), "--show-seconds needs a number of seconds"},
        {args({"-o", "out.png", "--no-editor"}), "--no-editor is for a timed run"},
        {args({"--show-seconds", "5", "--no-editor", "-o", "out.png"}), "--no-editor never opens"},
    };
    for (const auto& testCase : cases)
    {
        const auto parsed = parseSnapshotArguments(testCase.arguments);
        EXPECT_FALSE(parsed.ok()) << testCase.arguments.joinIntoString(" ");
        EXPECT_TRUE(parsed.error.contains(testCase.messagePart))
            << "'" << parsed.error << "' lacks '" << testCase.messagePart << "'";
        EXPECT_FALSE(parsed.error.containsAnyOf("\r\n")) << parsed.error;
    }
}

// --show-seconds makes -o optional and leaves the output as an empty juce::File. The editor opens
// unless --no-editor is given, and options may come in any order.
TEST(SnapshotOptions, ATimedRunNeedsNoPictureAndMayLeaveTheEditorClosed)
{
    const auto shown = parseSnapshotArguments(args({"--show-seconds", "30", "--demo-tracks", "12"}));
    ASSERT_TRUE(shown.ok()) << shown.error;
    EXPECT_EQ(shown.options.showSeconds, std::optional<double>(30.0));
    EXPECT_TRUE(shown.options.openEditor);
    EXPECT_EQ(shown.options.output, juce::File());

    const auto baseline = parseSnapshotArguments(args({"--no-editor", "--show-seconds", "0.5"}));
    ASSERT_TRUE(baseline.ok()) << baseline.error;
    EXPECT_EQ(baseline.options.showSeconds, std::optional<double>(0.5));
    EXPECT_FALSE(baseline.options.openEditor);

    const auto pictured = parseSnapshotArguments(args({"--show-seconds", "2", "-o", "end.png"}));
    ASSERT_TRUE(pictured.ok()) << pictured.error;
    EXPECT_EQ(pictured.options.output.getFileName(), "end.png");

    const auto plain = parseSnapshotArguments(args({"-o", "out.png"}));
    EXPECT_FALSE(plain.options.showSeconds.has_value());
    EXPECT_TRUE(plain.options.openEditor);
}

TEST(EditorLoad, PlaysEveryTrackAtRealTimePaceAndCountsEveryThreadOfTheProcess)
{
    SnapshotOptions options;
    options.demoTracks = 2;
    options.showSeconds = 0.5;
    options.openEditor = false;
    EditorLoad load;
    const auto result = measureEditorLoad(options, load);
    ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();

    // Two demo tracks plus the pictured track make three processor instances, each settled for one
    // second before measuring.
    EXPECT_EQ(load.instances, 3);
    EXPECT_FALSE(load.editorShown);
    EXPECT_EQ(load.settleSeconds, 1.0);
    EXPECT_NEAR(load.seconds, 0.5, 0.1);

    // A block of 512 samples at 48 kHz is due every 10.67 ms: 0.5 s holds 46.9 of them. Three
    // instances of a few blocks each would run through thousands in that time without the pacing;
    // the allowance covers a busy machine that wakes the thread late at either end.
    const double dueBlocks = load.seconds * 48000.0 / 512.0;
    EXPECT_NEAR(static_cast<double>(load.audioBlocks), dueBlocks, 8.0);

    // The process's time holds both threads' (a small allowance for when each clock was read).
    EXPECT_GT(load.audioThreadCpu, 0.0);
    EXPECT_GE(load.messageThreadCpu, 0.0);
    EXPECT_GE(load.processCpu, load.audioThreadCpu + load.messageThreadCpu - 0.02);
    // With openEditor false, no frames are painted.
    EXPECT_EQ(load.framesPainted, 0);
}

TEST(EditorLoad, DescribesTheRunAsSharesOfOneCore)
{
    struct Case
    {
        bool shown;
        std::vector<const char*> lines;
    };
    EditorLoad load;
    load.instances = 13;
    load.settleSeconds = 1.0;
    load.seconds = 32.0;
    load.processCpu = 0.25;
    load.messageThreadCpu = 0.15;
    // Other threads take the remainder: 0.25 − 0.15 − 0.08 = 0.02, printed as 2.0 %.
    load.audioThreadCpu = 0.08;
    // 32 s at 48000 Hz in blocks of 512 is 3000 blocks, the real-time count printed beside the
    // measured 2999.
    load.audioBlocks = 2999;
    load.editorPixels = 1220.0 * 780.0;
    // 960 frames in 32 s, each 78.8 % of the editor: 79 % in whole per cent.
    load.framesPainted = 960;
    load.paintedPixels = 960.0 * 1220.0 * 780.0 * 0.788;

    const Case cases[] {
        {true,
         {"process CPU (all threads): 25.0 % of one core",
          "  over 32.0 s after 1.0 s settling, 13 instances, the editor shown in a window",
          "  message thread 15.0 %, audio thread 8.0 %, other threads 2.0 %",
          "  audio: 2999 blocks of 512 samples at 48000 Hz in every instance (real time: 3000)",
          "  frames painted: 30.0 per second, on average 79 % of the editor each (bounds of the repainted "
          "region)"}},
        {false,
         {"process CPU (all threads): 25.0 % of one core",
          "  over 32.0 s after 1.0 s settling, 13 instances, the editor not opened",
          "  message thread 15.0 %, audio thread 8.0 %, other threads 2.0 %",
          "  audio: 2999 blocks of 512 samples at 48000 Hz in every instance (real time: 3000)"}},
    };
    for (const auto& testCase : cases)
    {
        // The frames line appears only when the editor was shown, so the closed case expects four
        // lines although framesPainted stays at 960.
        load.editorShown = testCase.shown;
        auto lines = juce::StringArray::fromLines(describeLoad(load));
        // Dropping blank lines, such as after a trailing newline, leaves only the content lines to
        // count.
        lines.removeEmptyStrings(false);
        ASSERT_EQ(lines.size(), static_cast<int>(testCase.lines.size())) << describeLoad(load);
        for (std::size_t i = 0; i < testCase.lines.size(); ++i)
            EXPECT_EQ(lines[static_cast<int>(i)], juce::String(testCase.lines[i]));
    }
}

TEST(Snapshot, PicturesTheEditorWithTheFurtherTracksListed)
{
    SnapshotOptions options;
    options.demoTracks = 12;
    options.tracks.push_back({});
    options.tracks.back().extras.name = juce::String("Choir");

    // The list (14, 180, 190, 420) in rows of 32: row 2 spans y = 244 … 276, and its selected
    // background (5, 2, width - 10, 28) lies under the name at (114, 272).
    options.selectedRow = 2;
    juce::Image picture;
    const auto result = renderSnapshot(options, picture);
    ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
    // At scale 1, the picture is 1220 × 780.
    EXPECT_EQ(picture.getWidth(), 1220);
    EXPECT_EQ(picture.getHeight(), 780);
    // Exact ARGB values pin the corner background and the selected row's highlight, so any change
    // to the editor's colours or list geometry shows here.
    EXPECT_EQ(picture.getPixelAt(0, 0).getARGB(), 0xff1a232bu);
    EXPECT_EQ(picture.getPixelAt(114, 272).getARGB(), 0xff273036u);

    // The pictured track, twelve demo tracks and the choir: fourteen rows, 0 … 13.
    options.selectedRow = 13;
    EXPECT_TRUE(renderSnapshot(options, picture).wasOk());
    // Row 14 is one past the last; the failure must name the row count.
    options.selectedRow = 14;
    const auto outside = renderSnapshot(options, picture);
    EXPECT_TRUE(outside.failed());
    EXPECT_TRUE(outside.getErrorMessage().contains("the track list has 14 rows"))
        << outside.getErrorMessage();
}

TEST(Snapshot, ScalesThePictureAndWritesItAsPng)
{
    SnapshotOptions options;
    // The layout view at scale 0.5 halves 1220 × 780 to 610 × 390.
    options.liveView = false;
    options.scale = 0.5f;
    juce::Image picture;
    ASSERT_TRUE(renderSnapshot(options, picture).wasOk());
    EXPECT_EQ(picture.getWidth(), 610);
    EXPECT_EQ(picture.getHeight(), 390);

    quenda::harness::TemporaryDirectory directory;
    const auto file = directory.file("editor.png");
    ASSERT_TRUE(writePng(file, picture).wasOk());
    const auto read = juce::ImageFileFormat::loadFrom(file);
    EXPECT_EQ(read.getWidth(), 610);
    EXPECT_EQ(read.getHeight(), 390);

    // Writing to the directory itself must fail and not replace it.
    EXPECT_TRUE(writePng(directory.get(), picture).failed());
}

TEST(Snapshot, ATrackWhoseOptionsFailEndsTheSnapshotWithTheReason)
{
    SnapshotOptions options;
    // A preset path that does not exist must end the render with a non-empty reason; the picture
    // is not checked.
    options.own.extras.preset =
        juce::File::getCurrentWorkingDirectory().getChildFile("no-such-preset.quenda");
    juce::Image picture;
    const auto result = renderSnapshot(options, picture);
    EXPECT_TRUE(result.failed());
    EXPECT_FALSE(result.getErrorMessage().isEmpty());
}

} // namespace
