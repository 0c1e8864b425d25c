#include "processor/PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "engine/Smoothing.h"
#include "processor/OutputFormat.h"
#include "processor/StateDocument.h"
#include "scene/SharedScene.h"

#include <cmath>
#include <filesystem>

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
    , convolution(irQueue)
{
    for (int i = 0; i < quenda::numParameters; ++i)
        rawParameters[static_cast<std::size_t>(i)] =
            parameters.getRawParameterValue(quenda::specs[static_cast<std::size_t>(i)].id);

    sceneSlot = quenda::SharedScene::instance().add(
        instanceId, rawParameters, &peak,
        [this](int index, float value) { setParameterFromScene(index, value); },
        [this] { return outputDescription(); });
}

QuendaProcessor::~QuendaProcessor()
{
    quenda::SharedScene::instance().remove(instanceId);
}

juce::AudioProcessorValueTreeState::ParameterLayout QuendaProcessor::layout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout result;
    for (const auto& row : quenda::specs)
        result.add(std::make_unique<juce::AudioParameterFloat>(
            juce::ParameterID {row.id, 1}, row.name,
            juce::NormalisableRange<float>(row.minimum, row.maximum, row.step, 1.0f, false),
            row.defaultValue));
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

    // Fixed one-pole coefficients of the block processing: the 5 ms level and bypass smoothing and
    // the imported room's 250 Hz and 4 kHz shelf corners.
    levelCoefficient = static_cast<float>(1.0 - std::exp(-1.0 / (0.005 * newSampleRate)));
    irLowCoefficient =
        static_cast<float>(1.0 - std::exp(-2.0 * juce::MathConstants<double>::pi * 250.0 / newSampleRate));
    irHighCoefficient =
        static_cast<float>(1.0 - std::exp(-2.0 * juce::MathConstants<double>::pi * 4000.0 / newSampleRate));

    convolution.prepare({newSampleRate, static_cast<juce::uint32>(chunkSize), 2});
    const auto predelayLength = static_cast<std::size_t>(0.3 * newSampleRate) + 8;
    for (auto& line : irPredelay)
        line.resize(predelayLength);
    irMix = 0.0f;
    shelfState = {};

    const auto* output = getBus(false, 0);
    const auto outputSet = output != nullptr ? output->getCurrentLayout() : juce::AudioChannelSet();
    numOutputChannels = outputSet.size();

    // Output setup: the direction of every output channel.
    ambisonicOutput = outputSet == juce::AudioChannelSet::ambisonic(3);
    speakers = quenda::speakersFor(outputSet);

    // Decoder setup: both decoders for a loudspeaker or stereo output; AmbiX needs none.
    if (! ambisonicOutput)
    {
        decoders[0].configure(speakers, numOutputChannels, false);
        decoders[1].configure(speakers, numOutputChannels, true);
    }
    outputStage.prepare(newSampleRate);
    hostEcho.request();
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
        params[i] = parameterValue(quenda::engineParameterIndices[static_cast<std::size_t>(i)]);
    return params;
}

void QuendaProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    hostEcho.blockStarted();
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

    // A host that processes before preparing gets silence rather than an unsized engine.
    if (engine.getInputLineLength() == 0)
    {
        buffer.clear();
        return;
    }

    const quenda::Params params = snapshotParams();

    installQueuedImpulse();
    const bool audible = isAudibleInScene();

    const float mute = parameterValue(quenda::index::mute);
    const float bypass = parameterValue(quenda::index::bypass);
    const float levelTarget = (mute <= 0.5f && audible) ? 1.0f : 0.0f;
    const float bypassTarget = quenda::isSwitchOn(bypass) ? 1.0f : 0.0f;
    const float coefficient = levelCoefficient;

    const bool monoInput = getTotalNumInputChannels() == 1;
    const bool ambisonicPath = usesAmbisonicPath();
    const ImportedMix importedMix = importedMixForBlock(params);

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
            processStereoChunk(buffer, offset, n, params, inL, inR, levelTarget, bypassTarget, coefficient,
                               importedMix);
    }

    float blockPeak = 0.0f;
    if (! ambisonicPath)
        blockPeak = std::max(buffer.getMagnitude(0, 0, numSamples), buffer.getMagnitude(1, 0, numSamples));
    else if (! buffer.hasBeenCleared())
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
    float scratchL[chunkSize] {};
    float scratchR[chunkSize] {};

    engine.process(inL, inR, scratchL, scratchR, n, params, nullptr, nullptr, channelPointers);

    const float fieldYaw = parameterValue(quenda::index::fieldYaw);
    const float lfeGain = parameterValue(quenda::index::lfeGain);
    const bool maxRE =
        quenda::isSwitchOn(rawParameters[quenda::index::maxRE]->load(std::memory_order_relaxed));

    quenda::hoa::OutputStage::Target target;
    target.ambisonic = ambisonicOutput;
    target.decoder = &decoders[maxRE ? 1u : 0u];
    target.speakers = &speakers;
    target.numOutputs = std::min(numOutputChannels, quenda::hoa::maxSpeakers);

    float* outputs[quenda::hoa::maxSpeakers] {};
    for (int k = 0; k < target.numOutputs; ++k)
        outputs[k] = buffer.getWritePointer(k, offset);

    for (int m = 0; m < n; ++m)
    {
        float field[numHoa];
        for (int c = 0; c < numHoa; ++c)
            field[c] = channels[c][m];

        float processed[quenda::hoa::maxSpeakers] {};
        float passThrough[quenda::hoa::maxSpeakers] {};
        // A non-finite input passes through as silence, so the crossfade can never carry it.
        outputStage.process(field, finiteOrZero(inL[m]), finiteOrZero(inR[m]), fieldYaw, lfeGain, target,
                            processed, passThrough);

        quenda::glide(smoothedGain, levelTarget, coefficient);
        quenda::glide(smoothedBypass, bypassTarget, coefficient);

        for (int k = 0; k < target.numOutputs; ++k)
            outputs[k][m] =
                ((1.0f - smoothedBypass) * processed[k] + smoothedBypass * passThrough[k]) * smoothedGain;
    }
}

void QuendaProcessor::processStereoChunk(juce::AudioBuffer<float>& buffer, int offset, int n,
                                         const quenda::Params& params, const float* inL, const float* inR,
                                         float levelTarget, float bypassTarget, float coefficient,
                                         const ImportedMix& mix) noexcept
{
    float sendL[chunkSize] {};
    float sendR[chunkSize] {};

    float* outL = buffer.getWritePointer(0, offset);
    float* outR = buffer.getWritePointer(1, offset);

    engine.process(inL, inR, outL, outR, n, params, sendL, sendR, nullptr);
    mixImportedImpulse(outL, outR, sendL, sendR, n, mix, coefficient);

    for (int m = 0; m < n; ++m)
    {
        quenda::glide(smoothedGain, levelTarget, coefficient);
        quenda::glide(smoothedBypass, bypassTarget, coefficient);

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
    convolution.reset();
    for (auto& line : irPredelay)
        line.clear();
    shelfState = {};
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
    const int group = quenda::groupNumber(rawParameters[quenda::index::group]->load());
    for (const auto& track : quenda::SharedScene::instance().snapshot(group))
    {
        if (track.id != instanceId)
            continue;
        parameters.state.setProperty(quenda::state::trackName, track.name, nullptr);
        parameters.state.setProperty(quenda::state::trackColour, track.colour.toString(), nullptr);
        parameters.state.setProperty(quenda::state::instrumentArtwork, track.artwork, nullptr);
    }

    if (auto xml = parameters.copyState().createXml())
        copyXmlToBinary(*xml, destData);
}

void QuendaProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    auto xml = quenda::state::parseStateBlob(data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName(parameters.state.getType()))
        return;

    quenda::state::sanitise(*xml);
    parameters.replaceState(juce::ValueTree::fromXml(*xml));

    const auto& tree = parameters.state;
    const auto name = tree.getProperty(quenda::state::trackName).toString();
    const auto colour = quenda::state::colourOf(tree, juce::Colour(quenda::SharedScene::defaultColour));
    auto& scene = quenda::SharedScene::instance();
    scene.metadata(instanceId, name, colour);
    scene.setArtwork(instanceId, quenda::state::artworkOf(tree));

    const auto path = tree.getProperty(quenda::state::impulsePath).toString();
    const bool restored =
        path.isNotEmpty() && juce::File::isAbsolutePath(path) && loadImpulse(juce::File(path), false).wasOk();
    if (! restored)
        setParameterFromScene(quenda::index::useIR, 0.0f);
    hostEcho.request();
}

void QuendaProcessor::updateTrackProperties(const TrackProperties& properties)
{
    // An empty name and a transparent colour are what the host leaves when it tells nothing.
    const auto colour = properties.colour.getARGB() != 0 ? properties.colour
                                                         : juce::Colour(quenda::SharedScene::defaultColour);
    quenda::SharedScene::instance().metadata(instanceId, properties.name, colour);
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

//==============================================================================
bool QuendaProcessor::isAudibleInScene() noexcept
{
    if (sceneSlot < 0)
        return true;

    const bool soloed =
        quenda::isSwitchOn(rawParameters[quenda::index::solo]->load(std::memory_order_relaxed));
    const int group =
        quenda::groupNumber(rawParameters[quenda::index::group]->load(std::memory_order_relaxed));
    return quenda::SharedScene::instance().publishAndCheckAudible(sceneSlot, soloed, group);
}

//==============================================================================
juce::Result QuendaProcessor::loadImpulse(const juce::File& file, bool enableUseIR)
{
    if (getTotalNumOutputChannels() != 2)
        return juce::Result::fail(
            "Imported mono/stereo IR currently requires stereo output; use the algorithmic "
            "room for HOA/surround output");

    // Only regular files: a device or a pipe could block or never end.
    std::error_code error;
    if (! file.existsAsFile()
        || ! std::filesystem::is_regular_file(file.getFullPathName().toStdString(), error))
        return juce::Result::fail("IR file is missing");

    juce::AudioBuffer<float> impulse;
    double fileSampleRate = 0.0;
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));

        if (reader == nullptr || reader->numChannels < 1 || reader->numChannels > 2)
            return juce::Result::fail("Use a mono or stereo WAV/AIFF impulse");

        const auto length = reader->lengthInSamples;
        fileSampleRate = reader->sampleRate;
        if (length < 2 || length > 2000000 || ! (fileSampleRate > 0.0)
            || static_cast<double>(length) / fileSampleRate > 30.0)
            return juce::Result::fail("IR must contain 2 to 2,000,000 samples and be at most 30 seconds");

        impulse.setSize(static_cast<int>(reader->numChannels), static_cast<int>(length));
        if (! reader->read(&impulse, 0, static_cast<int>(length), 0, true, true))
            return juce::Result::fail("Could not read IR");
    }

    for (int c = 0; c < impulse.getNumChannels(); ++c)
    {
        const float* samples = impulse.getReadPointer(c);
        for (int i = 0; i < impulse.getNumSamples(); ++i)
            if (! std::isfinite(samples[i]))
                return juce::Result::fail("IR contains non-finite samples");
    }

    const std::lock_guard<std::mutex> lock(irMutex);

    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    irFifo.prepareToWrite(1, start1, size1, start2, size2);
    if (size1 + size2 < 1)
        return juce::Result::fail("IR loading queue is busy");

    auto& message = irMessages[static_cast<std::size_t>(size1 > 0 ? start1 : start2)];
    message.buffer = std::move(impulse);
    message.sampleRate = fileSampleRate;
    irFifo.finishedWrite(1);

    parameters.state.setProperty(quenda::state::impulsePath, file.getFullPathName(), nullptr);
    if (enableUseIR)
        setParameterFromScene(quenda::index::useIR, 1.0f);

    return juce::Result::ok();
}

juce::String QuendaProcessor::getImpulsePath() const
{
    return parameters.state.getProperty(quenda::state::impulsePath).toString();
}

bool QuendaProcessor::isImpulseActive() const noexcept
{
    return irLoaded && convolution.getCurrentIRSize() >= 2;
}

void QuendaProcessor::installQueuedImpulse() noexcept
{
    if (irFifo.getNumReady() < 1)
        return;

    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    irFifo.prepareToRead(1, start1, size1, start2, size2);
    auto& message = irMessages[static_cast<std::size_t>(size1 > 0 ? start1 : start2)];
    convolution.loadImpulseResponse(std::move(message.buffer), message.sampleRate,
                                    juce::dsp::Convolution::Stereo::yes, juce::dsp::Convolution::Trim::no,
                                    juce::dsp::Convolution::Normalise::no);
    irLoaded = true;
    irFifo.finishedRead(1);
}

QuendaProcessor::ImportedMix QuendaProcessor::importedMixForBlock(const quenda::Params& params) const noexcept
{
    ImportedMix mix;
    const float w =
        quenda::Engine::modeFactor(params.mode) * std::clamp(params.wet + params.globalWet, 0.0f, 1.0f);
    mix.dryFactor = 1.0f - w;
    mix.wetFactor = quenda::isSwitchOn(params.invertWet) ? -w : w;
    mix.lowShelfGainMinusOne = std::pow(10.0f, params.wetLow / 20.0f) - 1.0f;
    mix.highShelfGainMinusOne = std::pow(10.0f, params.wetHigh / 20.0f) - 1.0f;
    mix.predelayMs = params.predelay;
    mix.lowCoefficient = irLowCoefficient;
    mix.highCoefficient = irHighCoefficient;
    mix.useIR = quenda::isSwitchOn(rawParameters[quenda::index::useIR]->load(std::memory_order_relaxed));
    return mix;
}

void QuendaProcessor::mixImportedImpulse(float* outL, float* outR, const float* sendL, const float* sendR,
                                         int n, const ImportedMix& mix, float coefficient) noexcept
{
    float convL[chunkSize];
    float convR[chunkSize];
    std::copy(sendL, sendL + n, convL);
    std::copy(sendR, sendR + n, convR);

    if (irLoaded)
    {
        float* channels[2] {convL, convR};
        juce::dsp::AudioBlock<float> block(channels, 2, static_cast<std::size_t>(n));
        convolution.process(juce::dsp::ProcessContextReplacing<float>(block));
    }

    const float target = (mix.useIR && isImpulseActive()) ? 1.0f : 0.0f;
    const bool delayed = mix.predelayMs > 0.01f;
    const auto delaySamples = static_cast<float>(sampleRate * static_cast<double>(mix.predelayMs) * 0.001);

    float* wet[2] {convL, convR};
    for (int m = 0; m < n; ++m)
    {
        for (std::size_t side = 0; side < 2; ++side)
        {
            auto& line = irPredelay[side];
            float v = wet[side][m];
            line.push(v);
            if (delayed)
                v = line.readFractional(delaySamples);

            float& low = shelfState[side];
            float& high = shelfState[side + 2];
            low += (v - low) * mix.lowCoefficient;
            high += (v - high) * mix.highCoefficient;
            wet[side][m] = v + low * mix.lowShelfGainMinusOne + (v - high) * mix.highShelfGainMinusOne;
        }

        quenda::glide(irMix, target, coefficient);

        outL[m] = (1.0f - irMix) * outL[m] + irMix * (sendL[m] * mix.dryFactor + convL[m] * mix.wetFactor);
        outR[m] = (1.0f - irMix) * outR[m] + irMix * (sendR[m] * mix.dryFactor + convR[m] * mix.wetFactor);
    }
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuendaProcessor();
}
