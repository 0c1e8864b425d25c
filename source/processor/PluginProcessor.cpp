#include "processor/PluginProcessor.h"

#include "editor/PluginEditor.h"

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
            juce::ParameterID {spec.id, 1}, spec.name,
            juce::NormalisableRange<float>(spec.minimum, spec.maximum, spec.step, 1.0f, false), spec.defaultValue));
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
}

void QuendaProcessor::releaseResources() {}

quenda::Params QuendaProcessor::snapshotParams() const noexcept
{
    quenda::Params params;
    for (int i = 0; i < quenda::Params::numFields; ++i)
        params[i] = rawParameters[static_cast<std::size_t>(quenda::engineParameterIndices[static_cast<std::size_t>(i)])]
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

        processStereoChunk(buffer, offset, n, params, inL, inR, levelTarget, bypassTarget, coefficient);
    }

    const float blockPeak = std::max(buffer.getMagnitude(0, 0, numSamples), buffer.getMagnitude(1, 0, numSamples));
    peak.exchange(blockPeak);
}

void QuendaProcessor::processStereoChunk(juce::AudioBuffer<float>& buffer, int offset, int n,
                                         const quenda::Params& params, const float* inL, const float* inR,
                                         float levelTarget, float bypassTarget, float coefficient) noexcept
{
    float sendL[chunkSize] {};
    float sendR[chunkSize] {};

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
    if (xml == nullptr || ! xml->hasTagName(parameters.state.getType()))
        return;

    parameters.replaceState(juce::ValueTree::fromXml(*xml));
}

bool QuendaProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto input = layouts.inputBuses.isEmpty() ? juce::AudioChannelSet() : layouts.inputBuses.getReference(0);
    const auto output = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet() : layouts.outputBuses.getReference(0);

    const bool inputOk = input == juce::AudioChannelSet::mono() || input == juce::AudioChannelSet::stereo();
    return inputOk && output == juce::AudioChannelSet::stereo();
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
