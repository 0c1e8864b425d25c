// The wet path and the output of the stereo engine: the wet shelves, the dry/wet balance in each mix
// mode, wet polarity, output gain and the dry sends.

#include "engine/Engine.h"
#include "engine/EngineReference.h"

#include <gtest/gtest.h>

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

} // namespace
