// The engine's third-order output: where the direct sound is encoded, how the microphone yaw turns
// the whole field (room included), the 16-sample refresh of the encoding gains, and the wet mix
// (balance, shelves, polarity, gain) applied per channel.

#include "engine/AmbisonicReference.h"
#include "engine/Engine.h"

#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <tuple>
#include <vector>

namespace
{
using quenda::Engine;
using quenda::Params;
using Frame = std::array<float, 16>;

constexpr double sampleRate = 48000.0;
constexpr int settle = 72000; // 1.5 s: 60 time constants of the 25 ms smoothing, a multiple of 16

/** Dry and quiet: an omnidirectional source without distance, air or pattern, right in front of
    the microphone at its height, width 0; the balance is held at 0 by the offset. */
Params dryFront()
{
    Params p;
    p.x = 0.0f;
    p.depth = 0.45f; // source 2 + 0.45 * 19 = 10.55 m deep, the microphone at 1 m: 9.55 m ahead
    p.width = 0.0f;
    p.wet = 0.0f;
    p.globalWet = -0.5f;
    p.gain = 0.0f;
    p.height = 1.5f;
    p.micZ = 1.5f;
    p.profile = 0.0f;
    p.autoaim = 0.0f;
    p.air = 0.0f;
    p.distance = 0.0f;
    p.directivity = 0.0f;
    return p;
}

/** Runs the engine with ambisonic output and returns one frame per sample. */
std::vector<Frame> render(Engine& engine, const Params& params, int numSamples,
                          const std::function<std::pair<float, float>(int)>& input)
{
    std::vector<Frame> frames(static_cast<std::size_t>(numSamples));
    constexpr int chunk = 128;
    float inL[chunk], inR[chunk], outL[chunk], outR[chunk];
    float channels[16][chunk];
    float* pointers[16];
    for (int c = 0; c < 16; ++c)
        pointers[c] = channels[c];

    for (int offset = 0; offset < numSamples; offset += chunk)
    {
        const int n = std::min(chunk, numSamples - offset);
        for (int i = 0; i < n; ++i)
            std::tie(inL[i], inR[i]) = input(offset + i);
        engine.process(inL, inR, outL, outR, n, params, nullptr, nullptr, pointers);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 16; ++c)
                frames[static_cast<std::size_t>(offset + i)][static_cast<std::size_t>(c)] = channels[c][i];
    }
    return frames;
}

std::pair<float, float> dc(int)
{
    return {1.0f, 1.0f};
}

struct DirectCase
{
    const char* name;
    float micX;
    float micYaw;
    float height;
    float micZ;
    double azimuth;   // degrees, worked out from the geometry
    double elevation; // degrees
};

// The source is 9.55 m ahead of the microphone (lateral 9 m on an 18 m stage, microphone at the
// centre). Moving the microphone 9.55 m to the left puts the source 45 degrees to its right;
// turning the microphone left by psi moves everything by -psi.
const DirectCase directCases[] {
    {"ahead", 0.0f, 0.0f, 1.5f, 1.5f, 0.0, 0.0},
    {"right 45 by position", -9.55f, 0.0f, 1.5f, 1.5f, -45.0, 0.0},
    {"left 45 by position", 9.55f, 0.0f, 1.5f, 1.5f, 45.0, 0.0},
    {"microphone turned left 45", 0.0f, 45.0f, 1.5f, 1.5f, -45.0, 0.0},
    {"microphone turned right 90", 0.0f, -90.0f, 1.5f, 1.5f, 90.0, 0.0},
    {"microphone turned to the back", 0.0f, 180.0f, 1.5f, 1.5f, -180.0, 0.0},
    {"45 up", 0.0f, 0.0f, 11.05f, 1.5f, 0.0, 45.0},
    // Horizontal distance 9.55 * sqrt(2) = 13.5057, 9.55 m below: atan(1 / sqrt 2) = 35.26439.
    {"right and below", -9.55f, 0.0f, 0.5f, 10.05f, -45.0, -35.26439},
    // Both: 45 to the right by position, then the microphone turned right by 45.
    {"position and yaw combined", -9.55f, -45.0f, 1.5f, 1.5f, 0.0, 0.0},
};

void PrintTo(const DirectCase& directCase, std::ostream* os)
{
    *os << directCase.name;
}

class EngineDirectEncoding : public testing::TestWithParam<DirectCase>
{
};

TEST_P(EngineDirectEncoding, DryDcIsTheDirectionsGains)
{
    const auto& d = GetParam();
    Params p = dryFront();
    p.micX = d.micX;
    p.micYaw = d.micYaw;
    p.height = d.height;
    p.micZ = d.micZ;

    Engine engine;
    engine.prepare(sampleRate);
    const auto frames = render(engine, p, settle, dc);

    // A dry DC of 1: each half carries 0.5 and both halves sit on the same point (width 0).
    const auto expected = quenda::reference::harmonics(d.azimuth, d.elevation);
    for (std::size_t c = 0; c < 16; ++c)
        EXPECT_NEAR(frames.back()[c], expected[c], 1.0e-3) << d.name << ", channel " << c;
}

INSTANTIATE_TEST_SUITE_P(Geometry, EngineDirectEncoding, testing::ValuesIn(directCases),
                         quenda::testing::AlphanumericName {});

TEST(EngineAmbisonic, SourceAheadGivesTheFrontalGainsTimesTheDryValue)
{
    Engine engine;
    engine.prepare(sampleRate);
    const auto frames = render(engine, dryFront(), settle, [](int) { return std::pair {1.0f, 0.2f}; });

    // Width 0: each half is the mono sum 0.6; W is the dry value itself.
    for (std::size_t c = 0; c < 16; ++c)
        EXPECT_NEAR(frames.back()[c], 0.6f * quenda::reference::front[c], 5.0e-5f) << "channel " << c;
}

TEST(EngineAmbisonic, SourceToTheRightHasNegativeY)
{
    Params p = dryFront();
    p.x = 0.5f; // 0.5 + 0.21 of the width: 3.78 m to the right of the centred microphone
    Engine engine;
    engine.prepare(sampleRate);
    const auto frames = render(engine, p, settle, dc);
    // atan2(-3.78, 9.55) = -21.594 degrees: Y = -0.36803, X = 0.92981.
    EXPECT_NEAR(frames.back()[1], -0.36803f, 5.0e-4f);
    EXPECT_NEAR(frames.back()[3], 0.92981f, 5.0e-4f);
}

TEST(EngineAmbisonic, TheTwoHalvesSitWidthApartAndCarryTheirOwnChannel)
{
    Params p = dryFront();
    p.width = 1.0f;
    // Halves at 9 -+ 0.9 m, 9.55 m ahead: +-atan(0.9 / 9.55) = +-5.38370 degrees.
    const double half = 5.38370;

    Engine both;
    both.prepare(sampleRate);
    const auto centred = render(both, p, settle, dc);
    const auto left = quenda::reference::harmonics(half, 0.0);
    const auto right = quenda::reference::harmonics(-half, 0.0);
    for (std::size_t c = 0; c < 16; ++c)
        EXPECT_NEAR(centred.back()[c], 0.5 * (left[c] + right[c]), 5.0e-4) << "both, channel " << c;
    EXPECT_NEAR(centred.back()[1], 0.0f, 1.0e-5f);

    // Width 1 gives the left half the left input alone: a left-only input is a plane wave at
    // +5.38 degrees with weight 0.5.
    Engine leftOnly;
    leftOnly.prepare(sampleRate);
    const auto frames = render(leftOnly, p, settle, [](int) { return std::pair {1.0f, 0.0f}; });
    for (std::size_t c = 0; c < 16; ++c)
        EXPECT_NEAR(frames.back()[c], 0.5 * left[c], 5.0e-4) << "left only, channel " << c;
    EXPECT_GT(frames.back()[1], 0.04f);
}

double peakOf(const std::vector<Frame>& frames, std::size_t from, std::size_t to)
{
    double peak = 0.0;
    for (std::size_t i = from; i < to; ++i)
        for (float v : frames[i])
            peak = std::max(peak, static_cast<double>(std::abs(v)));
    return peak;
}

TEST(EngineAmbisonic, MicrophoneYawTurnsTheWholeFieldRoomIncluded)
{
    // In the ambisonic model the microphone yaw changes no signal, only directions: direct sound,
    // images and room lines are all encoded at their azimuth minus psi. So the field of a turned
    // microphone is the field of an unturned one rotated by -psi, in every window: early (direct
    // and reflections) and late (the room alone, once the last image has passed).
    Params p = dryFront();
    p.width = 0.6f;
    p.x = -0.3f;
    p.height = 3.0f;
    p.wet = 0.5f;
    p.globalWet = 0.0f;
    p.decay = 1.5f;

    Params turned = p;
    turned.micYaw = 40.0f;

    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<std::pair<float, float>> input(settle + 28800, {0.0f, 0.0f});
    for (int i = settle; i < settle + 4800; ++i) // 0.1 s burst after the parameters have settled
        input[static_cast<std::size_t>(i)] = {noise(random), noise(random)};
    const auto source = [&](int i) { return input[static_cast<std::size_t>(i)]; };

    Engine a, b;
    a.prepare(sampleRate);
    b.prepare(sampleRate);
    const auto plain = render(a, p, settle + 28800, source);
    const auto rotated = render(b, turned, settle + 28800, source);

    // Windows after the burst start: early 0 .. 0.2 s; late from 0.3 s, when even the furthest
    // image (about 43 m, 0.125 s) has gone quiet.
    const std::pair<std::size_t, std::size_t> windows[] {{settle, settle + 9600},
                                                         {settle + 14400, settle + 28800}};
    for (const auto& [from, to] : windows)
    {
        const double peak = peakOf(plain, from, to);
        ASSERT_GT(peak, 1.0e-3) << "window from " << from;
        double worst = 0.0;
        double moved = 0.0;
        for (std::size_t i = from; i < to; ++i)
        {
            quenda::reference::Field field {};
            for (std::size_t c = 0; c < 16; ++c)
                field[c] = plain[i][c];
            const auto expected = quenda::reference::rotated(field, quenda::reference::radians(-40.0));
            for (std::size_t c = 0; c < 16; ++c)
            {
                worst = std::max(worst, std::abs(rotated[i][c] - expected[c]));
                moved = std::max(moved, std::abs(rotated[i][c] - field[c]));
            }
        }
        EXPECT_LT(worst, 2.0e-3 * peak) << "window from " << from;
        EXPECT_GT(moved, 0.1 * peak) << "window from " << from; // the turn is not trivial
    }
}

TEST(EngineAmbisonic, GainsRefreshOnlyEverySixteenthSampleWhileSignalsMoveEverySample)
{
    Engine engine;
    engine.prepare(sampleRate);
    Params p = dryFront();
    const auto signal = [](int i)
    {
        const float v =
            1.0f + 0.5f * static_cast<float>(std::sin(2.0 * 3.141592653589793 * 1000.0 * i / 48000.0));
        return std::pair {v, v};
    };

    // settle + 5 ambisonic samples: the last refresh was at sample index settle.
    render(engine, p, settle, signal);
    const auto before = render(engine, p, 5, [&](int i) { return signal(settle + i); });
    ASSERT_NEAR(before.back()[1], 0.0f, 1.0e-6f);

    // Turn the microphone; the smoothed yaw moves from the next sample on, the gains do not.
    p.micYaw = 90.0f;
    std::vector<Frame> frames;
    for (int i = 5; i < 48; ++i)
        frames.push_back(render(engine, p, 1, [&](int) { return signal(settle + i); })[0]);
    const auto at = [&](int index) { return frames[static_cast<std::size_t>(index - 5)]; };
    const auto ratio = [&](int index) { return at(index)[1] / at(index)[0]; };

    for (int i = 5; i < 16; ++i)
        EXPECT_NEAR(ratio(i), 0.0f, 1.0e-7f) << "sample " << i;

    // Sample 16 refreshes with the yaw after 12 smoothing steps: 90 * (1 - exp(-12 / 1200)) =
    // 0.89552 degrees, so the source sits at -0.89552 degrees: Y / W = -0.015629.
    EXPECT_NEAR(ratio(16), -0.015629f, 2.0e-5f);
    for (int i = 17; i < 32; ++i)
        EXPECT_NEAR(ratio(i), ratio(16), 1.0e-6f) << "sample " << i;
    // Sample 32: 28 steps, 90 * (1 - exp(-28 / 1200)) = 2.07569 degrees, Y / W = -0.036220.
    EXPECT_NEAR(ratio(32), -0.036220f, 2.0e-5f);

    // Meanwhile the signal itself changes on every sample.
    for (int i = 6; i < 48; ++i)
        EXPECT_NE(at(i)[0], at(i - 1)[0]) << "sample " << i;
}

TEST(EngineAmbisonic, SamplesWithoutAmbisonicOutputDoNotAdvanceTheRefresh)
{
    Engine engine;
    engine.prepare(sampleRate);
    Params p = dryFront();
    render(engine, p, settle + 5, dc);

    // Eleven stereo-only samples with the new yaw target: the smoothing runs, the counter rests.
    p.micYaw = 90.0f;
    float in[11], outL[11], outR[11];
    std::fill(std::begin(in), std::end(in), 1.0f);
    engine.process(in, in, outL, outR, 11, p);

    const auto frames = render(engine, p, 12, dc);
    for (int i = 0; i < 11; ++i)
        EXPECT_NEAR(frames[static_cast<std::size_t>(i)][1], 0.0f, 1.0e-7f) << "ambisonic sample " << i;
    // The twelfth ambisonic sample is the 16th since the last refresh; the yaw has had
    // 11 + 12 = 23 steps: 90 * (1 - exp(-23 / 1200)) = 1.70857 degrees, Y = -0.029816.
    EXPECT_NEAR(frames[11][1], -0.029816f, 2.0e-5f);
}

TEST(EngineAmbisonic, CoincidentSourceAndMicrophoneFallBackToTheFront)
{
    // At 2 Hz the 25 ms smoothing completes within one sample, so the source (lateral 9, depth 2,
    // height 1.5) and the microphone centre (9, micY + 1 = 2, 1.5) meet exactly. Distance and air
    // are on: at distance 0 their gain is 1 and the DC passes the lowpass.
    Params p = dryFront();
    p.depth = 0.0f;
    p.micY = 1.0f;
    p.distance = 1.0f;
    p.air = 1.0f;

    Engine engine;
    engine.prepare(2.0);
    ASSERT_EQ(engine.getSmoothingCoefficient(), 1.0f);
    const auto frames = render(engine, p, 64, dc);
    for (const auto& frame : frames)
        for (float v : frame)
            ASSERT_TRUE(std::isfinite(v));

    for (std::size_t c = 0; c < 16; ++c)
        EXPECT_NEAR(frames.back()[c], quenda::reference::front[c], 1.0e-5f) << "channel " << c;
}

TEST(EngineAmbisonic, NonFiniteInputLeavesTheFieldFinite)
{
    Params p = dryFront();
    p.wet = 0.7f;
    p.globalWet = 0.0f;
    p.air = 1.0f;
    p.distance = 1.0f;
    Engine engine;
    engine.prepare(sampleRate);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const auto frames = render(engine, p, 9600,
                               [&](int i)
                               {
                                   if (i % 97 == 0)
                                       return std::pair {nan, inf};
                                   if (i % 101 == 0)
                                       return std::pair {-inf, nan};
                                   return std::pair {0.5f, -0.25f};
                               });
    for (const auto& frame : frames)
        for (float v : frame)
            ASSERT_TRUE(std::isfinite(v));
}

/** Renders the same noise scene with a changed parameter set; returns the frames after settling. */
std::vector<Frame> renderScene(const Params& params, bool dcInput = false)
{
    Engine engine;
    engine.prepare(sampleRate);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    const auto frames = render(engine, params, settle + 9600,
                               [&](int i)
                               {
                                   if (dcInput)
                                       return std::pair {0.8f, 0.3f};
                                   if (i < settle)
                                       return std::pair {0.0f, 0.0f};
                                   return std::pair {noise(random), noise(random)};
                               });
    return {frames.end() - 9600, frames.end()};
}

Params wetScene()
{
    Params p = dryFront();
    p.x = 0.4f;
    p.width = 0.8f;
    p.height = 2.5f;
    p.air = 1.0f; // distance stays off: "Pop" would otherwise also change the dry path
    return p;
}

double worstDifference(const std::vector<Frame>& actual,
                       const std::function<double(std::size_t, std::size_t)>& expected)
{
    double worst = 0.0;
    for (std::size_t i = 0; i < actual.size(); ++i)
        for (std::size_t c = 0; c < 16; ++c)
            worst = std::max(worst, std::abs(actual[i][c] - expected(i, c)));
    return worst;
}

TEST(EngineAmbisonic, BalanceAndModeMixDryAndWetPerChannel)
{
    // Balance 0 (wet 0, offset -0.5) and 1 (wet 1, offset 0.5) are exact after the clamp.
    Params dryOnly = wetScene();
    Params wetOnly = wetScene();
    wetOnly.wet = 1.0f;
    wetOnly.globalWet = 0.5f;
    const auto dry = renderScene(dryOnly);
    const auto wet = renderScene(wetOnly);
    const double scale = std::max(peakOf(dry, 0, dry.size()), peakOf(wet, 0, wet.size()));
    ASSERT_GT(peakOf(wet, 0, wet.size()), 1.0e-2);

    struct Case
    {
        const char* name;
        float wet, offset, mode;
        double share; // of the wet field
    };
    const Case cases[] {{"balance 0.35 + 0.25", 0.35f, 0.25f, 0.0f, 0.6},
                        {"scoring at balance 1", 1.0f, 0.5f, 1.0f, 0.75},
                        {"pop at balance 1", 1.0f, 0.5f, 2.0f, 0.5},
                        {"scoring at 0.4", 0.4f, 0.0f, 1.0f, 0.3}};
    for (const auto& c : cases)
    {
        Params p = wetScene();
        p.wet = c.wet;
        p.globalWet = c.offset;
        p.mode = c.mode;
        const auto mixed = renderScene(p);
        const double worst = worstDifference(mixed, [&](std::size_t i, std::size_t ch)
                                             { return (1.0 - c.share) * dry[i][ch] + c.share * wet[i][ch]; });
        EXPECT_LT(worst, 2.0e-4 * scale) << c.name;
    }
}

TEST(EngineAmbisonic, PolarityAndGainApplyToEveryChannel)
{
    Params wetOnly = wetScene();
    wetOnly.wet = 1.0f;
    wetOnly.globalWet = 0.5f;
    const auto wet = renderScene(wetOnly);
    const double scale = peakOf(wet, 0, wet.size());

    Params inverted = wetOnly;
    inverted.invertWet = 1.0f;
    EXPECT_LT(
        worstDifference(renderScene(inverted), [&](std::size_t i, std::size_t c) { return -wet[i][c]; }),
        1.0e-6 * scale);

    // +6 dB: 10^(6/20) = 1.9952623 on dry and wet alike.
    Params mixed = wetScene();
    mixed.wet = 0.5f;
    mixed.globalWet = 0.0f;
    const auto unity = renderScene(mixed);
    Params louder = mixed;
    louder.gain = 6.0f;
    EXPECT_LT(worstDifference(renderScene(louder),
                              [&](std::size_t i, std::size_t c) { return 1.9952623 * unity[i][c]; }),
              2.0e-4 * scale);
}

TEST(EngineAmbisonic, WetShelvesActOnEachChannelAtDc)
{
    // At DC both shelf states follow the wet signal w, so the low shelf gives w * 10^(dB/20) and
    // the high shelf w + GH * (w - w) = w. Every channel carries its own DC (the images and lines
    // sit in different directions), so each channel's own shelf is seen.
    Params p = wetScene();
    p.wet = 1.0f;
    p.globalWet = 0.5f;
    p.decay = 0.3f; // the room settles on its DC within the run
    const auto flat = renderScene(p, true);

    Params low = p;
    low.wetLow = 6.0f;
    Params high = p;
    high.wetHigh = -9.0f;
    const auto lowShelved = renderScene(low, true);
    const auto highShelved = renderScene(high, true);

    int channelsSeen = 0;
    for (std::size_t c = 0; c < 16; ++c)
    {
        const double w = flat.back()[c];
        if (std::abs(w) < 1.0e-3)
            continue;
        ++channelsSeen;
        EXPECT_NEAR(lowShelved.back()[c], 1.9952623 * w, 2.0e-4 * std::abs(w) + 1.0e-6) << "channel " << c;
        EXPECT_NEAR(highShelved.back()[c], w, 2.0e-4 * std::abs(w) + 1.0e-6) << "channel " << c;
    }
    EXPECT_GE(channelsSeen, 6);
}

} // namespace
