// The processor's block paths against its plain per-sample path: every output format, every
// block size a host is likely to send, mono and stereo input, and one script of events that
// covers static and moving parameters, non-finite input, mute and bypass transitions and, on the
// stereo output, the imported room. Two processors run the same script side by side, one of them
// switched to the plain path, and every output sample of the faster one must lie within 1e-6 of
// the reference on full-scale noise (bit-identical where the order of operations is the same).

#include "parameters/Parameters.h"
#include "processor/PluginProcessor.h"
#include "support/ProcessorHarness.h"
#include "support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace
{
using namespace quenda::harness;
using Set = juce::AudioChannelSet;
namespace param = quenda::index;

constexpr double sampleRate = 48000.0;

/** One output the processor is checked on. */
struct Format
{
    const char* name;
    Set (*makeLayout)();
    bool decodedStereo; ///< stereo through the ambisonic path
    bool importedRoom;  ///< stereo with an imported response in use
    double tolerance;   ///< largest difference allowed from the plain path
};

// Both paths do the same arithmetic in the same order, so they agree to the bit. The imported room
// alone keeps the 1e-6 allowance: its convolution is the framework's, whose output has been seen
// to differ by up to 1e-6 between two renders of the same input (the paths here agree exactly).
const Format formats[] {
    {"Stereo", &Set::stereo, false, false, 0.0},
    {"DecodedStereo", &Set::stereo, true, false, 0.0},
    {"ImportedRoom", &Set::stereo, false, true, 1.0e-6},
    {"Surround714", &Set::create7point1point4, false, false, 0.0},
    {"Surround916", &Set::create9point1point6, false, false, 0.0},
    {"AmbiX", [] { return Set::ambisonic(3); }, false, false, 0.0},
};

constexpr int blockSizes[] {1, 7, 128, 300, 512, 4096};

// The script, in samples at 48 kHz. A glide lands exactly on its target about 0.5 s after it
// was sent, so each static stretch is long enough for the processor to settle and then run
// settled for a while.
constexpr int moveStart = 28800; // static placement until here
constexpr int moveEnd = 38400;   // every smoothed parameter moving until here
constexpr int moveStep = 240;    // new targets at most this often

/** Stretches of input with NaN and infinite samples: one while settled, one while moving. */
constexpr std::pair<int, int> nonFiniteStretches[] {{24000, 26400}, {33600, 40800}};

constexpr int muteOn = 62400; // mute and bypass switch while settled again
constexpr int muteOff = 63600;
constexpr int bypassOn = 64800;
constexpr int bypassOff = 66000;
constexpr int scriptLength = 72000;

/** A parameter that moves in the script and the range it sweeps. */
struct Motion
{
    int index;
    float from, to;
};

const Motion motions[] {
    {param::x, -0.9f, 0.8f},        {param::depth, 0.05f, 0.95f},    {param::width, 0.1f, 1.0f},
    {param::wet, 0.1f, 0.8f},       {param::decay, 0.6f, 5.0f},      {param::damping, 0.1f, 0.9f},
    {param::size, 0.6f, 1.6f},      {param::gain, -12.0f, 6.0f},     {param::height, 0.5f, 3.0f},
    {param::yaw, -120.0f, 150.0f},  {param::pitch, -40.0f, 50.0f},   {param::roll, -30.0f, 60.0f},
    {param::micX, -2.0f, 2.5f},     {param::micY, -1.0f, 3.0f},      {param::micZ, 1.0f, 4.0f},
    {param::predelay, 0.0f, 40.0f}, {param::globalWet, -0.2f, 0.3f}, {param::wetLow, -6.0f, 6.0f},
    {param::wetHigh, 4.0f, -8.0f},  {param::micYaw, -45.0f, 60.0f},  {param::fieldYaw, -90.0f, 120.0f},
    {param::lfeGain, -30.0f, 0.0f},
};

/** The values every case starts from: a section left of centre with a medium profile, the
    low-frequency send on so the LFE channels carry signal. */
const std::pair<int, float> startSettings[] {
    {param::x, -0.35f},    {param::depth, 0.3f},    {param::width, 0.6f},     {param::profile, 2.0f},
    {param::height, 1.3f}, {param::lfeGain, -6.0f}, {param::predelay, 12.0f},
};

using Case = std::tuple<int, int, bool>; // format, block size, mono input

std::unique_ptr<QuendaProcessor> makeProcessor(const Format& format, bool mono, int blockSize)
{
    auto processor = std::make_unique<QuendaProcessor>();
    if (! setLayout(*processor, mono ? Set::mono() : Set::stereo(), format.makeLayout()))
        return nullptr;
    for (const auto& [index, value] : startSettings)
        processor->setParameterFromScene(index, value);
    if (format.decodedStereo)
        processor->setParameterFromScene(param::hoaStereo, 1.0f);
    prepare(*processor, sampleRate, blockSize);
    return processor;
}

/** A response of a quarter second: decaying noise. */
quenda::ImpulseResponse testResponse(const TemporaryDirectory& directory)
{
    juce::Random random(7);
    std::vector<float> samples(12000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = (random.nextFloat() - 0.5f) * std::exp(-static_cast<float>(i) / 2000.0f);
    const auto file = writeImpulse(directory.file("room.wav"), samples, sampleRate);

    quenda::ImpulseResponse response;
    EXPECT_TRUE(quenda::readImpulseResponse(file, response).wasOk());
    return response;
}

/** The parameter writes due at a block starting at position: the same for both processors. */
void applyScript(QuendaProcessor& processor, int position, int& lastMove)
{
    if (position >= moveStart && position < moveEnd && position / moveStep != lastMove)
    {
        lastMove = position / moveStep;
        const double t = static_cast<double>(position - moveStart) / static_cast<double>(moveEnd - moveStart);
        for (std::size_t m = 0; m < std::size(motions); ++m)
        {
            // Each parameter on its own sine, one to three cycles over the moving part.
            const double cycles = 1.0 + static_cast<double>(m % 3);
            const auto unit = static_cast<float>(
                0.5 - 0.5 * std::cos(6.283185307179586 * cycles * t + 0.37 * static_cast<double>(m)));
            const auto& motion = motions[m];
            processor.setParameterFromScene(motion.index, motion.from + unit * (motion.to - motion.from));
        }
        // Latched values change too: the profile, the aim and the mix mode.
        processor.setParameterFromScene(param::profile, static_cast<float>(lastMove % 5));
        processor.setParameterFromScene(param::autoaim, lastMove % 4 < 2 ? 0.0f : 1.0f);
        processor.setParameterFromScene(param::mode, static_cast<float>((lastMove / 7) % 3));
    }
    processor.setParameterFromScene(param::mute, position >= muteOn && position < muteOff ? 1.0f : 0.0f);
    processor.setParameterFromScene(param::bypass,
                                    position >= bypassOn && position < bypassOff ? 1.0f : 0.0f);
}

class PlainPathEquivalenceTest : public testing::TestWithParam<Case>
{
};

TEST_P(PlainPathEquivalenceTest, OutputMatchesThePlainPath)
{
    const auto& format = formats[std::get<0>(GetParam())];
    const int blockSize = std::get<1>(GetParam());
    const bool mono = std::get<2>(GetParam());

    auto fast = makeProcessor(format, mono, blockSize);
    auto plain = makeProcessor(format, mono, blockSize);
    ASSERT_NE(fast, nullptr);
    ASSERT_NE(plain, nullptr);
    QuendaProcessorTestAccess::usePlainPath(*plain, true);

    TemporaryDirectory directory;
    if (format.importedRoom)
    {
        const auto response = testResponse(directory);
        for (auto* processor : {fast.get(), plain.get()})
            ASSERT_TRUE(processor->installImpulse(processor->prepareImpulse(response), true).wasOk());
    }

    const int inputChannels = mono ? 1 : 2;
    const int channels = std::max(inputChannels, fast->getTotalNumOutputChannels());
    juce::Random random(1234 + blockSize);
    int lastMoveFast = -1, lastMovePlain = -1;
    double largest = 0.0, energy = 0.0;
    bool finite = true;

    for (int position = 0; position < scriptLength; position += blockSize)
    {
        const int n = std::min(blockSize, scriptLength - position);
        Buffer input(channels, n);
        input.clear();
        for (int c = 0; c < inputChannels; ++c)
            for (int i = 0; i < n; ++i)
            {
                // Full-scale noise; inside the non-finite stretch some samples are NaN or infinite.
                float value = random.nextFloat() * 2.0f - 1.0f;
                const int at = position + i;
                const bool nonFinite = std::any_of(
                    std::begin(nonFiniteStretches), std::end(nonFiniteStretches),
                    [at](const auto& stretch) { return at >= stretch.first && at < stretch.second; });
                if (nonFinite)
                {
                    if (at % 37 == c)
                        value = std::numeric_limits<float>::quiet_NaN();
                    else if (at % 53 == c)
                        value = (at & 1) != 0 ? std::numeric_limits<float>::infinity()
                                              : -std::numeric_limits<float>::infinity();
                }
                input.setSample(c, i, value);
            }

        applyScript(*fast, position, lastMoveFast);
        applyScript(*plain, position, lastMovePlain);
        const auto fastOut = processCopy(*fast, input);
        const auto plainOut = processCopy(*plain, input);

        for (int c = 0; c < fast->getTotalNumOutputChannels(); ++c)
            for (int i = 0; i < n; ++i)
            {
                const double a = fastOut.getSample(c, i);
                const double b = plainOut.getSample(c, i);
                finite = finite && std::isfinite(a) && std::isfinite(b);
                largest = std::max(largest, std::abs(a - b));
                energy += b * b;
            }
    }

    EXPECT_TRUE(finite);
    EXPECT_GT(energy, 1.0) << "the reference must carry signal for the comparison to mean anything";
    EXPECT_LE(largest, format.tolerance);
    EXPECT_EQ(QuendaProcessorTestAccess::isImpulseActive(*fast), format.importedRoom);
}

std::string caseName(const testing::TestParamInfo<Case>& info)
{
    return std::string(formats[std::get<0>(info.param)].name) + "Block"
           + std::to_string(std::get<1>(info.param)) + (std::get<2>(info.param) ? "Mono" : "Stereo");
}

INSTANTIATE_TEST_SUITE_P(EveryFormatAndBlockSize, PlainPathEquivalenceTest,
                         testing::Combine(testing::Range(0, static_cast<int>(std::size(formats))),
                                          testing::ValuesIn(blockSizes), testing::Bool()),
                         caseName);

} // namespace
