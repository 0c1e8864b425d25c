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
    static constexpr std::array<float, numLines> lineSeconds {0.0297f, 0.0371f, 0.0411f, 0.0437f,
                                                              0.0531f, 0.0593f, 0.0677f, 0.0739f};

    /** Directivity amount of a radiation profile value (0 Omni .. 4 Generic). */
    static float profileAmount(float profile) noexcept;

    /** Pattern gain of a source with directivity amount a, relative yaw ry, relative pitch rp
        and roll r (radians). */
    static float patternGain(float a, float ry, float rp, float r) noexcept;

    /** Mix-mode factor of the room share: 1 Classical, 0.75 Scoring, 0.5 Pop. */
    static float modeFactor(float mode) noexcept;

    /** With caching on (the default) the geometry, gains and filter coefficients are recomputed
        only on samples where a smoothed or latched value has changed; otherwise every sample.
        Both give bit-identical output: the cached values are a pure function of the values they
        are derived from. */
    void setDerivedValueCaching(bool shouldCache) noexcept { cacheDerivedValues = shouldCache; }

private:
    /** Everything a sample needs that depends only on the smoothed values and the listening model:
        the stage geometry, delays, gains and filter coefficients. */
    struct Derived
    {
        struct Pass
        {
            float px = 0, py = 0;       // source point (half) of the pass
            float travel = 1;           // direct-path read delay, samples
            float D = 1;                // pattern gain
            float pan = 0;              // pan gain with its make-up
            float gd = 1;               // distance gain
            float gp = 1;               // dry pattern gain
            float k = 0;                // dry lowpass coefficient
            float imageX[numImages] {}; // image source positions
            float imageY[numImages] {};
            float imageDelay[numImages] {}; // read delays, samples
            float imageGain[numImages] {};
        };

        Pass pass[2];
        float sz = 0, mx = 0, my = 0, mz = 0, psi = 0;
        float width = 0;
        bool lowpassOn = false;
        float kd = 0;
        float lineDelay[numLines] {};
        float feedback[numLines] {};
        float GL = 0, GH = 0, polarity = 1, Wm = 0, G = 1;
    };

    void computeDerived(const Params& p, bool ambisonic) noexcept;

    /** Whether every value the next sample depends on stays bitwise what it is now for the rest
        of the call: the smoothed and latched values sit on their targets and the cached derived
        values were computed from them for this listening model. */
    bool isSettled(const Params& targets, bool ambisonic) const noexcept;

    /** Renders numSamples samples while isSettled holds (and, for the ambisonic model, the
        encoder gains are those of the current derived values), pass by pass over runs of samples
        instead of sample by sample, with the same operations in the same order per sample as the
        per-sample loop, so the output is bit-identical. Returns false, having done nothing, when
        a delay lies where the reordering of reads and writes would change what is read (the
        per-sample loop then carries on). */
    bool renderStatic(const float* inL, const float* inR, float* outL, float* outR, int numSamples,
                      float* sendL, float* sendR, float* const* hoa) noexcept;

    /** Longest run renderStatic works on at once. */
    static constexpr int maxRun = 128;

    double sampleRate = 48000.0;
    Params current;
    std::array<Delay, 2> inputDelay;
    std::array<Delay, numLines> lines;
    float lineDamp[numLines] {};
    float dryLowpass[2] {};
    float wetShelf[4] {};
    float hoaDryLowpass[2] {};
    float directCoefficients[2][hoa::numChannels] {};
    float reflectionCoefficients[2][numImages][hoa::numChannels] {};
    float roomCoefficients[numLines][hoa::numChannels] {};
    float hoaShelfLow[hoa::numChannels] {};
    float hoaShelfHigh[hoa::numChannels] {};
    std::uint32_t refreshCounter = 0;
    float smoothingCoefficient = 0.0f;

    // Fixed shelving corners, derived from the sample rate in prepare().
    float shelfLowCoefficient = 0.0f;
    float shelfHighCoefficient = 0.0f;

    Derived derived;
    Params derivedFrom;
    bool derivedAmbisonic = false;
    bool derivedValid = false;
    bool hoaCoefficientsFresh = false; // the encoder gains were refreshed from the current derived values
    bool cacheDerivedValues = true;
};

} // namespace quenda
