#include "processor/PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "processor/OutputFormat.h"

#include <cmath>

namespace
{
float finiteOrZero(float value) noexcept
{
    return std::isfinite(value) ? value : 0.0f;
}
} // namespace

juce::AudioProcessor::BusesProperties QuendaProcessor::busesProperties()
{
    return BusesProperties()
        .withInput("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput("Output", juce::AudioChannelSet::stereo(), true);
}

QuendaProcessor::QuendaProcessor()
    : juce::AudioProcessor(busesProperties())
    , parameters(*this, nullptr, "QuendaState", layout())
    , instanceId(juce::Uuid().toString())
{
    for (int i = 0; i < quenda::numParameters; ++i)
        rawParameters[static_cast<std::size_t>(i)] =
            parameters.getRawParameterValue(quenda::specs[static_cast<std::size_t>(i)].id);
}

QuendaProcessor::~QuendaProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout QuendaProcessor::layout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout result;
    for (const auto& spec : quenda::specs)
        result.add(std::make_unique<juce::AudioParameterFloat>(
            juce::ParameterID{spec.id, 1}, spec.name,
            juce::NormalisableRange<float>(spec.minimum, spec.maximum, spec.step, 1.0f, false),
            spec.defaultValue));
    return result;
}

const juce::String QuendaProcessor::getName() const
{
    return "Quenda";
}

void QuendaProcessor::prepareToPlay(double newSampleRate, int)
{
    sampleRate = newSampleRate;
    engine.prepare(newSampleRate);
    smoothedGain = 1.0f;
    smoothedBypass = 0.0f;

    const auto* output = getBus(false, 0);
    const auto outputSet = output != nullptr ? output->getCurrentLayout() : juce::AudioChannelSet();
    numOutputChannels = outputSet.size();

    // Output setup: the direction of every output channel.
    ambisonicOutput = outputSet == juce::AudioChannelSet::ambisonic(3);
    speakers = quenda::speakersFor(outputSet);

    // Decoder setup: both decoders for a loudspeaker or stereo output; AmbiX needs none.
    if (!ambisonicOutput)
    {
        decoders[0].configure(speakers, numOutputChannels, false);
        decoders[1].configure(speakers, numOutputChannels, true);
    }
    outputStage.prepare(newSampleRate);
}

juce::String QuendaProcessor::outputDescription() const
{
    const auto* output = getBus(false, 0);
    const auto set = output != nullptr ? output->getCurrentLayout() : juce::AudioChannelSet();

    if (set == juce::AudioChannelSet::ambisonic(3))
        return "AmbiX / ACN-SN3D / 16 ch";

    if (set == juce::AudioChannelSet::stereo())
    {
        if (quenda::isSwitchOn(rawParameters[quenda::index::useIR]->load()))
            return "Stereo / imported IR";
        if (quenda::isSwitchOn(rawParameters[quenda::index::hoaStereo]->load()))
            return "Stereo / HOA3 decode";
        return "Stereo / classic";
    }

    return set.getDescription() + " / HOA3 decode";
}

bool QuendaProcessor::usesAmbisonicPath() const noexcept
{
    if (numOutputChannels > 2)
        return true;
    return quenda::isSwitchOn(rawParameters[quenda::index::hoaStereo]->load(std::memory_order_relaxed))
           && rawParameters[quenda::index::useIR]->load(std::memory_order_relaxed) < 0.5f;
}

void QuendaProcessor::releaseResources() {}

quenda::Params QuendaProcessor::snapshotParams() const noexcept
{
    quenda::Params params;
    for (int i = 0; i < quenda::Params::numFields; ++i)
        params[i] = rawParameters[static_cast<std::size_t>(
                                      quenda::engineParameterIndices[static_cast<std::size_t>(i)])]
                        ->load(std::memory_order_relaxed);
    return params;
}

void QuendaProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();

    // Format check: a buffer the block frame cannot work on is left alone, one that no longer
    // matches the prepared output is silenced.
    if (numChannels < 2 || numSamples <= 0)
        return;
    if (numChannels < numOutputChannels || numOutputChannels != getTotalNumOutputChannels())
    {
        buffer.clear();
        return;
    }

    const quenda::Params params = snapshotParams();

    installQueuedImpulse();
    const bool audible = isAudibleInScene();

    const float mute = rawParameters[quenda::index::mute]->load(std::memory_order_relaxed);
    const float bypass = rawParameters[quenda::index::bypass]->load(std::memory_order_relaxed);
    const float levelTarget = (mute <= 0.5f && audible) ? 1.0f : 0.0f;
    const float bypassTarget = quenda::isSwitchOn(bypass) ? 1.0f : 0.0f;
    const auto coefficient = static_cast<float>(1.0 - std::exp(-1.0 / (0.005 * sampleRate)));

    const bool monoInput = getTotalNumInputChannels() == 1;
    const bool ambisonicPath = usesAmbisonicPath();

    for (int offset = 0; offset < numSamples; offset += chunkSize)
    {
        const int n = std::min(chunkSize, numSamples - offset);

        // Copies first: the engine writes into the same host channels.
        float inL[chunkSize];
        float inR[chunkSize];
        const float* channel0 = buffer.getReadPointer(0, offset);
        const float* channel1 = buffer.getReadPointer(monoInput ? 0 : 1, offset);
        std::copy(channel0, channel0 + n, inL);
        std::copy(channel1, channel1 + n, inR);

        if (ambisonicPath)
            processAmbisonicChunk(buffer, offset, n, params, inL, inR, levelTarget, bypassTarget,
                                  coefficient);
        else
            processStereoChunk(buffer, offset, n, params, inL, inR, levelTarget, bypassTarget, coefficient);
    }

    float blockPeak = 0.0f;
    if (!ambisonicPath)
        blockPeak = std::max(buffer.getMagnitude(0, 0, numSamples), buffer.getMagnitude(1, 0, numSamples));
    else if (!buffer.hasBeenCleared())
        for (int c = 0; c < numChannels; ++c)
            blockPeak = std::max(blockPeak, buffer.getMagnitude(c, 0, numSamples));
    peak.exchange(blockPeak);
}

void QuendaProcessor::processAmbisonicChunk(juce::AudioBuffer<float>& buffer, int offset, int n,
                                            const quenda::Params& params, const float* inL, const float* inR,
                                            float levelTarget, float bypassTarget, float coefficient) noexcept
{
    constexpr int numHoa = quenda::hoa::numChannels;

    float channels[numHoa][chunkSize];
    float* channelPointers[numHoa];
    for (int c = 0; c < numHoa; ++c)
    {
        std::fill(channels[c], channels[c] + chunkSize, 0.0f);
        channelPointers[c] = channels[c];
    }
    float scratchL[chunkSize]{};
    float scratchR[chunkSize]{};

    engine.process(inL, inR, scratchL, scratchR, n, params, nullptr, nullptr, channelPointers);

    const float fieldYaw = rawParameters[quenda::index::fieldYaw]->load(std::memory_order_relaxed);
    const float lfeGain = rawParameters[quenda::index::lfeGain]->load(std::memory_order_relaxed);
    const bool maxRE =
        quenda::isSwitchOn(rawParameters[quenda::index::maxRE]->load(std::memory_order_relaxed));

    quenda::hoa::OutputStage::Target target;
    target.ambisonic = ambisonicOutput;
    target.decoder = &decoders[maxRE ? 1u : 0u];
    target.speakers = &speakers;
    target.numOutputs = std::min(numOutputChannels, quenda::hoa::maxSpeakers);

    float* outputs[quenda::hoa::maxSpeakers]{};
    for (int k = 0; k < target.numOutputs; ++k)
        outputs[k] = buffer.getWritePointer(k, offset);

    for (int m = 0; m < n; ++m)
    {
        float field[numHoa];
        for (int c = 0; c < numHoa; ++c)
            field[c] = channels[c][m];

        float processed[quenda::hoa::maxSpeakers]{};
        float passThrough[quenda::hoa::maxSpeakers]{};
        // A non-finite input passes through as silence, so the crossfade can never carry it.
        outputStage.process(field, finiteOrZero(inL[m]), finiteOrZero(inR[m]), fieldYaw, lfeGain, target,
                            processed, passThrough);

        smoothedGain += (levelTarget - smoothedGain) * coefficient;
        smoothedBypass += (bypassTarget - smoothedBypass) * coefficient;

        for (int k = 0; k < target.numOutputs; ++k)
            outputs[k][m] =
                ((1.0f - smoothedBypass) * processed[k] + smoothedBypass * passThrough[k]) * smoothedGain;
    }
}

void QuendaProcessor::processStereoChunk(juce::AudioBuffer<float>& buffer, int offset, int n,
                                         const quenda::Params& params, const float* inL, const float* inR,
                                         float levelTarget, float bypassTarget, float coefficient) noexcept
{
    float sendL[chunkSize]{};
    float sendR[chunkSize]{};

    float* outL = buffer.getWritePointer(0, offset);
    float* outR = buffer.getWritePointer(1, offset);

    engine.process(inL, inR, outL, outR, n, params, sendL, sendR, nullptr);
    mixImportedImpulse(outL, outR, sendL, sendR, n);

    for (int m = 0; m < n; ++m)
    {
        smoothedGain += (levelTarget - smoothedGain) * coefficient;
        smoothedBypass += (bypassTarget - smoothedBypass) * coefficient;

        // A non-finite input passes through as silence, so the crossfade can never carry it.
        const float dryL = finiteOrZero(inL[m]);
        const float dryR = finiteOrZero(inR[m]);
        outL[m] = ((1.0f - smoothedBypass) * outL[m] + smoothedBypass * dryL) * smoothedGain;
        outR[m] = ((1.0f - smoothedBypass) * outR[m] + smoothedBypass * dryR) * smoothedGain;
    }
}

double QuendaProcessor::getTailLengthSeconds() const
{
    return 12.0;
}

bool QuendaProcessor::acceptsMidi() const
{
    return false;
}

bool QuendaProcessor::producesMidi() const
{
    return false;
}

bool QuendaProcessor::isMidiEffect() const
{
    return false;
}

void QuendaProcessor::reset()
{
    engine.reset();
    smoothedGain = 1.0f;
    smoothedBypass = 0.0f;
    outputStage.reset();
}

juce::AudioProcessorEditor* QuendaProcessor::createEditor()
{
    return new QuendaEditor(*this);
}

bool QuendaProcessor::hasEditor() const
{
    return true;
}

int QuendaProcessor::getNumPrograms()
{
    return 1;
}

int QuendaProcessor::getCurrentProgram()
{
    return 0;
}

void QuendaProcessor::setCurrentProgram(int) {}

const juce::String QuendaProcessor::getProgramName(int)
{
    return "Default";
}

void QuendaProcessor::changeProgramName(int, const juce::String&) {}

void QuendaProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    if (auto xml = parameters.copyState().createXml())
        copyXmlToBinary(*xml, destData);
}

void QuendaProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    auto xml = getXmlFromBinary(data, sizeInBytes);
    if (xml == nullptr || !xml->hasTagName(parameters.state.getType()))
        return;

    parameters.replaceState(juce::ValueTree::fromXml(*xml));
}

bool QuendaProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto input =
        layouts.inputBuses.isEmpty() ? juce::AudioChannelSet() : layouts.inputBuses.getReference(0);
    const auto output =
        layouts.outputBuses.isEmpty() ? juce::AudioChannelSet() : layouts.outputBuses.getReference(0);

    const bool inputOk = input == juce::AudioChannelSet::mono() || input == juce::AudioChannelSet::stereo();
    return inputOk && quenda::supportedOutput(output);
}

void QuendaProcessor::setParameterFromScene(int parameterIndex, float value)
{
    auto* parameter = parameters.getParameter(quenda::specs[static_cast<std::size_t>(parameterIndex)].id);
    if (parameter == nullptr)
        return;

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    parameter->endChangeGesture();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuendaProcessor();
}
