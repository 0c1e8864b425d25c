// The direct path of the stereo engine: arrival times and pan law for the stage layout, width, the
// longest delay of the input line, and the distance, pattern, air and tone of the dry signal.

#include "engine/Engine.h"
#include "engine/EngineReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace
{

using namespace quenda::engine_reference;
using quenda::Engine;
using quenda::Params;

// ---------------------------------------------------------------------------------------------
// Direct path: layout, travel delays and pan law.

TEST(EngineDirectTest, DefaultLayoutImpulseArrivesAtTheWorkedOutTime)
{
    const Params p = plainParams(); // x 0, depth 0.45, size 1, height 1.2, microphone at (9, 1, 1.5)
    const auto r = renderSettled(p, impulse(2000), std::vector<float>(2000, 0.0f));

    const double at = arrivalIndex(defaultLeftDistance * 48000.0 / speedOfSound); // 1345.934
    const auto first = static_cast<std::size_t>(at);
    const double f = at - static_cast<double>(first);
    EXPECT_EQ(first, 1345u);
    EXPECT_NEAR(r.left[first], 1.0 - f, 1e-3);
    EXPECT_NEAR(r.left[first + 1], f, 1e-3);
    EXPECT_NEAR(r.left[first] + r.left[first + 1], 1.0, settledRelative);
    for (std::size_t i = 0; i < r.left.size(); ++i)
        if (i != first && i != first + 1)
        {
            ASSERT_NEAR(r.left[i], 0.0, 1e-6) << "sample " << i;
        }
    for (float v : r.right) // width 1: the right ear hears only the right input
        ASSERT_NEAR(v, 0.0, settledRelative);
}

struct LayoutCase
{
    const char* name;
    double sampleRate;
    float x, depth, size, height, micX, micY, micZ, micYaw;
};

void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.name;
}

class EngineLayoutTest : public testing::TestWithParam<LayoutCase>
{
};

// Width 1: each ear hears only its own input channel, delayed by its capsule's path and scaled by
// the constant-power pan with its sqrt(2) make-up: sqrt((1 - x) / 2) * sqrt(2) = sqrt(1 - x) on the left,
// sqrt(1 + x) on the right.
TEST_P(EngineLayoutTest, EachEarHearsItsChannelAtItsCapsuleDelay)
{
    const auto& c = GetParam();
    Params p = plainParams();
    p.x = c.x;
    p.depth = c.depth;
    p.size = c.size;
    p.height = c.height;
    p.micX = c.micX;
    p.micY = c.micY;
    p.micZ = c.micZ;
    p.micYaw = c.micYaw;

    const Params s = settledParams(p, c.sampleRate);
    const Point source = sourceOf(s);
    const double atL = arrivalIndex(distanceBetween(source, capsuleOf(s, 0)) * c.sampleRate / speedOfSound);
    const double atR =
        7.0 + arrivalIndex(distanceBetween(source, capsuleOf(s, 1)) * c.sampleRate / speedOfSound);
    const auto length = static_cast<std::size_t>(std::max(atL, atR)) + 64;

    const auto r = renderSettled(p, impulse(length, 0, 1.0f), impulse(length, 7, -0.5f), c.sampleRate);

    struct Ear
    {
        const std::vector<float>& out;
        double at, level;
    } ears[] {{r.left, atL, std::sqrt(1.0 - s.x) * 0.5 * (1.0 + s.width)},
              {r.right, atR, -0.5 * std::sqrt(1.0 + s.x) * 0.5 * (1.0 + s.width)}};

    // The settled width is a hair below 1, so the other channel leaks by (1 - width) / 2.
    const double leak = 0.5 * (1.0 - s.width) * std::sqrt(2.0) + 1e-7;
    for (const auto& ear : ears)
    {
        const auto first = static_cast<std::size_t>(ear.at);
        const auto arrival = measureArrival(ear.out, first - 1, first + 3);
        EXPECT_NEAR(arrival.level, ear.level, 1e-5 * std::abs(ear.level));
        EXPECT_NEAR(arrival.position, ear.at, 2e-3 + 2e-7 * ear.at);
        for (std::size_t i = 0; i < ear.out.size(); ++i)
        {
            if (i + 1 < first || i > first + 2)
            {
                ASSERT_NEAR(ear.out[i], 0.0, leak) << "sample " << i;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Engine, EngineLayoutTest,
    testing::Values(
        LayoutCase {"centre", 48000.0, 0.0f, 0.45f, 1.0f, 1.2f, 0.0f, 0.0f, 1.5f, 0.0f},
        LayoutCase {"leftOfCentre", 48000.0, -0.6f, 0.45f, 1.0f, 1.2f, 0.0f, 0.0f, 1.5f, 0.0f},
        LayoutCase {"nearRightEdgeAtFront", 48000.0, 0.9f, 0.1f, 1.0f, 1.2f, 0.0f, 0.0f, 1.5f, 0.0f},
        LayoutCase {"largeRoomHighSource", 48000.0, 0.5f, 0.8f, 1.8f, 3.0f, 0.0f, 2.0f, 1.0f, 0.0f},
        LayoutCase {"smallRoomTurnedPair", 44100.0, -0.3f, 0.2f, 0.6f, 1.0f, -2.0f, 0.5f, 1.5f, 30.0f},
        LayoutCase {"turnedPairBehindTheFront", 48000.0, 0.7f, 1.0f, 1.2f, 2.0f, 1.5f, -0.5f, 2.5f, -45.0f},
        LayoutCase {"centreAt96k", 96000.0, 0.0f, 0.45f, 1.0f, 1.2f, 0.0f, 0.0f, 1.5f, 0.0f}),
    [](const testing::TestParamInfo<LayoutCase>& caseInfo) { return std::string(caseInfo.param.name); });

// Pan gains at the edges: sqrt((1 - x) / 2) * sqrt(2) is sqrt(2) on the near ear and 0 on the far one.
// The far ear is required to stay at least 60 dB down.
TEST(EngineDirectTest, HardPanSilencesTheFarEar)
{
    for (float x : {-1.0f, 1.0f})
    {
        Params p = plainParams();
        p.x = x;
        p.width = 0.0f; // both ears hear the mono sum of the impulse
        const auto r = renderSettled(p, impulse(3000), impulse(3000));
        const Point source = sourceOf(p);
        const auto& nearEar = x < 0.0f ? r.left : r.right;
        const auto& farEar = x < 0.0f ? r.right : r.left;
        const double nearAt =
            arrivalIndex(distanceBetween(source, capsuleOf(p, x < 0.0f ? 0 : 1)) * 48000.0 / speedOfSound);
        const auto first = static_cast<std::size_t>(nearAt);

        EXPECT_NEAR(measureArrival(nearEar, first - 2, first + 4).level, std::sqrt(2.0),
                    2.0 * settledRelative)
            << "x " << x;
        double farPeak = 0.0;
        for (float v : farEar)
            farPeak = std::max(farPeak, static_cast<double>(std::abs(v)));
        EXPECT_EQ(farPeak, 0.0) << "x " << x; // the far pan gain is exactly 0 once x has landed
    }
}

TEST(EngineDirectTest, PathsBeyondTheInputLineAreHeldAtItsLongestDelay)
{
    // The microphone 600 m in front of the stage: the path is about 610 m (85,000 samples), longer
    // than the 72,008-sample input line, so it is read at the longest delay, 72,006 samples.
    Params p = plainParams();
    p.micY = -600.0f;
    const std::size_t length = 72100;
    const auto r = renderSettled(p, impulse(length), impulse(length));
    ASSERT_GT(distanceBetween(sourceOf(p), capsuleOf(p, 0)) * 48000.0 / speedOfSound, 72006.0);

    const std::size_t at = 72006 - 1;
    EXPECT_NEAR(r.left[at], 1.0, 1e-6);
    EXPECT_NEAR(r.right[at], 1.0, 1e-6);
    for (std::size_t i = 0; i < length; ++i)
        if (i != at)
        {
            ASSERT_NEAR(r.left[i], 0.0, 1e-6) << "sample " << i;
        }
}

TEST(EngineDirectTest, WidthBlendsTheChannelsTowardsTheMonoSum)
{
    // Width w: left ear hears 0.5 (A + B) + 0.5 w (A - B). With A an impulse and B silent the left ear gets
    // (1 + w) / 2 and the right ear (1 - w) / 2 of it, at their own capsule delays.
    for (float w : {0.0f, 0.3f, 0.65f})
    {
        Params p = plainParams();
        p.width = w;
        const auto r = renderSettled(p, impulse(2000), std::vector<float>(2000, 0.0f));
        const double at = arrivalIndex(defaultLeftDistance * 48000.0 / speedOfSound); // both capsules alike
        const auto first = static_cast<std::size_t>(at);
        EXPECT_NEAR(measureArrival(r.left, first - 1, first + 3).level, 0.5 * (1.0 + w), settledRelative)
            << "width " << w;
        EXPECT_NEAR(measureArrival(r.right, first - 1, first + 3).level, 0.5 * (1.0 - w), settledRelative)
            << "width " << w;
    }
}

// ---------------------------------------------------------------------------------------------
// Direct path: distance, pattern and tone.

struct DryCase
{
    const char* name;
    Params params;
    double sampleRate;
    double level; // expected sum of the left ear's impulse response
    double decay; // expected ratio of successive samples once the input has passed; 0: no filter
};

void PrintTo(const DryCase& c, std::ostream* os)
{
    *os << c.name;
}

class EngineDryPathTest : public testing::TestWithParam<DryCase>
{
};

TEST_P(EngineDryPathTest, LevelAndToneOfTheLeftEar)
{
    const auto& c = GetParam();
    const double at = arrivalIndex(distanceBetween(sourceOf(c.params), capsuleOf(c.params, 0)) * c.sampleRate
                                   / speedOfSound);
    const auto first = static_cast<std::size_t>(at);
    const std::size_t length = first + 400;
    const auto r = renderSettled(c.params, impulse(length), std::vector<float>(length, 0.0f), c.sampleRate);

    // A one-pole lowpass keeps the sum of an impulse response, so the level holds with or without it.
    const auto arrival = measureArrival(r.left, first - 2, length);
    EXPECT_NEAR(arrival.level, c.level, settledRelative * c.level);
    for (std::size_t i = 0; i + 2 < first; ++i)
        ASSERT_NEAR(r.left[i], 0.0, 1e-6) << "sample " << i;

    // From first + 2 on the filter only decays: y(n + 1) = (1 - k) y(n) with k = 1 - exp(-2 pi fc / sr).
    if (c.decay == 0.0)
    {
        for (std::size_t i = first + 3; i < length; ++i)
            ASSERT_NEAR(r.left[i], 0.0, 1e-6) << "sample " << i;
    }
    else
    {
        for (std::size_t i = first + 2; i < first + 5; ++i)
            EXPECT_NEAR(r.left[i + 1] / r.left[i], c.decay, 1e-4 * c.decay + 1e-6) << "sample " << i;
    }
}

// Left capsule straight in front of the source at the source height: micX 1.1 puts it at lateral 9,
// the source's own lateral position, and micZ = height. Facing yaw 0 (away from the microphone), the
// relative yaw is 180 degrees.
Params facingAway(float profile, float directivity, float air)
{
    return with(plainParams(), {{&Params::micX, 1.1f},
                                {&Params::micZ, 1.2f},
                                {&Params::autoaim, 0.0f},
                                {&Params::yaw, 0.0f},
                                {&Params::profile, profile},
                                {&Params::directivity, directivity},
                                {&Params::air, air}});
}

// One-pole ratio for a cutoff at sample rate sr.
double poleFor(double cutoff, double sr)
{
    return std::exp(-2.0 * pi * cutoff / sr);
}

const double turnedPattern = handPattern(0.65, std::atan2(-1.1, -9.55) - pi / 4.0,
                                         std::atan2(0.3, std::hypot(1.1, 9.55)) - pi / 18.0, pi / 6.0);

const Params nearCapsule44k = with(plainParams(), {{&Params::micX, 1.1f},
                                                   {&Params::depth, 0.0f},
                                                   {&Params::micY, 0.9f},
                                                   {&Params::micZ, 1.2f},
                                                   {&Params::air, 1.0f}});

INSTANTIATE_TEST_SUITE_P(
    Engine, EngineDryPathTest,
    testing::Values(
        // Every switch off: level 1, unfiltered.
        DryCase {"allSwitchesOff", plainParams(), 48000.0, 1.0, 0.0},
        // Distance on: 1 / (1 + 0.08 d) in Classical and Scoring, none in Pop.
        DryCase {"distanceClassical", with(plainParams(), &Params::distance, 1.0f), 48000.0,
                 1.0 / (1.0 + 0.08 * defaultLeftDistance), 0.0},
        DryCase {"distanceScoring", with(plainParams(), {{&Params::distance, 1.0f}, {&Params::mode, 1.0f}}),
                 48000.0, 1.0 / (1.0 + 0.08 * defaultLeftDistance), 0.0},
        DryCase {"distancePop", with(plainParams(), {{&Params::distance, 1.0f}, {&Params::mode, 2.0f}}),
                 48000.0, 1.0, 0.0},
        // Far back of a large room (x -0.8, depth 1, size 1.4): source at (4.13, 31), left capsule at
        // (11.5, 1), 30.9 m apart; left pan sqrt(1 - x).
        DryCase {"distanceFar",
                 with(plainParams(), {{&Params::distance, 1.0f},
                                      {&Params::x, -0.8f},
                                      {&Params::depth, 1.0f},
                                      {&Params::size, 1.4f}}),
                 48000.0,
                 std::sqrt(1.8)
                     / (1.0
                        + 0.08
                              * std::sqrt(std::pow((0.5 - 0.42 * 0.8) * 25.2 - (12.6 - 1.1), 2.0)
                                          + std::pow(2.0 + 29.0 - 1.0, 2.0) + 0.3 * 0.3)),
                 0.0},
        // Omni has no pattern: pattern switch on with the source turned away changes nothing and the
        // tone filter stays out of the path.
        DryCase {"omniTurnedAway", facingAway(0.0f, 1.0f, 0.0f), 48000.0, 1.0, 0.0},
        // Focused (0.85) facing away: D = 1 - 0.5 * 0.85 * 2 = 0.15; tone T = 0.3 + 0.7 * 0.15 = 0.405
        // scales the 20 kHz cutoff to 8100 Hz.
        DryCase {"focusedTurnedAway", facingAway(3.0f, 1.0f, 0.0f), 48000.0, 0.15, poleFor(8100.0, 48000.0)},
        // Same source with the pattern switch off: no pattern, no tone filter.
        DryCase {"focusedTurnedAwayPatternOff", facingAway(3.0f, 0.0f, 0.0f), 48000.0, 1.0, 0.0},
        // Air on as well: cutoff 20000 exp(-0.025 * 9.55) * 0.405 (the capsule is 9.55 m in front).
        DryCase {"focusedTurnedAwayWithAir", facingAway(3.0f, 1.0f, 1.0f), 48000.0, 0.15,
                 poleFor(20000.0 * std::exp(-0.025 * 9.55) * 0.405, 48000.0)},
        // Aimed at the microphone: D = 1 whatever the facing fields say; T = 1, cutoff 20 kHz.
        DryCase {"focusedAutoAimed",
                 with(plainParams(), {{&Params::profile, 3.0f},
                                      {&Params::directivity, 1.0f},
                                      {&Params::yaw, 140.0f},
                                      {&Params::pitch, -50.0f},
                                      {&Params::roll, 35.0f}}),
                 48000.0, 1.0, poleFor(20000.0, 48000.0)},
        // Medium (0.65) source turned by hand at the default layout: the left capsule lies at aim yaw
        // atan2(-1.1, -9.55) and aim pitch atan2(0.3, hypot(1.1, 9.55)) from the source; facing yaw 45,
        // pitch 10 and roll 30 degrees leave the relative angles below. Tone T = 0.3 + 0.7 D.
        DryCase {"mediumTurnedTiltedRolled",
                 with(plainParams(), {{&Params::autoaim, 0.0f},
                                      {&Params::profile, 2.0f},
                                      {&Params::directivity, 1.0f},
                                      {&Params::yaw, 45.0f},
                                      {&Params::pitch, 10.0f},
                                      {&Params::roll, 30.0f}}),
                 48000.0, turnedPattern, poleFor(20000.0 * (0.3 + 0.7 * turnedPattern), 48000.0)},
        // Air alone: cutoff 20000 exp(-0.025 d).
        DryCase {"airOmni", with(plainParams(), &Params::air, 1.0f), 48000.0, 1.0,
                 poleFor(20000.0 * std::exp(-0.025 * defaultLeftDistance), 48000.0)},
        // Air at 0.1 m: 20000 exp(-0.0025) = 19950 Hz exceeds 0.45 * 44100 = 19845 Hz and is held there.
        DryCase {"airCutoffLimited", nearCapsule44k, 44100.0, 1.0, poleFor(0.45 * 44100.0, 44100.0)}),
    [](const testing::TestParamInfo<DryCase>& caseInfo) { return std::string(caseInfo.param.name); });

TEST(EngineDirectTest, BypassedLowpassKeepsTrackingTheSignal)
{
    // Steady input with the tone filter out of the path; switching air on must not dip the level,
    // because the filter state has followed the signal all along.
    const double sr = 48000.0;
    Params p = plainParams();
    Engine engine;
    engine.prepare(sr);
    settle(engine, p, sr);

    const int n = 3000;
    std::vector<float> ones(n, 1.0f), outL(n), outR(n);
    processInBlocks(engine, ones.data(), ones.data(), outL.data(), outR.data(), n, p);
    ASSERT_NEAR(outL[n - 1], 1.0, 1e-6);

    p.air = 1.0f;
    processInBlocks(engine, ones.data(), ones.data(), outL.data(), outR.data(), 64, p);
    for (int i = 0; i < 64; ++i)
    {
        ASSERT_NEAR(outL[static_cast<std::size_t>(i)], 1.0, 1e-5) << "sample " << i;
        ASSERT_NEAR(outR[static_cast<std::size_t>(i)], 1.0, 1e-5) << "sample " << i;
    }
}

} // namespace
