// Runs the quenda-render executable on WAV files written here, as a user does from a shell, and
// checks its messages, its exit status and the file it writes.

#include "host/StageGeometry.h"
#include "support/ProcessorHarness.h"
#include "support/RenderRunner.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <functional>

#ifndef QUENDA_RENDER_EXECUTABLE
#error "QUENDA_RENDER_EXECUTABLE must name the built renderer"
#endif

namespace
{
using quenda::harness::AudioFileType;
using quenda::harness::writeAudioFile;
using quenda::testing::noise;
using quenda::testing::readWav;
using quenda::testing::RendererFixture;

/** The renderer's test directory with a helper that writes inputs there. */
class RenderTest : public RendererFixture
{
protected:
    /** Writes a 32-bit float WAV whose sample at (channel, index) is given by the function. */
    juce::File writeInput(const juce::String& name, int channels, double rate, int length,
                          const std::function<float(int, int)>& sample)
    {
        // The sample callback takes (channel, index), so noise can be passed directly.
        return writeAudioFile(file(name), AudioFileType::wav, channels, rate, length, 32, sample);
    }
};

// Sum of squares of one channel, accumulated in double so that many small float products keep
// their precision. Callers compare these sums as ratios.
double energy(const juce::AudioBuffer<float>& audio, int channel)
{
    double sum = 0.0;
    for (int i = 0; i < audio.getNumSamples(); ++i)
        sum += static_cast<double>(audio.getSample(channel, i)) * audio.getSample(channel, i);
    return sum;
}

// Errors ---------------------------------------------------------------------------------------

struct ErrorCase
{
    const char* label;
    // The test directory holds in.wav, in44.wav, three.wav and notes.wav, written before each run.
    juce::StringArray arguments; // run in the test directory, which holds the fixtures below
    // A substring expected on stderr after the "quenda-render: " prefix.
    const char* messagePart;
};

// Test names and messages show the label only.
void PrintTo(const ErrorCase& c, std::ostream* os)
{
    *os << c.label;
}

// Each case gets a fresh directory from RendererFixture, so the input files are written again for
// every case.
class RenderErrors : public RenderTest, public ::testing::WithParamInterface<ErrorCase>
{
};

TEST_P(RenderErrors, FailWithOneLineOnStderrAndNoOutput)
{
    writeInput("in.wav", 1, 48000.0, 4800, noise);
    writeInput("in44.wav", 2, 44100.0, 4410, noise);
    writeInput("three.wav", 3, 48000.0, 4800, noise);
    file("notes.wav").replaceWithText("these are not samples\n");

    const auto& c = GetParam();
    const auto result = render(c.arguments);

    // Any non-zero code passes, including the -1 that runRenderer reports when the process did not
    // exit normally.
    EXPECT_NE(result.exitCode, 0);
    EXPECT_TRUE(result.err.startsWith("quenda-render: ")) << result.err;
    EXPECT_TRUE(result.err.contains(c.messagePart))
        << "stderr '" << result.err << "' lacks '" << c.messagePart << "'";
    EXPECT_TRUE(result.err.endsWithChar('\n'));
    // trimEnd removes the final newline first, so fromLines does not count an empty last line.
    // Exactly one line of text must remain.
    EXPECT_EQ(juce::StringArray::fromLines(result.err.trimEnd()).size(), 1) << result.err;
    EXPECT_TRUE(result.out.isEmpty()) << result.out;
    // A failed render must leave neither the output nor a leftover .partial file beside it.
    EXPECT_FALSE(file("out.wav").exists());
    EXPECT_FALSE(file("out.wav.partial").exists());
}

// Parse errors reach the user through the executable with the same wording that RenderOptionsTest
// checks. mismatchedRates pairs a 48000 Hz track with a 44100 Hz one, and the message names the
// second rate.
const ErrorCase errorCases[] {
    {"missingInput", {"-o", "out.wav", "--track", "nowhere.wav"}, "input file not found: "},
    {"notAudio", {"-o", "out.wav", "--track", "notes.wav"}, "cannot read audio from "},
    {"threeChannels", {"-o", "out.wav", "--track", "three.wav"}, "unsupported channel count 3"},
    {"mismatchedRates",
     {"-o", "out.wav", "--track", "in.wav", "--track", "in44.wav"},
     "sample rate 44100 Hz of "},
    {"unknownParameter",
     {"-o", "out.wav", "--track", "in.wav", "--set", "loudness=1"},
     "unknown parameter 'loudness'"},
    {"valueNotANumber",
     {"-o", "out.wav", "--track", "in.wav", "--set", "x=left"},
     "value of x is not a number"},
    {"unknownOption", {"-o", "out.wav", "--track", "in.wav", "--reverb"}, "unknown option '--reverb'"},
    {"unknownLayout", {"-o", "out.wav", "--layout", "quad", "--track", "in.wav"}, "unknown layout 'quad'"},
    {"noOutput", {"--track", "in.wav"}, "no output file"},
};

INSTANTIATE_TEST_SUITE_P(Render, RenderErrors, ::testing::ValuesIn(errorCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.label); });

// With no arguments at all, the renderer prints its usage on stderr and fails. The test checks
// only the usage line, not any other text.
TEST_F(RenderTest, NoArgumentsPrintsUsageAndFails)
{
    const auto result = render({});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_TRUE(result.err.contains("usage: quenda-render")) << result.err;
}

// Listing --------------------------------------------------------------------------------------

TEST_F(RenderTest, ListParamsPrintsAHeaderAndThirtyEightRows)
{
    // Listing succeeds with nothing on stderr.
    const auto result = render({"--list-params"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(result.err.isEmpty()) << result.err;

    // After trimming the final newline, 39 lines remain: one header and 38 parameter rows.
    const auto lines = juce::StringArray::fromLines(result.out.trimEnd());
    ASSERT_EQ(lines.size(), 39) << result.out;
    EXPECT_EQ(lines[0], "index\tid\tname\tmin\tmax\tdefault\tstep");
    for (int row = 0; row < 38; ++row)
    {
        // The row is split at tabs with no quote characters, so each row must have exactly seven
        // fields and no field may contain a tab.
        const auto fields = juce::StringArray::fromTokens(lines[row + 1], "\t", "");
        ASSERT_EQ(fields.size(), 7) << lines[row + 1];
        // The first field is the zero-based row index, so rows must come out in index order.
        EXPECT_EQ(fields[0], juce::String(row));
    }
    // The first and last rows fix the two ends of the order: x at index 0 and fieldYaw at 37.
    // These match the first and last identifiers in RenderOptionsTest's list.
    EXPECT_TRUE(lines[1].startsWith("0\tx\tStage X\t-1\t1\t-0.65\t0")) << lines[1];
    EXPECT_TRUE(lines[38].startsWith("37\tfieldYaw\t")) << lines[38];
}

// Output format --------------------------------------------------------------------------------

struct FormatCase
{
    const char* label;
    int channels;
    double rate;
    // Input length in samples.
    int length;
    // Text given to --tail, in seconds.
    const char* tail;
    // Extra samples expected after the input: tail times rate. For example, 0.25 s at 48000 Hz
    // gives 12000.
    int tailSamples;
};

// Test names and messages show the label only.
void PrintTo(const FormatCase& c, std::ostream* os)
{
    *os << c.label;
}

class RenderFormat : public RenderTest, public ::testing::WithParamInterface<FormatCase>
{
};

// Mono or stereo input at any rate gives stereo 32-bit float output at the same rate, input length
// plus tail, with sound on both channels.
TEST_P(RenderFormat, WritesStereoFloatAtTheInputRateWithTheTail)
{
    const auto& c = GetParam();
    writeInput("in.wav", c.channels, c.rate, c.length, noise);

    const auto result = render({"-o", "out.wav", "--tail", c.tail, "--track", "in.wav"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(result.out.startsWith("wrote ")) << result.out;
    EXPECT_FALSE(file("out.wav.partial").exists());

    const auto output = readWav(file("out.wav"));
    // Exact comparison is fine here, because the rate read back from the file header is a whole
    // number.
    EXPECT_EQ(output.rate, c.rate);
    EXPECT_EQ(output.bits, 32u);
    EXPECT_TRUE(output.floatingPoint);
    ASSERT_EQ(output.audio.getNumChannels(), 2);
    EXPECT_EQ(output.audio.getNumSamples(), c.length + c.tailSamples);
    EXPECT_GT(energy(output.audio, 0), 0.0);
    EXPECT_GT(energy(output.audio, 1), 0.0);
}

// A "0" tail adds nothing. 1 s at 44100 Hz adds 44100 samples, and 0.5 s at 96000 Hz adds 48000.
const FormatCase formatCases[] {
    {"mono48k", 1, 48000.0, 24000, "0.25", 12000},
    {"stereo48k", 2, 48000.0, 24000, "0", 0},
    {"mono44k", 1, 44100.0, 22050, "1", 44100},
    {"stereo96k", 2, 96000.0, 9600, "0.5", 48000},
};

INSTANTIATE_TEST_SUITE_P(Render, RenderFormat, ::testing::ValuesIn(formatCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.label); });

TEST_F(RenderTest, TwoTracksAreSummed)
{
    writeInput("a.wav", 1, 48000.0, 9600, noise);
    // The second input differs from the first through the channel offset of 7 and half the level.
    // It is stereo and 14400 samples long, against the first's mono 9600.
    writeInput("b.wav", 2, 48000.0, 14400, [](int c, int i) { return 0.5f * noise(c + 7, i); });

    const juce::StringArray a {"--track", "a.wav", "--set", "x=-0.5"};
    const juce::StringArray b {"--track", "b.wav", "--set", "x=0.8", "--set", "depth=0.9"};
    // Alone, the shorter track renders as long as the mix, so its room tail is there to compare.
    auto run = [&](const juce::String& out, juce::StringArray tracks, const juce::String& tail)
    {
        // tracks is taken by value, so inserting -o and appending --tail leave a and b unchanged
        // for later runs.
        tracks.insert(0, "-o");
        tracks.insert(1, out);
        tracks.add("--tail");
        tracks.add(tail);
        const auto result = render(tracks);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return readWav(file(out)).audio;
    };

    // b is appended after a, so each --set still follows its own --track.
    auto both = a;
    both.addArray(b);
    // The tails make all three renders the same length. For a alone: 9600 + 0.2 s × 48000 = 19200.
    // For b alone and for the mix: 14400 + 4800 = 19200, the longest input plus the tail.
    const auto mixA = run("a-only.wav", a, "0.2");
    const auto mixB = run("b-only.wav", b, "0.1");
    const auto mix = run("both.wav", both, "0.1");

    ASSERT_EQ(mix.getNumChannels(), 2);
    ASSERT_EQ(mix.getNumSamples(), 14400 + 4800);
    ASSERT_EQ(mixA.getNumSamples(), mix.getNumSamples());
    ASSERT_EQ(mixB.getNumSamples(), mix.getNumSamples());

    // The mix must equal the two solo renders added sample by sample, within 1e-6.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < mix.getNumSamples(); ++i)
            ASSERT_NEAR(mix.getSample(c, i), mixA.getSample(c, i) + mixB.getSample(c, i), 1e-6f)
                << "channel " << c << " sample " << i;
    // x=-0.5 puts track a to the left, so channel 0 is louder. x=0.8 puts track b to the right, so
    // channel 1 is louder.
    EXPECT_GT(energy(mixA, 0), energy(mixA, 1));
    EXPECT_GT(energy(mixB, 1), energy(mixB, 0));
}

// Placement ------------------------------------------------------------------------------------

struct CornerCase
{
    const char* label;
    // Stage x. The cases use the two ends, -1 and 1.
    double x;
    // Stage depth. The cases use 0 for front and 1 for back.
    double depth;
};

// Test names and messages show the label only.
void PrintTo(const CornerCase& c, std::ostream* os)
{
    *os << c.label;
}

class RenderCorners : public RenderTest, public ::testing::WithParamInterface<CornerCase>
{
};

TEST_P(RenderCorners, LouderSideAndArrivalTimesMatchTheStage)
{
    constexpr double rate = 48000.0;
    constexpr int impulseAt = 48000; // a second of silence first, for the parameters to settle
    const auto& c = GetParam();

    // A single unit sample at index 48000, so the file is 48001 samples long.
    writeInput("click.wav", 1, rate, impulseAt + 1, [](int, int i) { return i == impulseAt ? 1.0f : 0.0f; });
    // wet=0 leaves only the direct sound, so the first non-zero sample on each channel marks its
    // arrival.
    const auto result =
        render({"-o", "out.wav", "--tail", "0.2", "--track", "click.wav", "--set", "x=" + juce::String(c.x),
                "--set", "depth=" + juce::String(c.depth), "--set", "wet=0"});
    ASSERT_EQ(result.exitCode, 0) << result.err;

    const auto output = readWav(file("out.wav"));
    ASSERT_EQ(output.audio.getNumChannels(), 2);
    // 48001 input samples plus a 0.2 s tail, which is 9600 samples at 48000 Hz.
    ASSERT_EQ(output.audio.getNumSamples(), impulseAt + 1 + 9600);

    quenda::testing::Placement placement;
    placement.x = c.x;
    placement.depth = c.depth;

    // Negative x means left, channel 0. Positive x means right, channel 1.
    const int nearChannel = c.x < 0 ? 0 : 1;
    const int farChannel = 1 - nearChannel;
    // A 100-fold energy ratio is 20 dB, as the message says.
    EXPECT_GT(energy(output.audio, nearChannel), 100.0 * energy(output.audio, farChannel))
        << "expected at least 20 dB more on the " << (nearChannel == 0 ? "left" : "right");

    for (int channel = 0; channel < 2; ++channel)
    {
        // The expected delay for this channel's side (-1 left, 1 right), in samples at the render
        // rate.
        const double travel = quenda::testing::travelSamples(placement, channel == 0 ? -1 : 1, rate);
        const long first =
            quenda::testing::firstNonZero(output.audio.getReadPointer(channel), output.audio.getNumSamples());
        // A negative result from firstNonZero means the channel is silent throughout. It is kept
        // as -1 rather than shifted by the click position.
        const long relative = first < 0 ? -1 : first - impulseAt;

        if (channel == nearChannel)
            EXPECT_TRUE(quenda::testing::arrivesAt(relative, travel))
                << "near channel starts " << relative << " samples after the click; travel time " << travel;
        else // a hard-panned source leaves no direct sound on the far side, and nothing before its time
            EXPECT_TRUE(quenda::testing::silentBefore(relative, travel))
                << "far channel starts " << relative << " samples after the click; travel time " << travel;
    }
}

// Each corner of the stage, front at depth 0 and back at depth 1, on both sides.
const CornerCase cornerCases[] {
    {"frontLeft", -1.0, 0.0},
    {"frontRight", 1.0, 0.0},
    {"backLeft", -1.0, 1.0},
    {"backRight", 1.0, 1.0},
};

INSTANTIATE_TEST_SUITE_P(Render, RenderCorners, ::testing::ValuesIn(cornerCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.label); });

} // namespace
