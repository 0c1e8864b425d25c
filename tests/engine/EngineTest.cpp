#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

// Stereo (spaced pair) behaviour of the engine. Expected values are derived in the tests from the
// stage layout: stage width 18 * size, stage depth 25 * size, source at lateral (0.5 + 0.42 x) * width
// and depth 2 + depth * (25 size - 6) at its own height, capsules 1.1 m either side of the microphone
// centre (width / 2 + micX, micY + 1, micZ) along the microphone's lateral axis, sound at 343 m/s.

namespace
{

using quenda::Engine;
using quenda::Params;

constexpr double pi = 3.14159265358979323846;
constexpr double speedOfSound = 343.0;

// The 25 ms glide lands exactly on its target once a step no longer changes the value in single
// precision, so after a second of settling the engine runs on the targets themselves.
// Expectations written with the targets keep a small relative allowance for the float arithmetic
// of the paths; settledParams() below reproduces the glide for checks of the glide itself.
constexpr double settledRelative = 1e-4;

// ---------------------------------------------------------------------------------------------
// Stage layout, worked out independently of the engine in double precision.

struct Point
{
    double x, y, z;
};

double distanceBetween(const Point& a, const Point& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

Point sourceOf(const Params& p)
{
    const double stageWidth = 18.0 * p.size;
    return {(0.5 + 0.42 * p.x) * stageWidth, 2.0 + p.depth * (25.0 * p.size - 6.0), p.height};
}

// ear 0 is the left capsule, ear 1 the right one.
Point capsuleOf(const Params& p, int ear)
{
    const double side = ear == 0 ? -1.0 : 1.0;
    const double psi = p.micYaw * pi / 180.0;
    return {9.0 * p.size + p.micX + side * 1.1 * std::cos(psi), p.micY + 1.0 + side * 1.1 * std::sin(psi),
            p.micZ};
}

// Mirror images of the source in the four walls and two corners, at the source height.
std::array<Point, 6> imagesOf(const Params& p)
{
    const Point s = sourceOf(p);
    const double w = 18.0 * p.size;
    const double d = 25.0 * p.size;
    return {{{-s.x, s.y, s.z},
             {2.0 * w - s.x, s.y, s.z},
             {s.x, -s.y, s.z},
             {s.x, 2.0 * d - s.y, s.z},
             {-s.x, -s.y, s.z},
             {2.0 * w - s.x, 2.0 * d - s.y, s.z}}};
}

// Directional gain of a source with amount a, relative yaw ry, relative pitch rp and roll r.
double handPattern(double a, double ry, double rp, double r)
{
    const double s = std::sin(ry) * std::cos(r) + std::sin(rp) * std::sin(r);
    return (1.0 - 0.5 * a * (1.0 - std::cos(rp) * std::cos(ry))) * (1.0 - 0.2 * a * s * s);
}

// ---------------------------------------------------------------------------------------------
// Smoothing, worked out in the test: bounded targets are clamped, then every smoothed field follows
// c += (target - c) * k in single precision from its resting value, k = 1 - exp(-1 / (0.025 sr)).

float smoothingCoefficientFor(double sampleRate)
{
    return static_cast<float>(1.0 - std::exp(-1.0 / (sampleRate * 0.025)));
}

Params clampedTargets(Params p)
{
    p.x = std::clamp(p.x, -1.0f, 1.0f);
    p.depth = std::clamp(p.depth, 0.0f, 1.0f);
    p.width = std::clamp(p.width, 0.0f, 1.0f);
    p.wet = std::clamp(p.wet, 0.0f, 1.0f);
    p.decay = std::clamp(p.decay, 0.3f, 8.0f);
    p.damping = std::clamp(p.damping, 0.0f, 1.0f);
    p.size = std::clamp(p.size, 0.6f, 1.8f);
    p.gain = std::clamp(p.gain, -24.0f, 12.0f);
    return p;
}

// The values the engine runs on after `samples` samples with constant targets, starting from rest.
Params glided(const Params& target, double sampleRate, int samples)
{
    float Params::*const smoothed[] {
        &Params::x,        &Params::depth,     &Params::width,  &Params::wet,     &Params::decay,
        &Params::damping,  &Params::size,      &Params::gain,   &Params::height,  &Params::yaw,
        &Params::pitch,    &Params::roll,      &Params::micX,   &Params::micY,    &Params::micZ,
        &Params::predelay, &Params::globalWet, &Params::wetLow, &Params::wetHigh, &Params::micYaw};
    const Params t = clampedTargets(target);
    const float k = smoothingCoefficientFor(sampleRate);
    Params c = t; // latched fields are copied
    const Params resting;
    for (auto field : smoothed)
    {
        // A one-pole step; once a step no longer changes the value in single precision, the value
        // is on its target.
        float v = resting.*field;
        for (int i = 0; i < samples; ++i)
        {
            const float next = v + (t.*field - v) * k;
            v = next == v ? t.*field : next;
        }
        c.*field = v;
    }
    return c;
}

// After renderSettled's second of settling every glide has stopped moving.
Params settledParams(const Params& target, double sampleRate)
{
    return glided(target, sampleRate, static_cast<int>(sampleRate));
}

// ---------------------------------------------------------------------------------------------
// Rendering helpers.

// A path of T samples shows up T samples after the input, shared between the two neighbouring
// output samples by linear interpolation.
double arrivalIndex(double pathSamples)
{
    return pathSamples;
}

// Base settings for single-path measurements: centred, full width, omnidirectional source facing
// the microphone, every switch off, no room.
Params plainParams()
{
    Params p;
    p.width = 1.0f;
    p.wet = 0.0f;
    p.globalWet = -0.5f; // the glide leaves wet a hair above 0; the clamp makes the balance exactly 0
    p.profile = 0.0f;
    p.autoaim = 1.0f;
    p.air = 0.0f;
    p.distance = 0.0f;
    p.directivity = 0.0f;
    p.invertWet = 0.0f;
    p.mode = 0.0f;
    return p;
}

// Settings that leave only the wet signal in the outputs: full balance, Classical, flat wet EQ.
// The glide leaves wet a little short of 1, so globalWet pushes the sum past 1 and the clamp makes
// the balance exactly 1.
Params wetOnlyParams()
{
    Params p = plainParams();
    p.wet = 1.0f;
    p.globalWet = 0.5f;
    return p;
}

struct Rendered
{
    std::vector<float> left, right, sendLeft, sendRight;
};

void processInBlocks(Engine& engine, const float* inL, const float* inR, float* outL, float* outR, int count,
                     const Params& params, float* sendL = nullptr, float* sendR = nullptr,
                     int blockSize = 128)
{
    for (int start = 0; start < count; start += blockSize)
    {
        const int n = std::min(blockSize, count - start);
        engine.process(inL + start, inR + start, outL + start, outR + start, n, params,
                       sendL != nullptr ? sendL + start : nullptr,
                       sendR != nullptr ? sendR + start : nullptr);
    }
}

// Runs the engine on one second of silence with constant settings (40 time constants, long after
// every glide has stopped moving).
void settle(Engine& engine, const Params& params, double sampleRate)
{
    const int count = static_cast<int>(sampleRate);
    std::vector<float> silence(static_cast<std::size_t>(count), 0.0f), scratchL(silence), scratchR(silence);
    processInBlocks(engine, silence.data(), silence.data(), scratchL.data(), scratchR.data(), count, params);
}

Rendered renderSettled(const Params& params, const std::vector<float>& inL, const std::vector<float>& inR,
                       double sampleRate = 48000.0, bool withSends = false)
{
    Engine engine;
    engine.prepare(sampleRate);
    settle(engine, params, sampleRate);

    Rendered r;
    const auto n = inL.size();
    r.left.assign(n, 0.0f);
    r.right.assign(n, 0.0f);
    if (withSends)
    {
        r.sendLeft.assign(n, 0.0f);
        r.sendRight.assign(n, 0.0f);
    }
    processInBlocks(engine, inL.data(), inR.data(), r.left.data(), r.right.data(), static_cast<int>(n),
                    params, withSends ? r.sendLeft.data() : nullptr,
                    withSends ? r.sendRight.data() : nullptr);
    return r;
}

std::vector<float> impulse(std::size_t length, std::size_t at = 0, float amplitude = 1.0f)
{
    std::vector<float> v(length, 0.0f);
    v[at] = amplitude;
    return v;
}

struct Arrival
{
    double level;    // sum of the samples
    double position; // level-weighted mean index
};

Arrival measureArrival(const std::vector<float>& y, std::size_t from, std::size_t to)
{
    double sum = 0.0, moment = 0.0;
    for (std::size_t n = from; n < to && n < y.size(); ++n)
    {
        sum += y[n];
        moment += static_cast<double>(n) * y[n];
    }
    return {sum, sum != 0.0 ? moment / sum : 0.0};
}

// The direct path at the default layout, 48 kHz: left capsule at (7.9, 1, 1.5), source at (9, 10.55, 1.2).
// d = sqrt(1.1^2 + 9.55^2 + 0.3^2) = 9.61782 m, i.e. 1345.93 samples.
const double defaultLeftDistance = std::sqrt(1.1 * 1.1 + 9.55 * 9.55 + 0.3 * 0.3);

// ---------------------------------------------------------------------------------------------
// Static helpers.

TEST(EngineStaticTest, ProfileAmountSteps)
{
    struct Case
    {
        float profile, amount;
    } cases[] {{0.0f, 0.0f},  {0.49f, 0.0f}, {0.5f, 0.35f}, {1.0f, 0.35f}, {1.49f, 0.35f},
               {1.5f, 0.65f}, {2.0f, 0.65f}, {2.5f, 0.85f}, {3.0f, 0.85f}, {3.49f, 0.85f},
               {3.5f, 0.5f},  {4.0f, 0.5f},  {-1.0f, 0.0f}, {9.0f, 0.5f}};
    for (const auto& c : cases)
        EXPECT_EQ(Engine::profileAmount(c.profile), c.amount) << "profile " << c.profile;
}

TEST(EngineStaticTest, PatternGainHandValues)
{
    const float h = static_cast<float>(pi / 2.0);
    const float p = static_cast<float>(pi);
    struct Case
    {
        const char* what;
        float a, ry, rp, r;
        double expected;
    } cases[] {
        {"omni faces anywhere", 0.0f, 2.1f, -0.7f, 1.3f, 1.0},
        {"on axis", 0.85f, 0.0f, 0.0f, 0.0f, 1.0},
        {"focused facing away", 0.85f, p, 0.0f, 0.0f, 1.0 - 0.5 * 0.85 * 2.0}, // 0.15
        {"cardioid facing away", 1.0f, p, 0.0f, 0.0f, 0.0},
        {"cardioid side on", 1.0f, h, 0.0f, 0.0f, (1.0 - 0.5) * (1.0 - 0.2)},                // 0.4
        {"cardioid side on, rolled 90", 1.0f, h, 0.0f, h, 0.5},                              // s = 0
        {"cardioid straight above, rolled 90", 1.0f, 0.0f, h, h, (1.0 - 0.5) * (1.0 - 0.2)}, // 0.4
        {"medium at 60 degrees", 0.65f, static_cast<float>(pi / 3.0), 0.0f, 0.0f,
         (1.0 - 0.5 * 0.65 * 0.5) * (1.0 - 0.2 * 0.65 * 0.75)},
        {"soft 60 yaw 30 pitch", 0.35f, static_cast<float>(pi / 3.0), static_cast<float>(pi / 6.0), 0.0f,
         (1.0 - 0.5 * 0.35 * (1.0 - std::sqrt(3.0) / 2.0 * 0.5)) * (1.0 - 0.2 * 0.35 * 0.75)},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(Engine::patternGain(c.a, c.ry, c.rp, c.r), c.expected, 1e-6) << c.what;
}

TEST(EngineStaticTest, ModeFactorSteps)
{
    EXPECT_EQ(Engine::modeFactor(0.0f), 1.0f);
    EXPECT_EQ(Engine::modeFactor(0.49f), 1.0f);
    EXPECT_EQ(Engine::modeFactor(1.0f), 0.75f);
    EXPECT_EQ(Engine::modeFactor(1.49f), 0.75f);
    EXPECT_EQ(Engine::modeFactor(2.0f), 0.5f);
}

// ---------------------------------------------------------------------------------------------
// Preparation, smoothing and the parameter record.

TEST(EngineLifecycleTest, PrepareSizesLinesAndSmoothing)
{
    struct Case
    {
        double sampleRate;
        std::size_t inputLength, roomLength; // floor(1.5 sr) + 8, floor(0.3 sr) + 8
    } cases[] {{44100.0, 66158, 13238}, {48000.0, 72008, 14408}, {96000.0, 144008, 28808}};

    for (const auto& c : cases)
    {
        Engine engine;
        engine.prepare(c.sampleRate);
        EXPECT_EQ(engine.getSampleRate(), c.sampleRate);
        EXPECT_EQ(engine.getInputLineLength(), c.inputLength);
        EXPECT_EQ(engine.getRoomLineLength(), c.roomLength);
        // One-pole with a 25 ms time constant.
        EXPECT_NEAR(engine.getSmoothingCoefficient(), 1.0 - std::exp(-1.0 / (c.sampleRate * 0.025)), 1e-9);
    }
}

TEST(EngineLifecycleTest, StartsAndResetsToTheRestingValues)
{
    // The engine's own resting values, field by field in record order.
    const float resting[Params::numFields] {0.0f, 0.45f, 0.65f, 0.35f, 2.2f, 0.55f, 1.0f, 0.0f, 1.2f,
                                            0.0f, 0.0f,  0.0f,  0.0f,  1.0f, 1.0f,  1.0f, 1.0f, 0.0f,
                                            0.0f, 0.0f,  1.5f,  0.0f,  0.0f, 0.0f,  0.0f, 0.0f, 0.0f};
    Engine engine;
    engine.prepare(48000.0);
    for (int i = 0; i < Params::numFields; ++i)
        EXPECT_EQ(engine.getCurrent()[i], resting[i]) << "field " << i;

    Params sent = plainParams();
    sent.x = 0.8f;
    sent.gain = -6.0f;
    sent.micYaw = 40.0f;
    settle(engine, sent, 48000.0);
    EXPECT_NE(engine.getCurrent().x, 0.0f);

    engine.reset();
    for (int i = 0; i < Params::numFields; ++i)
        EXPECT_EQ(engine.getCurrent()[i], resting[i]) << "field " << i;
}

TEST(EngineLifecycleTest, ResetClearsEverySignalState)
{
    Params p; // resting values: air, distance, directivity and room all active
    p.wet = 0.6f;
    const std::size_t n = 48000;
    std::vector<float> noiseL(n), noiseR(n);
    unsigned seed = 12345u;
    for (std::size_t i = 0; i < n; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        noiseL[i] = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
        noiseR[i] = 0.5f * noiseL[(i * 7) % n];
    }

    Engine used;
    used.prepare(48000.0);
    std::vector<float> outL(n), outR(n);
    processInBlocks(used, noiseL.data(), noiseR.data(), outL.data(), outR.data(), static_cast<int>(n), p);
    used.reset();

    Engine fresh;
    fresh.prepare(48000.0);

    std::vector<float> aL(n), aR(n), bL(n), bR(n);
    processInBlocks(used, noiseL.data(), noiseR.data(), aL.data(), aR.data(), static_cast<int>(n), p);
    processInBlocks(fresh, noiseL.data(), noiseR.data(), bL.data(), bR.data(), static_cast<int>(n), p);
    for (std::size_t i = 0; i < n; ++i)
    {
        ASSERT_EQ(aL[i], bL[i]) << "sample " << i;
        ASSERT_EQ(aR[i], bR[i]) << "sample " << i;
    }
}

// After a reset every smoothed value glides from its resting value: c(n) = target + (start - target) *
// exp(-n / (0.025 sr)), continuing across calls of any size.
TEST(EngineSmoothingTest, GlidesWithATwentyFiveMillisecondTimeConstant)
{
    const double sr = 48000.0;
    const double tau = 0.025 * sr; // 1200 samples

    Engine engine;
    engine.prepare(sr);
    Params target;
    target.x = 1.0f;       // from 0
    target.gain = -12.0f;  // from 0 dB
    target.decay = 6.2f;   // from 2.2 s
    target.profile = 3.0f; // latched
    target.mode = 2.0f;    // latched
    target.invertWet = 1.0f;

    std::vector<float> in(4000, 0.0f), outL(4000), outR(4000);
    int done = 0;
    for (int chunk : {1, 6, 593, 600, 1200})
    {
        engine.process(in.data(), in.data(), outL.data(), outR.data(), chunk, target);
        done += chunk;
        const double left = std::exp(-done / tau);
        EXPECT_NEAR(engine.getCurrent().x, 1.0 - left, 1e-4) << "after " << done;
        const Params expected = glided(target, sr, done);
        for (int f = 0; f < Params::numFields; ++f)
            EXPECT_NEAR(engine.getCurrent()[f], expected[f], 1e-6 * std::max(1.0f, std::abs(expected[f])))
                << "field " << f << " after " << done;
        EXPECT_NEAR(engine.getCurrent().gain, -12.0 * (1.0 - left), 1e-3) << "after " << done;
        EXPECT_NEAR(engine.getCurrent().decay, 6.2 - 4.0 * left, 1e-3) << "after " << done;
        // Latched values follow at once.
        EXPECT_EQ(engine.getCurrent().profile, 3.0f);
        EXPECT_EQ(engine.getCurrent().mode, 2.0f);
        EXPECT_EQ(engine.getCurrent().invertWet, 1.0f);
    }
    EXPECT_EQ(done, 2400);
}

TEST(EngineSmoothingTest, AnglesGlideAsPlainNumbersThroughZero)
{
    const double sr = 48000.0;
    Engine engine;
    engine.prepare(sr);
    Params p;
    p.yaw = 179.0f;
    p.micYaw = 179.0f;
    settle(engine, p, sr);
    ASSERT_NEAR(engine.getCurrent().yaw, 179.0, 179.0 * settledRelative);

    p.yaw = -179.0f;
    p.micYaw = -179.0f;
    std::vector<float> in(1200, 0.0f), outL(1200), outR(1200);
    // Halfway (358 / 2 degrees) after tau * ln 2 = 831.8 samples, i.e. passing 0, not +-180.
    engine.process(in.data(), in.data(), outL.data(), outR.data(), 831, p);
    EXPECT_GT(engine.getCurrent().yaw, 0.0f);
    EXPECT_LT(engine.getCurrent().yaw, 0.2f);
    engine.process(in.data(), in.data(), outL.data(), outR.data(), 1, p);
    EXPECT_LT(engine.getCurrent().yaw, 0.0f);
    EXPECT_GT(engine.getCurrent().yaw, -0.2f);
    EXPECT_EQ(engine.getCurrent().micYaw, engine.getCurrent().yaw);
}

TEST(EngineSmoothingTest, BoundedTargetsAreClampedOthersAreNot)
{
    struct Case
    {
        int field;
        float sent, settled;
    } cases[] {
        {0, 5.0f, 1.0f},      {0, -5.0f, -1.0f},   {1, 1.5f, 1.0f},    {1, -0.5f, 0.0f},
        {2, 2.0f, 1.0f},      {3, 3.0f, 1.0f},     {3, -1.0f, 0.0f},   {4, 0.1f, 0.3f},
        {4, 20.0f, 8.0f},     {5, 1.2f, 1.0f},     {6, 0.1f, 0.6f},    {6, 5.0f, 1.8f},
        {7, 40.0f, 12.0f},    {7, -90.0f, -24.0f}, {8, 25.0f, 25.0f},  {18, -40.0f, -40.0f},
        {21, 900.0f, 900.0f}, {22, -3.0f, -3.0f},  {24, 30.0f, 30.0f},
    };
    for (const auto& c : cases)
    {
        Engine engine;
        engine.prepare(48000.0);
        Params p;
        p[c.field] = c.sent;
        settle(engine, p, 48000.0);
        EXPECT_NEAR(engine.getCurrent()[c.field], c.settled,
                    2.0 * settledRelative * std::max(1.0f, std::abs(c.settled)))
            << "field " << c.field << " sent " << c.sent;
    }
}

TEST(EngineSmoothingTest, PositionGlidesAudiblyAfterReset)
{
    // x = -1 sends the right ear towards silence, but straight after a reset x starts at 0, so the right
    // ear is heard with pan gain sqrt(1 + x(n)), x(n) = -(1 - exp(-n / 1200)) after n samples. The sends
    // carry the dry ears without the balance, which glides as well.
    Params p = plainParams();
    p.x = -1.0f;
    Engine engine;
    engine.prepare(48000.0);

    const int n = 4800;
    std::vector<float> ones(n, 1.0f), outL(n), outR(n), sendL(n), sendR(n);
    processInBlocks(engine, ones.data(), ones.data(), outL.data(), outR.data(), n, p, sendL.data(),
                    sendR.data(), 64);

    // Mono input, so the gliding width does not matter. From sample 2400 on the input history is full
    // (the longest path while x moves is under 1700 samples).
    for (int i : {2400, 3000, 3600, 4799})
    {
        const double x = -(1.0 - std::exp(-(i + 1) / 1200.0));
        EXPECT_NEAR(sendR[static_cast<std::size_t>(i)], std::sqrt(1.0 + x), 2e-4) << "sample " << i;
        EXPECT_NEAR(sendL[static_cast<std::size_t>(i)], std::sqrt(1.0 - x), 2e-4) << "sample " << i;
    }
}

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

Params with(Params p, float Params::*field, float value)
{
    p.*field = value;
    return p;
}

Params with(Params p, std::initializer_list<std::pair<float Params::*, float>> changes)
{
    for (const auto& change : changes)
        p.*change.first = change.second;
    return p;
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

// ---------------------------------------------------------------------------------------------
// Early reflections.

struct ReflectionCase
{
    const char* name;
    Params params;
    double pattern[2]; // pattern gain of the left and right ear
};

void PrintTo(const ReflectionCase& c, std::ostream* os)
{
    *os << c.name;
}

class EngineReflectionTest : public testing::TestWithParam<ReflectionCase>
{
};

// With full balance the outputs carry only the wet signal: 0.65 times the ear's reflection sum plus
// the room. The room is fed by the reflections and returns nothing before its shortest line
// (0.0297 s * size) has passed after the first reflection of either ear, so up to then each output
// is 0.65 times its six image arrivals. The image signal is the mono sum 0.5 (A + B), whatever the
// width, and its gain 0.62 (walls) or 0.35 (corners) times the ear's pattern gain over (1 + 0.11 d).
TEST_P(EngineReflectionTest, ImagesArriveWithWorkedOutDelaysAndGains)
{
    const auto& c = GetParam();
    const double sr = 48000.0;
    const Params p = settledParams(c.params, sr);
    const auto images = imagesOf(p);

    struct Expected
    {
        double at, gain;
    };
    std::vector<Expected> arrivals[2];
    double firstAt = 1.0e9;
    for (int ear = 0; ear < 2; ++ear)
    {
        const Point capsule = capsuleOf(p, ear);
        for (int j = 0; j < 6; ++j)
        {
            const double d = distanceBetween(images[static_cast<std::size_t>(j)], capsule);
            const double at = arrivalIndex((p.predelay * 0.001 + d / speedOfSound) * sr);
            const double gain = 0.65 * 0.5 * (j < 4 ? 0.62 : 0.35) * c.pattern[ear] / (1.0 + 0.11 * d);
            arrivals[ear].push_back({at, gain});
            firstAt = std::min(firstAt, at);
        }
        std::sort(arrivals[ear].begin(), arrivals[ear].end(),
                  [](const Expected& x, const Expected& y) { return x.at < y.at; });
    }

    // The room returns nothing until its shortest line has passed after the first fed sample.
    const double shortestLine = 0.0297 * p.size * sr;
    const auto windowEnd = static_cast<std::size_t>(std::floor(firstAt) + std::floor(shortestLine) - 1.0);
    const std::size_t length = windowEnd + 16;

    // Impulse in the left channel only: the right ear's reflections still carry half of it.
    const auto r = renderSettled(c.params, impulse(length), std::vector<float>(length, 0.0f), sr);

    const std::vector<float>* outputs[2] {&r.left, &r.right};
    int imagesSeen = 0;
    for (int ear = 0; ear < 2; ++ear)
    {
        const auto& out = *outputs[ear];
        std::vector<bool> covered(windowEnd, false);

        // Arrivals closer than a few samples are measured together.
        std::size_t k = 0;
        while (k < arrivals[ear].size() && arrivals[ear][k].at < static_cast<double>(windowEnd))
        {
            double gain = 0.0, moment = 0.0;
            std::size_t last = k;
            while (last < arrivals[ear].size() && arrivals[ear][last].at < arrivals[ear][k].at + 6.0)
            {
                gain += arrivals[ear][last].gain;
                moment += arrivals[ear][last].gain * arrivals[ear][last].at;
                ++last;
            }
            const auto from = static_cast<std::size_t>(arrivals[ear][k].at) - 2;
            const auto to = static_cast<std::size_t>(arrivals[ear][last - 1].at) + 4;
            ASSERT_LT(to, windowEnd) << "an image straddles the end of the window; choose another layout";

            const auto measured = measureArrival(out, from, to);
            EXPECT_NEAR(measured.level, gain, 1e-5 * gain) << "ear " << ear << " at " << from;
            EXPECT_NEAR(measured.position, moment / gain, 2e-3 + 2e-7 * moment / gain)
                << "ear " << ear << " at " << from;
            for (std::size_t i = from; i < to; ++i)
                covered[i] = true;
            imagesSeen += static_cast<int>(last - k);
            k = last;
        }

        // Nothing else: no direct sound (balance 1), no room yet.
        for (std::size_t i = 0; i < windowEnd; ++i)
            if (! covered[i])
            {
                ASSERT_NEAR(out[i], 0.0, 1e-7) << "ear " << ear << " sample " << i;
            }
    }
    EXPECT_GE(imagesSeen, 5);
}

const double focusedRightPattern = []
{
    // Right capsule at (11.2, 1) seen from the source at (9, 10.55), same height; the source faces
    // yaw 0, so the relative yaw is the aim angle itself.
    const double ry = std::atan2(11.2 - 9.0, 1.0 - 10.55);
    return handPattern(0.85, ry, 0.0, 0.0);
}();

INSTANTIATE_TEST_SUITE_P(
    Engine, EngineReflectionTest,
    testing::Values(
        // Source and microphone near the left-front corner: left wall, front wall and their corner arrive
        // early, the others after the room has started.
        ReflectionCase {"leftFrontCorner",
                        with(wetOnlyParams(), {{&Params::x, -1.0f},
                                               {&Params::depth, 0.0f},
                                               {&Params::micX, -8.0f},
                                               {&Params::micY, -0.5f},
                                               {&Params::air, 1.0f},
                                               {&Params::distance, 1.0f}}),
                        {1.0, 1.0}},
        // Near the right-back corner: right wall, back wall and their corner.
        ReflectionCase {"rightBackCorner",
                        with(wetOnlyParams(), {{&Params::x, 1.0f},
                                               {&Params::depth, 1.0f},
                                               {&Params::micX, 8.0f},
                                               {&Params::micY, 22.0f},
                                               {&Params::air, 1.0f},
                                               {&Params::distance, 1.0f}}),
                        {1.0, 1.0}},
        // Centre stage, reflections pushed back by a 250 ms pre-delay (the direct path is not).
        ReflectionCase {"centreWithPredelay", with(wetOnlyParams(), &Params::predelay, 250.0f), {1.0, 1.0}},
        // Focused source turned away from the left capsule: the reflections take the pattern gain even
        // with the pattern switch off (0.15 on the left, the worked-out angle on the right).
        ReflectionCase {"focusedTurnedAway",
                        with(wetOnlyParams(), {{&Params::micX, 1.1f},
                                               {&Params::micZ, 1.2f},
                                               {&Params::autoaim, 0.0f},
                                               {&Params::profile, 3.0f},
                                               {&Params::directivity, 0.0f}}),
                        {0.15, focusedRightPattern}}),
    [](const testing::TestParamInfo<ReflectionCase>& caseInfo) { return std::string(caseInfo.param.name); });

// ---------------------------------------------------------------------------------------------
// Room.

// Layout with every early reflection inside a short cluster near the left-front corner, so the
// shortest room line can be watched alone: after the cluster has passed through it and before the
// second line (0.0371 s * size) returns anything, the left output is 0.25 times that line's damped
// output, which decays by exp(-2 pi fc / sr) per sample with fc = 18000 (1 / 22.5)^damping.
struct DampingCase
{
    const char* name;
    float damping, size, micX, micYaw;
    double cutoff; // 18000 (1 / 22.5)^damping, Hz
};

void PrintTo(const DampingCase& c, std::ostream* os)
{
    *os << c.name;
}

class EngineRoomDampingTest : public testing::TestWithParam<DampingCase>
{
};

TEST_P(EngineRoomDampingTest, ShortestLineReturnsAfterItsLengthAndIsDamped)
{
    const auto& c = GetParam();
    const double sr = 48000.0;
    const Params p = with(wetOnlyParams(), {{&Params::x, -1.0f},
                                            {&Params::depth, 0.0f},
                                            {&Params::micX, c.micX},
                                            {&Params::micY, -0.5f},
                                            {&Params::micYaw, c.micYaw},
                                            {&Params::size, c.size},
                                            {&Params::damping, c.damping}});
    const Params s = settledParams(p, sr);

    const double line0 = 0.0297 * s.size * sr;
    const double line1 = 0.0371 * s.size * sr;
    std::vector<double> ats;
    for (int ear = 0; ear < 2; ++ear)
        for (const auto& image : imagesOf(s))
            ats.push_back(arrivalIndex(distanceBetween(image, capsuleOf(s, ear)) * sr / speedOfSound));
    const double a = std::floor(*std::min_element(ats.begin(), ats.end())); // first fed sample
    double b = 0.0;                                                         // last fed sample of the cluster
    for (double at : ats)
        if (at < a + line0)
            b = std::max(b, std::floor(at) + 1.0);
        else
            ASSERT_GT(at, a + line1) << "a late image would reach the window";

    const auto quietFrom = static_cast<std::size_t>(b + 1.0);
    const auto onset = static_cast<std::size_t>(std::ceil(a - 1.0 + line0)); // line 0 starts returning
    const auto windowFrom = static_cast<std::size_t>(std::ceil(b + 1.0 + line0));
    const auto windowTo = static_cast<std::size_t>(std::floor(a - 1.0 + line1));
    ASSERT_GT(windowTo, windowFrom + 5) << "the cluster is too spread for this layout";

    const std::size_t length = windowTo + 8;
    const auto r = renderSettled(p, impulse(length), impulse(length), sr);

    // Between the last early reflection and the return of the shortest line: silence.
    for (std::size_t i = quietFrom; i < onset; ++i)
        ASSERT_EQ(r.left[i], 0.0f) << "sample " << i;
    double onsetPeak = 0.0;
    for (std::size_t i = onset; i < onset + 3; ++i)
        onsetPeak = std::max(onsetPeak, static_cast<double>(std::abs(r.left[i])));
    EXPECT_GT(onsetPeak, 1e-6);

    // The settled damping differs from the target by a few ulps' worth of glide; scale the cutoff to it.
    const double cutoff = c.cutoff * std::pow(1.0 / 22.5, static_cast<double>(s.damping) - c.damping);
    const double pole = std::exp(-2.0 * pi * cutoff / sr);
    ASSERT_GT(std::abs(r.left[windowFrom]), 1e-9);
    for (std::size_t i = windowFrom; i < windowFrom + 4; ++i)
        EXPECT_NEAR(r.left[i + 1] / r.left[i], pole, 1e-5) << "sample " << i;
    // The right output uses another Hadamard row but the same sign for line 0.
    EXPECT_NEAR(r.right[windowFrom], r.left[windowFrom], 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Engine, EngineRoomDampingTest,
    testing::Values(DampingCase {"open", 0.0f, 1.0f, -8.0f, 0.0f, 18000.0},
                    DampingCase {"half", 0.5f, 1.0f, -8.0f, 0.0f, 3794.733192}, // 18000 / sqrt(22.5)
                    DampingCase {"full", 1.0f, 1.0f, -8.0f, 0.0f, 800.0},
                    // Large room, pair turned to lie along the depth axis so the cluster stays short.
                    DampingCase {"fullLargeRoom", 1.0f, 1.8f, -14.4f, 90.0f, 800.0}),
    [](const testing::TestParamInfo<DampingCase>& caseInfo) { return std::string(caseInfo.param.name); });

// Reverberation time from the energy decay of a stereo impulse response: both outputs low-passed
// (the loop gains set the decay; the damping filters leave only the low frequencies alone), their
// energies added, integrated backwards, and a straight line fitted between -10 and -40 dB.
double measureDecayTime(const std::vector<float>& left, const std::vector<float>& right, double sr)
{
    const double k = 1.0 - std::exp(-2.0 * pi * 100.0 / sr);
    std::vector<double> energy(left.size());
    double l1 = 0.0, l2 = 0.0, r1 = 0.0, r2 = 0.0;
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        l1 += k * (left[i] - l1);
        l2 += k * (l1 - l2);
        r1 += k * (right[i] - r1);
        r2 += k * (r1 - r2);
        energy[i] = l2 * l2 + r2 * r2;
    }

    std::vector<double> edc(energy.size());
    double acc = 0.0;
    for (std::size_t i = energy.size(); i-- > 0;)
    {
        acc += energy[i];
        edc[i] = acc;
    }
    const double total = edc[0];

    double n = 0.0, sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    for (std::size_t i = 0; i < edc.size(); ++i)
    {
        const double db = 10.0 * std::log10(edc[i] / total);
        if (db > -10.0 || db < -40.0)
            continue;
        const double t = static_cast<double>(i) / sr;
        n += 1.0;
        sx += t;
        sy += db;
        sxx += t * t;
        sxy += t * db;
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx); // dB per second
    return -60.0 / slope;
}

struct DecayCase
{
    const char* name;
    float decay, size, damping;
    double expected; // seconds for 60 dB: the sent decay, limited to 0.3 .. 8
};

void PrintTo(const DecayCase& c, std::ostream* os)
{
    *os << c.name;
}

class EngineRoomDecayTest : public testing::TestWithParam<DecayCase>
{
};

// Each pass through line k is scaled by 10^(-3 * lineSeconds[k] * size / decay), which is -60 dB
// per decay seconds for every line and every size; the feedback matrix is lossless.
TEST_P(EngineRoomDecayTest, LateTailLosesSixtyDecibelsPerDecayTime)
{
    const auto& c = GetParam();
    const double sr = 48000.0;
    const Params p = with(
        wetOnlyParams(), {{&Params::decay, c.decay}, {&Params::size, c.size}, {&Params::damping, c.damping}});
    const auto length = static_cast<std::size_t>((1.5 * c.expected + 0.5) * sr);
    const auto r = renderSettled(p, impulse(length), impulse(length), sr);

    for (std::size_t i = 0; i < length; ++i)
        ASSERT_TRUE(std::isfinite(r.left[i]) && std::isfinite(r.right[i])) << "sample " << i;
    const double measured = measureDecayTime(r.left, r.right, sr);
    EXPECT_NEAR(measured, c.expected, 0.05 * c.expected);
}

INSTANTIATE_TEST_SUITE_P(Engine, EngineRoomDecayTest,
                         testing::Values(DecayCase {"resting", 2.2f, 1.0f, 0.55f, 2.2},
                                         DecayCase {"openLargeRoom", 2.2f, 1.8f, 0.0f, 2.2},
                                         DecayCase {"openSmallRoom", 2.2f, 0.6f, 0.0f, 2.2},
                                         DecayCase {"shortDamped", 0.8f, 1.0f, 1.0f, 0.8},
                                         DecayCase {"shortSmallRoom", 0.5f, 0.6f, 0.0f, 0.5},
                                         DecayCase {"long", 5.0f, 1.2f, 0.3f, 5.0},
                                         DecayCase {"clampedToLongest", 30.0f, 0.8f, 0.0f, 8.0}),
                         [](const testing::TestParamInfo<DecayCase>& caseInfo)
                         { return std::string(caseInfo.param.name); });

// First pass through the room, with the early reflections clustered near the left-front corner
// (damping 0, so each line's lowpass is short). Line k returns the feed 0.18 (reflections left +
// right) after exactly lineSeconds[k] * size * sr samples, and reaches the outputs through two rows
// of the Hadamard matrix: left + - + - + - + -, right + + - - + + - -. Line 0 returns alone first;
// later, whenever only lines with matching signs are returning, the right output equals the left
// one (lines 0, 3, 4, 7) or its negation (lines 1, 2, 5, 6).
TEST(EngineRoomTest, FirstPassFollowsLineLengthsFeedAndRowSigns)
{
    const double sr = 48000.0;
    const Params target = with(wetOnlyParams(), {{&Params::x, -1.0f},
                                                 {&Params::depth, 0.0f},
                                                 {&Params::micX, -8.0f},
                                                 {&Params::micY, -0.5f},
                                                 {&Params::damping, 0.0f}});
    const Params s = settledParams(target, sr);

    // Early reflections of both ears: impulse in both channels, so each image signal is 1.
    const auto images = imagesOf(s);
    double a = 1.0e9, b = 0.0, feed = 0.0, feedMoment = 0.0;
    const double line0 = 0.0297 * sr;
    for (int ear = 0; ear < 2; ++ear)
    {
        for (int j = 0; j < 6; ++j)
        {
            const double d = distanceBetween(images[static_cast<std::size_t>(j)], capsuleOf(s, ear));
            const double at = arrivalIndex(d / speedOfSound * sr);
            if (at > 3000.0)
                continue; // far images: they reach the room after the span looked at here
            const double gain = (j < 4 ? 0.62 : 0.35) / (1.0 + 0.11 * d);
            a = std::min(a, std::floor(at));
            b = std::max(b, std::floor(at) + 1.0);
            feed += 0.18 * gain;
            feedMoment += 0.18 * gain * at;
        }
    }
    ASSERT_LT(b + 1.0 + line0 + 20.0, a - 1.0 + 0.0371 * sr) << "line 0 must finish before line 1 returns";

    const std::size_t length = 5000;
    const auto r = renderSettled(target, impulse(length), impulse(length), sr);

    // Line 0 alone: 0.25 of the feed in both outputs, delayed by the line and by the lowpass's
    // (1 - kd) / kd samples at low frequencies, kd = 1 - exp(-2 pi 18000 / sr).
    const auto from = static_cast<std::size_t>(a - 2.0 + line0);
    const auto to = static_cast<std::size_t>(a - 1.0 + 0.0371 * sr);
    const double kd = 1.0 - std::exp(-2.0 * pi * 18000.0 / sr);
    const auto left0 = measureArrival(r.left, from, to);
    const auto right0 = measureArrival(r.right, from, to);
    EXPECT_NEAR(left0.level, 0.25 * feed, 1e-5 * 0.25 * feed);
    EXPECT_NEAR(right0.level, 0.25 * feed, 1e-5 * 0.25 * feed);
    EXPECT_NEAR(left0.position, feedMoment / feed + line0 + (1.0 - kd) / kd, 5e-3);

    // Sign relations while the first pass of lines 0 .. 5 returns (the second pass starts 2 * line 0
    // after the first feed).
    const double relation[8] {1.0, -1.0, -1.0, 1.0, 1.0, -1.0, -1.0, 1.0};
    int checked[2] {0, 0};
    for (std::size_t n = from; n < static_cast<std::size_t>(a - 2.0 + 2.0 * line0); ++n)
    {
        double sign = 0.0;
        bool mixed = false;
        for (int k = 0; k < 8; ++k)
        {
            const double lk = static_cast<double>(Engine::lineSeconds[static_cast<std::size_t>(k)]) * sr;
            const double dn = static_cast<double>(n);
            if (dn < a - 1.0 + lk || dn >= b + 1.0 + lk + 20.0)
                continue; // line k silent at n
            mixed = mixed || (sign != 0.0 && sign != relation[k]);
            sign = relation[k];
        }
        if (sign == 0.0 || mixed || r.left[n] == 0.0f)
            continue;
        ASSERT_EQ(r.right[n], static_cast<float>(sign) * r.left[n]) << "sample " << n;
        ++checked[sign > 0.0 ? 0 : 1];
    }
    EXPECT_GT(checked[0], 100);
    EXPECT_GT(checked[1], 100);
}

TEST(EngineRoomTest, RoomRunsWhileTheBalanceIsZero)
{
    // The room is heard as soon as the balance rises, even for sound that entered while it was 0.
    const double sr = 48000.0;
    Params p = plainParams();
    Engine engine;
    engine.prepare(sr);
    settle(engine, p, sr);

    const int n = 9600;
    auto in = impulse(n);
    std::vector<float> outL(n), outR(n);
    processInBlocks(engine, in.data(), in.data(), outL.data(), outR.data(), n, p);

    p.wet = 1.0f;
    std::vector<float> silence(n, 0.0f);
    processInBlocks(engine, silence.data(), silence.data(), outL.data(), outR.data(), n, p);
    double energy = 0.0;
    for (int i = n / 2; i < n; ++i)
        energy += outL[static_cast<std::size_t>(i)] * outL[static_cast<std::size_t>(i)];
    EXPECT_GT(energy, 1e-6);
}

// ---------------------------------------------------------------------------------------------
// Wet path, balance and output.

// Full-balance response of an impulse with the given wet equaliser settings, decay kept short.
Rendered wetResponse(float wetLow, float wetHigh, std::size_t length)
{
    const Params p = with(wetOnlyParams(),
                          {{&Params::wetLow, wetLow}, {&Params::wetHigh, wetHigh}, {&Params::decay, 0.3f}});
    return renderSettled(p, impulse(length), impulse(length));
}

TEST(EngineWetTest, ShelvesActOnTheFirstWetSampleAsWorkedOut)
{
    // First non-zero wet sample w0: both shelf states start from 0, so the output is
    // w0 (1 + GL cl + GH (1 - ch)) with cl = 1 - exp(-2 pi 250 / sr), ch = 1 - exp(-2 pi 4000 / sr)
    // and GL, GH = 10^(dB / 20) - 1. At 0 dB the equaliser changes nothing.
    const std::size_t length = 4000;
    const auto flat = wetResponse(0.0f, 0.0f, length);
    std::size_t first = 0;
    while (first < length && flat.left[first] == 0.0f)
        ++first;
    ASSERT_LT(first, length);

    const double cl = 1.0 - std::exp(-2.0 * pi * 250.0 / 48000.0);
    const double ch = 1.0 - std::exp(-2.0 * pi * 4000.0 / 48000.0);
    struct Case
    {
        float low, high;
        double gl, gh;
    } cases[] {{0.0f, 0.0f, 0.0, 0.0},
               {6.0f, 0.0f, 1.9952623 - 1.0, 0.0},
               {0.0f, -12.0f, 0.0, 0.2511886 - 1.0},
               {-6.0f, 9.0f, 0.5011872 - 1.0, 2.8183829 - 1.0}};
    for (const auto& c : cases)
    {
        const auto shelved = wetResponse(c.low, c.high, length);
        for (std::size_t i = 0; i < first; ++i)
            ASSERT_EQ(shelved.left[i], 0.0f);
        // A settled 9 dB is within 600 ulps (4e-4 dB, 5e-5 of the gain) of its target.
        const double expected = 1.0 + c.gl * cl + c.gh * (1.0 - ch);
        EXPECT_NEAR(shelved.left[first] / flat.left[first], expected, 2.0 * settledRelative * expected)
            << c.low << " / " << c.high << " dB";
        EXPECT_NEAR(shelved.right[first] / flat.right[first], expected, 2.0 * settledRelative * expected)
            << c.low << " / " << c.high << " dB";
    }
}

TEST(EngineWetTest, LowShelfScalesTheDcSumHighShelfKeepsIt)
{
    // Over a whole decayed response the 250 Hz state sums to the same as the input and the 4000 Hz
    // difference sums to 0: the sum scales by 10^(low / 20) and ignores the high shelf.
    const std::size_t length = 48000;
    double flat = 0.0, low = 0.0, high = 0.0;
    const auto f = wetResponse(0.0f, 0.0f, length);
    const auto l = wetResponse(6.0f, 0.0f, length);
    const auto h = wetResponse(0.0f, 6.0f, length);
    for (std::size_t i = 0; i < length; ++i)
    {
        flat += f.left[i];
        low += l.left[i];
        high += h.left[i];
    }
    ASSERT_GT(std::abs(flat), 0.1);
    EXPECT_NEAR(low / flat, 1.9952623, 1e-4);
    EXPECT_NEAR(high / flat, 1.0, 1e-4);
}

struct BalanceCase
{
    const char* name;
    float wet, globalWet, mode;
    double share; // fm * clamp(wet + globalWet, 0, 1)
};

void PrintTo(const BalanceCase& c, std::ostream* os)
{
    *os << c.name;
}

class EngineBalanceTest : public testing::TestWithParam<BalanceCase>
{
};

// With the distance switch off the dry and wet signals do not depend on the balance, so every
// output sample is (1 - W) times the all-dry output plus W times the all-wet one.
TEST_P(EngineBalanceTest, OutputMixesDryAndWetByTheShare)
{
    const auto& c = GetParam();
    const std::size_t length = 12000;
    const auto in = impulse(length);
    Params p = with(plainParams(),
                    {{&Params::wet, c.wet}, {&Params::globalWet, c.globalWet}, {&Params::mode, c.mode}});
    p.width = 0.4f;
    p.air = 1.0f;
    const auto dry = renderSettled(
        with(p, {{&Params::wet, 0.0f}, {&Params::globalWet, -0.5f}, {&Params::mode, 0.0f}}), in, in);
    const auto wet = renderSettled(
        with(p, {{&Params::wet, 1.0f}, {&Params::globalWet, 0.5f}, {&Params::mode, 0.0f}}), in, in);
    const auto mixed = renderSettled(p, in, in);

    double wetEnergy = 0.0;
    for (std::size_t i = 0; i < length; ++i)
    {
        const double scale = 1e-7 + settledRelative * (std::abs(dry.left[i]) + std::abs(wet.left[i]));
        ASSERT_NEAR(mixed.left[i], (1.0 - c.share) * dry.left[i] + c.share * wet.left[i], scale)
            << "sample " << i;
        const double scaleR = 1e-7 + settledRelative * (std::abs(dry.right[i]) + std::abs(wet.right[i]));
        ASSERT_NEAR(mixed.right[i], (1.0 - c.share) * dry.right[i] + c.share * wet.right[i], scaleR)
            << "sample " << i;
        wetEnergy += wet.left[i] * wet.left[i];
    }
    EXPECT_GT(wetEnergy, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Engine, EngineBalanceTest,
                         testing::Values(BalanceCase {"offsetAdds", 0.35f, 0.5f, 0.0f, 0.85},
                                         BalanceCase {"clampedToOne", 0.9f, 0.5f, 0.0f, 1.0},
                                         BalanceCase {"clampedToZero", 0.2f, -0.5f, 0.0f, 0.0},
                                         BalanceCase {"scoring", 0.6f, 0.0f, 1.0f, 0.75 * 0.6},
                                         BalanceCase {"scoringFull", 0.7f, 0.4f, 1.0f, 0.75},
                                         BalanceCase {"pop", 0.6f, 0.2f, 2.0f, 0.5 * 0.8},
                                         BalanceCase {"popFull", 1.0f, 0.0f, 2.0f, 0.5}),
                         [](const testing::TestParamInfo<BalanceCase>& caseInfo)
                         { return std::string(caseInfo.param.name); });

TEST(EngineOutputTest, InvertWetNegatesTheWetSignalOnly)
{
    const std::size_t length = 12000;
    const auto in = impulse(length);
    Params p;
    p.decay = 1.0f;

    // Full balance (wet + globalWet clamped to exactly 1): the output is exactly negated.
    p.wet = 1.0f;
    p.globalWet = 0.5f;
    const auto normal = renderSettled(p, in, in);
    const auto inverted = renderSettled(with(p, &Params::invertWet, 1.0f), in, in);
    double energy = 0.0;
    for (std::size_t i = 0; i < length; ++i)
    {
        ASSERT_EQ(inverted.left[i], -normal.left[i]) << "sample " << i;
        ASSERT_EQ(inverted.right[i], -normal.right[i]) << "sample " << i;
        energy += normal.left[i] * normal.left[i];
    }
    EXPECT_GT(energy, 1e-3);

    // No balance (clamped to exactly 0): nothing changes.
    p.wet = 0.0f;
    p.globalWet = -0.5f;
    const auto dryNormal = renderSettled(p, in, in);
    const auto dryInverted = renderSettled(with(p, &Params::invertWet, 1.0f), in, in);
    for (std::size_t i = 0; i < length; ++i)
        ASSERT_EQ(dryInverted.left[i], dryNormal.left[i]) << "sample " << i;
}

TEST(EngineOutputTest, GainIsAppliedInDecibels)
{
    const std::size_t length = 6000;
    const auto in = impulse(length);
    Params p; // resting values, everything active
    const auto unity = renderSettled(p, in, in);

    struct Case
    {
        float db;
        double factor;
    } cases[] {
        {-6.0f, 0.5011872}, {12.0f, 3.9810717}, {-24.0f, 0.0630957}, {40.0f, 3.9810717}, {-60.0f, 0.0630957}};
    for (const auto& c : cases)
    {
        const auto scaled = renderSettled(with(p, &Params::gain, c.db), in, in);
        for (std::size_t i = 0; i < length; ++i)
        {
            // A settled gain is within 600 ulps of its target: 24 dB * 5e-5 is 1.3e-4 of the factor.
            ASSERT_NEAR(scaled.left[i], c.factor * unity.left[i],
                        1e-7 + 3e-4 * c.factor * std::abs(unity.left[i]))
                << c.db << " dB, sample " << i;
            ASSERT_NEAR(scaled.right[i], c.factor * unity.right[i],
                        1e-7 + 3e-4 * c.factor * std::abs(unity.right[i]))
                << c.db << " dB, sample " << i;
        }
    }
}

TEST(EngineOutputTest, SendsCarryTheDryEarsTimesGainAtAnyBalance)
{
    const std::size_t length = 12000;
    const auto in = impulse(length);
    Params p; // resting values
    p.gain = 6.0f;

    const auto dryOnly = renderSettled(with(p, {{&Params::wet, 0.0f}, {&Params::globalWet, -0.5f}}), in, in);
    const auto full = renderSettled(with(p, &Params::wet, 1.0f), in, in, 48000.0, true);
    const auto fullWithoutSends = renderSettled(with(p, &Params::wet, 1.0f), in, in);

    double sendEnergy = 0.0;
    for (std::size_t i = 0; i < length; ++i)
    {
        ASSERT_EQ(full.sendLeft[i], dryOnly.left[i]) << "sample " << i;
        ASSERT_EQ(full.sendRight[i], dryOnly.right[i]) << "sample " << i;
        ASSERT_EQ(full.left[i], fullWithoutSends.left[i]) << "sample " << i;
        ASSERT_EQ(full.right[i], fullWithoutSends.right[i]) << "sample " << i;
        sendEnergy += full.sendLeft[i] * full.sendLeft[i];
    }
    EXPECT_GT(sendEnergy, 0.1);
}

// ---------------------------------------------------------------------------------------------
// Robustness.

TEST(EngineRobustnessTest, NonFiniteInputIsTreatedAsSilence)
{
    const std::size_t length = 6000;
    std::vector<float> clean(length, 0.0f), dirtyL(length, 0.0f), dirtyR(length, 0.0f);
    for (std::size_t i = 0; i < length; i += 37)
        clean[i] = 0.25f * std::sin(static_cast<float>(i));
    dirtyL = clean;
    dirtyR = clean;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (std::size_t i : {5u, 300u, 2000u})
    {
        dirtyL[i] = nan;
        dirtyR[i + 1] = inf;
        dirtyL[i + 2] = -inf;
        dirtyR[i + 3] = std::numeric_limits<float>::signaling_NaN();
    }
    std::vector<float> zeroedL(dirtyL), zeroedR(dirtyR);
    for (auto* v : {&zeroedL, &zeroedR})
        for (auto& s : *v)
            if (! std::isfinite(s))
                s = 0.0f;

    Params p; // resting values: every path active
    p.wet = 0.5f;
    const auto dirty = renderSettled(p, dirtyL, dirtyR, 48000.0, true);
    const auto zeroed = renderSettled(p, zeroedL, zeroedR, 48000.0, true);
    for (std::size_t i = 0; i < length; ++i)
    {
        ASSERT_TRUE(std::isfinite(dirty.left[i]) && std::isfinite(dirty.right[i])) << "sample " << i;
        ASSERT_TRUE(std::isfinite(dirty.sendLeft[i]) && std::isfinite(dirty.sendRight[i])) << "sample " << i;
        ASSERT_EQ(dirty.left[i], zeroed.left[i]) << "sample " << i;
        ASSERT_EQ(dirty.right[i], zeroed.right[i]) << "sample " << i;
    }
}

TEST(EngineRobustnessTest, NoSamplesLeavesOutputsAndStateUntouched)
{
    Engine engine;
    engine.prepare(48000.0);
    Params p;
    p.x = 1.0f;
    p.profile = 4.0f;

    float in[4] {1.0f, 1.0f, 1.0f, 1.0f};
    float outL[4] {7.0f, 7.0f, 7.0f, 7.0f}, outR[4] {7.0f, 7.0f, 7.0f, 7.0f};
    float sendL[4] {7.0f, 7.0f, 7.0f, 7.0f}, sendR[4] {7.0f, 7.0f, 7.0f, 7.0f};
    engine.process(in, in, outL, outR, 0, p, sendL, sendR);
    engine.process(in, in, outL, outR, -3, p, sendL, sendR);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(outL[i], 7.0f);
        EXPECT_EQ(outR[i], 7.0f);
        EXPECT_EQ(sendL[i], 7.0f);
        EXPECT_EQ(sendR[i], 7.0f);
    }
    const Params resting;
    for (int i = 0; i < Params::numFields; ++i)
        EXPECT_EQ(engine.getCurrent()[i], resting[i]) << "field " << i;

    // The engine then renders exactly as one that never saw the empty calls.
    Engine fresh;
    fresh.prepare(48000.0);
    const std::size_t n = 4000;
    const auto pulse = impulse(n);
    std::vector<float> aL(n), aR(n), bL(n), bR(n);
    processInBlocks(engine, pulse.data(), pulse.data(), aL.data(), aR.data(), static_cast<int>(n), p);
    processInBlocks(fresh, pulse.data(), pulse.data(), bL.data(), bR.data(), static_cast<int>(n), p);
    for (std::size_t i = 0; i < n; ++i)
    {
        ASSERT_EQ(aL[i], bL[i]) << "sample " << i;
        ASSERT_EQ(aR[i], bR[i]) << "sample " << i;
    }
}

TEST(EngineRobustnessTest, ExtremeSettingsStayFinite)
{
    const double sr = 44100.0;
    const std::size_t length = 44100;
    std::vector<float> loud(length);
    for (std::size_t i = 0; i < length; ++i)
        loud[i] = (i % 100 < 50) ? 1.0f : -1.0f;

    const Params extremes[] {
        // Longest, brightest, largest room at full level and boosted lows.
        with(Params {}, {{&Params::decay, 8.0f},
                         {&Params::damping, 0.0f},
                         {&Params::size, 1.8f},
                         {&Params::wet, 1.0f},
                         {&Params::gain, 12.0f},
                         {&Params::wetLow, 24.0f}}),
        // Every path and the pre-delay beyond the input line.
        with(Params {}, {{&Params::decay, 0.3f},
                         {&Params::size, 0.6f},
                         {&Params::micY, -2000.0f},
                         {&Params::predelay, 5000.0f},
                         {&Params::wet, 1.0f}}),
        // Source exactly on the left capsule (zero distance), turned by hand.
        with(Params {}, {{&Params::height, 1.5f},
                         {&Params::micZ, 1.5f},
                         {&Params::depth, 0.0f},
                         {&Params::micY, 1.0f},
                         {&Params::x, 0.0f},
                         {&Params::micX, 1.1f},
                         {&Params::autoaim, 0.0f},
                         {&Params::profile, 3.0f}}),
    };
    for (const auto& p : extremes)
    {
        const auto r = renderSettled(p, loud, loud, sr, true);
        for (std::size_t i = 0; i < length; ++i)
            ASSERT_TRUE(std::isfinite(r.left[i]) && std::isfinite(r.right[i])) << "sample " << i;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Derived-value cache and guarded targets.

// The cached path recomputes geometry, gains and coefficients only when a value they depend on
// moves; it must give exactly the samples of the plain path that recomputes them every sample,
// for the stereo model and the ambisonic one, while every smoothed field is moving and at rest.
TEST(EngineCacheTest, CachedAndPlainPathsAreBitIdentical)
{
    for (const bool ambisonic : {false, true})
    {
        Engine cached, plain;
        cached.prepare(48000.0);
        plain.prepare(48000.0);
        plain.setDerivedValueCaching(false);

        constexpr int chunk = 128;
        std::vector<float> in(chunk), outs[4], hoaData[2][16];
        for (auto& o : outs)
            o.resize(chunk);
        float* hoaPointers[2][16];
        for (int e = 0; e < 2; ++e)
            for (int c = 0; c < 16; ++c)
            {
                hoaData[e][c].resize(chunk);
                hoaPointers[e][c] = hoaData[e][c].data();
            }

        for (int block = 0; block < 120; ++block)
        {
            for (int i = 0; i < chunk; ++i)
                in[static_cast<std::size_t>(i)] = std::sin(0.05f * static_cast<float>(block * chunk + i));

            // Targets move for 60 blocks, then rest so both engines settle and reuse their values.
            Params p;
            if (block < 60)
            {
                const float t = static_cast<float>(block) / 60.0f;
                p.x = -0.8f + 1.6f * t;
                p.depth = t;
                p.decay = 1.0f + 3.0f * t;
                p.micYaw = 40.0f * t;
                p.predelay = 20.0f * t;
                p.wetLow = 6.0f * t;
            }
            p.autoaim = 0.0f;
            p.profile = 2.0f;
            p.yaw = 30.0f;

            cached.process(in.data(), in.data(), outs[0].data(), outs[1].data(), chunk, p, nullptr, nullptr,
                           ambisonic ? hoaPointers[0] : nullptr);
            plain.process(in.data(), in.data(), outs[2].data(), outs[3].data(), chunk, p, nullptr, nullptr,
                          ambisonic ? hoaPointers[1] : nullptr);

            ASSERT_EQ(outs[0], outs[2]) << "block " << block;
            ASSERT_EQ(outs[1], outs[3]) << "block " << block;
            if (ambisonic)
            {
                for (int c = 0; c < 16; ++c)
                    ASSERT_EQ(hoaData[0][c], hoaData[1][c]) << "block " << block << " channel " << c;
            }
        }
    }
}

// A target that is not a number (a host writing garbage) leaves the value the engine runs on.
TEST(EngineGuardTest, NonFiniteTargetsKeepTheCurrentValues)
{
    Engine engine;
    engine.prepare(48000.0);
    std::vector<float> in(256, 0.25f), left(256), right(256);

    Params good;
    good.x = 0.5f;
    for (int block = 0; block < 400; ++block)
        engine.process(in.data(), in.data(), left.data(), right.data(), 256, good);
    ASSERT_EQ(engine.getCurrent().x, 0.5f);

    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        Params p = good;
        for (int f = 0; f < Params::numFields; ++f)
            p[f] = bad;
        engine.process(in.data(), in.data(), left.data(), right.data(), 256, p);
        EXPECT_EQ(engine.getCurrent().x, 0.5f);
        for (std::size_t i = 0; i < left.size(); ++i)
            ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << "sample " << i;
    }
}
