#include "engine/Delay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace
{

using quenda::Delay;

// A ring of 8 samples that has been fed the ramp 1, 2, ..., count. A ramp makes linear
// interpolation easy to check by hand: reading d samples back gives count + 1 - d.
Delay makeRamp(std::size_t length, int count)
{
    Delay delay;
    delay.resize(length);
    for (int i = 1; i <= count; ++i)
        delay.push(static_cast<float>(i));
    return delay;
}

TEST(DelayTest, ResizeZeroFillsAndRestartsAtTheFront)
{
    Delay delay = makeRamp(8, 5);
    delay.resize(12);

    EXPECT_EQ(delay.length(), 12u);
    EXPECT_EQ(delay.writeIndex, 0u);
    for (float sample : delay.buffer)
        EXPECT_EQ(sample, 0.0f);
}

TEST(DelayTest, PushWritesInOrderAndWrapsAtTheEnd)
{
    Delay delay = makeRamp(8, 7);
    EXPECT_EQ(delay.writeIndex, 7u);

    delay.push(8.0f);
    EXPECT_EQ(delay.writeIndex, 0u);

    delay.push(9.0f);
    delay.push(10.0f);
    EXPECT_EQ(delay.writeIndex, 2u);
    const float expected[] {9, 10, 3, 4, 5, 6, 7, 8};
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(delay.buffer[i], expected[i]) << "slot " << i;
}

TEST(DelayTest, ClearZeroFillsAndKeepsTheLength)
{
    Delay delay = makeRamp(8, 11);
    delay.clear();

    EXPECT_EQ(delay.length(), 8u);
    EXPECT_EQ(delay.writeIndex, 0u);
    for (float sample : delay.buffer)
        EXPECT_EQ(sample, 0.0f);
    EXPECT_EQ(delay.readFractional(3.0f), 0.0f);
}

struct ReadCase
{
    const char* name;
    int pushed;     // ramp 1..pushed into a ring of 8
    float delay;    // requested delay in samples
    float expected; // pushed + 1 - clamp(delay, 1, 6)
};

void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class DelayReadTest : public testing::TestWithParam<ReadCase>
{
};

TEST_P(DelayReadTest, ReadsTheRampWithLimitsAndInterpolation)
{
    const auto& c = GetParam();
    const Delay delay = makeRamp(8, c.pushed);
    EXPECT_FLOAT_EQ(delay.readFractional(c.delay), c.expected);
}

// Ring of 8: the usable delays are 1 (newest sample) .. 6 (length - 2).
// After 10 pushes the write index is 2 and the ring holds {9, 10, 3, 4, 5, 6, 7, 8};
// after 8 pushes it is back at 0, so every read position needs the wrap.
INSTANTIATE_TEST_SUITE_P(
    Delay, DelayReadTest,
    testing::Values(
        ReadCase {"newest", 10, 1.0f, 10.0f}, ReadCase {"integer", 10, 4.0f, 7.0f},
        ReadCase {"quarter", 10, 3.25f, 7.75f}, ReadCase {"threeQuarters", 10, 4.75f, 6.25f},
        ReadCase {"halfBetweenNewestTwo", 10, 1.5f, 9.5f}, ReadCase {"halfAcrossRingEnd", 10, 2.5f, 8.5f},
        ReadCase {"fromWriteIndexZero", 8, 1.5f, 7.5f}, ReadCase {"longestFromZero", 8, 6.0f, 3.0f},
        ReadCase {"zeroHeldAtOne", 10, 0.0f, 10.0f}, ReadCase {"belowOneHeldAtOne", 10, 0.5f, 10.0f},
        ReadCase {"negativeHeldAtOne", 10, -3.0f, 10.0f},
        ReadCase {"notANumberHeldAtOne", 10, std::numeric_limits<float>::quiet_NaN(), 10.0f},
        ReadCase {"longest", 10, 6.0f, 5.0f}, ReadCase {"pastLongestHeld", 10, 6.5f, 5.0f},
        ReadCase {"lengthMinusOneHeld", 10, 7.0f, 5.0f}, ReadCase {"farPastTheEndHeld", 10, 1.0e9f, 5.0f},
        ReadCase {"infinityHeld", 10, std::numeric_limits<float>::infinity(), 5.0f}),
    [](const testing::TestParamInfo<ReadCase>& caseInfo) { return std::string(caseInfo.param.name); });

TEST(DelayTest, InterpolatesBetweenArbitraryNeighbours)
{
    // Not a ramp, so swapped interpolation weights would show.
    Delay delay;
    delay.resize(16);
    for (float v : {0.0f, 4.0f, -2.0f, 1.0f})
        delay.push(v);

    // Delay 2.2 lies 0.2 of the way from -2 (delay 2) towards 4 (delay 3).
    EXPECT_NEAR(delay.readFractional(2.2f), -2.0 + 0.2 * 6.0, 1e-6);
    // Delay 1.9 lies 0.9 of the way from 1 (delay 1) towards -2 (delay 2).
    EXPECT_NEAR(delay.readFractional(1.9f), 1.0 - 0.9 * 3.0, 1e-6);
}

TEST(DelayTest, LongReadsAfterManyWrapsStayInsideTheRing)
{
    Delay delay;
    delay.resize(100);
    for (int i = 1; i <= 1234; ++i)
        delay.push(static_cast<float>(i));

    EXPECT_FLOAT_EQ(delay.readFractional(1.0f), 1234.0f);
    EXPECT_FLOAT_EQ(delay.readFractional(98.0f), 1234.0f + 1.0f - 98.0f);
    EXPECT_FLOAT_EQ(delay.readFractional(97.5f), 1234.0f + 1.0f - 97.5f);
    EXPECT_FLOAT_EQ(delay.readFractional(500.0f), 1234.0f + 1.0f - 98.0f);
}

TEST(DelayTest, RingsTooShortToReadReturnSilence)
{
    Delay empty;
    EXPECT_EQ(empty.readFractional(1.0f), 0.0f);

    Delay tiny;
    tiny.resize(2);
    tiny.push(5.0f);
    EXPECT_EQ(tiny.readFractional(1.0f), 0.0f);
}

} // namespace
