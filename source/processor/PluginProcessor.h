#pragma once

#include "engine/Engine.h"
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

    void processStereoChunk(juce::AudioBuffer<float>& buffer, int offset, int n, const quenda::Params& params,
                            const float* inL, const float* inR, float levelTarget, float bypassTarget,
                            float coefficient) noexcept;

    juce::AudioProcessorValueTreeState parameters;
    std::atomic<float> peak {0.0f};
    juce::String instanceId;
    quenda::Engine engine;
    std::array<std::atomic<float>*, quenda::numParameters> rawParameters {};
    int sceneSlot = -1;
    float smoothedGain = 1.0f;
    float smoothedBypass = 0.0f;
    double sampleRate = 48000.0;
    int numOutputChannels = 2;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QuendaProcessor)
};
