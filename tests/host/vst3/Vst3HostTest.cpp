// Loads the built VST3 the way a host does and runs audio through the multichannel layouts.

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Scans the bundle at QUENDA_VST3_BUNDLE and builds the first plug-in description found at 48 kHz
// and 512-sample blocks; it returns nullptr when the scan finds nothing, which the tests'
// ASSERT_NE turns into a stop, while a non-empty error string only records a failure and still
// hands back whatever instance came out.
std::unique_ptr<juce::AudioPluginInstance> loadPlugin()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, QUENDA_VST3_BUNDLE);
    if (types.isEmpty())
        return nullptr;

    juce::String error;
    auto instance = format.createInstanceFromDescription(*types[0], 48000.0, 512, error);
    EXPECT_TRUE(error.isEmpty()) << error;
    return instance;
}

// Builds a request with exactly one input bus and one output bus; setBusesLayout then accepts or
// refuses the pair as a whole.
juce::AudioProcessor::BusesLayout layoutOf(const juce::AudioChannelSet& input,
                                           const juce::AudioChannelSet& output)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(input);
    layout.outputBuses.add(output);
    return layout;
}

// Finds the parameter by its display name cut to 64 characters, sets the first match and stops;
// values are normalised, so 0 is the parameter's minimum. An unknown name records a failure but
// lets the test go on with the default value.
void setParameter(juce::AudioPluginInstance& plugin, const juce::String& name, float normalised)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName(64) == name)
        {
            parameter->setValueNotifyingHost(normalised);
            return;
        }
    ADD_FAILURE() << "no parameter named " << name;
}

/** Runs a second of a 440 Hz tone through the plug-in; returns the energy of each output channel. */
std::vector<double> runTone(juce::AudioPluginInstance& plugin, int outputChannels)
{
    constexpr int blockSize = 512;
    plugin.setRateAndBufferSizeDetails(48000.0, blockSize);
    plugin.prepareToPlay(48000.0, blockSize);

    // Processing is in place, so the buffer must hold the larger of the input and output channel
    // counts; inputs go in the first channels and the outputs come back over them.
    const int channels = std::max(plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer(channels, blockSize);
    juce::MidiBuffer midi;
    std::vector<double> energy(static_cast<std::size_t>(outputChannels), 0.0);

    // 94 blocks of 512 samples are 48128 samples, just over one second at 48 kHz.
    for (int block = 0; block < 94; ++block)
    {
        // Clearing every block keeps the previous block's output from being fed back in as input
        // on channels past the input count.
        buffer.clear();
        // The phase uses the absolute sample index, so the tone runs on unbroken across block
        // edges.
        for (int c = 0; c < plugin.getTotalNumInputChannels(); ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample(c, i,
                                 0.5f
                                     * std::sin(2.0f * 3.14159265f * 440.0f
                                                * static_cast<float>(block * blockSize + i) / 48000.0f));

        plugin.processBlock(buffer, midi);

        for (int c = 0; c < outputChannels; ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                const float sample = buffer.getSample(c, i);
                // Any NaN or infinite output sample fails the test, and the energy is the plain
                // sum of squares over the whole run.
                EXPECT_TRUE(std::isfinite(sample));
                energy[static_cast<std::size_t>(c)] += static_cast<double>(sample) * sample;
            }
    }

    plugin.releaseResources();
    return energy;
}
} // namespace

TEST(Vst3Host, LoadsTheBundle)
{
    auto plugin = loadPlugin();
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->getName(), "Quenda");
    EXPECT_EQ(plugin->getParameters().size(), 38 + 1); // the wrapper adds its own bypass parameter
}

TEST(Vst3Host, RendersSevenOneFourWithTheSourceOnItsSide)
{
    auto plugin = loadPlugin();
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(plugin->setBusesLayout(
        layoutOf(juce::AudioChannelSet::stereo(), juce::AudioChannelSet::create7point1point4())));
    ASSERT_EQ(plugin->getTotalNumOutputChannels(), 12);

    setParameter(*plugin, "Stage X", 0.0f); // x = -1, the left edge of the stage
    setParameter(*plugin, "Room balance", 0.0f);

    const auto energy = runTone(*plugin, 12);
    // Left (channel 0) carries more than Right (channel 1); the LFE (channel 3) is off by default.
    EXPECT_GT(energy[0], 4.0 * energy[1]);
    // A full-scale match is not needed: one input channel at amplitude 0.5 gives about 0.125 ×
    // 48128 ≈ 6000, so the bound of 1 only asks that Left carries real signal.
    EXPECT_GT(energy[0], 1.0);
    EXPECT_EQ(energy[3], 0.0);
}

TEST(Vst3Host, RendersThirdOrderAmbix)
{
    auto plugin = loadPlugin();
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(
        plugin->setBusesLayout(layoutOf(juce::AudioChannelSet::mono(), juce::AudioChannelSet::ambisonic(3))));
    ASSERT_EQ(plugin->getTotalNumOutputChannels(), 16);

    setParameter(*plugin, "Stage X", 0.0f);      // the left edge of the stage
    setParameter(*plugin, "Room balance", 0.0f); // direct sound only
    const auto energy = runTone(*plugin, 16);

    // Every channel of the third-order field carries signal.
    EXPECT_GT(energy[0], 1.0);
    // Only checks that each of the 16 channels is nonzero, not their relative levels.
    for (std::size_t c = 0; c < 16; ++c)
        EXPECT_GT(energy[c], 0.0) << "channel " << c;
}

TEST(Vst3Host, AmbixPutsALeftSourceOnTheLeft)
{
    auto plugin = loadPlugin();
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(
        plugin->setBusesLayout(layoutOf(juce::AudioChannelSet::mono(), juce::AudioChannelSet::ambisonic(3))));
    setParameter(*plugin, "Stage X", 0.0f);
    setParameter(*plugin, "Room balance", 0.0f);

    plugin->setRateAndBufferSizeDetails(48000.0, 512);
    plugin->prepareToPlay(48000.0, 512);
    // Only channel 0 gets the mono input; the other 15 are cleared and receive the field.
    juce::AudioBuffer<float> buffer(16, 512);
    juce::MidiBuffer midi;
    double correlation = 0.0;
    for (int block = 0; block < 40; ++block)
    {
        buffer.clear();
        for (int i = 0; i < 512; ++i)
            buffer.setSample(0, i, std::sin(0.05f * static_cast<float>(block * 512 + i)));
        plugin->processBlock(buffer, midi);
        // Sums the product of channel 0 and channel 1 over all 40 blocks.
        for (int i = 0; i < 512; ++i)
            correlation += static_cast<double>(buffer.getSample(0, i)) * buffer.getSample(1, i);
    }
    // W and Y in phase: the field arrives from the left (positive azimuth).
    EXPECT_GT(correlation, 0.0);
}

TEST(Vst3Host, RefusesUnsupportedLayoutsAndKeepsTheCurrentOne)
{
    auto plugin = loadPlugin();
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(plugin->setBusesLayout(
        layoutOf(juce::AudioChannelSet::stereo(), juce::AudioChannelSet::create5point1())));

    // Three refused requests follow: a mono output, a second-order ambisonic output and an LCR
    // input.
    EXPECT_FALSE(
        plugin->setBusesLayout(layoutOf(juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono())));
    EXPECT_FALSE(plugin->setBusesLayout(
        layoutOf(juce::AudioChannelSet::stereo(), juce::AudioChannelSet::ambisonic(2))));
    EXPECT_FALSE(plugin->setBusesLayout(
        layoutOf(juce::AudioChannelSet::createLCR(), juce::AudioChannelSet::stereo())));

    // Six outputs show the 5.1 layout set at the start survived the refusals.
    EXPECT_EQ(plugin->getTotalNumOutputChannels(), 6);
    const auto energy = runTone(*plugin, 6);
    // Checks the first three output channels together, so the test does not depend on which of
    // them the source favours.
    EXPECT_GT(energy[0] + energy[1] + energy[2], 1.0);
}
