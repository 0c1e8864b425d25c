// Importing a measured room: the checks an impulse-response file must pass (each with its message,
// each failure changing nothing), the four-slot hand-over queue, and the imported-room mix on the
// stereo path, compared sample by sample with the dry sends of a stand-alone engine run in step.

#include "support/ProcessorHarness.h"
#include "support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <limits>
#include <sys/stat.h>

namespace
{
using namespace quenda::harness;
namespace index = quenda::index;

const juce::String stereoOnly =
    "Imported mono/stereo IR currently requires stereo output; use the algorithmic room "
    "for HOA/surround output";
const juce::String missing = "IR file is missing";
const juce::String notMonoOrStereo = "Use a mono or stereo WAV/AIFF impulse";
const juce::String badLength = "IR must contain 2 to 2,000,000 samples and be at most 30 seconds";
const juce::String nonFinite = "IR contains non-finite samples";
const juce::String busy = "IR loading queue is busy";
const juce::String absurdPeak = "IR peak is above +60 dBFS";

/** A decaying, alternating response: a plausible room without structure. */
float decaying(int channel, int i)
{
    const float sign = (i + channel) % 2 == 0 ? 1.0f : -1.0f;
    return sign * 0.5f * std::exp(-static_cast<float>(i) / 3000.0f);
}

enum class Kind
{
    audio,
    text,
    empty,
    missingFile,
    directory,
    fifo,
    deviceNull
};

struct ImportCase
{
    const char* label;
    Kind kind;
    AudioFileType type;
    int channels;
    double rate;
    int length;
    int bits;
    float special;        // written at sample 1 of the last channel when not zero
    juce::String message; // empty: accepted
};

void PrintTo(const ImportCase& c, std::ostream* os)
{
    *os << c.label;
}

class ImpulseImport : public ::testing::TestWithParam<ImportCase>
{
protected:
    juce::File makeFixture(const ImportCase& c)
    {
        const auto extension = c.type == AudioFileType::wav ? ".wav" : ".aif";
        const auto target = directory.file(juce::String(c.label) + extension);
        switch (c.kind)
        {
            case Kind::audio:
                return writeAudioFile(target, c.type, c.channels, c.rate, c.length, c.bits,
                                      [&c](int channel, int i)
                                      {
                                          if (c.special != 0.0f && i == 1 && channel == c.channels - 1)
                                              return c.special;
                                          return decaying(channel, i);
                                      });
            case Kind::text:
                target.replaceWithText("RIFF? no, these are liner notes\n");
                return target;
            case Kind::empty:
                target.create();
                return target;
            case Kind::missingFile:
                return target;
            case Kind::directory:
                target.createDirectory();
                return target;
            case Kind::fifo:
                EXPECT_EQ(mkfifo(target.getFullPathName().toRawUTF8(), 0600), 0);
                return target;
            case Kind::deviceNull:
                return juce::File("/dev/null");
        }
        return target;
    }

    TemporaryDirectory directory;
};

TEST_P(ImpulseImport, AcceptsOrRefusesWithItsMessageAndAFailureChangesNothing)
{
    const auto& c = GetParam();
    const auto good = writeImpulse(directory.file("good.wav"), {1.0f, 0.5f, 0.25f});
    const auto fixture = makeFixture(c);

    QuendaProcessor processor;
    ASSERT_TRUE(processor.loadImpulse(good, false).wasOk());
    ASSERT_EQ(processor.getImpulsePath(), good.getFullPathName());
    ASSERT_EQ(rawValue(processor, index::useIR), 0.0f);

    const auto result = processor.loadImpulse(fixture, true);

    int stillFree = 0;
    if (c.message.isEmpty())
    {
        EXPECT_TRUE(result.wasOk()) << result.getErrorMessage();
        EXPECT_EQ(processor.getImpulsePath(), fixture.getFullPathName());
        EXPECT_EQ(rawValue(processor, index::useIR), 1.0f);
        stillFree = 1;
    }
    else
    {
        EXPECT_TRUE(result.failed());
        EXPECT_EQ(result.getErrorMessage(), c.message);
        EXPECT_EQ(processor.getImpulsePath(), good.getFullPathName());
        EXPECT_EQ(rawValue(processor, index::useIR), 0.0f);
        stillFree = 2;
    }

    // The queue holds three: whatever a failure did, it took no slot.
    for (int i = 0; i < stillFree; ++i)
        EXPECT_TRUE(processor.loadImpulse(good, false).wasOk()) << "import " << i;
    EXPECT_EQ(processor.loadImpulse(good, false).getErrorMessage(), busy);
}

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr auto wav = AudioFileType::wav;
constexpr auto aiff = AudioFileType::aiff;

// clang-format off
const ImportCase importCases[] {
    // label                       kind               type  ch  rate      length    bits special message
    {"OneSample",                  Kind::audio,       wav,  1,  48000.0,  1,        32,  0.0f, badLength},
    {"NoSamples",                  Kind::audio,       wav,  1,  48000.0,  0,        32,  0.0f, badLength},
    {"TwoSamples",                 Kind::audio,       wav,  1,  48000.0,  2,        32,  0.0f, {}},
    {"TwoSamplesStereoAiff",       Kind::audio,       aiff, 2,  44100.0,  2,        24,  0.0f, {}},
    {"TwoMillionAt96k",            Kind::audio,       wav,  1,  96000.0,  2000000,  16,  0.0f, {}},
    {"TwoMillionAndOneAt96k",      Kind::audio,       wav,  1,  96000.0,  2000001,  16,  0.0f, badLength},
    {"ThirtySecondsAt48k",         Kind::audio,       wav,  1,  48000.0,  1440000,  16,  0.0f, {}},
    {"ThirtyOneSecondsAt48k",      Kind::audio,       wav,  1,  48000.0,  1488000,  16,  0.0f, badLength},
    {"ThirtyOneSecondsAiff",       Kind::audio,       aiff, 2,  48000.0,  1488000,  16,  0.0f, badLength},
    {"ThirtySamplesAtOneHertz",    Kind::audio,       wav,  1,  1.0,      30,       32,  0.0f, {}},
    {"ThirtyOneSamplesAtOneHertz", Kind::audio,       wav,  1,  1.0,      31,       32,  0.0f, badLength},
    {"ThreeChannels",              Kind::audio,       wav,  3,  48000.0,  64,       32,  0.0f, notMonoOrStereo},
    {"ThreeChannelsAiff",          Kind::audio,       aiff, 3,  48000.0,  64,       16,  0.0f, notMonoOrStereo},
    {"NaNSample",                  Kind::audio,       wav,  1,  48000.0,  64,       32,  nan,  nonFinite},
    {"InfiniteSample",             Kind::audio,       wav,  1,  48000.0,  64,       32,  inf,  nonFinite},
    {"NegativeInfinityOnTheRight", Kind::audio,       wav,  2,  48000.0,  64,       32,  -inf, nonFinite},
    {"LargestFloat",               Kind::audio,       wav,  1,  48000.0,  64,       32,  3.4e38f, absurdPeak},
    {"NegativeLargestOnTheRight",  Kind::audio,       wav,  2,  48000.0,  64,       32,  -3.4e38f, absurdPeak},
    {"JustAbovePlusSixtyDb",       Kind::audio,       wav,  1,  48000.0,  64,       32,  1000.5f, absurdPeak},
    {"PlusSixtyDb",                Kind::audio,       wav,  1,  48000.0,  64,       32,  1000.0f, {}},
    {"NotAudio",                   Kind::text,        wav,  0,  0.0,      0,        0,   0.0f, notMonoOrStereo},
    {"EmptyFile",                  Kind::empty,       wav,  0,  0.0,      0,        0,   0.0f, notMonoOrStereo},
    {"MissingFile",                Kind::missingFile, wav,  0,  0.0,      0,        0,   0.0f, missing},
    {"Directory",                  Kind::directory,   wav,  0,  0.0,      0,        0,   0.0f, missing},
    {"Fifo",                       Kind::fifo,        wav,  0,  0.0,      0,        0,   0.0f, missing},
    {"DeviceNull",                 Kind::deviceNull,  wav,  0,  0.0,      0,        0,   0.0f, missing},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(ImpulseResponse, ImpulseImport, ::testing::ValuesIn(importCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.label); });

//==============================================================================
struct LayoutCase
{
    const char* label;
    juce::AudioChannelSet output;
};

class ImpulseOnOtherOutputs : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P(ImpulseOnOtherOutputs, FailsBeforeLookingAtTheFile)
{
    TemporaryDirectory directory;
    const auto good = writeImpulse(directory.file("good.wav"), {1.0f, 0.0f});

    QuendaProcessor processor;
    ASSERT_TRUE(setLayout(processor, juce::AudioChannelSet::stereo(), GetParam().output));

    // A missing file still gets the output message: that check comes first.
    for (const auto& file : {good, directory.file("nowhere.wav")})
    {
        const auto result = processor.loadImpulse(file, true);
        EXPECT_EQ(result.getErrorMessage(), stereoOnly) << file.getFileName();
    }
    EXPECT_TRUE(processor.getImpulsePath().isEmpty());
    EXPECT_EQ(rawValue(processor, index::useIR), 0.0f);

    // Back on stereo all three queue slots are free.
    ASSERT_TRUE(setLayout(processor, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo()));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(processor.loadImpulse(good, false).wasOk()) << "import " << i;
    EXPECT_EQ(processor.loadImpulse(good, false).getErrorMessage(), busy);
}

INSTANTIATE_TEST_SUITE_P(
    ImpulseResponse, ImpulseOnOtherOutputs,
    ::testing::Values(LayoutCase {"FivePointOne", juce::AudioChannelSet::create5point1()},
                      LayoutCase {"SevenPointOnePointFour", juce::AudioChannelSet::create7point1point4()},
                      LayoutCase {"ThirdOrderAmbisonics", juce::AudioChannelSet::ambisonic(3)}),
    [](const auto& testInfo) { return std::string(testInfo.param.label); });

//==============================================================================
TEST(ImpulseQueue, HoldsThreeUntilTheAudioThreadTakesOne)
{
    TemporaryDirectory directory;
    std::vector<juce::File> files;
    for (int i = 0; i < 5; ++i)
        files.push_back(writeImpulse(directory.file("room" + juce::String(i) + ".wav"), {1.0f, 0.1f * i}));

    QuendaProcessor processor;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(processor.loadImpulse(files[static_cast<std::size_t>(i)], false).wasOk())
            << "import " << i;
    EXPECT_EQ(processor.loadImpulse(files[3], false).getErrorMessage(), busy);
    EXPECT_EQ(processor.getImpulsePath(), files[2].getFullPathName());

    // One block installs one response (at most one per block) and frees its slot.
    prepare(processor, 48000.0, 256);
    Buffer block(2, 256);
    block.clear();
    process(processor, block);
    EXPECT_TRUE(processor.loadImpulse(files[4], false).wasOk());
    EXPECT_EQ(processor.getImpulsePath(), files[4].getFullPathName());
    EXPECT_EQ(processor.loadImpulse(files[3], false).getErrorMessage(), busy);
}

TEST(ImpulseQueue, EnablingUseIRIsACompleteHostGesture)
{
    TemporaryDirectory directory;
    const auto file = writeImpulse(directory.file("room.wav"), {1.0f, 0.5f});
    QuendaProcessor processor;
    HostRecorder listener;
    processor.addListener(&listener);

    ASSERT_TRUE(processor.loadImpulse(file, false).wasOk());
    EXPECT_TRUE(listener.events.empty()) << listener.texts().joinIntoString(", ");
    EXPECT_EQ(rawValue(processor, index::useIR), 0.0f);

    ASSERT_TRUE(processor.loadImpulse(file, true).wasOk());
    EXPECT_EQ(listener.texts(), juce::StringArray({"begin 33", "change 33 1", "end 33"}));
    EXPECT_EQ(rawValue(processor, index::useIR), 1.0f);
    processor.removeListener(&listener);
}

//==============================================================================
// The imported-room mix. A stand-alone engine fed the same input in the same 128-sample chunks gives
// the dry sends s; with the imported response fully faded in, every output sample must be
//     dry * s[m] + sum of gain * s[m - delay]
// where the taps come from the response, the predelay and the wet weight w = mode factor * wet.

/** The engine run beside the processor: its stereo mix of the last block and every send so far. */
class ReferenceSends
{
public:
    explicit ReferenceSends(double rate) { engine.prepare(rate); }

    void run(const Buffer& input, const quenda::Params& params)
    {
        juce::ScopedNoDenormals noDenormals;
        const int samples = input.getNumSamples();
        mix.setSize(2, samples, false, false, true);
        std::vector<float> sendL(static_cast<std::size_t>(samples)), sendR(static_cast<std::size_t>(samples));
        for (int offset = 0; offset < samples; offset += QuendaProcessor::chunkSize)
        {
            const int n = std::min(QuendaProcessor::chunkSize, samples - offset);
            engine.process(input.getReadPointer(0, offset), input.getReadPointer(1, offset),
                           mix.getWritePointer(0, offset), mix.getWritePointer(1, offset), n, params,
                           sendL.data() + offset, sendR.data() + offset);
        }
        sends[0].insert(sends[0].end(), sendL.begin(), sendL.end());
        sends[1].insert(sends[1].end(), sendR.begin(), sendR.end());
    }

    /** Send of a channel at an absolute sample position; zero before the start. */
    double send(int channel, long position) const
    {
        return position < 0 ? 0.0
                            : sends[static_cast<std::size_t>(channel)][static_cast<std::size_t>(position)];
    }

    long length() const { return static_cast<long>(sends[0].size()); }

    Buffer mix;

private:
    quenda::Engine engine;
    std::array<std::vector<float>, 2> sends;
};

/** A processor and its reference run block by block on the same noise. */
class ImportedRoomRun
{
public:
    static constexpr int blockSize = 256;

    explicit ImportedRoomRun(const std::vector<std::pair<int, float>>& settings)
    {
        prepare(processor, 48000.0, blockSize);
        for (const auto& [i, value] : settings)
            setFromHost(processor, i, value);
    }

    Buffer step()
    {
        const auto input = noise(2, blockSize, random);
        const auto params = processor.snapshotParams();
        auto output = processCopy(processor, input);
        reference.run(input, params);
        return output;
    }

    bool waitUntilActive()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline)
        {
            const auto output = step();
            if (QuendaProcessorTestAccess::isImpulseActive(processor))
                return true;
            // Until then the track is the engine's own mix, untouched.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    if (output.getSample(c, i) != reference.mix.getSample(c, i))
                    {
                        ADD_FAILURE() << "output differs from the engine before the response is active";
                        return false;
                    }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    /** The send of the last processed block at sample i, d samples back. */
    double sendBack(int channel, int i, int d) const
    {
        return reference.send(channel, reference.length() - blockSize + i - d);
    }

    QuendaProcessor processor;
    ReferenceSends reference {48000.0};
    juce::Random random {77};
};

struct Tap
{
    int delay;
    double gain;
};

struct MixCase
{
    const char* label;
    std::vector<float> response;
    std::vector<std::pair<int, float>> settings;
    double dry;
    std::vector<Tap> taps;
};

void PrintTo(const MixCase& c, std::ostream* os)
{
    *os << c.label;
}

class ImportedRoomMix : public ::testing::TestWithParam<MixCase>
{
};

TEST_P(ImportedRoomMix, IsTheWeightedDrySendPlusTheConvolvedSend)
{
    const auto& c = GetParam();
    TemporaryDirectory directory;
    const auto file = writeImpulse(directory.file("response.wav"), c.response);
    const auto broken = writeAudioFile(directory.file("broken.wav"), AudioFileType::wav, 1, 48000.0, 16, 32,
                                       [](int, int i) { return i == 3 ? nan : 0.5f; });

    ImportedRoomRun run(c.settings);
    ASSERT_TRUE(run.processor.loadImpulse(file, true).wasOk());
    ASSERT_TRUE(run.waitUntilActive());

    // A refused import on the way leaves the installed response alone.
    EXPECT_EQ(run.processor.loadImpulse(broken, true).getErrorMessage(), nonFinite);

    // The convolution's own 50 ms changeover and the 5 ms mix fade settle within 0.4 s.
    for (int block = 0; block < 75; ++block)
        run.step();

    double energy = 0.0;
    for (int block = 0; block < 8; ++block)
    {
        const auto output = run.step();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < ImportedRoomRun::blockSize; ++i)
            {
                double expected = c.dry * run.sendBack(ch, i, 0);
                for (const auto& tap : c.taps)
                    expected += tap.gain * run.sendBack(ch, i, tap.delay);
                ASSERT_NEAR(output.getSample(ch, i), expected, 1.0e-5)
                    << "block " << block << " channel " << ch << " sample " << i;
                energy += expected * expected;
            }
    }
    EXPECT_GT(energy, 1.0);
}

using namespace quenda::index; // the tables name parameters by their identifiers

// clang-format off
const MixCase mixCases[] {
    // A unit impulse fully wet in the classical mode: the track is its dry send, the room gone.
    {"UnitImpulseFullWet",        {1.0f, 0.0f},             {{wet, 1.0f}, {mode, 0.0f}},              0.0,    {{0, 1.0}}},
    // Scoring mode: w = 0.75 * 0.35 = 0.2625 on a response that delays by three samples.
    {"ScoringModeWeights",        {0.0f, 0.0f, 0.0f, 1.0f}, {{wet, 0.35f}, {globalWet, 0.0f}, {mode, 1.0f}}, 0.7375, {{3, 0.2625}}},
    {"InvertedWet",               {0.0f, 0.0f, 0.0f, 1.0f}, {{wet, 0.35f}, {mode, 1.0f}, {invertWet, 1.0f}}, 0.7375, {{3, -0.2625}}},
    // Pop mode with the balance pushed past one: w = 0.5 * clamp(0.9 + 0.5) = 0.5.
    {"BalanceClampedAtOne",       {0.0f, 0.0f, 0.0f, 1.0f}, {{wet, 0.9f}, {globalWet, 0.5f}, {mode, 2.0f}}, 0.5,    {{3, 0.5}}},
    // Classical mode with the balance pulled below zero: w = 0, only the dry send.
    {"BalanceClampedAtZero",      {0.0f, 0.0f, 0.0f, 1.0f}, {{wet, 0.2f}, {globalWet, -0.5f}, {mode, 0.0f}}, 1.0,   {}},
    // A response of two taps, scaled: w = 0.6.
    {"TwoTapResponse",            {0.5f, 0.0f, -0.25f},     {{wet, 0.6f}, {mode, 0.0f}},              0.4,    {{0, 0.3}, {2, -0.15}}},
    // 10 ms at 48 kHz: the read point 480 behind the next write, 479 behind the newest sample.
    {"Predelay10ms",              {1.0f, 0.0f},             {{wet, 1.0f}, {mode, 0.0f}, {predelay, 10.0f}}, 0.0,  {{479, 1.0}}},
    // 0.05 ms is 2.4 samples: 0.6 of the sample one back and 0.4 of the one two back.
    {"FractionalPredelay",        {1.0f, 0.0f},             {{wet, 1.0f}, {mode, 0.0f}, {predelay, 0.05f}}, 0.0,  {{1, 0.6}, {2, 0.4}}},
    // At 0.01 ms or less there is no predelay at all: the undelayed sample.
    {"PredelayAtTheThreshold",    {1.0f, 0.0f},             {{wet, 1.0f}, {mode, 0.0f}, {predelay, 0.01f}}, 0.0,  {{0, 1.0}}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(ImpulseResponse, ImportedRoomMix, ::testing::ValuesIn(mixCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.label); });

TEST(ImportedRoomFade, ANewResponseTakesOverLinearlyInFiftyMilliseconds)
{
    // Fully wet in the classical mode the track is its send convolved with the response. The old
    // response passes the send at full gain, the new one at half: while they crossfade the gain
    // falls linearly from 1 to 0.5 over floor(0.05 * 48000) = 2400 samples, starting with the
    // first block after the import, whose first sample already carries 1/2400 of the new one.
    TemporaryDirectory directory;
    const auto full = writeImpulse(directory.file("full.wav"), {1.0f, 0.0f});
    const auto half = writeImpulse(directory.file("half.wav"), {0.5f, 0.0f});

    ImportedRoomRun run({{wet, 1.0f}, {mode, 0.0f}});
    ASSERT_TRUE(run.processor.loadImpulse(full, true).wasOk());
    ASSERT_TRUE(run.waitUntilActive());
    for (int block = 0; block < 20; ++block)
        run.step();

    ASSERT_TRUE(run.processor.loadImpulse(half, true).wasOk());
    constexpr int fadeLength = 2400;
    double energy = 0.0;
    for (int block = 0; block < 12; ++block)
    {
        const auto output = run.step();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < ImportedRoomRun::blockSize; ++i)
            {
                const int j = block * ImportedRoomRun::blockSize + i;
                const double oldShare =
                    j < fadeLength ? static_cast<double>(fadeLength - 1 - j) / fadeLength : 0.0;
                const double expected = (0.5 * (1.0 - oldShare) + oldShare) * run.sendBack(ch, i, 0);
                ASSERT_NEAR(output.getSample(ch, i), expected, 1.0e-5) << "sample " << j << " channel " << ch;
                energy += expected * expected;
            }
    }
    EXPECT_GT(energy, 1.0);
}

TEST(ImpulseImportSteps, ReadAndPrepareOffTheCallingThreadThenInstall)
{
    // An editor reads and prepares a response on a worker and installs it on the message thread;
    // nothing changes on the track until the install.
    TemporaryDirectory directory;
    const auto file = writeImpulse(directory.file("hall.wav"), {0.0f, 0.0f, 0.0f, 1.0f});
    const auto text = directory.file("notes.wav");
    text.replaceWithText("not audio");

    QuendaProcessor processor;
    prepare(processor, 48000.0, 256);

    QuendaProcessor::PreparedImpulse prepared;
    juce::String refusal;
    std::thread worker(
        [&]
        {
            quenda::ImpulseResponse response;
            refusal = quenda::readImpulseResponse(text, response).getErrorMessage();
            if (quenda::readImpulseResponse(file, response).wasOk())
                prepared = processor.prepareImpulse(response);
        });
    worker.join();

    EXPECT_EQ(refusal, notMonoOrStereo);
    ASSERT_NE(prepared.kernel, nullptr);
    EXPECT_EQ(prepared.path, file.getFullPathName());
    EXPECT_TRUE(processor.getImpulsePath().isEmpty());
    EXPECT_FALSE(processor.getStatus().impulseActive);

    ASSERT_TRUE(processor.installImpulse(std::move(prepared), true).wasOk());
    EXPECT_EQ(processor.getImpulsePath(), file.getFullPathName());
    EXPECT_EQ(rawValue(processor, useIR), 1.0f);

    // The first block takes it: the published status says so, from any thread.
    Buffer block(2, 256);
    block.clear();
    process(processor, block);
    EXPECT_TRUE(processor.getStatus().impulseActive);

    // An install on an output that cannot take it fails as the import does.
    QuendaProcessor surround;
    ASSERT_TRUE(
        setLayout(surround, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::create7point1point4()));
    quenda::ImpulseResponse response;
    ASSERT_TRUE(quenda::readImpulseResponse(file, response).wasOk());
    EXPECT_EQ(surround.installImpulse(surround.prepareImpulse(response), true).getErrorMessage(), stereoOnly);
    EXPECT_TRUE(surround.getImpulsePath().isEmpty());
}

TEST(ImportedRoomFade, UseIRCrossfadesFromTheEnginesRoomWithTheFiveMillisecondPole)
{
    TemporaryDirectory directory;
    const auto file = writeImpulse(directory.file("response.wav"), {0.0f, 0.0f, 0.0f, 1.0f});

    ImportedRoomRun run({{index::wet, 0.35f}, {index::mode, 1.0f}});
    ASSERT_TRUE(run.processor.loadImpulse(file, false).wasOk());
    ASSERT_TRUE(run.waitUntilActive());

    // Installed but not in use: the convolution runs, the track stays the engine's own mix.
    for (int block = 0; block < 75; ++block)
    {
        const auto output = run.step();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < ImportedRoomRun::blockSize; ++i)
                ASSERT_EQ(output.getSample(c, i), run.reference.mix.getSample(c, i)) << "block " << block;
    }

    const double coefficient = fadeCoefficient(48000.0);
    double mixAmount = 0.0;
    for (const bool on : {true, false})
    {
        setFromHost(run.processor, index::useIR, on ? 1.0f : 0.0f);
        for (int block = 0; block < 6; ++block)
        {
            const auto output = run.step();
            for (int i = 0; i < ImportedRoomRun::blockSize; ++i)
            {
                mixAmount += ((on ? 1.0 : 0.0) - mixAmount) * coefficient;
                for (int ch = 0; ch < 2; ++ch)
                {
                    const double own = run.reference.mix.getSample(ch, i);
                    const double imported = 0.7375 * run.sendBack(ch, i, 0) + 0.2625 * run.sendBack(ch, i, 3);
                    const double expected = (1.0 - mixAmount) * own + mixAmount * imported;
                    ASSERT_NEAR(output.getSample(ch, i), expected,
                                1.0e-5 + 2.0e-4 * (std::abs(own) + std::abs(imported)))
                        << (on ? "fading in" : "fading out") << ", block " << block << " sample " << i
                        << " channel " << ch << ", mix " << mixAmount;
                }
            }
        }
    }
}

} // namespace
