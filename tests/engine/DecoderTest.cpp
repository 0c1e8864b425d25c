// The fixed decode matrix: hand-worked gains for one and two loudspeakers, the symmetry and
// frontal normalisation of the surround layouts, the max-rE weighting and every way configure
// refuses a layout.

#include "engine/Decoder.h"
#include "engine/AmbisonicReference.h"

#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

namespace
{
using quenda::hoa::Decoder;
using quenda::hoa::Speaker;
using Layout = std::array<Speaker, quenda::hoa::maxSpeakers>;

struct Place
{
    float azimuthDegrees;
    float elevationDegrees;
    bool lfe = false;
};

Layout makeLayout(std::initializer_list<Place> places)
{
    Layout layout {};
    std::size_t i = 0;
    for (const auto& p : places)
        layout[i++] = {p.azimuthDegrees * 3.14159265f / 180.0f, p.elevationDegrees * 3.14159265f / 180.0f,
                       p.lfe};
    return layout;
}

constexpr Place lfe {0.0f, 0.0f, true};

// Channel orders of the framework's sets, directions in degrees.
const Layout stereo = makeLayout({{30, 0}, {-30, 0}});
const Layout surround51 = makeLayout({{30, 0}, {-30, 0}, {0, 0}, lfe, {110, 0}, {-110, 0}});
const Layout surround71 =
    makeLayout({{30, 0}, {-30, 0}, {0, 0}, lfe, {90, 0}, {-90, 0}, {150, 0}, {-150, 0}});
const Layout surround514 = makeLayout(
    {{30, 0}, {-30, 0}, {0, 0}, lfe, {110, 0}, {-110, 0}, {45, 45}, {-45, 45}, {135, 45}, {-135, 45}});
const Layout surround714 = makeLayout({{30, 0},
                                       {-30, 0},
                                       {0, 0},
                                       lfe,
                                       {90, 0},
                                       {-90, 0},
                                       {45, 45},
                                       {-45, 45},
                                       {135, 45},
                                       {-135, 45},
                                       {150, 0},
                                       {-150, 0}});
const Layout surround916 = makeLayout({{30, 0},
                                       {-30, 0},
                                       {0, 0},
                                       lfe,
                                       {90, 0},
                                       {-90, 0},
                                       {45, 45},
                                       {-45, 45},
                                       {135, 45},
                                       {-135, 45},
                                       {150, 0},
                                       {-150, 0},
                                       {60, 0},
                                       {-60, 0},
                                       {90, 45},
                                       {-90, 45}});

double frontalFeed(const Decoder& decoder, int speaker)
{
    double sum = 0.0;
    for (int c = 0; c < 16; ++c)
        sum += static_cast<double>(decoder.gain(speaker, c))
               * static_cast<double>(quenda::reference::front[static_cast<std::size_t>(c)]);
    return sum;
}

double frontalEnergy(const Decoder& decoder, int numSpeakers)
{
    double energy = 0.0;
    for (int s = 0; s < numSpeakers; ++s)
        energy += frontalFeed(decoder, s) * frontalFeed(decoder, s);
    return energy;
}

std::vector<float> decodePlaneWave(const Decoder& decoder, const quenda::reference::Field& field, int feeds)
{
    float input[16];
    for (std::size_t c = 0; c < 16; ++c)
        input[c] = static_cast<float>(field[c]);
    std::vector<float> out(static_cast<std::size_t>(feeds), 123.0f);
    decoder.decode(input, out.data(), feeds);
    return out;
}

// The order weights (2l + 1) of the Gram matrix, used only for hand derivations below.
int orderOf(int c)
{
    return c == 0 ? 0 : (c < 4 ? 1 : (c < 9 ? 2 : 3));
}

TEST(Decoder, OneFrontSpeakerGetsTheWeightedFrontalGains)
{
    // One row: the Gram matrix is 1 + 3 + 5 + 7 = 16 (each order's SN3D gains square to 1) plus
    // 1e-4, so the row is w(c) * F(c) / 16.0001; its frontal feed is 16 / 16.0001, which the
    // normalisation lifts to exactly 1. What remains is w(c) * F(c) / 16.
    Decoder decoder;
    ASSERT_TRUE(decoder.configure(makeLayout({{0, 0}}), 1, false));
    EXPECT_EQ(decoder.getCount(), 1);

    const float expected[16] {0.0625f,     0.0f, 0.0f, 0.1875f, 0.0f, 0.0f,         -0.15625f, 0.0f,
                              0.27063294f, 0.0f, 0.0f, 0.0f,    0.0f, -0.26791295f, 0.0f,      0.34587411f};
    for (int c = 0; c < 16; ++c)
        EXPECT_NEAR(decoder.gain(0, c), expected[c], 2.0e-5f) << "channel " << c;
    EXPECT_NEAR(frontalFeed(decoder, 0), 1.0, 1.0e-5);
}

TEST(Decoder, StereoPairByHand)
{
    // Speakers at +-30 degrees, 60 degrees apart. With K(g) = sum over orders of
    // (2l + 1) * P_l(cos g): Gram diagonal a = 16.0001, off-diagonal b = K(60) =
    // 1 + 1.5 - 0.625 - 3.0625 = -1.1875, frontal response of each row K(30) = 8.9963929.
    // Both rows see the front equally; after normalisation each frontal feed is 1 / sqrt(2) and
    // row +30 is w(c) * (a * Y+30(c) - b * Y-30(c)) / ((a - b) * K(30) * sqrt(2)):
    //   W: 1 / (sqrt(2) * K(30))                                 = 0.07859892
    //   Y: 3 * 0.5 * (a + b) / ((a - b) * K(30) * sqrt(2))        = 0.10160706
    //   X: 3 * cos(30) / (K(30) * sqrt(2))                       = 0.20420599
    Decoder decoder;
    ASSERT_TRUE(decoder.configure(stereo, 2, false));
    EXPECT_EQ(decoder.getCount(), 2);

    EXPECT_NEAR(frontalFeed(decoder, 0), 0.70710678, 1.0e-5);
    EXPECT_NEAR(frontalFeed(decoder, 1), 0.70710678, 1.0e-5);
    EXPECT_NEAR(frontalEnergy(decoder, 2), 1.0, 1.0e-5);

    EXPECT_NEAR(decoder.gain(0, 0), 0.07859892f, 2.0e-6f);
    EXPECT_NEAR(decoder.gain(0, 1), 0.10160706f, 2.0e-6f);
    EXPECT_NEAR(decoder.gain(0, 3), 0.20420599f, 2.0e-6f);
    EXPECT_NEAR(decoder.gain(1, 0), 0.07859892f, 2.0e-6f);
    EXPECT_NEAR(decoder.gain(1, 1), -0.10160706f, 2.0e-6f);
    EXPECT_NEAR(decoder.gain(1, 3), 0.20420599f, 2.0e-6f);

    // A frontal plane wave through decode(): equal feeds of 1 / sqrt(2).
    const auto feeds = decodePlaneWave(decoder, quenda::reference::harmonics(0, 0), 2);
    EXPECT_NEAR(feeds[0], 0.70710678f, 1.0e-5f);
    EXPECT_NEAR(feeds[1], 0.70710678f, 1.0e-5f);
}

struct LayoutCase
{
    const char* name;
    const Layout* layout;
    int count;
    std::vector<std::pair<int, int>> mirrorPairs; // (left speaker, right speaker)
    std::vector<int> onAxis;                      // speakers at azimuth 0 or 180
    int lfeIndex;                                 // -1: none
};

const LayoutCase layouts[] {
    {"stereo", &stereo, 2, {{0, 1}}, {}, -1},
    {"surround51", &surround51, 6, {{0, 1}, {4, 5}}, {2}, 3},
    {"surround71", &surround71, 8, {{0, 1}, {4, 5}, {6, 7}}, {2}, 3},
    {"surround514", &surround514, 10, {{0, 1}, {4, 5}, {6, 7}, {8, 9}}, {2}, 3},
    {"surround714", &surround714, 12, {{0, 1}, {4, 5}, {6, 7}, {8, 9}, {10, 11}}, {2}, 3},
    {"surround916", &surround916, 16, {{0, 1}, {4, 5}, {6, 7}, {8, 9}, {10, 11}, {12, 13}, {14, 15}}, {2}, 3},
};

void PrintTo(const LayoutCase& layout, std::ostream* os)
{
    *os << layout.name;
}

class DecoderLayout : public testing::TestWithParam<std::tuple<LayoutCase, bool>>
{
};

TEST_P(DecoderLayout, FrontalPlaneWaveHasUnitEnergy)
{
    const auto& [layout, maxRE] = GetParam();
    Decoder decoder;
    ASSERT_TRUE(decoder.configure(*layout.layout, layout.count, maxRE));
    EXPECT_EQ(decoder.getCount(), layout.count);
    EXPECT_NEAR(frontalEnergy(decoder, layout.count), 1.0, 1.0e-5);

    // The same through decode(): the squares of the feeds add up to 1.
    const auto feeds = decodePlaneWave(decoder, quenda::reference::harmonics(0, 0), layout.count);
    double energy = 0.0;
    for (float f : feeds)
        energy += static_cast<double>(f) * static_cast<double>(f);
    EXPECT_NEAR(energy, 1.0, 1.0e-5);
}

TEST_P(DecoderLayout, LeftRightPairsAreMirrorImages)
{
    const auto& [layout, maxRE] = GetParam();
    Decoder decoder;
    ASSERT_TRUE(decoder.configure(*layout.layout, layout.count, maxRE));

    // Mirroring left-right negates Y, so the sine-type columns change sign and the others stay.
    for (const auto& [left, right] : layout.mirrorPairs)
        for (int c = 0; c < 16; ++c)
        {
            const float sign = quenda::reference::isSineType(c) ? -1.0f : 1.0f;
            EXPECT_NEAR(decoder.gain(left, c), sign * decoder.gain(right, c), 1.0e-5f)
                << layout.name << " speakers " << left << "/" << right << " channel " << c;
        }

    for (int s : layout.onAxis)
        for (int c : quenda::reference::sineTypeChannels)
            EXPECT_NEAR(decoder.gain(s, c), 0.0f, 1.0e-5f)
                << layout.name << " speaker " << s << " channel " << c;
}

TEST_P(DecoderLayout, LfeRowAndRowsBeyondTheCountAreZero)
{
    const auto& [layout, maxRE] = GetParam();
    Decoder decoder;
    ASSERT_TRUE(decoder.configure(*layout.layout, layout.count, maxRE));

    for (int c = 0; c < 16; ++c)
    {
        if (layout.lfeIndex >= 0)
        {
            EXPECT_EQ(decoder.gain(layout.lfeIndex, c), 0.0f) << layout.name << " channel " << c;
        }
        for (int r = layout.count; r < 16; ++r)
            EXPECT_EQ(decoder.gain(r, c), 0.0f) << layout.name << " row " << r;
    }
}

class DecoderWeighting : public testing::TestWithParam<LayoutCase>
{
};

TEST_P(DecoderWeighting, MaxReScalesEachOrderBeforeNormalisation)
{
    const auto& layout = GetParam();
    Decoder plain;
    Decoder weighted;
    ASSERT_TRUE(plain.configure(*layout.layout, layout.count, false));
    ASSERT_TRUE(weighted.configure(*layout.layout, layout.count, true));

    // The normalisation rescales the whole matrix, so compare entries within a row, relative to
    // the row's largest plain entry r: weighted(s, c) / weighted(s, r) =
    // (rE(c) / rE(r)) * plain(s, c) / plain(s, r), with the rE weights of orders 1 to 3 the
    // Legendre polynomials P1, P2, P3 at 0.8611363 (the largest zero of P4): 0.8611363,
    // 0.6123336, 0.3047470. (W alone will not do as reference: some plain rows have W near 0.)
    // The normalisation is one factor for the whole matrix, so every row implies the same one.
    const double rE[4] {1.0, 0.8611363, 0.6123336, 0.3047470};
    double factor = 0.0;
    for (int s = 0; s < layout.count; ++s)
    {
        if (s == layout.lfeIndex)
            continue;
        int r = 0;
        for (int c = 1; c < 16; ++c)
            if (std::abs(plain.gain(s, c)) > std::abs(plain.gain(s, r)))
                r = c;
        ASSERT_GT(std::abs(plain.gain(s, r)), 1.0e-3f);

        for (int c = 0; c < 16; ++c)
        {
            const double lhs = static_cast<double>(weighted.gain(s, c)) * rE[orderOf(r)] * plain.gain(s, r);
            const double rhs = rE[orderOf(c)] * static_cast<double>(plain.gain(s, c)) * weighted.gain(s, r);
            EXPECT_NEAR(lhs, rhs, 1.0e-5 * std::abs(plain.gain(s, r) * weighted.gain(s, r)))
                << layout.name << " speaker " << s << " channel " << c;
        }

        const double rowFactor = weighted.gain(s, r) / (rE[orderOf(r)] * plain.gain(s, r));
        if (factor == 0.0)
            factor = rowFactor;
        EXPECT_NEAR(rowFactor, factor, 1.0e-5 * factor) << layout.name << " speaker " << s;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryLayout, DecoderLayout,
                         testing::Combine(testing::ValuesIn(layouts), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<LayoutCase, bool>>& testInfo)
                         {
                             return std::string(std::get<0>(testInfo.param).name)
                                    + (std::get<1>(testInfo.param) ? "MaxRE" : "Plain");
                         });

INSTANTIATE_TEST_SUITE_P(EveryLayout, DecoderWeighting, testing::ValuesIn(layouts),
                         [](const testing::TestParamInfo<LayoutCase>& testInfo)
                         { return std::string(testInfo.param.name); });

TEST(Decoder, SurroundLayoutsReproduceEachSpeakerDirectionOnItsOwnSpeaker)
{
    // With at most 16 speakers the plain decode is the regularised pseudo-inverse: a plane wave
    // from a speaker's own direction reaches that speaker only. These layouts have a centre
    // speaker, so the frontal wave lands on it alone at unit gain, which fixes the normalisation at
    // 1 and every speaker's own gain at 1 as well.
    struct Case
    {
        const char* name;
        const Layout* layout;
        int count;
    };
    const Case cases[] {{"5.1", &surround51, 6},
                        {"7.1", &surround71, 8},
                        {"5.1.4", &surround514, 10},
                        {"7.1.4", &surround714, 12}};
    for (const auto& [name, layout, count] : cases)
    {
        Decoder decoder;
        ASSERT_TRUE(decoder.configure(*layout, count, false)) << name;

        for (int s = 0; s < count; ++s)
        {
            const auto& speaker = (*layout)[static_cast<std::size_t>(s)];
            if (speaker.lfe)
                continue;
            const auto wave = quenda::reference::harmonics(speaker.azimuth * 180.0 / 3.14159265,
                                                           speaker.elevation * 180.0 / 3.14159265);
            const auto feeds = decodePlaneWave(decoder, wave, count);
            for (int r = 0; r < count; ++r)
                EXPECT_NEAR(feeds[static_cast<std::size_t>(r)], r == s ? 1.0f : 0.0f, 2.0e-3f)
                    << name << " wave from speaker " << s << " feed " << r;
        }
    }
}

TEST(Decoder, DecodeClearsFeedsAtAndBeyondTheCount)
{
    Decoder decoder;
    ASSERT_TRUE(decoder.configure(stereo, 2, true));
    const auto feeds = decodePlaneWave(decoder, quenda::reference::harmonics(0, 0), 6);
    EXPECT_GT(feeds[0], 0.1f);
    EXPECT_GT(feeds[1], 0.1f);
    for (std::size_t r = 2; r < 6; ++r)
        EXPECT_EQ(feeds[r], 0.0f) << r;
}

TEST(Decoder, AcceptsSpeakersAtThePolesAndIgnoresTheDirectionOfLfeSpeakers)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Layout layout = makeLayout({{30, 0}, {-30, 0}, {0, 0}, lfe});
    layout[3].azimuth = nan; // an LFE speaker has no direction to check
    layout[4] = {0.0f, 1.5707964f, false};
    Decoder decoder;
    EXPECT_TRUE(decoder.configure(layout, 5, false));
    EXPECT_EQ(decoder.getCount(), 5);
}

struct Failure
{
    const char* name;
    Layout layout;
    int count;
    bool alsoWithMaxRE = true;
};

Layout withSpeaker(Layout layout, std::size_t index, Speaker speaker)
{
    layout[index] = speaker;
    return layout;
}

const Failure failures[] {
    {"no speakers", stereo, 0},
    {"negative count", stereo, -1},
    {"seventeen speakers", surround916, 17},
    {"elevation above the pole", withSpeaker(surround51, 4, {1.9f, 1.6f, false}), 6},
    {"elevation below the pole", withSpeaker(surround51, 0, {0.5f, -1.6f, false}), 6},
    {"NaN azimuth", withSpeaker(stereo, 1, {std::numeric_limits<float>::quiet_NaN(), 0.0f, false}), 2},
    {"infinite azimuth", withSpeaker(stereo, 0, {std::numeric_limits<float>::infinity(), 0.0f, false}), 2},
    {"NaN elevation", withSpeaker(stereo, 0, {0.5f, std::numeric_limits<float>::quiet_NaN(), false}), 2},
    {"only an LFE speaker", makeLayout({lfe}), 1},
    {"only LFE speakers", makeLayout({lfe, lfe, lfe}), 3},
    // One speaker at 55 degrees: K(55) = 17.5 x^3 + 7.5 x^2 - 7.5 x - 1.5 at x = cos(55) is about
    // -0.03, so the frontal feed is about -0.002 and the normalisation lifts W alone to about
    // 0.0625 / 0.002 = 31, beyond the limit of 20 (the energy, about 4e-6, is above 1e-10).
    // The max-rE weights move the null (each order's share of the frontal feed changes), so only
    // the plain decoder is refused here.
    {"speaker in a null of the front", makeLayout({{55, 0}}), 1, false},
};

void PrintTo(const Failure& failure, std::ostream* os)
{
    *os << failure.name;
}

class DecoderFailure : public testing::TestWithParam<Failure>
{
};

TEST_P(DecoderFailure, LeavesTheDecoderUnconfiguredAndSilent)
{
    const auto& failure = GetParam();

    // Configured first, so the failure has something to undo.
    Decoder decoder;
    ASSERT_TRUE(decoder.configure(surround51, 6, true));
    ASSERT_EQ(decoder.getCount(), 6);

    EXPECT_FALSE(decoder.configure(failure.layout, failure.count, false));
    EXPECT_EQ(decoder.getCount(), 0);
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c)
            ASSERT_EQ(decoder.gain(r, c), 0.0f) << "row " << r << " channel " << c;

    const auto feeds = decodePlaneWave(decoder, quenda::reference::harmonics(20, 10), 16);
    for (float f : feeds)
        EXPECT_EQ(f, 0.0f);

    if (failure.alsoWithMaxRE)
    {
        Decoder fresh;
        EXPECT_FALSE(fresh.configure(failure.layout, failure.count, true));
        EXPECT_EQ(fresh.getCount(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryRefusal, DecoderFailure, testing::ValuesIn(failures),
                         quenda::testing::AlphanumericName {});

// A singular Gram matrix cannot be built from finite directions: the Gram matrix of the encoding
// is positive semi-definite and the 1e-4 on its diagonal lifts every eigenvalue to at least 1e-4,
// so even sixteen copies of one speaker keep every pivot far above 1e-12. The pivot check is
// therefore not reachable from configure's inputs; duplicates simply share the signal.
TEST(Decoder, DuplicateSpeakersStayInvertibleAndShareTheSignal)
{
    Layout layout {};
    for (auto& speaker : layout)
        speaker = {0.0f, 0.0f, false};
    Decoder decoder;
    ASSERT_TRUE(decoder.configure(layout, 16, false));
    for (int s = 0; s < 16; ++s)
        EXPECT_NEAR(frontalFeed(decoder, s), 0.25, 1.0e-5) << s; // 16 equal feeds of energy 1/16
}

} // namespace
