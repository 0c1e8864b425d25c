// The processor's immersive side: which bus layouts it takes, how it describes its output, what
// prepare sets up for each output, which path a block runs, bypass in the immersive formats,
// metering over every channel and robustness against non-finite input.

#include "processor/OutputFormat.h"
#include "processor/PluginProcessor.h"
#include "support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
using Set = juce::AudioChannelSet;
using quenda::hoa::Decoder;
namespace param = quenda::index;

// Every prepare and every run block uses this fixed rate and block size.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// Builds a layout with exactly one input bus and one output bus.
juce::AudioProcessor::BusesLayout busesOf(const Set& input, const Set& output)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(input);
    layout.outputBuses.add(output);
    return layout;
}

// A layout the processor refuses is only reported through EXPECT_TRUE; the processor is still
// returned. Settings are applied before prepare. Passing prepare = false leaves the processor
// unprepared, for tests that only read descriptions and status.
std::unique_ptr<QuendaProcessor> makeProcessor(const Set& input, const Set& output,
                                               const std::vector<std::pair<int, float>>& settings = {},
                                               bool prepare = true)
{
    auto processor = std::make_unique<QuendaProcessor>();
    EXPECT_TRUE(processor->setBusesLayout(busesOf(input, output))) << output.getDescription();
    for (const auto& [parameter, value] : settings)
        processor->setParameterFromScene(parameter, value);
    if (prepare)
    {
        processor->setRateAndBufferSizeDetails(sampleRate, blockSize);
        processor->prepareToPlay(sampleRate, blockSize);
    }
    return processor;
}

using Signal = std::function<float(int channel, int sample)>;

/** Runs blocks through the processor; returns every output channel's samples. */
std::vector<std::vector<float>> run(QuendaProcessor& processor, int numBlocks, const Signal& signal,
                                    float* lastPeak = nullptr)
{
    // The buffer has as many channels as the wider bus and is cleared every block, so channels
    // beyond the inputs enter processBlock as zeros. The signal is given the absolute sample index
    // block * blockSize + i.
    const int inputs = processor.getTotalNumInputChannels();
    const int outputs = processor.getTotalNumOutputChannels();
    juce::AudioBuffer<float> buffer(std::max(inputs, outputs), blockSize);
    juce::MidiBuffer midi;
    std::vector<std::vector<float>> result(static_cast<std::size_t>(outputs));

    for (int block = 0; block < numBlocks; ++block)
    {
        buffer.clear();
        for (int c = 0; c < inputs; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample(c, i, signal(c, block * blockSize + i));
        processor.processBlock(buffer, midi);
        for (int c = 0; c < outputs; ++c)
            result[static_cast<std::size_t>(c)].insert(result[static_cast<std::size_t>(c)].end(),
                                                       buffer.getReadPointer(c),
                                                       buffer.getReadPointer(c) + blockSize);
        // Each block overwrites lastPeak, so it ends up holding the largest magnitude over all
        // buffer channels of the final block only.
        if (lastPeak != nullptr)
        {
            float expected = 0.0f;
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                expected = std::max(expected, buffer.getMagnitude(c, 0, blockSize));
            *lastPeak = expected;
        }
    }
    return result;
}

// Values are cached in a vector shared by every copy of the Signal and indexed by sample * 2 +
// channel (sample 3 on channel 1 is slot 7). The same (channel, sample) therefore always returns
// the same value, whatever order it is asked in. Only channels 0 and 1 get their own slots. The
// same seed gives the same stream to separate processors.
Signal noise(unsigned seed)
{
    auto random = std::make_shared<std::mt19937>(seed);
    auto values = std::make_shared<std::vector<float>>();
    return [random, values](int channel, int sample)
    {
        const auto index = static_cast<std::size_t>(sample * 2 + channel);
        std::uniform_real_distribution<float> d(-0.5f, 0.5f);
        while (values->size() <= index)
            values->push_back(d(*random));
        return (*values)[index];
    };
}

// Channel 0 gets left, and every other channel gets right.
Signal constant(float left, float right)
{
    return [left, right](int channel, int) { return channel == 0 ? left : right; };
}

// The name also becomes the gtest parameter name through formatName. The settings are the extra
// parameters a format needs; the stereo entry turns on hoaStereo so that it takes the decode path.
struct Format
{
    const char* name;
    Set set;
    std::vector<std::pair<int, float>> settings;
};

const Format formats[] {
    {"stereoDecoded", Set::stereo(), {{param::hoaStereo, 1.0f}}},
    {"surround51", Set::create5point1(), {}},
    {"surround71", Set::create7point1(), {}},
    {"surround514", Set::create5point1point4(), {}},
    {"surround714", Set::create7point1point4(), {}},
    {"surround716", Set::create7point1point6(), {}},
    {"surround916", Set::create9point1point6(), {}},
    {"ambisonic", Set::ambisonic(3), {}},
};

// The first seven entries of formats, which leaves out the third-order ambisonic set.
const Format loudspeakerFormats[] {formats[0], formats[1], formats[2], formats[3],
                                   formats[4], formats[5], formats[6]};

std::string formatName(const testing::TestParamInfo<Format>& testInfo)
{
    return testInfo.param.name;
}

// Lets gtest print a parameter by its name instead of dumping its bytes.
void PrintTo(const Format& format, std::ostream* os)
{
    *os << format.name;
}

//==============================================================================
TEST(AmbisonicPath, AcceptsMonoOrStereoInputWithEverySupportedOutput)
{
    // Every set from supportedOutputSets is paired with both a mono and a stereo input.
    QuendaProcessor processor;
    for (const auto& input : {Set::mono(), Set::stereo()})
        for (const auto& output : quenda::supportedOutputSets())
            EXPECT_TRUE(processor.isBusesLayoutSupported(busesOf(input, output)))
                << input.getDescription() << " -> " << output.getDescription();
}

TEST(AmbisonicPath, RefusesOtherLayouts)
{
    struct Case
    {
        const char* name;
        juce::AudioProcessor::BusesLayout layout;
    };
    // These two layouts each have one of the bus lists empty.
    juce::AudioProcessor::BusesLayout noInput;
    noInput.outputBuses.add(Set::stereo());
    juce::AudioProcessor::BusesLayout noOutput;
    noOutput.inputBuses.add(Set::stereo());

    const Case cases[] {
        {"three-channel input", busesOf(Set::createLCR(), Set::stereo())},
        {"three-channel input to 5.1", busesOf(Set::createLCR(), Set::create5point1())},
        {"5.1 input", busesOf(Set::create5point1(), Set::create5point1())},
        {"mono output", busesOf(Set::stereo(), Set::mono())},
        {"mono to mono", busesOf(Set::mono(), Set::mono())},
        {"second-order ambisonics", busesOf(Set::stereo(), Set::ambisonic(2))},
        {"first-order ambisonics", busesOf(Set::mono(), Set::ambisonic(1))},
        {"fourth-order ambisonics", busesOf(Set::stereo(), Set::ambisonic(4))},
        {"5.0", busesOf(Set::stereo(), Set::create5point0())},
        {"7.1.2", busesOf(Set::stereo(), Set::create7point1point2())},
        {"sixteen discrete channels", busesOf(Set::stereo(), Set::discreteChannels(16))},
        {"disabled output", busesOf(Set::stereo(), Set::disabled())},
        {"no input bus", noInput},
        {"no output bus", noOutput},
    };

    QuendaProcessor processor;
    for (const auto& c : cases)
        EXPECT_FALSE(processor.isBusesLayoutSupported(c.layout)) << c.name;

    // The host cannot apply them either.
    EXPECT_FALSE(processor.setBusesLayout(busesOf(Set::stereo(), Set::mono())));
    // setBusesLayout returns false for a refused layout, just as isBusesLayoutSupported does.
    EXPECT_FALSE(processor.setBusesLayout(busesOf(Set::stereo(), Set::ambisonic(2))));
}

//==============================================================================
struct Description
{
    Set set;
    // useIR and hoaStereo hold the switch values 0 or 1 that are applied before the description is
    // read.
    float useIR;
    float hoaStereo;
    const char* expected;
};

// On stereo, useIR overrides hoaStereo. On every other output, neither switch changes the
// description.
const Description descriptions[] {
    {Set::stereo(), 0.0f, 0.0f, "Stereo / classic"},
    {Set::stereo(), 0.0f, 1.0f, "Stereo / HOA3 decode"},
    {Set::stereo(), 1.0f, 0.0f, "Stereo / imported IR"},
    {Set::stereo(), 1.0f, 1.0f, "Stereo / imported IR"},
    {Set::create5point1(), 0.0f, 0.0f, "5.1 Surround / HOA3 decode"},
    {Set::create7point1(), 1.0f, 0.0f, "7.1 Surround / HOA3 decode"},
    {Set::create5point1point4(), 0.0f, 1.0f, "5.1.4 Surround / HOA3 decode"},
    {Set::create7point1point4(), 0.0f, 0.0f, "7.1.4 Surround / HOA3 decode"},
    {Set::create7point1point6(), 1.0f, 1.0f, "7.1.6 Surround / HOA3 decode"},
    {Set::create9point1point6(), 0.0f, 0.0f, "9.1.6 Surround / HOA3 decode"},
    {Set::ambisonic(3), 0.0f, 0.0f, "AmbiX / ACN-SN3D / 16 ch"},
    {Set::ambisonic(3), 1.0f, 1.0f, "AmbiX / ACN-SN3D / 16 ch"},
};

TEST(AmbisonicPath, DescribesEveryOutput)
{
    for (const auto& d : descriptions)
    {
        // The processor is left unprepared, so the description and status depend only on the
        // layout and the switches.
        auto processor = makeProcessor(Set::stereo(), d.set,
                                       {{param::useIR, d.useIR}, {param::hoaStereo, d.hoaStereo}}, false);
        EXPECT_EQ(processor->outputDescription(), juce::String(d.expected))
            << d.set.getDescription() << " useIR " << d.useIR << " hoaStereo " << d.hoaStereo;

        // What other threads read carries the same: the published status and the scene's copy.
        const auto status = processor->getStatus();
        EXPECT_EQ(status.outputDescription, juce::String(d.expected)) << d.set.getDescription();
        EXPECT_EQ(status.numOutputChannels, d.set.size()) << d.set.getDescription();
        // Only the third-order ambisonic set may report ambisonic output.
        EXPECT_EQ(status.ambisonicOutput, d.set == Set::ambisonic(3)) << d.set.getDescription();
        const auto directions = quenda::speakersFor(d.set);
        // Only as many slots are checked as speakersFor returns for this set.
        for (std::size_t k = 0; k < directions.size(); ++k)
        {
            EXPECT_EQ(status.speakers[k].azimuth, directions[k].azimuth)
                << d.set.getDescription() << " " << k;
            EXPECT_EQ(status.speakers[k].elevation, directions[k].elevation)
                << d.set.getDescription() << " " << k;
            EXPECT_EQ(status.speakers[k].lfe, directions[k].lfe) << d.set.getDescription() << " " << k;
        }
        // The singleton scene keeps an entry under this processor's instance id, and that entry
        // must exist and carry the same description.
        const auto entry = quenda::SharedScene::instance().track(processor->getInstanceId());
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(entry->output, juce::String(d.expected)) << d.set.getDescription();
    }
}

TEST(AmbisonicPath, DescriptionFollowsTheLiveSwitches)
{
    // The switches below change the description on a prepared processor without calling prepare
    // again.
    auto processor = makeProcessor(Set::stereo(), Set::stereo());
    EXPECT_EQ(processor->outputDescription(), "Stereo / classic");
    processor->setParameterFromScene(param::hoaStereo, 1.0f);
    EXPECT_EQ(processor->outputDescription(), "Stereo / HOA3 decode");
    processor->setParameterFromScene(param::useIR, 1.0f);
    EXPECT_EQ(processor->outputDescription(), "Stereo / imported IR");
    processor->setParameterFromScene(param::useIR, 0.0f);
    processor->setParameterFromScene(param::hoaStereo, 0.0f);
    EXPECT_EQ(processor->outputDescription(), "Stereo / classic");
}

//==============================================================================
double frontalEnergy(const Decoder& decoder, int speakers)
{
    // Front: W 1, X 1, c6 -0.5, c8 sqrt(3)/2, c13 -sqrt(3/8), c15 sqrt(5/8).
    const std::pair<int, double> front[] {{0, 1.0},       {3, 1.0},          {6, -0.5},
                                          {8, 0.8660254}, {13, -0.61237246}, {15, 0.7905694}};
    // The feed for speaker s is the dot product of its decoder row with the frontal coefficients.
    // The energy is the sum of the squared feeds, and the prepare test expects it to be 1 within
    // 1e-5 for both decoders.
    double energy = 0.0;
    for (int s = 0; s < speakers; ++s)
    {
        double feed = 0.0;
        for (const auto& [c, g] : front)
            feed += decoder.gain(s, c) * g;
        energy += feed * feed;
    }
    return energy;
}

TEST(AmbisonicPath, PrepareForAmbixBuildsNoDecoder)
{
    // The AmbiX output reports 16 prepared channels, and both decoders stay empty, with a count of
    // 0.
    auto processor = makeProcessor(Set::stereo(), Set::ambisonic(3));
    EXPECT_TRUE(QuendaProcessorTestAccess::isAmbisonicOutput(*processor));
    EXPECT_EQ(QuendaProcessorTestAccess::preparedOutputChannels(*processor), 16);
    EXPECT_EQ(QuendaProcessorTestAccess::decoder(*processor, 0).getCount(), 0);
    EXPECT_EQ(QuendaProcessorTestAccess::decoder(*processor, 1).getCount(), 0);
}

TEST(AmbisonicPath, PrepareForAmbixLeavesEarlierDecodersAsTheyWere)
{
    // Preparing for 5.1 gives 6 rows. The copies taken here are snapshots to compare against after
    // the switch to AmbiX.
    auto processor = makeProcessor(Set::stereo(), Set::create5point1());
    ASSERT_EQ(QuendaProcessorTestAccess::decoder(*processor, 0).getCount(), 6);
    const Decoder plain = QuendaProcessorTestAccess::decoder(*processor, 0);
    const Decoder weighted = QuendaProcessorTestAccess::decoder(*processor, 1);

    ASSERT_TRUE(processor->setBusesLayout(busesOf(Set::stereo(), Set::ambisonic(3))));
    processor->prepareToPlay(sampleRate, blockSize);
    EXPECT_TRUE(QuendaProcessorTestAccess::isAmbisonicOutput(*processor));
    EXPECT_EQ(QuendaProcessorTestAccess::decoder(*processor, 0).getCount(), 6);
    EXPECT_EQ(QuendaProcessorTestAccess::decoder(*processor, 1).getCount(), 6);
    // All 16 x 16 gains of both decoders must be exactly the same, so preparing for AmbiX must
    // leave them untouched.
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c)
        {
            EXPECT_EQ(QuendaProcessorTestAccess::decoder(*processor, 0).gain(r, c), plain.gain(r, c));
            EXPECT_EQ(QuendaProcessorTestAccess::decoder(*processor, 1).gain(r, c), weighted.gain(r, c));
        }

    // And back to a loudspeaker output: no longer ambisonic, decoders rebuilt for it.
    ASSERT_TRUE(processor->setBusesLayout(busesOf(Set::stereo(), Set::stereo())));
    processor->prepareToPlay(sampleRate, blockSize);
    EXPECT_FALSE(QuendaProcessorTestAccess::isAmbisonicOutput(*processor));
    // Preparing for stereo rebuilds the decoder with 2 rows.
    EXPECT_EQ(QuendaProcessorTestAccess::decoder(*processor, 0).getCount(), 2);
}

class LoudspeakerPrepare : public testing::TestWithParam<Format>
{
};

TEST_P(LoudspeakerPrepare, ConfiguresBothDecodersForTheLayout)
{
    const auto& format = GetParam();
    // Mono input is used here, since every loudspeaker format accepts it.
    auto processor = makeProcessor(Set::mono(), format.set, format.settings);
    const int n = format.set.size();

    EXPECT_FALSE(QuendaProcessorTestAccess::isAmbisonicOutput(*processor));
    EXPECT_EQ(QuendaProcessorTestAccess::preparedOutputChannels(*processor), n);
    EXPECT_EQ(QuendaProcessorTestAccess::decoder(*processor, 0).getCount(), n);
    EXPECT_EQ(QuendaProcessorTestAccess::decoder(*processor, 1).getCount(), n);
    EXPECT_NEAR(frontalEnergy(QuendaProcessorTestAccess::decoder(*processor, 0), n), 1.0, 1.0e-5);
    EXPECT_NEAR(frontalEnergy(QuendaProcessorTestAccess::decoder(*processor, 1), n), 1.0, 1.0e-5);

    const auto expected = quenda::speakersFor(format.set);
    // All 16 slots are compared, including the ones beyond n, so the unused slots must also match
    // what speakersFor fills in.
    for (std::size_t i = 0; i < 16; ++i)
    {
        EXPECT_EQ(QuendaProcessorTestAccess::speakers(*processor)[i].azimuth, expected[i].azimuth) << i;
        EXPECT_EQ(QuendaProcessorTestAccess::speakers(*processor)[i].elevation, expected[i].elevation) << i;
        EXPECT_EQ(QuendaProcessorTestAccess::speakers(*processor)[i].lfe, expected[i].lfe) << i;
    }

    // Index 1 is the max-rE decoder: its third-order W-relative gains are smaller.
    bool differs = false;
    // A single differing gain anywhere in the used rows is enough to tell the two decoders apart.
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < 16; ++c)
            differs = differs
                      || QuendaProcessorTestAccess::decoder(*processor, 0).gain(r, c)
                             != QuendaProcessorTestAccess::decoder(*processor, 1).gain(r, c);
    EXPECT_TRUE(differs);
}

INSTANTIATE_TEST_SUITE_P(EveryLoudspeakerFormat, LoudspeakerPrepare, testing::ValuesIn(loudspeakerFormats),
                         formatName);

TEST(AmbisonicPath, FiveOneDecoderRowsComeFromTheSurroundDirections)
{
    auto processor = makeProcessor(Set::stereo(), Set::create5point1());

    // The rows follow JUCE's 5.1 channel order of left, right, centre, LFE, left surround and
    // right surround, with slot 3 marked as the LFE. The directions are in radians.
    constexpr float degree = 3.14159265f / 180.0f;
    std::array<quenda::hoa::Speaker, 16> layout {};
    layout[0] = {30 * degree, 0, false};
    layout[1] = {-30 * degree, 0, false};
    layout[2] = {0, 0, false};
    layout[3] = {0, 0, true};
    layout[4] = {110 * degree, 0, false};
    layout[5] = {-110 * degree, 0, false};

    // The processor's decoder 0 is checked against a plain reference and decoder 1 against a
    // max-rE reference, each configured for 6 speakers.
    for (int maxRE = 0; maxRE < 2; ++maxRE)
    {
        Decoder reference;
        ASSERT_TRUE(reference.configure(layout, 6, maxRE == 1));
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c)
                EXPECT_NEAR(QuendaProcessorTestAccess::decoder(*processor, maxRE).gain(r, c),
                            reference.gain(r, c), 1.0e-6f)
                    << "max-rE " << maxRE << " row " << r << " channel " << c;
    }
    // In the plain decoder the LFE row is all zeros, so decoding sends nothing to that channel.
    for (int c = 0; c < 16; ++c)
        EXPECT_EQ(QuendaProcessorTestAccess::decoder(*processor, 0).gain(3, c), 0.0f);
}

//==============================================================================
class LoudspeakerBypass : public testing::TestWithParam<Format>
{
};

TEST_P(LoudspeakerBypass, FadesToTheInputOnTheFirstTwoChannels)
{
    const auto& format = GetParam();
    // Bypass is added to a copy of the settings, so the stereo entry keeps its hoaStereo switch.
    auto settings = format.settings;
    settings.emplace_back(param::bypass, 1.0f);
    auto processor = makeProcessor(Set::stereo(), format.set, settings);

    const float left = 0.3f, right = -0.6f;
    const auto out = run(*processor, 24, constant(left, right));

    // The source is several metres away, so nothing rendered arrives in the first block: what is
    // heard there is the fade alone, 1 - exp(-(n + 1) / 240) of the input (5 ms at 48 kHz).
    for (int n = 0; n < blockSize; ++n)
    {
        const float fade = static_cast<float>(1.0 - std::exp(-(n + 1) / 240.0));
        ASSERT_NEAR(out[0][static_cast<std::size_t>(n)], left * fade, 1.0e-6f) << "sample " << n;
        ASSERT_NEAR(out[1][static_cast<std::size_t>(n)], right * fade, 1.0e-6f) << "sample " << n;
        // From channel 2 up, the first block must be exactly zero: the bypassed input goes only to
        // channels 0 and 1, and no rendered sound has arrived yet.
        for (std::size_t c = 2; c < out.size(); ++c)
            ASSERT_EQ(out[c][static_cast<std::size_t>(n)], 0.0f) << "channel " << c << " sample " << n;
    }

    // After 24 blocks (51 time constants) only the input is left. The single-precision glide
    // rests about 1.5e-5 short of 1, so that much of the rendered signal remains.
    const std::size_t last = out[0].size() - 1;
    EXPECT_NEAR(out[0][last], left, 5.0e-5f);
    EXPECT_NEAR(out[1][last], right, 5.0e-5f);
    for (std::size_t c = 2; c < out.size(); ++c)
        EXPECT_NEAR(out[c][last], 0.0f, 5.0e-5f) << "channel " << c;
}

INSTANTIATE_TEST_SUITE_P(EveryLoudspeakerFormat, LoudspeakerBypass, testing::ValuesIn(loudspeakerFormats),
                         formatName);

TEST(AmbisonicPath, AmbixBypassFadesToTheInputAsAStereoPair)
{
    // Bypassed AmbiX carries the input pair encoded into all 16 channels instead of copying it
    // onto two channels.
    auto processor = makeProcessor(Set::stereo(), Set::ambisonic(3), {{param::bypass, 1.0f}});
    const float left = 0.3f, right = -0.6f;
    const auto out = run(*processor, 24, constant(left, right));

    // 0.5 * L at +30 plus 0.5 * R at -30 degrees: W 0.5 (L + R), Y 0.25 (L - R),
    // X 0.4330127 (L + R), c4 0.375 (L - R), c6 -0.25 (L + R), c8 0.2165064 (L + R),
    // c9 0.3952847 (L - R), c11 -0.1530931 (L - R), c13 -0.2651650 (L + R), the rest 0.
    const float sum = left + right, difference = left - right;
    // The expected values are built from the sum and difference, so other test inputs would
    // recompute them; with 0.3 and -0.6, W is 0.5 * -0.3 = -0.15.
    const float expected[16] {0.5f * sum,
                              0.25f * difference,
                              0.0f,
                              0.4330127f * sum,
                              0.375f * difference,
                              0.0f,
                              -0.25f * sum,
                              0.0f,
                              0.2165064f * sum,
                              0.3952847f * difference,
                              0.0f,
                              -0.1530931f * difference,
                              0.0f,
                              -0.2651650f * sum,
                              0.0f,
                              0.0f};

    // Only W is checked sample by sample in the first block, using the same 240-sample fade as the
    // loudspeaker bypass.
    for (int n = 0; n < blockSize; ++n)
    {
        const float fade = static_cast<float>(1.0 - std::exp(-(n + 1) / 240.0));
        ASSERT_NEAR(out[0][static_cast<std::size_t>(n)], expected[0] * fade, 1.0e-6f) << "sample " << n;
    }
    const std::size_t last = out[0].size() - 1;
    // At the last sample, all 16 channels must have reached their encoded values.
    for (std::size_t c = 0; c < 16; ++c)
        EXPECT_NEAR(out[c][last], expected[c], 5.0e-5f) << "channel " << c;
}

//==============================================================================
double largestDifference(const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b)
{
    // Walks over a's channels and samples and returns the largest absolute difference. b must be
    // at least as large in both directions.
    double worst = 0.0;
    for (std::size_t c = 0; c < a.size(); ++c)
        for (std::size_t i = 0; i < a[c].size(); ++i)
            worst = std::max(worst, static_cast<double>(std::abs(a[c][i] - b[c][i])));
    return worst;
}

TEST(AmbisonicPath, StereoDecodeRunsOnlyWithoutTheImportedRoom)
{
    // Each render uses a fresh processor and the same noise(3) stream, so any difference comes
    // only from the settings.
    const auto render = [](std::vector<std::pair<int, float>> settings)
    {
        auto processor = makeProcessor(Set::stereo(), Set::stereo(), settings);
        return run(*processor, 16, noise(3));
    };
    const auto classic = render({});
    const auto decoded = render({{param::hoaStereo, 1.0f}});
    const auto decodedWithIR = render({{param::hoaStereo, 1.0f}, {param::useIR, 1.0f}});
    const auto classicWithIR = render({{param::useIR, 1.0f}});

    // The decoded pair is a different rendering from the spaced pair...
    EXPECT_GT(largestDifference(classic, decoded), 1.0e-2);
    // ...and the imported-room switch forces the stereo path whatever the decode switch says.
    EXPECT_EQ(largestDifference(classic, decodedWithIR), 0.0);
    EXPECT_EQ(largestDifference(classic, classicWithIR), 0.0);
}

TEST(AmbisonicPath, MaxReSwitchActsOnLoudspeakersOnly)
{
    const auto render = [](const Set& set, float maxRE)
    {
        auto processor = makeProcessor(Set::stereo(), set, {{param::maxRE, maxRE}});
        return run(*processor, 12, noise(5));
    };
    // The AmbiX output must be bit-identical with max-rE on or off, while the 5.1 output must
    // differ by more than 1e-3.
    EXPECT_EQ(largestDifference(render(Set::ambisonic(3), 0.0f), render(Set::ambisonic(3), 1.0f)), 0.0);
    EXPECT_GT(largestDifference(render(Set::create5point1(), 0.0f), render(Set::create5point1(), 1.0f)),
              1.0e-3);
}

TEST(AmbisonicPath, FieldYawTurnsTheAmbixOutput)
{
    const auto render = [](float yaw)
    {
        auto processor = makeProcessor(Set::stereo(), Set::ambisonic(3), {{param::fieldYaw, yaw}});
        return run(*processor, 16, noise(9));
    };
    const auto straight = render(0.0f);
    const auto turned = render(90.0f);

    // From 0.1 s on the 5 ms glide has settled: a quarter turn to the left puts X into Y and -Y
    // into X, and leaves W alone.
    double peak = 0.0, worst = 0.0;
    // Sample 4800 is 0.1 s at 48 kHz. In ACN order, channel 0 is W, 1 is Y and 3 is X, so turned Y
    // is compared with straight X, turned X with minus straight Y, and W with W.
    for (std::size_t i = 4800; i < straight[0].size(); ++i)
    {
        peak = std::max(peak, static_cast<double>(std::abs(straight[3][i])));
        worst = std::max(worst, static_cast<double>(std::abs(turned[1][i] - straight[3][i])));
        worst = std::max(worst, static_cast<double>(std::abs(turned[3][i] + straight[1][i])));
        worst = std::max(worst, static_cast<double>(std::abs(turned[0][i] - straight[0][i])));
    }
    // The peak of straight X must be clearly non-zero, so the relative tolerance below cannot pass
    // on silence.
    ASSERT_GT(peak, 1.0e-2);
    EXPECT_LT(worst, 1.0e-4 * peak);
}

TEST(AmbisonicPath, LfeChannelCarriesOnlyItsFeed)
{
    // At the default -60 dB the LFE channel stays silent; at 0 dB it carries the lowpassed W.
    auto quiet = makeProcessor(Set::stereo(), Set::create5point1());
    // Channel 3 is the LFE in 5.1 order, and every one of its samples must be exactly 0.
    const auto silent = run(*quiet, 16, noise(4));
    for (float v : silent[3])
        ASSERT_EQ(v, 0.0f);

    auto loud = makeProcessor(Set::stereo(), Set::create5point1(), {{param::lfeGain, 0.0f}});
    const auto fed = run(*loud, 16, noise(4));
    float peak = 0.0f;
    for (float v : fed[3])
        peak = std::max(peak, std::abs(v));
    EXPECT_GT(peak, 1.0e-3f);
}

TEST(AmbisonicPath, MeterTakesTheLargestChannelOfAmbix)
{
    // Bypassed AmbiX with left 1 and right -1: W and X cancel, Y is 0.5, and the third-order
    // sectoral channel 9 is 0.5 * 0.7905694 * 2 = 0.7905694, the largest of all.
    auto processor = makeProcessor(Set::stereo(), Set::ambisonic(3), {{param::bypass, 1.0f}});
    run(*processor, 24, constant(1.0f, -1.0f));
    EXPECT_NEAR(processor->getPeak(), 0.7905694f, 5.0e-5f);
}

//==============================================================================
class EveryFormat : public testing::TestWithParam<Format>
{
};

TEST_P(EveryFormat, MeterReadsEveryChannel)
{
    const auto& format = GetParam();
    auto settings = format.settings;
    // An LFE gain of -6 dB puts signal on the LFE channel, so the meter also has to read that
    // channel.
    settings.emplace_back(param::lfeGain, -6.0f);
    auto processor = makeProcessor(Set::stereo(), format.set, settings);
    // It starts at -1, so EXPECT_GT also proves that run wrote the peak of the last block.
    float expected = -1.0f;
    run(*processor, 8, noise(21), &expected);
    EXPECT_GT(expected, 0.0f);
    // Exact equality means the meter reports the same maximum over all channels of the last block
    // that run measured.
    EXPECT_EQ(processor->getPeak(), expected);
}

TEST_P(EveryFormat, NonFiniteInputNeverReachesTheOutput)
{
    const auto& format = GetParam();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Every 61st sample is NaN on channel 0 and infinity elsewhere, and every 89th is negative
    // infinity or NaN. Sample 0 falls in the first branch, and a sample that is a multiple of
    // both, such as 5429, takes the first branch.
    const auto poisoned = [clean = noise(13), nan, inf](int channel, int sample)
    {
        if (sample % 61 == 0)
            return channel == 0 ? nan : inf;
        if (sample % 89 == 0)
            return channel == 0 ? -inf : nan;
        return clean(channel, sample);
    };

    for (const auto& input : {Set::stereo(), Set::mono()})
    {
        auto settings = format.settings;
        // The LFE feed at 0 dB and a 30-degree yaw bring the LFE and rotation paths into play.
        settings.emplace_back(param::lfeGain, 0.0f);
        settings.emplace_back(param::fieldYaw, 30.0f);
        auto processor = makeProcessor(input, format.set, settings);

        auto out = run(*processor, 12, poisoned);
        processor->setParameterFromScene(param::bypass, 1.0f); // the fade must not carry it either
        // The second run starts again at sample 0, so the poisoned samples come back while the
        // bypass fade is running.
        const auto bypassed = run(*processor, 6, poisoned);
        for (std::size_t c = 0; c < out.size(); ++c)
        {
            // The bypassed blocks are appended to each channel so that both runs are checked in
            // one pass.
            out[c].insert(out[c].end(), bypassed[c].begin(), bypassed[c].end());
            for (std::size_t i = 0; i < out[c].size(); ++i)
                ASSERT_TRUE(std::isfinite(out[c][i]))
                    << format.name << " " << input.getDescription() << " channel " << c << " sample " << i;
        }
        EXPECT_TRUE(std::isfinite(processor->getPeak()));
    }
}

// Runs the parameterised tests on all eight formats, including third-order AmbiX.
INSTANTIATE_TEST_SUITE_P(Immersive, EveryFormat, testing::ValuesIn(formats), formatName);

} // namespace
