/*
 * Runs one Quenda instance for the host. The constructor caches each parameter's live value
 * pointer and registers the instance in the shared scene, with a writer through which other
 * instances set its parameters. prepareToPlay sizes the engine, the imported-room convolution, the
 * decoders and the output stage for the sample rate and bus layout, and publishes the output
 * status. processBlock snapshots the parameters, takes any queued impulse response and cuts the
 * host block into chunks of at most 128 samples. Each chunk goes through either the ambisonic path
 * or the stereo path, which apply the same level and bypass smoothing, and the output peaks are
 * held afterwards. Saved state carries the scene's track metadata and the impulse path, which is
 * reloaded on restore.
 */
#include "processor/PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "engine/DspMath.h"
#include "engine/Smoothing.h"
#include "processor/OutputFormat.h"
#include "processor/StateDocument.h"

#include <cmath>

using quenda::boundedInput;

// The default is stereo in and out; isBusesLayoutSupported also admits a mono input and the other
// supported outputs.
juce::AudioProcessor::BusesProperties QuendaProcessor::busesProperties()
{
    return BusesProperties()
        .withInput("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput("Output", juce::AudioChannelSet::stereo(), true);
}

// The scene writer's callback captures this, so remote writes land in setParameterFromScene until
// the destructor retires the writer.
QuendaProcessor::QuendaProcessor()
    : juce::AudioProcessor(busesProperties())
    , parameters(*this, nullptr, "QuendaState", layout())
    , instanceId(juce::Uuid().toString())
    , sceneWriter(std::make_shared<quenda::SharedScene::Writer>([this](int index, float value)
                                                                { setParameterFromScene(index, value); }))
{
    // Pointer i belongs to row i of specs, so the index enum addresses both the table and these
    // live values.
    for (int i = 0; i < quenda::numParameters; ++i)
        rawParameters[static_cast<std::size_t>(i)] =
            parameters.getRawParameterValue(quenda::specs[static_cast<std::size_t>(i)].id);
    for (auto& channelPeak : channelPeaks)
        channelPeak.store(0.0f);

    {
        const std::lock_guard<std::mutex> lock(statusMutex);
        // Until prepareToPlay runs, getStatus reports the directions of the default stereo bus.
        status.speakers = quenda::speakersFor(juce::AudioChannelSet::stereo());
    }
    // A full scene leaves sceneSlot at -1, and isAudibleInScene then treats the track as always
    // audible.
    sceneSlot = quenda::SharedScene::instance().add(instanceId, rawParameters, &peak, sceneWriter);
    publishOutput();
}

QuendaProcessor::~QuendaProcessor()
{
    // Off the scene first, so no reader finds this instance; then no remote write may start, and
    // one in progress finishes before the members go.
    quenda::SharedScene::instance().remove(instanceId);
    sceneWriter->retire();
}

juce::AudioProcessorValueTreeState::ParameterLayout QuendaProcessor::layout()
{
    // Each row becomes a linear range: skew 1, not symmetric, with the table's step, where 0 means
    // continuous and 1 means whole numbers.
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
    // The smoothers restart at full level with no bypass, so a muted track glides down from 1 over
    // about 5 ms.
    smoothedGain = 1.0f;
    smoothedBypass = 0.0f;

    // The 5 ms level and bypass smoothing.
    levelCoefficient = quenda::timeConstantCoefficient(0.005, newSampleRate);

    impulse.prepare(newSampleRate);
    importedRoom.prepare(newSampleRate);

    const auto* output = getBus(false, 0);
    // With no output bus the set is empty and numOutputChannels becomes 0.
    const auto outputSet = output != nullptr ? output->getCurrentLayout() : juce::AudioChannelSet();
    numOutputChannels = outputSet.size();

    // Output setup: the direction of every output channel.
    ambisonicOutput = outputSet == juce::AudioChannelSet::ambisonic(3);
    speakers = quenda::speakersFor(outputSet);

    // Decoder setup: both decoders for a loudspeaker or stereo output; AmbiX needs none.
    if (! ambisonicOutput)
    {
        // decoders[0] is the decoder used with maxRE off and decoders[1] the one used with it on;
        // processAmbisonicChunk picks by that switch.
        decoders[0].configure(speakers, numOutputChannels, false);
        decoders[1].configure(speakers, numOutputChannels, true);
    }
    outputStage.prepare(newSampleRate);

    // Peaks held at the old rate and layout are dropped, so meters start from silence.
    for (auto& channelPeak : channelPeaks)
        channelPeak.store(0.0f);
    publishOutput();
    hostEcho.request();
}

void QuendaProcessor::processorLayoutsChanged()
{
    publishOutput();
}

void QuendaProcessor::publishOutput()
{
    const auto* output = getBus(false, 0);
    const auto set = output != nullptr ? output->getCurrentLayout() : juce::AudioChannelSet();

    quenda::OutputInfo info;
    // Stereo keeps the default description of OutputInfo. AmbiX gets a fixed line, and any other
    // layout gets the framework's name of the set followed by the decode note.
    info.stereo = set == juce::AudioChannelSet::stereo();
    if (set == juce::AudioChannelSet::ambisonic(3))
        info.description = "AmbiX / ACN-SN3D / 16 ch";
    else if (! info.stereo)
        info.description = set.getDescription() + " / HOA3 decode";

    {
        // Status and outputInfo change under one lock, so a reader never sees a new channel count
        // with an old description.
        const std::lock_guard<std::mutex> lock(statusMutex);
        status.numOutputChannels = set.size();
        status.ambisonicOutput = set == juce::AudioChannelSet::ambisonic(3);
        status.speakers = quenda::speakersFor(set);
        outputInfo = info;
    }
    quenda::SharedScene::instance().publishOutput(instanceId, info);
}

QuendaProcessor::Status QuendaProcessor::getStatus() const
{
    Status copy;
    {
        const std::lock_guard<std::mutex> lock(statusMutex);
        copy = status;
    }
    // Computed after the lock is released, because outputDescription takes statusMutex itself and
    // std::mutex is not recursive.
    copy.outputDescription = outputDescription();
    copy.impulseActive = impulseActive.load();
    return copy;
}

std::array<float, quenda::hoa::maxSpeakers> QuendaProcessor::takeChannelPeaks() noexcept
{
    std::array<float, quenda::hoa::maxSpeakers> result {};
    // exchange reads and clears in one step, so a peak raised by the audio thread between a read
    // and a clear is not lost.
    for (std::size_t c = 0; c < result.size(); ++c)
        result[c] = channelPeaks[c].exchange(0.0f);
    return result;
}

juce::String QuendaProcessor::outputDescription() const
{
    quenda::OutputInfo info;
    {
        const std::lock_guard<std::mutex> lock(statusMutex);
        info = outputInfo;
    }
    return quenda::describeOutput(info, rawParameters[quenda::index::useIR]->load(),
                                  rawParameters[quenda::index::hoaStereo]->load());
}

bool QuendaProcessor::usesAmbisonicPath() const noexcept
{
    // Surround and AmbiX always take the ambisonic path. Stereo takes it only with decoded stereo
    // on and the imported IR off: hoaStereo 1 with useIR 0 gives true, and with useIR 1 it gives
    // false.
    if (numOutputChannels > 2)
        return true;
    return quenda::isSwitchOn(rawParameters[quenda::index::hoaStereo]->load(std::memory_order_relaxed))
           && rawParameters[quenda::index::useIR]->load(std::memory_order_relaxed) < 0.5f;
}

void QuendaProcessor::releaseResources() {}

quenda::Params QuendaProcessor::snapshotParams() const noexcept
{
    quenda::Params params;
    // Each field goes through parameterValue, so a non-finite host value reaches the engine as
    // that parameter's default.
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
    // A buffer narrower than the prepared output, or a layout changed since prepareToPlay, is
    // silenced. For example, a buffer of 2 channels after preparing for 12 is cleared.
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

    // One snapshot serves every chunk of the block; only level and bypass are smoothed per sample.
    const quenda::Params params = snapshotParams();

    // The queued kernel is taken before isActive is read, so the published flag already reflects a
    // response installed in this block.
    impulse.installQueued();
    impulseActive.store(impulse.isActive(), std::memory_order_relaxed);
    const bool audible = isAudibleInScene();

    const float mute = parameterValue(quenda::index::mute);
    const float bypass = parameterValue(quenda::index::bypass);
    // The level target is 0 when the track is muted or silenced by the scene's solo rule.
    const float levelTarget = (mute <= 0.5f && audible) ? 1.0f : 0.0f;
    const float bypassTarget = quenda::isSwitchOn(bypass) ? 1.0f : 0.0f;
    const float coefficient = levelCoefficient;

    // A mono input feeds channel 0 to both sides of the engine.
    const bool monoInput = getTotalNumInputChannels() == 1;
    const bool ambisonicPath = usesAmbisonicPath();
    const auto room = quenda::ImportedRoom::settingsFor(
        params, quenda::isSwitchOn(rawParameters[quenda::index::useIR]->load(std::memory_order_relaxed)));

    // A block of 300 samples runs as chunks of 128, 128 and 44.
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
                               room);
    }

    // The stereo path meters only the first two channels; the ambisonic path meters every output
    // channel up to maxSpeakers.
    holdPeaks(buffer, numOutputChannels, ! ambisonicPath);
}

namespace
{
/** Raises a held peak that readers take and reset; only the audio thread raises it. */
void raise(std::atomic<float>& held, float value) noexcept
{
    // On failure compare_exchange_weak reloads current, so the loop stops once the held value is
    // at least value, even if a reader has just reset it to 0.
    float current = held.load(std::memory_order_relaxed);
    while (value > current && ! held.compare_exchange_weak(current, value, std::memory_order_relaxed))
    {
    }
}
} // namespace

void QuendaProcessor::holdPeaks(const juce::AudioBuffer<float>& buffer, int numChannels,
                                bool stereoOnly) noexcept
{
    const int numSamples = buffer.getNumSamples();
    // Capped by the buffer's channel count and maxSpeakers, so channelPeaks is never indexed out
    // of range.
    const int channels =
        std::min({stereoOnly ? 2 : numChannels, buffer.getNumChannels(), quenda::hoa::maxSpeakers});

    float blockPeak = 0.0f;
    for (int c = 0; c < channels; ++c)
    {
        const float channelPeak = buffer.getMagnitude(c, 0, numSamples);
        raise(channelPeaks[static_cast<std::size_t>(c)], channelPeak);
        blockPeak = std::max(blockPeak, channelPeak);
    }
    // peak is also the value the scene was given at registration, so other instances see this
    // block's loudest channel.
    raise(peak, blockPeak);
}

void QuendaProcessor::processAmbisonicChunk(juce::AudioBuffer<float>& buffer, int offset, int n,
                                            const quenda::Params& params, const float* inL, const float* inR,
                                            float levelTarget, float bypassTarget, float coefficient) noexcept
{
    constexpr int numHoa = quenda::hoa::numChannels;

    float channels[numHoa][chunkSize];
    float* channelPointers[numHoa];
    // The engine writes every sample of every channel it is given; its stereo pair is not
    // observed on this path.
    for (int c = 0; c < numHoa; ++c)
        channelPointers[c] = channels[c];
    float scratchL[chunkSize];
    float scratchR[chunkSize];

    // No sends are requested on this path, so the imported room does not run here; the 16 HOA
    // channels are what the output stage uses.
    engine.process(inL, inR, scratchL, scratchR, n, params, nullptr, nullptr, channelPointers);

    const float fieldYaw = parameterValue(quenda::index::fieldYaw);
    const float lfeGain = parameterValue(quenda::index::lfeGain);
    const bool maxRE =
        quenda::isSwitchOn(rawParameters[quenda::index::maxRE]->load(std::memory_order_relaxed));

    quenda::hoa::OutputStage::Target target;
    target.ambisonic = ambisonicOutput;
    // The maxRE switch picks the decoder configured with its flag set; on AmbiX output the decoder
    // is not used.
    target.decoder = &decoders[maxRE ? 1u : 0u];
    target.speakers = &speakers;
    // Entries of outputs past numOutputs stay null and are never written.
    target.numOutputs = std::min(numOutputChannels, quenda::hoa::maxSpeakers);

    float* outputs[quenda::hoa::maxSpeakers] {};
    for (int k = 0; k < target.numOutputs; ++k)
        outputs[k] = buffer.getWritePointer(k, offset);

    // plainPath is false by default, so the block path below is the one that normally runs;
    // setting it runs the per-sample loop that the block path is compared against.
    if (! plainPath)
    {
        // The output stage over the whole chunk, then the level and bypass crossfade channel by
        // channel: the same arithmetic per sample as the loop below.
        float finiteL[chunkSize], finiteR[chunkSize];
        for (int m = 0; m < n; ++m)
        {
            finiteL[m] = boundedInput(inL[m]);
            finiteR[m] = boundedInput(inR[m]);
        }

        float processedRun[quenda::hoa::maxSpeakers][chunkSize];
        float passThroughRun[quenda::hoa::maxSpeakers][chunkSize];
        float* processed[quenda::hoa::maxSpeakers];
        float* passThrough[quenda::hoa::maxSpeakers];
        for (int k = 0; k < quenda::hoa::maxSpeakers; ++k)
        {
            processed[k] = processedRun[k];
            passThrough[k] = passThroughRun[k];
        }
        outputStage.processRun(channelPointers, finiteL, finiteR, n, fieldYaw, lfeGain, target, processed,
                               passThrough);

        // The smoothers advance once per sample into these arrays before the channel loop. Gliding
        // inside that loop would step them once per channel for each sample.
        float processedWeight[chunkSize], passThroughWeight[chunkSize], level[chunkSize];
        for (int m = 0; m < n; ++m)
        {
            quenda::glide(smoothedGain, levelTarget, coefficient);
            quenda::glide(smoothedBypass, bypassTarget, coefficient);
            processedWeight[m] = 1.0f - smoothedBypass;
            passThroughWeight[m] = smoothedBypass;
            level[m] = smoothedGain;
        }
        for (int k = 0; k < target.numOutputs; ++k)
            for (int m = 0; m < n; ++m)
                outputs[k][m] =
                    (processedWeight[m] * processedRun[k][m] + passThroughWeight[m] * passThroughRun[k][m])
                    * level[m];
        return;
    }

    // The reference path runs the output stage one sample at a time on a gathered HOA frame.
    for (int m = 0; m < n; ++m)
    {
        float field[numHoa];
        for (int c = 0; c < numHoa; ++c)
            field[c] = channels[c][m];

        float processed[quenda::hoa::maxSpeakers] {};
        float passThrough[quenda::hoa::maxSpeakers] {};
        // A non-finite input passes through as silence, so the crossfade can never carry it.
        outputStage.process(field, boundedInput(inL[m]), boundedInput(inR[m]), fieldYaw, lfeGain, target,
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
                                         const quenda::ImportedRoom::Settings& room) noexcept
{
    float sendL[chunkSize] {};
    float sendR[chunkSize] {};

    float* outL = buffer.getWritePointer(0, offset);
    float* outR = buffer.getWritePointer(1, offset);

    // The engine writes the processed stereo output into the host channels and fills sendL and
    // sendR with the signal sent to the imported room.
    engine.process(inL, inR, outL, outR, n, params, sendL, sendR, nullptr);

    // The imported room convolves a copy of the sends.
    float wetL[chunkSize];
    float wetR[chunkSize];
    std::copy(sendL, sendL + n, wetL);
    std::copy(sendR, sendR + n, wetR);
    // Without a kernel in use, impulse.process leaves the wet copy as the plain sends.
    // importedRoom is told whether the convolution is active.
    impulse.process(wetL, wetR, n);
    importedRoom.process(outL, outR, sendL, sendR, wetL, wetR, n, room, impulse.isActive());

    for (int m = 0; m < n; ++m)
    {
        quenda::glide(smoothedGain, levelTarget, coefficient);
        quenda::glide(smoothedBypass, bypassTarget, coefficient);

        // A non-finite input passes through as silence, so the crossfade can never carry it.
        const float dryL = boundedInput(inL[m]);
        const float dryR = boundedInput(inR[m]);
        // With smoothedBypass at 0.25 the output is 75% processed plus 25% dry, and the sum is
        // then scaled by the smoothed level.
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
    // Everything here belongs to the audio path; the convolution requires that this is not
    // concurrent with process().
    engine.reset();
    impulse.reset();
    importedRoom.reset();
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

std::unique_ptr<juce::XmlElement> QuendaProcessor::createStateXml()
{
    // The track metadata goes on a copy, so the live tree never holds it; when the scene has no
    // track for this instance, only parameters and tree properties are saved.
    auto saved = parameters.copyState();
    if (const auto track = quenda::SharedScene::instance().track(instanceId))
    {
        saved.setProperty(quenda::state::trackName, track->name, nullptr);
        saved.setProperty(quenda::state::trackColour, track->colour.toString(), nullptr);
        saved.setProperty(quenda::state::instrumentArtwork, track->artwork, nullptr);
    }
    return saved.createXml();
}

void QuendaProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    if (auto xml = createStateXml())
        copyXmlToBinary(*xml, destData);
}

void QuendaProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    auto xml = quenda::state::parseStateBlob(data, sizeInBytes);
    // A blob that does not parse, or whose root is not the parameter tree's type, leaves the
    // current state untouched.
    if (xml == nullptr || ! xml->hasTagName(parameters.state.getType()))
        return;

    // The XML is sanitised before it replaces the live tree.
    quenda::state::sanitise(*xml);
    parameters.replaceState(juce::ValueTree::fromXml(*xml));

    const auto& tree = parameters.state;
    const auto name = tree.getProperty(quenda::state::trackName).toString();
    const auto colour = quenda::state::colourOf(tree, juce::Colour(quenda::SharedScene::defaultColour));
    auto& scene = quenda::SharedScene::instance();
    scene.metadata(instanceId, name, colour);
    scene.setArtwork(instanceId, quenda::state::artworkOf(tree));

    const auto path = tree.getProperty(quenda::state::impulsePath).toString();
    // Only an absolute path is reloaded, and without turning the switch on. A relative path, a
    // file that fails to import or a non-stereo output turns "Use imported IR" off instead.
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
    // A missing bus reads as an empty set, which neither check accepts.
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

    // The write is wrapped in a gesture so the host records it as one edit; convertTo0to1 maps the
    // real value into the parameter's range, which clamps and snaps it.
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
    // The scene records this track's solo state and group and answers whether the track may sound
    // in this block.
    return quenda::SharedScene::instance().publishAndCheckAudible(sceneSlot, soloed, group);
}

//==============================================================================
const char* const QuendaProcessor::stereoOnlyMessage =
    "Imported mono/stereo IR currently requires stereo output; use the algorithmic room for HOA/surround "
    "output";

juce::Result QuendaProcessor::loadImpulse(const juce::File& file, bool enableUseIR)
{
    // Refused before the file is read, so a non-stereo output costs no file or convolution work.
    if (getTotalNumOutputChannels() != 2)
        return juce::Result::fail(stereoOnlyMessage);

    quenda::ImpulseResponse response;
    const auto read = quenda::readImpulseResponse(file, response);
    if (read.failed())
        return read;

    return installImpulse(prepareImpulse(response), enableUseIR);
}

QuendaProcessor::PreparedImpulse
QuendaProcessor::prepareImpulse(const quenda::ImpulseResponse& response) const
{
    PreparedImpulse prepared;
    // The kernel is made at the convolution's prepared rate; queue prepares it again if that rate
    // changes before it is queued.
    prepared.kernel = quenda::ImpulseConvolution::makeKernel(response, impulse.getSampleRate());
    prepared.path = response.path;
    return prepared;
}

juce::Result QuendaProcessor::installImpulse(PreparedImpulse prepared, bool enableUseIR)
{
    // Checked again because a kernel prepared on another thread may arrive after the layout has
    // changed.
    if (getTotalNumOutputChannels() != 2)
        return juce::Result::fail(stereoOnlyMessage);

    {
        const std::lock_guard<std::mutex> lock(importMutex);
        // A null kernel and a full queue, where three kernels are already waiting and the new one
        // is dropped, give the same message.
        if (prepared.kernel == nullptr || ! impulse.queue(std::move(prepared.kernel)))
            return juce::Result::fail("IR loading queue is busy");
        // The path is stored only once the kernel is queued, so the saved state never names a
        // response that was refused.
        parameters.state.setProperty(quenda::state::impulsePath, prepared.path, nullptr);
    }

    // The switch is set after the lock is released, so the host notification does not run under
    // importMutex.
    if (enableUseIR)
        setParameterFromScene(quenda::index::useIR, 1.0f);

    return juce::Result::ok();
}

juce::String QuendaProcessor::getImpulsePath() const
{
    return parameters.state.getProperty(quenda::state::impulsePath).toString();
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuendaProcessor();
}
