#pragma once

#include "engine/Delay.h"
#include "engine/Encoding.h"
#include "engine/Params.h"

#include <array>
#include <cstdint>

namespace quenda
{

/** The spatial engine of one track: places the track on the stage and renders its direct sound,
    six early reflections and an eight-line room as a spaced stereo pair and, on request, as
    third-order ambisonics.

    prepare() sizes every buffer (the only allocation); process() then runs sample by sample on
    the engine's own storage with no allocation, lock or system call.
*/
class Engine
{
public:
    /** Number of room lines. */
    static constexpr int numLines = 8;

    /** Number of early-reflection image sources per ear pass. */
    static constexpr int numImages = 6;

    Engine() = default;

    /** Sizes the input and room lines for the sample rate and resets every state. Allocates. */
    void prepare(double newSampleRate);

    /** Clears every signal state and returns the smoothed values to the Params defaults, so the
        next block glides from there to the values it is sent. */
    void reset() noexcept;

    /** Renders numSamples samples.

        @param inL, inR       the track's input (a mono track passes its channel twice)
        @param outL, outR     always written: the spaced-pair stereo mix
        @param params         raw parameter values, the targets of the smoothing
        @param sendL, sendR   optional: the dry ear signals times the output gain, without room
        @param hoa            optional: 16 channel pointers (ACN order) that receive the
                              ambisonic output; switches the direct path and the reflections to
                              the single-point ambisonic listening model
    */
    void process(const float* inL, const float* inR, float* outL, float* outR, int numSamples, Params params,
                 float* sendL = nullptr, float* sendR = nullptr, float* const* hoa = nullptr) noexcept;

    /** Sample rate the engine was prepared for. */
    double getSampleRate() const noexcept { return sampleRate; }

    /** The smoothed values the engine is running on. */
    const Params& getCurrent() const noexcept { return current; }

    /** Length in samples of each input line (depends on the sample rate). */
    std::size_t getInputLineLength() const noexcept { return inputDelay[0].length(); }

    /** Length in samples of each room line (depends on the sample rate). */
    std::size_t getRoomLineLength() const noexcept { return lines[0].length(); }

    /** The 25 ms one-pole smoothing coefficient for the prepared sample rate. */
    float getSmoothingCoefficient() const noexcept { return smoothingCoefficient; }

    /** Base lengths of the room lines in seconds. */
    static constexpr std::array<float, numLines> lineSeconds{0.0297f, 0.0371f, 0.0411f, 0.0437f,
                                                             0.0531f, 0.0593f, 0.0677f, 0.0739f};

    /** Directivity amount of a radiation profile value (0 Omni .. 4 Generic). */
    static float profileAmount(float profile) noexcept;

    /** Pattern gain of a source with directivity amount a, relative yaw ry, relative pitch rp
        and roll r (radians). */
    static float patternGain(float a, float ry, float rp, float r) noexcept;

    /** Mix-mode factor of the room share: 1 Classical, 0.75 Scoring, 0.5 Pop. */
    static float modeFactor(float mode) noexcept;

private:
    double sampleRate = 48000.0;
    Params current;
    std::array<Delay, 2> inputDelay;
    std::array<Delay, numLines> lines;
    float lineDamp[numLines]{};
    float dryLowpass[2]{};
    float wetShelf[4]{};
    float hoaDryLowpass[2]{};
    float directCoefficients[2][hoa::numChannels]{};
    float reflectionCoefficients[2][numImages][hoa::numChannels]{};
    float roomCoefficients[numLines][hoa::numChannels]{};
    float hoaShelfLow[hoa::numChannels]{};
    float hoaShelfHigh[hoa::numChannels]{};
    std::uint32_t refreshCounter = 0;
    float smoothingCoefficient = 0.0f;

    // Fixed shelving corners, derived from the sample rate in prepare().
    float shelfLowCoefficient = 0.0f;
    float shelfHighCoefficient = 0.0f;
};

} // namespace quenda
