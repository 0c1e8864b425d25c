#pragma once

#include "engine/Decoder.h"
#include "engine/Engine.h"
#include "engine/OutputStage.h"
#include "processor/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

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

    /** The engine parameter record as the block processing snapshots it from the live values. */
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

    /** Loudspeaker direction of each prepared output channel. */
    const std::array<quenda::hoa::Speaker, quenda::hoa::maxSpeakers>& getSpeakers() const noexcept
    {
        return speakers;
    }

private:
    static BusesProperties busesProperties();

    /** Hands an impulse response queued by an import to the convolution (at most one per block).
        The import path is not built yet, so nothing is ever queued. */
    void installQueuedImpulse() noexcept {}

    /** Whether the scene's solo rule lets this track sound in this block. Until the shared scene
        exists every track is audible. */
    bool isAudibleInScene() const noexcept { return true; }

    /** Mixes the convolved imported room into one chunk of the stereo path. No response can be
        imported yet, so the chunk is left as the engine wrote it. */
    void mixImportedImpulse(float*, float*, const float*, const float*, int) noexcept {}

    /** Whether this block renders through the ambisonic encoder (every surround and AmbiX output,
        and stereo with the decoded-stereo switch unless an imported room is in use). */
    bool usesAmbisonicPath() const noexcept;

    void processAmbisonicChunk(juce::AudioBuffer<float>& buffer, int offset, int n,
                               const quenda::Params& params, const float* inL, const float* inR,
                               float levelTarget, float bypassTarget, float coefficient) noexcept;

    void processStereoChunk(juce::AudioBuffer<float>& buffer, int offset, int n, const quenda::Params& params,
                            const float* inL, const float* inR, float levelTarget, float bypassTarget,
                            float coefficient) noexcept;

    juce::AudioProcessorValueTreeState parameters;
    std::atomic<float> peak{0.0f};
    juce::String instanceId;
    quenda::Engine engine;
    std::array<std::atomic<float>*, quenda::numParameters> rawParameters{};
    int sceneSlot = -1;
    float smoothedGain = 1.0f;
    float smoothedBypass = 0.0f;
    double sampleRate = 48000.0;
    std::array<quenda::hoa::Decoder, 2> decoders{};
    std::array<quenda::hoa::Speaker, quenda::hoa::maxSpeakers> speakers{};
    int numOutputChannels = 2;
    bool ambisonicOutput = false;
    quenda::hoa::OutputStage outputStage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QuendaProcessor)
};
