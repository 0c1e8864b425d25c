#pragma once

#include "engine/Decoder.h"
#include "engine/Engine.h"
#include "engine/ImportedRoom.h"
#include "engine/OutputStage.h"
#include "parameters/Parameters.h"
#include "processor/HostParameterEcho.h"
#include "processor/ImpulseConvolution.h"
#include "scene/SharedScene.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cmath>
#include <mutex>

/** The host-facing processor of one Quenda instance: owns the parameters and the spatial engine and
    runs every audio block through them. */
class QuendaProcessor : public juce::AudioProcessor
{
public:
    /** Longest chunk the engine is run on; host blocks are cut into chunks of at most this size. */
    static constexpr int chunkSize = 128;

    QuendaProcessor();
    ~QuendaProcessor() override;

    /** The 38 host parameters built from the parameter table, in index order. */
    static juce::AudioProcessorValueTreeState::ParameterLayout layout();

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay(double newSampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    void reset() override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    void updateTrackProperties(const TrackProperties& properties) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    void processorLayoutsChanged() override;

    //==============================================================================
    /** Writes parameter index (0 .. 37) from a value in real units as a complete host gesture.
        The parameter's own range clamps and snaps the value. */
    void setParameterFromScene(int parameterIndex, float value);

    /** The parameter tree state (parameters and the "QuendaState" tree). */
    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return parameters; }

    /** Live raw value pointers of the 38 parameters, in table order. */
    const std::array<std::atomic<float>*, quenda::numParameters>& getRawParameters() const noexcept
    {
        return rawParameters;
    }

    /** The instance's key in the shared scene. */
    const juce::String& getInstanceId() const noexcept { return instanceId; }

    /** The engine parameter record as the block processing snapshots it from the live values (a
        value that is not a number reads as the parameter's default). */
    quenda::Params snapshotParams() const noexcept;

    /** What the processor publishes about its output and its imported room; safe to read from any
        thread. */
    struct Status
    {
        int numOutputChannels = 2;
        bool ambisonicOutput = false;
        std::array<quenda::hoa::Speaker, quenda::hoa::maxSpeakers> speakers {};
        juce::String outputDescription;
        bool impulseActive = false;
    };

    /** A copy of the published status: the output prepared for (channels, directions and the
        one-line description, which follows the live switches) and whether an imported response is
        in use. */
    Status getStatus() const;

    /** One line describing the current output: the format and how it is rendered. Follows the
        live switches. */
    juce::String outputDescription() const;

    /** The highest magnitude of the output since the last takePeak (all channels); not reset. */
    float getPeak() const noexcept { return peak.load(); }

    /** Takes the highest magnitude of the output since the last call and resets it. */
    float takePeak() noexcept { return peak.exchange(0.0f); }

    /** Takes the highest magnitude of each output channel since the last call and resets them
        (channels beyond the output read 0). */
    std::array<float, quenda::hoa::maxSpeakers> takeChannelPeaks() noexcept;

    /** Imports a mono or stereo WAV or AIFF impulse response as the track's measured room, all on
        the calling thread: reads and checks the file, loads it into a convolution and queues it
        for the audio thread. With enableUseIR the "Use imported IR" switch is turned on after a
        successful import. Fails with a message for the user, changing nothing, when the output is
        not stereo, the file does not pass readImpulseResponse, or three imports are already
        waiting for the audio thread. */
    juce::Result loadImpulse(const juce::File& file, bool enableUseIR);

    /** The refusal of an import on an output other than stereo. */
    static const char* const stereoOnlyMessage;

    /** An impulse response loaded into a convolution for this instance, ready to install. */
    struct PreparedImpulse
    {
        std::unique_ptr<quenda::ImpulseConvolution::Kernel> kernel;
        juce::String path;
    };

    /** Loads a response read with readImpulseResponse into a convolution at this instance's sample
        rate. Heavy; any thread but the audio thread, so an editor can keep it off the message
        thread. */
    PreparedImpulse prepareImpulse(const quenda::ImpulseResponse& response) const;

    /** Queues a prepared response for the audio thread and records its path; with enableUseIR
        turns "Use imported IR" on. Cheap; on the message thread or a host thread. Fails as
        loadImpulse does for a non-stereo output or a full queue. */
    juce::Result installImpulse(PreparedImpulse prepared, bool enableUseIR);

    /** Full path of the last successfully imported impulse response; empty if none. */
    juce::String getImpulsePath() const;

    /** The slot of this instance in the shared scene; -1 when the scene was full. */
    int getSceneSlot() const noexcept { return sceneSlot; }

    /** The saved form of the track: a copy of the state tree with the track name, colour and
        artwork the scene holds. The live tree is not changed. */
    std::unique_ptr<juce::XmlElement> createStateXml();

private:
    static BusesProperties busesProperties();

    friend struct QuendaProcessorTestAccess;

    /** The live value of a parameter for the audio path: its default when a host has written
        something that is not a number. */
    float parameterValue(int index) const noexcept
    {
        const float value = rawParameters[static_cast<std::size_t>(index)]->load(std::memory_order_relaxed);
        return std::isfinite(value) ? value : quenda::specs[static_cast<std::size_t>(index)].defaultValue;
    }

    /** Publishes this track's solo state and applies the scene's solo rule: whether the track may
        sound in this block. */
    bool isAudibleInScene() noexcept;

    /** Publishes what other threads read about the output: the scene's output description and
        the status. Not on the audio thread. */
    void publishOutput();

    /** Raises the held peaks by this block's output. Audio thread. */
    void holdPeaks(const juce::AudioBuffer<float>& buffer, int numChannels, bool stereoOnly) noexcept;

    /** Whether this block renders through the ambisonic encoder (every surround and AmbiX output,
        and stereo with the decoded-stereo switch unless an imported room is in use). */
    bool usesAmbisonicPath() const noexcept;

    void processAmbisonicChunk(juce::AudioBuffer<float>& buffer, int offset, int n,
                               const quenda::Params& params, const float* inL, const float* inR,
                               float levelTarget, float bypassTarget, float coefficient) noexcept;

    void processStereoChunk(juce::AudioBuffer<float>& buffer, int offset, int n, const quenda::Params& params,
                            const float* inL, const float* inR, float levelTarget, float bypassTarget,
                            float coefficient, const quenda::ImportedRoom::Settings& room) noexcept;

    juce::AudioProcessorValueTreeState parameters;
    quenda::HostParameterEcho hostEcho {*this}; // declared after parameters, so destroyed first
    std::atomic<float> peak {0.0f};
    std::array<std::atomic<float>, quenda::hoa::maxSpeakers> channelPeaks {};
    juce::String instanceId;
    std::shared_ptr<quenda::SharedScene::Writer> sceneWriter;
    quenda::Engine engine;
    quenda::ImpulseConvolution impulse;
    quenda::ImportedRoom importedRoom;
    std::atomic<bool> impulseActive {false};
    mutable std::mutex statusMutex; // guards status against prepareToPlay and layout changes
    Status status;
    quenda::OutputInfo outputInfo;
    std::mutex importMutex; // serialises installs, so the path and the queue agree
    std::array<std::atomic<float>*, quenda::numParameters> rawParameters {};
    int sceneSlot = -1;
    float smoothedGain = 1.0f;
    float smoothedBypass = 0.0f;
    double sampleRate = 48000.0;
    float levelCoefficient = 0.0f; // 5 ms one-pole of the level and bypass smoothing
    std::array<quenda::hoa::Decoder, 2> decoders {};
    std::array<quenda::hoa::Speaker, quenda::hoa::maxSpeakers> speakers {};
    int numOutputChannels = 2;
    bool ambisonicOutput = false;
    quenda::hoa::OutputStage outputStage;
    bool plainPath = false; // the per-sample reference path the faster one is checked against

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QuendaProcessor)
};
