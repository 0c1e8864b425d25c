// The processor as a host drives it: its answers to host queries, preparation and reset, and the block
// frame around the engine (format checks, chunking, mono input, mute and bypass fades, metering and
// non-finite input).

#include "processor/PluginProcessor.h"
#include "engine/Engine.h"
#include "parameters/Parameters.h"
#include "support/ProcessorHarness.h"
#include "support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace
{

using namespace quenda::harness;
using juce::AudioChannelSet;

/** The engine record built by name from the processor's live raw values: the table's rows 0 to 17,
    then 23 to 31. */
quenda::Params recordFromRawValues(const QuendaProcessor& processor)
{
    const auto& raw = processor.getRawParameters();
    auto value = [&raw](int index) { return raw[static_cast<std::size_t>(index)]->load(); };

    quenda::Params p;
    p.x = value(0);
    p.depth = value(1);
    p.width = value(2);
    p.wet = value(3);
    p.decay = value(4);
    p.damping = value(5);
    p.size = value(6);
    p.gain = value(7);
    p.height = value(8);
    p.yaw = value(9);
    p.pitch = value(10);
    p.roll = value(11);
    p.profile = value(12);
    p.autoaim = value(13);
    p.air = value(14);
    p.distance = value(15);
    p.directivity = value(16);
    p.invertWet = value(17);
    p.micX = value(23);
    p.micY = value(24);
    p.micZ = value(25);
    p.predelay = value(26);
    p.globalWet = value(27);
    p.mode = value(28);
    p.wetLow = value(29);
    p.wetHigh = value(30);
    p.micYaw = value(31);
    return p;
}

/** A stand-alone engine fed the way the processor should feed its own: chunks of at most 128
    samples, the same record for every chunk of a block, stereo outputs only. */
class ReferenceEngine
{
public:
    explicit ReferenceEngine(double rate) { engine.prepare(rate); }

    /** Returns the engine's stereo mix for inL/inR over one host block. */
    Buffer run(const float* inL, const float* inR, int samples, const quenda::Params& params)
    {
        juce::ScopedNoDenormals noDenormals; // the processor runs with denormals flushed as well
        Buffer out(2, samples);
        for (int offset = 0; offset < samples; offset += 128)
        {
            const int n = std::min(128, samples - offset);
            engine.process(inL + offset, inR + offset, out.getWritePointer(0, offset),
                           out.getWritePointer(1, offset), n, params);
        }
        return out;
    }

private:
    quenda::Engine engine;
};

float peakOf(const Buffer& buffer, int channels)
{
    float result = 0.0f;
    for (int c = 0; c < channels; ++c)
        result = std::max(result, buffer.getMagnitude(c, 0, buffer.getNumSamples()));
    return result;
}

/** Some non-default placement and room values so the engine record is not the trivial one. */
void placeSomewhereElse(QuendaProcessor& processor)
{
    setFromHost(processor, quenda::index::x, 0.3f);
    setFromHost(processor, quenda::index::depth, 0.1f);
    setFromHost(processor, quenda::index::width, 0.4f);
    setFromHost(processor, quenda::index::wet, 0.5f);
    setFromHost(processor, quenda::index::decay, 1.4f);
    setFromHost(processor, quenda::index::gain, -3.0f);
    setFromHost(processor, quenda::index::profile, 2.0f);
    setFromHost(processor, quenda::index::micY, 2.5f);
    setFromHost(processor, quenda::index::predelay, 12.0f);
    setFromHost(processor, quenda::index::wetLow, 3.0f);
    setFromHost(processor, quenda::index::mode, 1.0f);
}

/** Accepts any bus layout, standing in for a host that changes the output format. The shipping
    processor only offers stereo output, so this is the only way to reach the format checks. */
class AnyLayoutProcessor : public QuendaProcessor
{
public:
    bool isBusesLayoutSupported(const BusesLayout&) const override { return true; }
};

//==============================================================================
TEST(ProcessorHost, AnswersTheHostQueries)
{
    QuendaProcessor processor;
    EXPECT_EQ(processor.getName(), juce::String("Quenda"));
    EXPECT_EQ(processor.getNumPrograms(), 1);
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    EXPECT_EQ(processor.getProgramName(0), juce::String("Default"));
    EXPECT_DOUBLE_EQ(processor.getTailLengthSeconds(), 12.0);
    EXPECT_FALSE(processor.acceptsMidi());
    EXPECT_FALSE(processor.producesMidi());
    EXPECT_FALSE(processor.isMidiEffect());
    EXPECT_TRUE(processor.hasEditor());

    processor.setCurrentProgram(0);
    processor.changeProgramName(0, "Renamed");
    EXPECT_EQ(processor.getNumPrograms(), 1);
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    EXPECT_EQ(processor.getProgramName(0), juce::String("Default"));
}

TEST(ProcessorHost, StartsWithStereoBusesAndAcceptsOnlyStereoOutput)
{
    QuendaProcessor processor;
    EXPECT_EQ(processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ(processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ(processor.getBus(true, 0)->getName(), juce::String("Input"));
    EXPECT_EQ(processor.getBus(false, 0)->getName(), juce::String("Output"));
    EXPECT_EQ(processor.getPeak(), 0.0f);

    EXPECT_TRUE(setLayout(processor, AudioChannelSet::mono(), AudioChannelSet::stereo()));
    EXPECT_TRUE(setLayout(processor, AudioChannelSet::stereo(), AudioChannelSet::stereo()));
    EXPECT_FALSE(setLayout(processor, AudioChannelSet::stereo(), AudioChannelSet::mono()));
}

TEST(ProcessorHost, EntryPointCreatesAProcessor)
{
    std::unique_ptr<juce::AudioProcessor> created(createPluginFilter());
    ASSERT_NE(dynamic_cast<QuendaProcessor*>(created.get()), nullptr);
    EXPECT_EQ(created->getName(), juce::String("Quenda"));
}

//==============================================================================
TEST(ProcessorLifecycle, SecondPrepareResizesTheEngineForTheNewRate)
{
    QuendaProcessor processor;
    prepare(processor, 44100.0, 512);
    EXPECT_DOUBLE_EQ(QuendaProcessorTestAccess::engine(processor).getSampleRate(), 44100.0);
    EXPECT_EQ(QuendaProcessorTestAccess::engine(processor).getInputLineLength(),
              66158u); // floor(1.5 * 44100) + 8
    EXPECT_EQ(QuendaProcessorTestAccess::engine(processor).getRoomLineLength(),
              13238u); // floor(0.3 * 44100) + 8

    prepare(processor, 96000.0, 512);
    EXPECT_DOUBLE_EQ(QuendaProcessorTestAccess::engine(processor).getSampleRate(), 96000.0);
    EXPECT_EQ(QuendaProcessorTestAccess::engine(processor).getInputLineLength(),
              144008u); // floor(1.5 * 96000) + 8
    EXPECT_EQ(QuendaProcessorTestAccess::engine(processor).getRoomLineLength(),
              28808u); // floor(0.3 * 96000) + 8
    EXPECT_EQ(QuendaProcessorTestAccess::preparedOutputChannels(processor), 2);
}

TEST(ProcessorLifecycle, SecondPrepareStartsAtFullLevelFromAClearedEngine)
{
    // Muted and faded out at 44.1 kHz, unmuted, then re-prepared at 96 kHz: the next block must be
    // exactly a fresh 96 kHz engine's output, with no fade-in and nothing left from before.
    QuendaProcessor processor;
    prepare(processor, 44100.0, 256);
    juce::Random random(11);
    setFromHost(processor, quenda::index::mute, 1.0f);
    for (int block = 0; block < 20; ++block)
        processCopy(processor, noise(2, 256, random));
    setFromHost(processor, quenda::index::mute, 0.0f);

    prepare(processor, 96000.0, 256);
    ReferenceEngine reference(96000.0);
    const auto params = recordFromRawValues(processor);

    float referenceEnergy = 0.0f;
    for (int block = 0; block < 40; ++block)
    {
        const auto input = noise(2, 256, random);
        const auto output = processCopy(processor, input);
        const auto expected = reference.run(input.getReadPointer(0), input.getReadPointer(1), 256, params);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ(output.getSample(c, i), expected.getSample(c, i))
                    << "block " << block << " channel " << c << " sample " << i;
        referenceEnergy += expected.getMagnitude(0, 256);
    }
    EXPECT_GT(referenceEnergy, 0.0f);
}

enum class Restart
{
    reset,
    prepare
};

struct RestartCase
{
    const char* name;
    Restart restart;
    int switchIndex;
};

class ProcessorRestart : public testing::TestWithParam<RestartCase>
{
};

// A track faded out by mute (or faded over to its input by bypass) and then switched back must come
// back at full processed level straight after a reset or prepare: the level is 1 and the bypass 0
// from the first sample, so the output equals an untouched twin's output exactly.
TEST_P(ProcessorRestart, StartsAtFullLevelWithoutAFade)
{
    const auto& testCase = GetParam();
    constexpr double rate = 48000.0;
    constexpr int blockSize = 480;

    QuendaProcessor processor, twin;
    prepare(processor, rate, blockSize);
    prepare(twin, rate, blockSize);

    juce::Random random(5);
    setFromHost(processor, testCase.switchIndex, 1.0f);
    for (int block = 0; block < 20; ++block)
    {
        const auto input = noise(2, blockSize, random);
        processCopy(processor, input);
        processCopy(twin, input);
    }
    setFromHost(processor, testCase.switchIndex, 0.0f);

    for (auto* p : {&processor, &twin})
    {
        if (testCase.restart == Restart::reset)
            p->reset();
        else
            prepare(*p, rate, blockSize);
    }

    float energy = 0.0f;
    for (int block = 0; block < 6; ++block)
    {
        const auto input = noise(2, blockSize, random);
        const auto output = processCopy(processor, input);
        const auto expected = processCopy(twin, input);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ(output.getSample(c, i), expected.getSample(c, i))
                    << "block " << block << " channel " << c << " sample " << i;
        energy += expected.getMagnitude(0, blockSize);
    }
    EXPECT_GT(energy, 0.0f);
}

const RestartCase restartCases[] {
    {"ResetAfterMute", Restart::reset, quenda::index::mute},
    {"PrepareAfterMute", Restart::prepare, quenda::index::mute},
    {"ResetAfterBypass", Restart::reset, quenda::index::bypass},
    {"PrepareAfterBypass", Restart::prepare, quenda::index::bypass},
};

INSTANTIATE_TEST_SUITE_P(ProcessorRestarts, ProcessorRestart, testing::ValuesIn(restartCases),
                         [](const testing::TestParamInfo<RestartCase>& named) { return named.param.name; });

TEST(ProcessorLifecycle, RestartWithSwitchesStillOnFadesFromFullLevelAndNoBypass)
{
    // Muted and bypassed until both have settled, then reset or re-prepared with the switches still
    // on: the level starts again from 1 and the bypass from 0, so the block after the restart is
    //     ((1 - b) * processed + b * input) * g,  b = 1 - (1 - c)^k,  g = (1 - c)^k
    // after k samples, instead of the near silence the settled state would give.
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    for (const auto restart : {Restart::reset, Restart::prepare})
    {
        SCOPED_TRACE(restart == Restart::reset ? "reset" : "prepare");
        QuendaProcessor processor, twin;
        prepare(processor, rate, blockSize);
        prepare(twin, rate, blockSize);
        setFromHost(processor, quenda::index::mute, 1.0f);
        setFromHost(processor, quenda::index::bypass, 1.0f);

        juce::Random random(8);
        for (int block = 0; block < 20; ++block)
        {
            const auto input = noise(2, blockSize, random);
            processCopy(processor, input);
            processCopy(twin, input);
        }
        for (auto* p : {&processor, &twin})
        {
            if (restart == Restart::reset)
                p->reset();
            else
                prepare(*p, rate, blockSize);
        }

        const auto input = noise(2, blockSize, random);
        const auto output = processCopy(processor, input);
        const auto processed = processCopy(twin, input);
        const double c = fadeCoefficient(rate);
        for (int i = 0; i < blockSize; ++i)
        {
            const double remaining = std::pow(1.0 - c, i + 1);
            for (int ch = 0; ch < 2; ++ch)
            {
                const double wet = processed.getSample(ch, i), dry = input.getSample(ch, i);
                const double expected = (remaining * wet + (1.0 - remaining) * dry) * remaining;
                ASSERT_NEAR(output.getSample(ch, i), expected,
                            2.0e-4 * (std::abs(wet) + std::abs(dry)) + 1.0e-7)
                    << "sample " << i << " channel " << ch;
            }
        }
        // First sample, by hand at 48 kHz: c = 1 - exp(-1/240) = 0.0041580, so c * (1 - c) of the input.
        EXPECT_NEAR(output.getSample(0, 0), 0.0041407 * input.getSample(0, 0), 1.0e-6);
    }
}

//==============================================================================
struct UntouchedCase
{
    const char* name;
    int channels;
    int samples;
};

class BlockFrameUntouched : public testing::TestWithParam<UntouchedCase>
{
};

TEST_P(BlockFrameUntouched, LeavesBufferAndPeakAlone)
{
    const auto& testCase = GetParam();
    QuendaProcessor processor;
    prepare(processor, 48000.0, 512);

    // Give the meter a value first; with bypass settled the output follows the input.
    setFromHost(processor, quenda::index::bypass, 1.0f);
    juce::Random random(3);
    for (int block = 0; block < 10; ++block)
        processCopy(processor, noise(2, 512, random));
    const float peakBefore = processor.getPeak();
    ASSERT_GT(peakBefore, 0.0f);

    Buffer buffer = noise(testCase.channels, testCase.samples, random);
    if (testCase.samples > 0)
        buffer.setSample(0, 0, std::numeric_limits<float>::quiet_NaN());
    const Buffer original(buffer);

    process(processor, buffer);

    ASSERT_EQ(buffer.getNumChannels(), original.getNumChannels());
    ASSERT_EQ(buffer.getNumSamples(), original.getNumSamples());
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            EXPECT_EQ(std::memcmp(buffer.getReadPointer(c, i), original.getReadPointer(c, i), sizeof(float)),
                      0)
                << "channel " << c << " sample " << i;
    EXPECT_EQ(processor.getPeak(), peakBefore);
}

const UntouchedCase untouchedCases[] {
    {"OneChannel", 1, 256},
    {"OneChannelOneSample", 1, 1},
    {"NoSamples", 2, 0},
};

INSTANTIATE_TEST_SUITE_P(BlockFormats, BlockFrameUntouched, testing::ValuesIn(untouchedCases),
                         [](const testing::TestParamInfo<UntouchedCase>& named) { return named.param.name; });

struct MismatchCase
{
    const char* name;
    AudioChannelSet preparedOutput;
    AudioChannelSet currentOutput; // the layout when the block arrives, set without a prepare
    int bufferChannels;
};

class BlockFrameMismatch : public testing::TestWithParam<MismatchCase>
{
};

TEST_P(BlockFrameMismatch, ReturnsSilenceAndKeepsThePeak)
{
    const auto& testCase = GetParam();
    AnyLayoutProcessor processor;

    // A first block in stereo gives the meter a value to keep.
    prepare(processor, 48000.0, 256);
    setFromHost(processor, quenda::index::bypass, 1.0f);
    juce::Random random(21);
    for (int block = 0; block < 10; ++block)
        processCopy(processor, noise(2, 256, random));
    const float peakBefore = processor.getPeak();
    ASSERT_GT(peakBefore, 0.0f);

    ASSERT_TRUE(setLayout(processor, AudioChannelSet::stereo(), testCase.preparedOutput));
    prepare(processor, 48000.0, 256);
    ASSERT_EQ(QuendaProcessorTestAccess::preparedOutputChannels(processor), testCase.preparedOutput.size());
    ASSERT_TRUE(setLayout(processor, AudioChannelSet::stereo(), testCase.currentOutput));

    Buffer buffer = noise(testCase.bufferChannels, 256, random);
    process(processor, buffer);

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        EXPECT_EQ(buffer.getMagnitude(c, 0, 256), 0.0f) << "channel " << c;
    EXPECT_EQ(processor.getPeak(), peakBefore);
}

const MismatchCase mismatchCases[] {
    // Fewer channels than the prepared output.
    {"FourChannelsForSixPrepared", AudioChannelSet::create5point1(), AudioChannelSet::create5point1(), 4},
    {"TwoChannelsForSixPrepared", AudioChannelSet::create5point1(), AudioChannelSet::create5point1(), 2},
    // Layout changed without a prepare.
    {"StereoPreparedNowSix", AudioChannelSet::stereo(), AudioChannelSet::create5point1(), 6},
    {"SixPreparedNowStereo", AudioChannelSet::create5point1(), AudioChannelSet::stereo(), 6},
    {"SixPreparedNowStereoTwoChannels", AudioChannelSet::create5point1(), AudioChannelSet::stereo(), 2},
};

INSTANTIATE_TEST_SUITE_P(BlockFormats, BlockFrameMismatch, testing::ValuesIn(mismatchCases),
                         [](const testing::TestParamInfo<MismatchCase>& named) { return named.param.name; });

//==============================================================================
TEST(BlockFrame, EngineRecordIsTheLiveValuesInTableOrder)
{
    QuendaProcessor processor;
    // A distinct value in every engine row, read back through the record by field name.
    const int engineRows[] {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                            14, 15, 16, 17, 23, 24, 25, 26, 27, 28, 29, 30, 31};
    for (int row : engineRows)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(processor.getParameters()[row]);
        ASSERT_NE(parameter, nullptr);
        parameter->setValueNotifyingHost(0.1f + 0.03f * static_cast<float>(row % 20));
    }

    const auto snapshot = processor.snapshotParams();
    const auto byName = recordFromRawValues(processor);
    for (int field = 0; field < quenda::Params::numFields; ++field)
        EXPECT_EQ(snapshot[field], byName[field]) << "field " << field;

    EXPECT_EQ(snapshot.micX, processor.getRawParameters()[23]->load());
    EXPECT_EQ(snapshot.micYaw, processor.getRawParameters()[31]->load());
}

struct ChunkCase
{
    const char* name;
    double rate;
    int blockSize;
    bool monoInput;
};

class BlockFrameChunks : public testing::TestWithParam<ChunkCase>
{
};

// Every block is cut into chunks of at most 128 samples that all run with the record taken at the
// block's start; a stand-alone engine run the same way must give the same samples, bit for bit.
// With a mono input bus both engine inputs carry channel 0, whatever the host left in channel 1.
TEST_P(BlockFrameChunks, MatchesAStandAloneEngineSampleForSample)
{
    const auto& testCase = GetParam();
    QuendaProcessor processor;
    if (testCase.monoInput)
    {
        ASSERT_TRUE(setLayout(processor, AudioChannelSet::mono(), AudioChannelSet::stereo()));
    }
    placeSomewhereElse(processor);
    prepare(processor, testCase.rate, testCase.blockSize);
    ASSERT_EQ(processor.getTotalNumInputChannels(), testCase.monoInput ? 1 : 2);

    ReferenceEngine reference(testCase.rate);
    const auto params = recordFromRawValues(processor);

    juce::Random random(1234);
    const int numBlocks = static_cast<int>(0.12 * testCase.rate) / testCase.blockSize + 1;
    float energy = 0.0f;
    for (int block = 0; block < numBlocks; ++block)
    {
        const auto input = noise(2, testCase.blockSize, random);
        const auto output = processCopy(processor, input);
        const float* right = testCase.monoInput ? input.getReadPointer(0) : input.getReadPointer(1);
        const auto expected = reference.run(input.getReadPointer(0), right, testCase.blockSize, params);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < testCase.blockSize; ++i)
                ASSERT_EQ(output.getSample(c, i), expected.getSample(c, i))
                    << "block " << block << " channel " << c << " sample " << i;

        // The meter holds the largest magnitude of both channels over the whole block until read.
        EXPECT_EQ(processor.takePeak(), peakOf(expected, 2)) << "block " << block;
        energy += expected.getMagnitude(0, testCase.blockSize) + expected.getMagnitude(1, testCase.blockSize);
    }
    EXPECT_GT(energy, 0.1f);
}

const ChunkCase chunkCases[] {
    {"Block300At48k", 48000.0, 300, false},         {"Block128At44k1", 44100.0, 128, false},
    {"Block1000At96k", 96000.0, 1000, false},       {"Block7At48k", 48000.0, 7, false},
    {"MonoInputBlock300At48k", 48000.0, 300, true}, {"MonoInputBlock64At44k1", 44100.0, 64, true},
};

INSTANTIATE_TEST_SUITE_P(BlockChunks, BlockFrameChunks, testing::ValuesIn(chunkCases),
                         [](const testing::TestParamInfo<ChunkCase>& named) { return named.param.name; });

//==============================================================================
// Mute and bypass fades. The processed signal comes from an untouched twin fed the same input (mute
// and bypass never reach the engine), so every output sample must be
//     ((1 - b) * twin + b * input) * g
// where, inside a stretch with fixed switches, g and b approach their targets T as
//     T + (start - T) * (1 - c)^k    after k samples, c = 1 - exp(-1 / (0.005 * rate)).

struct FadeStretch
{
    bool mute;
    bool bypass;
    int samples;
};

struct FadeCase
{
    const char* name;
    double rate;
    int blockSize;
    bool monoInput;
    std::vector<FadeStretch> stretches;
};

class BlockFadeCurve : public testing::TestWithParam<FadeCase>
{
};

TEST_P(BlockFadeCurve, FollowsTheFiveMillisecondOnePole)
{
    const auto& testCase = GetParam();
    QuendaProcessor processor, twin;
    for (auto* p : {&processor, &twin})
    {
        if (testCase.monoInput)
        {
            ASSERT_TRUE(setLayout(*p, AudioChannelSet::mono(), AudioChannelSet::stereo()));
        }
        prepare(*p, testCase.rate, testCase.blockSize);
    }

    juce::Random random(99);
    const int blockSize = testCase.blockSize;

    // Let the direct sound and the room build up in both before anything is switched.
    const int primingBlocks = static_cast<int>(0.06 * testCase.rate) / blockSize + 1;
    for (int block = 0; block < primingBlocks; ++block)
    {
        const auto input = noise(2, blockSize, random);
        processCopy(processor, input);
        processCopy(twin, input);
    }

    const double c = fadeCoefficient(testCase.rate);
    double level = 1.0, bypass = 0.0;
    int checked = 0;

    for (const auto& stretch : testCase.stretches)
    {
        setFromHost(processor, quenda::index::mute, stretch.mute ? 1.0f : 0.0f);
        setFromHost(processor, quenda::index::bypass, stretch.bypass ? 1.0f : 0.0f);
        ASSERT_EQ(stretch.samples % blockSize, 0);

        const double levelStart = level, bypassStart = bypass;
        const double levelTarget = stretch.mute ? 0.0 : 1.0;
        const double bypassTarget = stretch.bypass ? 1.0 : 0.0;

        for (int k = 0; k < stretch.samples; k += blockSize)
        {
            const auto input = noise(2, blockSize, random);
            const auto output = processCopy(processor, input);
            const auto processed = processCopy(twin, input);

            for (int i = 0; i < blockSize; ++i)
            {
                const double decay = std::pow(1.0 - c, k + i + 1);
                level = levelTarget + (levelStart - levelTarget) * decay;
                bypass = bypassTarget + (bypassStart - bypassTarget) * decay;

                for (int ch = 0; ch < 2; ++ch)
                {
                    const double dry = input.getSample(testCase.monoInput ? 0 : ch, i);
                    const double wet = processed.getSample(ch, i);
                    const double expected = ((1.0 - bypass) * wet + bypass * dry) * level;
                    const double allowed = 2.0e-4 * (std::abs(wet) + std::abs(dry)) + 1.0e-7;
                    ASSERT_NEAR(output.getSample(ch, i), expected, allowed)
                        << "sample " << k + i << " of stretch, channel " << ch << ", level " << level
                        << ", bypass " << bypass;
                    ++checked;
                }
            }
        }
    }
    EXPECT_GT(checked, 0);
}

// clang-format off
const FadeCase fadeCases[] {
    {"MuteThenUnmuteAt48k",        48000.0, 300, false, {{true, false, 2400}, {false, false, 2400}}},
    {"MuteThenUnmuteAt44k1",       44100.0, 128, false, {{true, false, 1280}, {false, false, 1280}}},
    {"MuteThenUnmuteAt96k",        96000.0, 500, false, {{true, false, 4000}, {false, false, 4000}}},
    {"MuteHalfwayThenUnmute",      48000.0,  60, false, {{true, false, 120}, {false, false, 1200}}},
    {"BypassThenReturnAt48k",      48000.0, 300, false, {{false, true, 2400}, {false, false, 2400}}},
    {"BypassThenReturnAt96k",      96000.0, 256, false, {{false, true, 3840}, {false, false, 3840}}},
    {"BypassWithMonoInput",        48000.0, 300, true,  {{false, true, 2400}, {false, false, 1200}}},
    {"MuteSilencesBypassedSignal", 48000.0, 200, false, {{false, true, 2400}, {true, true, 2400},
                                                          {false, true, 1200}}},
    {"MuteAndBypassTogether",      44100.0, 441, false, {{true, true, 1764}, {false, false, 1764}}},
    {"SingleSampleBlocks",         48000.0,   1, false, {{true, true, 600}, {false, false, 600}}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(BlockFades, BlockFadeCurve, testing::ValuesIn(fadeCases),
                         [](const testing::TestParamInfo<FadeCase>& named) { return named.param.name; });

TEST(BlockFade, MuteAndBypassAtFortyEightKilohertzHitTheHandValues)
{
    // At 48 kHz the 5 ms pole is exp(-1/240) per sample: 0.9958420 after one sample, 1/e after 240
    // samples and 1/e^2 after 480.
    QuendaProcessor muted, bypassed, twin;
    for (auto* p : {&muted, &bypassed, &twin})
        prepare(*p, 48000.0, 480);

    juce::Random random(7);
    for (int block = 0; block < 8; ++block)
    {
        const auto input = noise(2, 480, random);
        for (auto* p : {&muted, &bypassed, &twin})
            processCopy(*p, input);
    }

    setFromHost(muted, quenda::index::mute, 1.0f);
    setFromHost(bypassed, quenda::index::bypass, 1.0f);
    const auto input = noise(2, 480, random);
    const auto mutedOut = processCopy(muted, input);
    const auto bypassedOut = processCopy(bypassed, input);
    const auto processed = processCopy(twin, input);

    const struct
    {
        int sample;
        double remaining;
    } points[] {{0, 0.9958420}, {239, 0.3678794}, {479, 0.1353353}};

    for (const auto& point : points)
        for (int ch = 0; ch < 2; ++ch)
        {
            const double wet = processed.getSample(ch, point.sample);
            const double dry = input.getSample(ch, point.sample);
            ASSERT_GT(std::abs(wet), 1.0e-4);
            EXPECT_NEAR(mutedOut.getSample(ch, point.sample) / wet, point.remaining, 2.0e-6);
            EXPECT_NEAR(bypassedOut.getSample(ch, point.sample),
                        point.remaining * wet + (1.0 - point.remaining) * dry,
                        2.0e-6 * (std::abs(wet) + std::abs(dry)));
        }
}

TEST(BlockFade, SettledBypassGivesTheInputChannelsThemselves)
{
    struct
    {
        const char* name;
        bool monoInput;
    } cases[] {{"stereo input", false}, {"mono input", true}};

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        QuendaProcessor processor;
        if (testCase.monoInput)
        {
            ASSERT_TRUE(setLayout(processor, AudioChannelSet::mono(), AudioChannelSet::stereo()));
        }
        placeSomewhereElse(processor);
        prepare(processor, 48000.0, 512);
        setFromHost(processor, quenda::index::bypass, 1.0f);

        juce::Random random(17);
        for (int block = 0; block < 40; ++block) // 0.43 s, about 85 time constants
            processCopy(processor, noise(2, 512, random));

        // Distinct channels, so a swap or a mono sum would show.
        Buffer input(2, 512);
        for (int i = 0; i < 512; ++i)
        {
            input.setSample(0, i, 0.5f * std::sin(0.05f * static_cast<float>(i)));
            input.setSample(1, i, i % 2 == 0 ? 0.25f : -0.75f);
        }
        const auto output = processCopy(processor, input);

        for (int i = 0; i < 512; ++i)
        {
            EXPECT_NEAR(output.getSample(0, i), input.getSample(0, i), 1.0e-5f) << "sample " << i;
            EXPECT_NEAR(output.getSample(1, i), input.getSample(testCase.monoInput ? 0 : 1, i), 1.0e-5f)
                << "sample " << i;
        }
        // The meter reads the larger channel: 0.75 from channel 1 in stereo, 0.5 from channel 0
        // feeding both sides in mono.
        EXPECT_NEAR(processor.takePeak(), testCase.monoInput ? 0.5f : 0.75f, 1.0e-4f);
    }
}

TEST(BlockFrame, TheLargestFloatsInTheInputNeverMakeTheOutputNonFinite)
{
    // Whatever finite input arrives, on every output format, processed or bypassed, the output and
    // its tail stay finite: what enters the engine and the pass-through is limited to ±1e6.
    const juce::AudioChannelSet outputs[] {
        juce::AudioChannelSet::stereo(), juce::AudioChannelSet::create7point1point4(),
        juce::AudioChannelSet::create9point1point6(), juce::AudioChannelSet::ambisonic(3)};
    for (const auto& output : outputs)
        for (const float bypass : {0.0f, 1.0f})
            for (const float hoaStereo : {0.0f, 1.0f})
            {
                QuendaProcessor processor;
                ASSERT_TRUE(setLayout(processor, juce::AudioChannelSet::stereo(), output));
                prepare(processor, 48000.0, 512);
                setFromHost(processor, quenda::index::bypass, bypass);
                setFromHost(processor, quenda::index::hoaStereo, hoaStereo);
                setFromHost(processor, quenda::index::lfeGain, 0.0f);

                const int channels = std::max(2, output.size());
                for (int block = 0; block < 100; ++block)
                {
                    Buffer buffer(channels, 512);
                    buffer.clear();
                    if (block == 2)
                        for (int c = 0; c < 2; ++c)
                            for (int i = 0; i < 8; ++i)
                                buffer.setSample(
                                    c, i, (i % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::max());
                    process(processor, buffer);
                    for (int c = 0; c < buffer.getNumChannels(); ++c)
                        for (int i = 0; i < 512; ++i)
                            ASSERT_TRUE(std::isfinite(buffer.getSample(c, i)))
                                << output.getDescription() << " bypass " << bypass << " hoaStereo "
                                << hoaStereo << " block " << block << " channel " << c << " sample " << i;
                }
            }
}

TEST(BlockFade, ChannelMetersHoldEachChannelsPeakUntilRead)
{
    // A reader polling at 30 Hz sees one block in three at 48 kHz and 512 samples: a transient in
    // a block between two reads must still show at the next read.
    QuendaProcessor processor;
    prepare(processor, 48000.0, 512);
    setFromHost(processor, quenda::index::bypass, 1.0f);
    juce::Random random(5);
    for (int block = 0; block < 40; ++block)
        processCopy(processor, noise(2, 512, random));
    processor.takeChannelPeaks();
    processor.takePeak();

    const auto quiet = [](int channel, int i, float spike0, float spike1)
    {
        if (i == 100)
            return channel == 0 ? spike0 : spike1;
        return 0.01f;
    };
    const std::array<std::pair<float, float>, 3> spikes {{{0.9f, -0.4f}, {0.01f, 0.01f}, {0.01f, 0.01f}}};
    for (const auto& [left, right] : spikes)
    {
        Buffer input(2, 512);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                input.setSample(c, i, quiet(c, i, left, right));
        processCopy(processor, input);
    }

    const auto held = processor.takeChannelPeaks();
    EXPECT_NEAR(held[0], 0.9f, 1.0e-4f);
    EXPECT_NEAR(held[1], 0.4f, 1.0e-4f);
    for (std::size_t c = 2; c < held.size(); ++c)
        EXPECT_EQ(held[c], 0.0f) << "channel " << c << " is not an output";
    EXPECT_NEAR(processor.takePeak(), 0.9f, 1.0e-4f);

    // Read, the meters start again from what comes next.
    Buffer input(2, 512);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            input.setSample(c, i, 0.01f);
    processCopy(processor, input);
    const auto next = processor.takeChannelPeaks();
    EXPECT_NEAR(next[0], 0.01f, 1.0e-4f);
    EXPECT_NEAR(next[1], 0.01f, 1.0e-4f);
    EXPECT_NEAR(processor.takePeak(), 0.01f, 1.0e-4f);
}

TEST(BlockFade, MeterReadsTheWholeBlockOfBothChannels)
{
    QuendaProcessor processor;
    prepare(processor, 48000.0, 300);
    setFromHost(processor, quenda::index::bypass, 1.0f);
    juce::Random random(2);
    for (int block = 0; block < 80; ++block)
        processCopy(processor, noise(2, 300, random));

    struct
    {
        int channel;
        int sample;
        float value;
    } spikes[] {{0, 3, 0.9f}, {1, 140, -1.7f}, {0, 299, 2.5f}, {1, 260, 0.05f}};

    for (const auto& spike : spikes)
    {
        Buffer input(2, 300);
        input.clear();
        for (int i = 0; i < 300; ++i)
            input.setSample(1 - spike.channel, i, 0.01f);
        input.setSample(spike.channel, spike.sample, spike.value);
        processCopy(processor, input);
        EXPECT_NEAR(processor.takePeak(), std::max(std::abs(spike.value), 0.01f), 1.0e-4f)
            << "spike in channel " << spike.channel << " at " << spike.sample;
    }

    // Muted and settled, the block is silent and so is the meter.
    setFromHost(processor, quenda::index::mute, 1.0f);
    for (int block = 0; block < 80; ++block)
        processCopy(processor, noise(2, 300, random));
    processor.takePeak();
    processCopy(processor, noise(2, 300, random));
    EXPECT_LT(processor.takePeak(), 1.0e-12f);
}

//==============================================================================
struct NonFiniteCase
{
    const char* name;
    float badValue;
    bool mute;
    bool bypass;
    int settlingSamples; // before the bad input arrives; 0 puts it inside the fade
};

class BlockSafety : public testing::TestWithParam<NonFiniteCase>
{
};

TEST_P(BlockSafety, NonFiniteInputNeverReachesTheOutput)
{
    const auto& testCase = GetParam();
    constexpr int blockSize = 256;
    QuendaProcessor processor;
    prepare(processor, 48000.0, blockSize);
    setFromHost(processor, quenda::index::mute, testCase.mute ? 1.0f : 0.0f);
    setFromHost(processor, quenda::index::bypass, testCase.bypass ? 1.0f : 0.0f);

    juce::Random random(31);
    for (int done = 0; done < testCase.settlingSamples; done += blockSize)
        processCopy(processor, noise(2, blockSize, random));

    const bool settledBypass = testCase.bypass && ! testCase.mute && testCase.settlingSamples >= 9600;

    // 0.2 s with bad samples scattered over both channels, long enough for them to travel through
    // the direct path and into the room.
    for (int block = 0; block < 40; ++block)
    {
        auto input = noise(2, blockSize, random);
        for (int i = block % 37; i < blockSize; i += 37)
            input.setSample(0, i, testCase.badValue);
        for (int i = block % 53; i < blockSize; i += 53)
            input.setSample(1, i, testCase.badValue);

        const auto output = processCopy(processor, input);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                const float out = output.getSample(c, i);
                ASSERT_TRUE(std::isfinite(out)) << "block " << block << " channel " << c << " sample " << i;

                // Fully bypassed, a bad input sample passes through as silence, a good one as itself.
                if (settledBypass)
                {
                    const float in = input.getSample(c, i);
                    EXPECT_NEAR(out, std::isfinite(in) ? in : 0.0f, 1.0e-5f)
                        << "block " << block << " channel " << c << " sample " << i;
                }
            }
        ASSERT_TRUE(std::isfinite(processor.getPeak()));
    }

    // Clean input afterwards is processed normally: nothing was poisoned.
    setFromHost(processor, quenda::index::mute, 0.0f);
    setFromHost(processor, quenda::index::bypass, 0.0f);
    float energy = 0.0f;
    for (int block = 0; block < 20; ++block)
    {
        const auto output = processCopy(processor, noise(2, blockSize, random));
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_TRUE(std::isfinite(output.getSample(c, i)));
        energy += output.getMagnitude(0, blockSize);
    }
    EXPECT_GT(energy, 0.0f);
}

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// clang-format off
const NonFiniteCase nonFiniteCases[] {
    {"NaNProcessed",            nan,  false, false, 0},
    {"InfinityProcessed",       inf,  false, false, 0},
    {"MinusInfinityProcessed", -inf,  false, false, 0},
    {"NaNDuringBypassFade",     nan,  false, true,  0},
    {"InfinityDuringBypassFade", inf, false, true,  0},
    {"NaNFullyBypassed",        nan,  false, true,  19200},
    {"InfinityFullyBypassed",   inf,  false, true,  19200},
    {"MinusInfinityFullyBypassed", -inf, false, true, 19200},
    {"NaNMuted",                nan,  true,  false, 19200},
    {"NaNMutedAndBypassed",     nan,  true,  true,  19200},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(BlockNonFinite, BlockSafety, testing::ValuesIn(nonFiniteCases),
                         [](const testing::TestParamInfo<NonFiniteCase>& named) { return named.param.name; });

} // namespace

// A host that writes something that is not a number to every parameter: the block reads each as
// its default, and no output format lets a NaN through.
TEST(ProcessorHostValues, NonFiniteHostWritesReadAsDefaultsOnEveryOutput)
{
    for (const auto& output :
         {AudioChannelSet::stereo(), AudioChannelSet::create5point1(), AudioChannelSet::ambisonic(3)})
    {
        QuendaProcessor processor;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(AudioChannelSet::stereo());
        layout.outputBuses.add(output);
        ASSERT_TRUE(processor.setBusesLayout(layout));
        processor.setRateAndBufferSizeDetails(48000.0, 256);
        processor.prepareToPlay(48000.0, 256);

        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost(std::numeric_limits<float>::quiet_NaN());
        ASSERT_TRUE(std::isnan(processor.getRawParameters()[quenda::index::x]->load()))
            << "the framework passes the host's value on as it is";

        const auto params = processor.snapshotParams();
        for (int f = 0; f < quenda::Params::numFields; ++f)
            EXPECT_EQ(params[f],
                      quenda::specs[static_cast<std::size_t>(
                                        quenda::engineParameterIndices[static_cast<std::size_t>(f)])]
                          .defaultValue)
                << "field " << f;

        Buffer buffer(output.size(), 256);
        juce::MidiBuffer midi;
        for (int block = 0; block < 20; ++block)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample(c, i, std::sin(0.03f * static_cast<float>(block * 256 + i)));
            for (int c = 2; c < output.size(); ++c)
                buffer.clear(c, 0, 256);
            processor.processBlock(buffer, midi);
            for (int c = 0; c < output.size(); ++c)
                for (int i = 0; i < 256; ++i)
                    ASSERT_TRUE(std::isfinite(buffer.getSample(c, i)))
                        << output.getDescription() << " channel " << c << " sample " << i;
        }
        EXPECT_TRUE(std::isfinite(processor.getPeak()));
    }
}
