#pragma once

// Hand arithmetic of the stereo direct path: where a track sits on the stage and how long its sound
// travels to each microphone capsule. Shared by the host and renderer tests, which check the
// plug-in against these numbers from the outside.

#include <cmath>

namespace quenda::testing
{

/** The placement of one track and of the microphone pair, in parameter units. */
struct Placement
{
    double x = -0.65;
    double depth = 0.22;
    double size = 1.0;
    double height = 1.2;
    double micX = 0.0;
    double micY = 0.0;
    double micZ = 1.5;
};

constexpr double speedOfSound = 343.0;

/** Distance in metres from the source to the left (side -1) or right (side +1) capsule; the
    capsules sit 2.2 m apart, microphone yaw 0. */
inline double capsuleDistance(const Placement& p, int side)
{
    const double stageWidth = 18.0 * p.size;
    const double sourceLateral = (0.5 + 0.42 * p.x) * stageWidth;
    const double sourceDepth = 2.0 + p.depth * (25.0 * p.size - 6.0);
    const double capsuleLateral = stageWidth / 2.0 + p.micX + 1.1 * side;
    const double capsuleDepth = p.micY + 1.0;
    return std::sqrt(std::pow(sourceLateral - capsuleLateral, 2.0) + std::pow(sourceDepth - capsuleDepth, 2.0)
                     + std::pow(p.height - p.micZ, 2.0));
}

/** Travel time to a capsule in samples. */
inline double travelSamples(const Placement& p, int side, double sampleRate)
{
    return capsuleDistance(p, side) / speedOfSound * sampleRate;
}

/** Index of the first sample that is not exactly zero, or -1 for a silent channel. */
inline long firstNonZero(const float* samples, long numSamples)
{
    for (long i = 0; i < numSamples; ++i)
        if (samples[i] != 0.0f)
            return i;
    return -1;
}

/** Whether an impulse's first nonzero output sample belongs to a direct arrival at the given
    travel time: the fractional delay shares the impulse between the two samples around the
    arrival, so the first one is the travel time rounded down (with a hair of slack for the
    plug-in's single-precision geometry). */
inline bool arrivesAt(long firstSample, double travel)
{
    return firstSample >= 0 && static_cast<double>(firstSample) >= std::floor(travel - 1.0e-3)
           && static_cast<double>(firstSample) <= std::floor(travel + 1.0e-3);
}

/** Whether an output stays silent before the given travel time: its first nonzero sample, if any,
    is not earlier than the arrival. */
inline bool silentBefore(long firstSample, double travel)
{
    return firstSample < 0 || static_cast<double>(firstSample) >= std::floor(travel - 1.0e-3);
}

} // namespace quenda::testing
