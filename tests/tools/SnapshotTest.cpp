// quenda-snapshot: its command line, and the scene it builds and pictures without a display.

#include "Snapshot.h"

#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

namespace
{
using namespace quenda::snapshot;

juce::StringArray args(std::initializer_list<const char*> list)
{
    juce::StringArray result;
    for (const auto* item : list)
        result.add(item);
    return result;
}

TEST(SnapshotOptions, ReadTheViewTheTracksAndWhichTrackEachOptionGoesTo)
{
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

    const auto defaults = parseSnapshotArguments(args({"-o", "out.png"}));
    ASSERT_TRUE(defaults.ok());
    EXPECT_TRUE(defaults.options.liveView);
    EXPECT_FALSE(defaults.options.fields.has_value());
    EXPECT_TRUE(defaults.options.grid);
    EXPECT_EQ(defaults.options.demoTracks, 0);
    EXPECT_EQ(defaults.options.scale, 1.0f);
}

TEST(SnapshotOptions, RejectWhatTheyCannotUseWithAOneLineReason)
{
    struct Case
    {
        juce::StringArray arguments;
        const char* messagePart;
    };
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
    EXPECT_EQ(picture.getWidth(), 1220);
    EXPECT_EQ(picture.getHeight(), 780);
    EXPECT_EQ(picture.getPixelAt(0, 0).getARGB(), 0xff1a232bu);
    EXPECT_EQ(picture.getPixelAt(114, 272).getARGB(), 0xff273036u);

    // The pictured track, twelve demo tracks and the choir: fourteen rows, 0 … 13.
    options.selectedRow = 13;
    EXPECT_TRUE(renderSnapshot(options, picture).wasOk());
    options.selectedRow = 14;
    const auto outside = renderSnapshot(options, picture);
    EXPECT_TRUE(outside.failed());
    EXPECT_TRUE(outside.getErrorMessage().contains("the track list has 14 rows"))
        << outside.getErrorMessage();
}

TEST(Snapshot, ScalesThePictureAndWritesItAsPng)
{
    SnapshotOptions options;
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

    EXPECT_TRUE(writePng(directory.get(), picture).failed());
}

TEST(Snapshot, ATrackWhoseOptionsFailEndsTheSnapshotWithTheReason)
{
    SnapshotOptions options;
    options.own.extras.preset =
        juce::File::getCurrentWorkingDirectory().getChildFile("no-such-preset.quenda");
    juce::Image picture;
    const auto result = renderSnapshot(options, picture);
    EXPECT_TRUE(result.failed());
    EXPECT_FALSE(result.getErrorMessage().isEmpty());
}

} // namespace
