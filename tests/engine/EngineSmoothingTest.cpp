// The engine as a whole, apart from its signal paths: the static helpers, preparation and reset, the
// 25 ms glide of the parameter record, the derived-value cache and guarded targets, and robustness
// against empty calls, non-finite input and extreme settings.

#include "engine/Engine.h"
#include "engine/EngineReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{

using namespace quenda::engine_reference;
using quenda::Engine;
using quenda::Params;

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

TEST(EngineRobustnessTest, HugeFiniteInputIsLimitedSoTheOutputStaysFinite)
{
    // The largest floats would overflow the sums and the room; the engine takes at most ±1e6
    // (120 dB above full scale), so they sound as that and the tail stays finite.
    const std::size_t length = 96000;
    std::vector<float> hugeL(length, 0.0f), hugeR(length, 0.0f);
    hugeL[10] = std::numeric_limits<float>::max();
    hugeR[11] = -std::numeric_limits<float>::max();
    hugeL[4000] = 2.0e38f;
    hugeR[4000] = 1.0e7f;
    std::vector<float> limitedL(hugeL), limitedR(hugeR);
    for (auto* v : {&limitedL, &limitedR})
        for (auto& sample : *v)
            sample = std::clamp(sample, -1.0e6f, 1.0e6f);

    Params p;
    p.wet = 0.5f;
    const auto huge = renderSettled(p, hugeL, hugeR, 48000.0, true);
    const auto limited = renderSettled(p, limitedL, limitedR, 48000.0, true);
    for (std::size_t i = 0; i < length; ++i)
    {
        ASSERT_TRUE(std::isfinite(huge.left[i]) && std::isfinite(huge.right[i])) << "sample " << i;
        ASSERT_TRUE(std::isfinite(huge.sendLeft[i]) && std::isfinite(huge.sendRight[i])) << "sample " << i;
        ASSERT_EQ(huge.left[i], limited.left[i]) << "sample " << i;
        ASSERT_EQ(huge.right[i], limited.right[i]) << "sample " << i;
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
