#pragma once

#include "engine/Decoder.h"

#include <array>

namespace quenda::hoa
{

/** The per-sample output stage of ambisonic rendering: rotates the whole field about the vertical
    axis, passes it on as AmbiX or decodes it to loudspeakers, feeds LFE channels through a
    two-stage 120 Hz lowpass, and supplies the pass-through signal that bypass fades to. Field
    rotation and LFE gain are smoothed with a 5 ms one-pole. */
class OutputStage
{
public:
    /** What the stage writes. */
    struct Target
    {
        bool ambisonic = false;                                     ///< pass the rotated field on as AmbiX
        const Decoder* decoder = nullptr;                           ///< decoder of a loudspeaker output
        const std::array<Speaker, maxSpeakers>* speakers = nullptr; ///< output channel directions
        int numOutputs = 2;                                         ///< output channels (at most 16)
    };

    /** Computes the coefficients for the sample rate and resets the states. */
    void prepare(double sampleRate) noexcept;

    /** Zeroes the LFE states, the field rotation and the LFE gain. */
    void reset() noexcept;

    /** Processes one sample.
        @param field           the 16 ambisonic channels of the sample (rotated in place)
        @param inputLeft       the raw left input sample (finite)
        @param inputRight      the raw right input sample (finite)
        @param fieldYawDegrees target of the field rotation, positive turns the field left
        @param lfeGainDb       target LFE send level; -59.9 dB and below is off
        @param processed       receives numOutputs processed samples
        @param passThrough     receives numOutputs pass-through samples
    */
    void process(float* field, float inputLeft, float inputRight, float fieldYawDegrees, float lfeGainDb,
                 const Target& target, float* processed, float* passThrough) noexcept;

    /** Processes a run of numSamples samples (at most maxRun) with the same arithmetic, sample
        for sample, as numSamples calls of process(), computed channel by channel over the run.
        @param field        16 channel pointers to the run's ambisonic samples (rotated in place)
        @param inputLeft    the raw left input samples (finite)
        @param inputRight   the raw right input samples (finite)
        @param processed    numOutputs pointers that receive the processed samples
        @param passThrough  numOutputs pointers that receive the pass-through samples
    */
    void processRun(float* const* field, const float* inputLeft, const float* inputRight, int numSamples,
                    float fieldYawDegrees, float lfeGainDb, const Target& target, float* const* processed,
                    float* const* passThrough) noexcept;

    /** Longest run processRun takes. */
    static constexpr int maxRun = 128;

    /** The 120 Hz one-pole coefficient of each LFE stage. */
    float getLfeCoefficient() const noexcept { return lfeCoefficient; }

    /** Current smoothed field rotation, radians. */
    float getFieldYaw() const noexcept { return smoothedFieldYaw; }

    /** Current smoothed linear LFE gain. */
    float getLfeGain() const noexcept { return smoothedLfeGain; }

    /** Rotates a 16-channel field about the vertical axis by phi radians (positive to the left). */
    static void rotate(float* field, float phi) noexcept;

private:
    /** Cosines and sines of m times the rotation angle, m = 0 .. 3. */
    struct Rotation
    {
        float cosines[4] {1.0f, 1.0f, 1.0f, 1.0f};
        float sines[4] {};
    };

    static Rotation rotationFor(float phi) noexcept;
    static void apply(float* field, const Rotation& rotation) noexcept;

    std::array<float, 2> lfeState {};
    float lfeCoefficient = 0.0f;
    float smoothedFieldYaw = 0.0f;
    float smoothedLfeGain = 0.0f;
    float smoothingCoefficient = 0.0f;
    float lastLfeGainDb = -60.0f;
    float lfeTarget = 0.0f;
    float rotationAngle = 0.0f;
    Rotation rotation;
    Gains leftPlaneWave {};
    Gains rightPlaneWave {};
};

} // namespace quenda::hoa
