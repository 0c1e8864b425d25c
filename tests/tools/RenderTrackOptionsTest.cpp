// The renderer's per-track options, run as a user runs them: an impulse response per track, presets
// saved and loaded, the track's name and colour, and solo across the tracks of one render.

#include "support/ProcessorHarness.h"
#include "support/RenderRunner.h"

#include <gtest/gtest.h>

#ifndef QUENDA_RENDER_EXECUTABLE
#error "QUENDA_RENDER_EXECUTABLE must name the built renderer"
#endif

namespace
{
using quenda::harness::AudioFileType;
using quenda::harness::writeAudioFile;
using quenda::harness::writeImpulse;

using quenda::testing::noise;
using quenda::testing::readWav;
using quenda::testing::RendererFixture;

/** The renderer's test directory, holding two inputs. */
class RenderTrackOptions : public RendererFixture
{
protected:
    // The base SetUp's ASSERT only returns from the base function. HasFatalFailure stops the
    // inputs from being written into a directory that was never created.
    void SetUp() override
    {
        RendererFixture::SetUp();
        if (HasFatalFailure())
            return;
        // in.wav is stereo, 12000 samples (0.25 s). other.wav is stereo, 9600 samples (0.2 s), a
        // different signal at 0.7 of the level.
        writeAudioFile(file("in.wav"), AudioFileType::wav, 2, 48000.0, 12000, 32, noise);
        writeAudioFile(file("other.wav"), AudioFileType::wav, 2, 48000.0, 9600, 32,
                       [](int c, int i) { return 0.7f * noise(c + 5, i); });
    }

    /** Renders to the named file and reads it back; an empty buffer after a failure. */
    juce::AudioBuffer<float> renderTo(const juce::String& output, juce::StringArray arguments) const
    {
        // arguments is taken by value, so the caller's list is not changed by the -o prefix.
        arguments.insert(0, "-o");
        arguments.insert(1, output);
        const auto result = render(arguments);
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value. After a failed render, readWav adds its own failure and returns an empty buffer.
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return readWav(file(output)).audio;
    }
};

// The ASSERTs return from this helper at the first mismatch, so one failing render reports a
// single sample rather than thousands.
void expectClose(const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected,
                 float tolerance, const char* what)
{
    ASSERT_EQ(actual.getNumChannels(), expected.getNumChannels()) << what;
    ASSERT_EQ(actual.getNumSamples(), expected.getNumSamples()) << what;
    for (int c = 0; c < actual.getNumChannels(); ++c)
        for (int i = 0; i < actual.getNumSamples(); ++i)
            ASSERT_NEAR(actual.getSample(c, i), expected.getSample(c, i), tolerance)
                << what << ": channel " << c << " sample " << i;
}

// Sum of squares over all channels, in double.
double energy(const juce::AudioBuffer<float>& audio)
{
    double sum = 0.0;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            sum += static_cast<double>(audio.getSample(c, i)) * audio.getSample(c, i);
    return sum;
}

//==============================================================================
struct FailureCase
{
    const char* label;
    juce::StringArray arguments;
    // The comparison is exact, so the message must match the renderer's text to the character.
    const char* message; // the renderer's message without its "quenda-render: " prefix
    const char* pathOf;  // the file whose full path follows the message, or null
    // When true, the path is appended as " (path)". When false, it follows the message directly,
    // as in "Preset file is missing: path".
    bool inParentheses;
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.label;
}

class RenderTrackFailures : public RenderTrackOptions, public ::testing::WithParamInterface<FailureCase>
{
};

// Each case uses one of these inputs. room.wav is a valid two-sample response. three.wav has three
// channels. nan.wav has a NaN at index 9. notes.quenda is XML with a root element other than the
// preset's own.
TEST_P(RenderTrackFailures, EndTheRenderWithOneLineAndNoOutput)
{
    const auto& c = GetParam();
    writeImpulse(file("room.wav"), {1.0f, 0.5f});
    writeAudioFile(file("three.wav"), AudioFileType::wav, 3, 48000.0, 64, 32, [](int, int) { return 0.1f; });
    writeAudioFile(file("nan.wav"), AudioFileType::wav, 1, 48000.0, 64, 32,
                   [](int, int i) { return i == 9 ? std::numeric_limits<float>::quiet_NaN() : 0.1f; });
    file("notes.quenda").replaceWithText("<Orchestra/>\n");

    const auto result = render(c.arguments);

    // For example: "quenda-render: IR file is missing (" + full path of hall.wav + ")". The whole
    // of stderr must equal this plus one newline.
    juce::String expected = "quenda-render: " + juce::String(c.message);
    if (c.pathOf != nullptr)
    {
        // file() resolves against the test directory, where the renderer runs, so it matches the
        // full path the renderer prints.
        const auto path = file(c.pathOf).getFullPathName();
        expected << (c.inParentheses ? " (" + path + ")" : path);
    }
    EXPECT_NE(result.exitCode, 0);
    EXPECT_EQ(result.err, expected + "\n");
    EXPECT_TRUE(result.out.isEmpty()) << result.out;
    EXPECT_FALSE(file("out.wav").exists());
    EXPECT_FALSE(file("out.wav.partial").exists());
}

// clang-format off
const FailureCase failureCases[] {
    {"ThreeChannelResponse", {"-o", "out.wav", "--track", "in.wav", "--ir", "three.wav"},
     "Use a mono or stereo WAV/AIFF impulse", "three.wav", true},
    {"MissingResponse",      {"-o", "out.wav", "--track", "in.wav", "--ir", "hall.wav"},
     "IR file is missing", "hall.wav", true},
    {"NonFiniteResponse",    {"-o", "out.wav", "--track", "in.wav", "--ir", "nan.wav"},
     "IR contains non-finite samples", "nan.wav", true},
    {"ResponseOnSurround",   {"-o", "out.wav", "--layout", "5.1", "--track", "in.wav", "--ir", "room.wav"},
     "Imported mono/stereo IR currently requires stereo output; use the algorithmic room for HOA/surround output",
     "room.wav", true},
    {"ResponseOnSecondTrack", {"-o", "out.wav", "--track", "in.wav", "--ir", "room.wav", "--track", "other.wav",
                               "--ir", "three.wav"},
     "Use a mono or stereo WAV/AIFF impulse", "three.wav", true},
    {"MissingPreset",        {"-o", "out.wav", "--track", "in.wav", "--preset", "violins.quenda"},
     "Preset file is missing: ", "violins.quenda", false},
    {"ForeignPreset",        {"-o", "out.wav", "--track", "in.wav", "--preset", "notes.quenda"},
     "Not a Quenda track preset: ", "notes.quenda", false},
    {"PresetIntoAMissingFolder", {"-o", "out.wav", "--track", "in.wav", "--save-preset", "nowhere/violins.xml"},
     "Could not write the track preset ", "nowhere/violins.quenda", false},
    {"ColourTooShort",       {"-o", "out.wav", "--track", "in.wav", "--colour", "ff3366"},
     "--colour needs eight hexadecimal digits AARRGGBB, got 'ff3366'", nullptr, false},
    {"ColourTooLong",        {"-o", "out.wav", "--track", "in.wav", "--colour", "#ff3366cc0"},
     "--colour needs eight hexadecimal digits AARRGGBB, got '#ff3366cc0'", nullptr, false},
    {"ColourNotHexadecimal", {"-o", "out.wav", "--track", "in.wav", "--colour", "ff3366cg"},
     "--colour needs eight hexadecimal digits AARRGGBB, got 'ff3366cg'", nullptr, false},
    {"ColourByName",         {"-o", "out.wav", "--track", "in.wav", "--colour", "crimson!"},
     "--colour needs eight hexadecimal digits AARRGGBB, got 'crimson!'", nullptr, false},
    {"NameTwice",            {"-o", "out.wav", "--track", "in.wav", "--name", "A", "--name", "B"},
     "--name is given twice for one track", nullptr, false},
    {"ResponseBeforeATrack", {"-o", "out.wav", "--ir", "room.wav", "--track", "in.wav"},
     "--ir room.wav comes before any --track", nullptr, false},
    {"PresetWithoutAFile",   {"-o", "out.wav", "--track", "in.wav", "--preset"},
     "--preset needs a value", nullptr, false},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Render, RenderTrackFailures, ::testing::ValuesIn(failureCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.label); });

//==============================================================================
TEST_F(RenderTrackOptions, TheImportedResponseShapesTheTrack)
{
    // Fully wet in the classical mode the track is its dry send convolved with the response, so a
    // response at half the level gives half the output, and neither sounds like the engine's room.
    writeImpulse(file("unit.wav"), {1.0f, 0.0f, 0.0f});
    // half.wav is unit.wav at half the level.
    writeImpulse(file("half.wav"), {0.5f, 0.0f, 0.0f});
    // This list has no --ir, so on its own it renders with the engine's room. That render serves
    // as the comparison.
    const juce::StringArray common {"--track", "in.wav", "--set", "wet=1", "--set", "mode=0"};

    // --ir is appended after the track's --set values, so it belongs to the in.wav track.
    auto with = [&](const char* response)
    {
        auto arguments = common;
        arguments.addArray({"--ir", response});
        return arguments;
    };
    const auto unit = renderTo("unit-out.wav", with("unit.wav"));
    const auto half = renderTo("half-out.wav", with("half.wav"));
    const auto room = renderTo("room-out.wav", common);

    // No tail is requested, so the output is exactly the 12000 input samples.
    ASSERT_EQ(unit.getNumSamples(), 12000);
    juce::AudioBuffer<float> scaled(unit);
    scaled.applyGain(0.5f);
    // Halving the response must halve the output sample by sample, within 1e-6.
    expectClose(half, scaled, 1.0e-6f, "half-level response");

    // difference = room − unit. Its energy above 1% of the room render's shows the imported
    // response replaced the engine's room.
    juce::AudioBuffer<float> difference(room);
    for (int c = 0; c < 2; ++c)
        difference.addFrom(c, 0, unit, c, 0, unit.getNumSamples(), -1.0f);
    EXPECT_GT(energy(difference), 0.01 * energy(room));
    // This guards against both renders being near-silent, which would make the comparisons above
    // pass trivially.
    EXPECT_GT(energy(unit), 1.0);
}

struct PresetCase
{
    const char* label;
    // When true, the original options also include --ir room.wav, so the preset must carry an
    // impulse path.
    bool withResponse;
};

class RenderTrackPresets : public RenderTrackOptions, public ::testing::WithParamInterface<PresetCase>
{
};

// A preset saved during one render must reproduce that render on its own. Its settings, name,
// colour and response must all travel with it.
TEST_P(RenderTrackPresets, ASavedPresetRendersLikeTheOptionsItCameFrom)
{
    writeImpulse(file("room.wav"), {0.8f, 0.0f, -0.3f, 0.1f});
    juce::StringArray original {"--track",   "in.wav",        "--set",      "x=0.4",         "--set",
                                "depth=0.7", "--set",         "wet=0.6",    "--set",         "predelay=12",
                                "--set",     "wetHigh=-4",    "--name",     "First violins", "--colour",
                                "#FF3366CC", "--save-preset", "violins.xml"};
    if (GetParam().withResponse)
        original.addArray({"--ir", "room.wav"});

    const auto first = renderTo("first.wav", original);
    EXPECT_TRUE(file("violins.quenda").existsAsFile());
    // --save-preset "violins.xml" writes violins.quenda. The given extension is replaced, not
    // kept.
    EXPECT_FALSE(file("violins.xml").exists());

    // parseXML returns null when the file is missing or not XML. The assert stops before it is
    // used.
    const auto xml = juce::parseXML(file("violins.quenda"));
    ASSERT_NE(xml, nullptr);
    EXPECT_TRUE(xml->hasTagName("QuendaState"));
    EXPECT_EQ(xml->getStringAttribute("trackName"), "First violins");
    // "#FF3366CC" is stored without the '#' and in lower case.
    EXPECT_EQ(xml->getStringAttribute("trackColour"), "ff3366cc");
    // The stored path is the response's full path, or empty when the track uses the algorithmic
    // room.
    EXPECT_EQ(xml->getStringAttribute("impulsePath"),
              GetParam().withResponse ? file("room.wav").getFullPathName() : juce::String());

    const auto again = renderTo("again.wav", {"--track", "in.wav", "--preset", "violins.quenda"});
    // Loading the preset must reproduce the first render within 1e-7.
    expectClose(again, first, 1.0e-7f, "render from the preset");
    EXPECT_GT(energy(first), 1.0);
}

INSTANTIATE_TEST_SUITE_P(Render, RenderTrackPresets,
                         ::testing::Values(PresetCase {"AlgorithmicRoom", false},
                                           PresetCase {"ImportedRoom", true}),
                         [](const auto& testInfo) { return std::string(testInfo.param.label); });

TEST_F(RenderTrackOptions, ATracksOwnResponseReplacesTheOneInItsPreset)
{
    // The render waits for one response to become active; with --ir next to a preset that names
    // another, the track must be heard with its own from the first sample.
    writeImpulse(file("unit.wav"), {1.0f, 0.0f, 0.0f});
    // long.wav differs from unit.wav both in length (24000 samples) and in level, so rendering
    // with the wrong response shows in the output.
    writeImpulse(file("long.wav"), std::vector<float>(24000, 0.01f));
    const juce::StringArray settings {"--set", "wet=1", "--set", "mode=0"};

    // --save-preset "long" has no extension, and the preset is expected as long.quenda.
    auto withPreset = juce::StringArray {"--track", "in.wav", "--ir", "long.wav", "--save-preset", "long"};
    withPreset.addArray(settings);
    // Only the saved preset is used from this render. renderTo still checks the exit code.
    renderTo("saved.wav", withPreset);
    ASSERT_TRUE(file("long.quenda").existsAsFile());

    // own takes its settings from the preset. plain repeats the same settings by hand. The two
    // renders may differ only if the preset's long.wav is heard instead of unit.wav.
    auto own = juce::StringArray {"--track", "in.wav", "--preset", "long.quenda", "--ir", "unit.wav"};
    auto plain = juce::StringArray {"--track", "in.wav", "--ir", "unit.wav"};
    plain.addArray(settings);
    expectClose(renderTo("own.wav", own), renderTo("plain.wav", plain), 1.0e-7f, "preset with its own --ir");
}

// The first track is valid and asks for a preset. The second track's three-channel response ends
// the render, and no preset may be written.
TEST_F(RenderTrackOptions, NothingIsSavedWhenTheRenderFails)
{
    writeImpulse(file("three.wav"), {1.0f, 0.0f}); // a valid response for the first track
    writeAudioFile(file("bad.wav"), AudioFileType::wav, 3, 48000.0, 64, 32, [](int, int) { return 0.1f; });

    const auto result = render({"-o", "out.wav", "--track", "in.wav", "--save-preset", "first", "--track",
                                "other.wav", "--ir", "bad.wav"});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_FALSE(file("first.quenda").exists());
    EXPECT_FALSE(file("out.wav").exists());
}

TEST_F(RenderTrackOptions, AnOutputThatIsADirectoryIsRefused)
{
    // A directory stands where the output file should go.
    ASSERT_TRUE(file("out.wav").createDirectory());
    const auto result = render({"-o", "out.wav", "--track", "in.wav"});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_EQ(result.err,
              "quenda-render: cannot write " + file("out.wav").getFullPathName() + ": it is a directory\n");
    // The refused render must leave the directory as it was.
    EXPECT_TRUE(file("out.wav").isDirectory());
}

struct NameColourCase
{
    const char* label;
    // Options added after --track in.wav.
    juce::StringArray options;
    // The expected trackName in the saved preset. A name with no --name is "Track 1". The
    // long-name case expects the name cut to its first 64 characters.
    const char* name;
    // The expected trackColour. "#00ABCDEF" expects "abcdef": with a zero alpha the stored hex has
    // no leading zeros.
    const char* colour;
};

void PrintTo(const NameColourCase& c, std::ostream* os)
{
    *os << c.label;
}

class RenderTrackNames : public RenderTrackOptions, public ::testing::WithParamInterface<NameColourCase>
{
};

// The track's name and colour, given, defaulted or cut, must be stored in its saved preset.
TEST_P(RenderTrackNames, AppearInTheSavedPreset)
{
    const auto& c = GetParam();
    juce::StringArray arguments {"--track", "in.wav"};
    arguments.addArray(c.options);
    // --save-preset comes last, after the track's --name and --colour.
    arguments.addArray({"--save-preset", "track.quenda"});
    renderTo("out.wav", arguments);

    const auto xml = juce::parseXML(file("track.quenda"));
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getStringAttribute("trackName"), c.name);
    EXPECT_EQ(xml->getStringAttribute("trackColour"), c.colour);
}

// clang-format off
const NameColourCase nameColourCases[] {
    {"Neither",          {},                                          "Track 1",    "ffd6bc86"},
    {"NameOnly",         {"--name", "Solo cello"},                    "Solo cello", "ffd6bc86"},
    {"ColourOnly",       {"--colour", "80112233"},                    "Track 1",    "80112233"},
    {"Both",             {"--colour", "#00ABCDEF", "--name", "Harp"}, "Harp",       "abcdef"},
    {"LongNameIsCut",    {"--name", "Principal second violin of the visiting chamber orchestra, desk one"},
                         "Principal second violin of the visiting chamber orchestra, desk ", "ffd6bc86"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Render, RenderTrackNames, ::testing::ValuesIn(nameColourCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.label); });

TEST_F(RenderTrackOptions, TheSecondTrackGetsTheSecondDefaultName)
{
    // --save-preset follows the second --track, so it saves that track. The track gets the default
    // name for its position, "Track 2".
    renderTo("out.wav", {"--track", "in.wav", "--track", "other.wav", "--save-preset", "second.quenda"});
    const auto xml = juce::parseXML(file("second.quenda"));
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getStringAttribute("trackName"), "Track 2");
}

//==============================================================================
TEST_F(RenderTrackOptions, ASoloedTrackIsAllThatIsHeardOfItsGroup)
{
    // The soloed track sits left of centre. sameGroup sets no group, and the test expects it to
    // share the soloed track's group.
    const juce::StringArray soloed {"--track", "in.wav", "--set", "solo=1", "--set", "x=-0.5"};
    const juce::StringArray sameGroup {"--track", "other.wav", "--set", "x=0.6"};
    juce::StringArray otherGroup(sameGroup);
    // Only group=2 separates this track from sameGroup.
    otherGroup.addArray({"--set", "group=2"});

    // a is copied, so the lists above can be reused across renders.
    auto both = [](juce::StringArray a, const juce::StringArray& b)
    {
        a.addArray(b);
        return a;
    };

    // in.wav alone, 12000 samples with no tail.
    const auto alone = renderTo("alone.wav", soloed);
    // The shorter input alone, with its room tail up to the length of the mix (9600 + 2400 samples).
    const auto otherAlone =
        renderTo("other-alone.wav", both(otherGroup, juce::StringArray {"--tail", "0.05"}));
    // A track in the soloed track's group must add nothing, so this render matches the soloed
    // track alone.
    const auto silenced = renderTo("silenced.wav", both(soloed, sameGroup));
    const auto spared = renderTo("spared.wav", both(soloed, otherGroup));

    // The renderer runs a second of silence first, so the fade of the silenced track is long over.
    expectClose(silenced, alone, 1.0e-6f, "soloed track with a track of its group");

    // A track in another group is unaffected by the solo. spared must equal alone plus otherAlone,
    // both 12000 samples long.
    juce::AudioBuffer<float> sum(alone);
    for (int c = 0; c < 2; ++c)
        sum.addFrom(c, 0, otherAlone, c, 0, otherAlone.getNumSamples());
    expectClose(spared, sum, 1.0e-6f, "soloed track with a track of another group");
    // This guards against the other track being silent, which would make the sum match trivially.
    EXPECT_GT(energy(otherAlone), 1.0);
}

} // namespace
