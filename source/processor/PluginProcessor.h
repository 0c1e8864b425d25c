#pragma once

#include "engine/Decoder.h"
#include "engine/Engine.h"
#include "engine/OutputStage.h"
#include "processor/HostParameterEcho.h"
#include "processor/Parameters.h"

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

    /** Peak magnitude of the last processed block. */
    float getPeak() const noexcept { return peak.load(); }

    /** The instance's key in the shared scene. */
    const juce::String& getInstanceId() const noexcept { return instanceId; }

    /** The spatial engine (read-only view, for inspection). */
    const quenda::Engine& getEngine() const noexcept { return engine; }

    /** The engine parameter record as the block processing snapshots it from the live values (a
        value that is not a number reads as the parameter's default). */
    quenda::Params snapshotParams() const noexcept;

    /** Channel count of the main output the processor was prepared for. */
    int getPreparedOutputChannels() const noexcept { return numOutputChannels; }

    /** One line describing the current output: the format and how it is rendered. Follows the
        live switches. */
    juce::String outputDescription() const;

    /** Whether the prepared output is third-order ambisonics. */
    bool isAmbisonicOutput() const noexcept { return ambisonicOutput; }

    /** The decoder built for the prepared layout: index 0 plain, 1 max-rE weighted. */
    const quenda::hoa::Decoder& getDecoder(int index) const noexcept
    {
        return decoders[index == 0 ? 0u : 1u];
    }

    /** Imports a mono or stereo WAV or AIFF impulse response as the track's measured room. The
        file is read and checked on the calling thread and queued for the audio thread. With
        enableUseIR the "Use imported IR" switch is turned on after a successful import. Fails with
        a message for the user, changing nothing, when the output is not stereo or the file is
        missing, unreadable, not mono or stereo, too short or long, or holds non-finite samples,
        and when three imports are already waiting for the audio thread. */
    juce::Result loadImpulse(const juce::File& file, bool enableUseIR);

    /** True while an imported response is active in the convolution (installed and at least two
        samples long). Call it from the thread that processes audio. */
    bool isImpulseActive() const noexcept;

    /** Full path of the last successfully imported impulse response; empty if none. */
    juce::String getImpulsePath() const;

    /** The slot of this instance in the shared scene; -1 when the scene was full. */
    int getSceneSlot() const noexcept { return sceneSlot; }

    /** Loudspeaker direction of each prepared output channel. */
    const std::array<quenda::hoa::Speaker, quenda::hoa::maxSpeakers>& getSpeakers() const noexcept
    {
        return speakers;
    }

private:
    static BusesProperties busesProperties();

    /** A decoded impulse response on its way to the audio thread. */
    struct IRMessage
    {
        juce::AudioBuffer<float> buffer;
        double sampleRate = 48000.0;
    };

    /** Per-block values of the imported-room mix. */
    struct ImportedMix
    {
        float dryFactor = 1.0f;
        float wetFactor = 0.0f;
        float lowShelfGainMinusOne = 0.0f;
        float highShelfGainMinusOne = 0.0f;
        float predelayMs = 0.0f;
        float lowCoefficient = 0.0f;
        float highCoefficient = 0.0f;
        bool useIR = false;
    };

    /** The live value of a parameter for the audio path: its default when a host has written
        something that is not a number. */
    float parameterValue(int index) const noexcept
    {
        const float value = rawParameters[static_cast<std::size_t>(index)]->load(std::memory_order_relaxed);
        return std::isfinite(value) ? value : quenda::specs[static_cast<std::size_t>(index)].defaultValue;
    }

    /** Hands an impulse response queued by an import to the convolution (at most one per block). */
    void installQueuedImpulse() noexcept;

    /** Publishes this track's solo state and applies the scene's solo rule: whether the track may
        sound in this block. */
    bool isAudibleInScene() noexcept;

    /** The imported-room mix values of this block. */
    ImportedMix importedMixForBlock(const quenda::Params& params) const noexcept;

    /** Mixes the convolved imported room into one chunk of the stereo path, crossfading from the
        engine's own room while the imported response is in use. */
    void mixImportedImpulse(float* outL, float* outR, const float* sendL, const float* sendR, int n,
                            const ImportedMix& mix, float coefficient) noexcept;

    /** Whether this block renders through the ambisonic encoder (every surround and AmbiX output,
        and stereo with the decoded-stereo switch unless an imported room is in use). */
    bool usesAmbisonicPath() const noexcept;

    void processAmbisonicChunk(juce::AudioBuffer<float>& buffer, int offset, int n,
                               const quenda::Params& params, const float* inL, const float* inR,
                               float levelTarget, float bypassTarget, float coefficient) noexcept;

    void processStereoChunk(juce::AudioBuffer<float>& buffer, int offset, int n, const quenda::Params& params,
                            const float* inL, const float* inR, float levelTarget, float bypassTarget,
                            float coefficient, const ImportedMix& mix) noexcept;

    juce::AudioProcessorValueTreeState parameters;
    quenda::HostParameterEcho hostEcho {*this}; // declared after parameters, so destroyed first
    std::atomic<float> peak {0.0f};
    juce::String instanceId;
    quenda::Engine engine;
    std::array<IRMessage, 4> irMessages;
    juce::AbstractFifo irFifo {4};
    std::mutex irMutex;
    // The convolution's background loader. Each instance has its own: the framework's queue takes
    // commands from one thread at a time, and the convolution pushes from the audio thread, which
    // differs between instances in a host that processes tracks in parallel.
    juce::dsp::ConvolutionMessageQueue irQueue {64};
    juce::dsp::Convolution convolution;
    bool irLoaded = false;
    float irMix = 0.0f;
    std::array<quenda::Delay, 2> irPredelay;
    std::array<float, 4> shelfState {};
    std::array<std::atomic<float>*, quenda::numParameters> rawParameters {};
    int sceneSlot = -1;
    float smoothedGain = 1.0f;
    float smoothedBypass = 0.0f;
    double sampleRate = 48000.0;
    float levelCoefficient = 0.0f;  // 5 ms one-pole of the level and bypass smoothing
    float irLowCoefficient = 0.0f;  // 250 Hz shelf corner of the imported room
    float irHighCoefficient = 0.0f; // 4 kHz shelf corner of the imported room
    std::array<quenda::hoa::Decoder, 2> decoders {};
    std::array<quenda::hoa::Speaker, quenda::hoa::maxSpeakers> speakers {};
    int numOutputChannels = 2;
    bool ambisonicOutput = false;
    quenda::hoa::OutputStage outputStage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QuendaProcessor)
};
