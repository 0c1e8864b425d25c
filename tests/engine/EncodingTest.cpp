// Third-order encoding gains: fixed directions against values written out by hand, the azimuth
// convention, normalisation of the direction vector and the fallback to the front.

#include "engine/Encoding.h"
#include "engine/AmbisonicReference.h"

#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using quenda::hoa::encodeAngles;
using quenda::hoa::encodeVector;
using quenda::hoa::Gains;

constexpr float tolerance = 2.0e-6f;
constexpr float halfPi = 1.5707963f;

void expectGains(const Gains& actual, const std::array<float, 16>& expected, const char* what)
{
    for (std::size_t c = 0; c < 16; ++c)
        EXPECT_NEAR(actual[c], expected[c], tolerance) << what << ", channel " << c;
}

struct Direction
{
    const char* name;
    float azimuth;
    float elevation;
    std::array<float, 16> expected;
};

// X = cos(az) cos(el), Y = sin(az) cos(el), Z = sin(el), each gain worked out from its closed form.
const Direction handDirections[] {
    {"front", 0.0f, 0.0f, quenda::reference::front},
    // X 0, Y 1: W 1, Y 1, (3*0-1)/2, sqrt(3)/2 * (0 - 1), sqrt(5/8) * (0 - 1), sqrt(3/8) * (0 - 1).
    {"left",
     halfPi,
     0.0f,
     {1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, -0.5f, 0.0f, -0.8660254f, -0.7905694f, 0.0f, -0.61237246f, 0.0f,
      0.0f, 0.0f, 0.0f}},
    // Y -1: every sine-type channel flips sign against "left".
    {"right",
     -halfPi,
     0.0f,
     {1.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f, -0.5f, 0.0f, -0.8660254f, 0.7905694f, 0.0f, 0.61237246f, 0.0f,
      0.0f, 0.0f, 0.0f}},
    // X -1: sqrt(3/8) * -1 * -1, sqrt(5/8) * -1.
    {"behind",
     2.0f * halfPi,
     0.0f,
     {1.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, -0.5f, 0.0f, 0.8660254f, 0.0f, 0.0f, 0.0f, 0.0f, 0.61237246f, 0.0f,
      -0.7905694f}},
    // Z 1: (3 - 1) / 2 = 1, (5 - 3) / 2 = 1.
    {"up",
     0.0f,
     halfPi,
     {1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f}},
    {"down",
     0.0f,
     -halfPi,
     {1.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f}},
    // X 0.8660254, Y 0.5: sqrt3 * X * Y = 0.75, sqrt(3)/2 * (0.75 - 0.25) = 0.4330127,
    // sqrt(5/8) * 0.5 * (2.25 - 0.25) = 0.7905694, sqrt(3/8) * 0.5 * -1, sqrt(3/8) * X * -1,
    // sqrt(5/8) * X * (0.75 - 0.75) = 0.
    {"left 30",
     0.52359878f,
     0.0f,
     {1.0f, 0.5f, 0.0f, 0.8660254f, 0.75f, 0.0f, -0.5f, 0.0f, 0.4330127f, 0.7905694f, 0.0f, -0.30618623f,
      0.0f, -0.53033009f, 0.0f, 0.0f}},
};

void PrintTo(const Direction& direction, std::ostream* os)
{
    *os << direction.name;
}

class EncodingByHand : public testing::TestWithParam<Direction>
{
};

TEST_P(EncodingByHand, MatchesTheClosedForms)
{
    const auto& d = GetParam();
    expectGains(encodeAngles(d.azimuth, d.elevation), d.expected, d.name);
}

INSTANTIATE_TEST_SUITE_P(FixedDirections, EncodingByHand, testing::ValuesIn(handDirections),
                         quenda::testing::AlphanumericName {});

TEST(Encoding, DiagonalVectorIsNormalisedBeforeTheGains)
{
    // (3, 3, 3) has length 3 * sqrt(3); each component becomes r = 1 / sqrt(3) = 0.57735027.
    // sqrt3 * r * r = r; sqrt(5/8) * r * (1 - 1/3) = 0.30429030; sqrt(15) * r^3 = 0.74535602;
    // sqrt(3/8) * r * (5/3 - 1) = 0.23570227; 0.5 * r * (5/3 - 3) = -0.38490018.
    const std::array<float, 16> expected {
        1.0f, 0.57735027f, 0.57735027f, 0.57735027f, 0.57735027f,  0.57735027f, 0.0f, 0.57735027f,
        0.0f, 0.30429030f, 0.74535602f, 0.23570227f, -0.38490018f, 0.23570227f, 0.0f, -0.30429030f};
    expectGains(encodeVector(3.0f, 3.0f, 3.0f), expected, "(3, 3, 3)");
    expectGains(encodeVector(0.01f, 0.01f, 0.01f), expected, "(0.01, 0.01, 0.01)");
}

TEST(Encoding, VectorLengthDoesNotMatter)
{
    expectGains(encodeVector(7.5f, 0.0f, 0.0f), quenda::reference::front, "long front vector");
    const auto up = encodeVector(0.0f, 0.0f, 1.0e-6f);
    EXPECT_NEAR(up[2], 1.0f, tolerance);
    EXPECT_NEAR(up[12], 1.0f, tolerance);
}

TEST(Encoding, ASourceToTheRightHasNegativeY)
{
    // Positive azimuth turns to the left, so anything to the right has a negative Y channel.
    for (float azimuthDegrees : {-10.0f, -45.0f, -90.0f, -135.0f, -170.0f})
    {
        const auto gains = encodeAngles(azimuthDegrees * 3.14159265f / 180.0f, 0.0f);
        EXPECT_LT(gains[1], 0.0f) << azimuthDegrees;
    }
    EXPECT_LT(encodeVector(1.0f, -0.2f, 0.0f)[1], 0.0f);
    EXPECT_GT(encodeVector(1.0f, 0.2f, 0.0f)[1], 0.0f);
}

TEST(Encoding, DegenerateDirectionsFallBackToTheFront)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    struct Case
    {
        const char* name;
        float x, y, z;
    };
    // A tiny left-pointing vector would encode as "left" if it were normalised; it must not be.
    const Case cases[] {{"zero", 0.0f, 0.0f, 0.0f},          {"tiny left", 0.0f, 1.0e-13f, 0.0f},
                        {"tiny up", 0.0f, 0.0f, -5.0e-13f},  {"NaN", nan, 0.0f, 0.0f},
                        {"NaN in Z", 0.0f, 1.0f, nan},       {"infinite", 0.0f, inf, 0.0f},
                        {"minus infinity", -inf, 1.0f, 1.0f}};
    for (const auto& c : cases)
        expectGains(encodeVector(c.x, c.y, c.z), quenda::reference::front, c.name);

    expectGains(encodeAngles(nan, 0.0f), quenda::reference::front, "NaN azimuth");
    expectGains(encodeAngles(0.3f, nan), quenda::reference::front, "NaN elevation");
    expectGains(encodeAngles(inf, 0.0f), quenda::reference::front, "infinite azimuth");
}

TEST(Encoding, AVectorJustAboveTheGuardIsStillNormalised)
{
    const auto left = encodeVector(0.0f, 2.0e-12f, 0.0f);
    EXPECT_NEAR(left[1], 1.0f, tolerance);
    EXPECT_NEAR(left[3], 0.0f, tolerance);
}

TEST(Encoding, AgreesWithTheClosedFormsOverTheSphere)
{
    for (int az = -180; az <= 180; az += 15)
        for (int el = -90; el <= 90; el += 15)
        {
            const auto expected = quenda::reference::harmonics(az, el);
            const auto gains = encodeAngles(static_cast<float>(quenda::reference::radians(az)),
                                            static_cast<float>(quenda::reference::radians(el)));
            for (std::size_t c = 0; c < 16; ++c)
                ASSERT_NEAR(gains[c], expected[c], 1.0e-5) << "az " << az << " el " << el << " channel " << c;
        }
}

TEST(Encoding, EachOrderHasUnitPowerInAnyDirection)
{
    // With SN3D the squares of the 2l + 1 gains of order l add up to 1 for every direction.
    for (int az = -170; az <= 180; az += 23)
        for (int el = -85; el <= 85; el += 17)
        {
            const auto g = encodeAngles(static_cast<float>(quenda::reference::radians(az)),
                                        static_cast<float>(quenda::reference::radians(el)));
            const int first[4] {0, 1, 4, 9};
            const int last[4] {0, 3, 8, 15};
            for (int order = 0; order < 4; ++order)
            {
                double sum = 0.0;
                for (int c = first[order]; c <= last[order]; ++c)
                    sum += static_cast<double>(g[static_cast<std::size_t>(c)])
                           * static_cast<double>(g[static_cast<std::size_t>(c)]);
                EXPECT_NEAR(sum, 1.0, 1.0e-5) << "az " << az << " el " << el << " order " << order;
            }
        }
}

} // namespace
