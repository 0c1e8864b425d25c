// The room of the stereo engine: the damping of its lines, the decay of its tail, the first pass
// through the lines and the feedback matrix, and the room running while it is not heard.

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

} // namespace
