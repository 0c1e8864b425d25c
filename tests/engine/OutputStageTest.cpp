// The per-sample output stage: field rotation and its smoothing, decoding to loudspeakers, the
// LFE feed and its two-stage lowpass, and the pass-through signal that bypass fades to.

#include "engine/OutputStage.h"
#include "engine/AmbisonicReference.h"

#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using quenda::hoa::Decoder;
using quenda::hoa::OutputStage;
using quenda::hoa::Speaker;
using Layout = std::array<Speaker, quenda::hoa::maxSpeakers>;

constexpr double sampleRate = 48000.0;
constexpr double pi = 3.14159265358979323846;

// At 48 kHz the 5 ms one-pole moves 1 - exp(-1/240) of the way per sample.
double settledAfter(int samples)
{
    return 1.0 - std::exp(-static_cast<double>(samples) / 240.0);
}

Speaker at(float azimuthDegrees, float elevationDegrees = 0.0f, bool lfe = false)
{
    return {azimuthDegrees * 3.14159265f / 180.0f, elevationDegrees * 3.14159265f / 180.0f, lfe};
}

Layout surround71()
{
    return {at(30), at(-30), at(0), at(0, 0, true), at(90), at(-90), at(150), at(-150)};
}

Layout surround51()
{
    return {at(30), at(-30), at(0), at(0, 0, true), at(110), at(-110)};
}

/** A stage, its decoder and target for one output format. */
struct Rig
{
    Rig(const Layout& layout, int outputs, bool ambisonic)
        : speakers(layout)
    {
        if (! ambisonic)
            decoder.configure(speakers, outputs, false);
        stage.prepare(sampleRate);
        target.ambisonic = ambisonic;
        target.decoder = &decoder;
        target.speakers = &speakers;
        target.numOutputs = outputs;
    }

    /** One sample; the field is copied so the caller's stays as it was. */
    void run(const std::array<float, 16>& field, float yaw, float lfeDb, float left = 0.0f,
             float right = 0.0f)
    {
        auto copy = field;
        stage.process(copy.data(), left, right, yaw, lfeDb, target, processed.data(), passThrough.data());
    }

    Layout speakers;
    Decoder decoder;
    OutputStage stage;
    OutputStage::Target target;
    std::array<float, 16> processed {};
    std::array<float, 16> passThrough {};
};

std::array<float, 16> toFloat(const quenda::reference::Field& field)
{
    std::array<float, 16> out {};
    for (std::size_t c = 0; c < 16; ++c)
        out[c] = static_cast<float>(field[c]);
    return out;
}

std::array<float, 16> ramp()
{
    std::array<float, 16> field {};
    for (std::size_t c = 0; c < 16; ++c)
        field[c] = static_cast<float>(c + 1);
    return field;
}

struct Rotation
{
    const char* name;
    float degrees;
    std::array<float, 16> input;
    std::array<float, 16> expected;
};

// Each (sine, cosine) pair of order m turns by m * phi: s' = s cos + k sin, k' = k cos - s sin.
// Channels 0, 2, 6 and 12 never move. Input channel c holds c + 1.
const Rotation rotations[] {
    // phi 90: m = 1 gives (k, -s); m = 2 turns by 180 (-s, -k); m = 3 turns by 270 (-k, s).
    {"quarter turn",
     90.0f,
     ramp(),
     {1.0f, 4.0f, 3.0f, -2.0f, -5.0f, 8.0f, 7.0f, -6.0f, -9.0f, -16.0f, -11.0f, 14.0f, 13.0f, -12.0f, -15.0f,
      10.0f}},
    // phi 30: m = 1 (cos 0.8660254, sin 0.5), m = 2 (0.5, 0.8660254), m = 3 (0, 1).
    // (1, 3) = (2 * 0.8660254 + 4 * 0.5, 4 * 0.8660254 - 2 * 0.5) = (3.7320508, 2.4641016)
    // (5, 7) = (9.1961524, 3.9282032); (11, 13) = (17.3923048, 6.1243557)
    // (4, 8) = (5 * 0.5 + 9 * 0.8660254, 9 * 0.5 - 5 * 0.8660254) = (10.2942286, 0.1698730)
    // (10, 14) = (11 * 0.5 + 15 * 0.8660254, 15 * 0.5 - 11 * 0.8660254) = (18.4903811, -2.0262794)
    // (9, 15) = (16, -10)
    {"thirty degrees",
     30.0f,
     ramp(),
     {1.0f, 3.7320508f, 3.0f, 2.4641016f, 10.2942286f, 9.1961524f, 7.0f, 3.9282032f, 0.1698730f, 16.0f,
      18.4903811f, 17.3923048f, 13.0f, 6.1243557f, -2.0262794f, -10.0f}},
    // phi -45 on the second- and third-order pairs alone: m = 2 turns by -90 (-k, s),
    // m = 3 by -135: cos -0.7071068, sin -0.7071068, so (s, k) = (1, 0) becomes
    // (-0.7071068, 0.7071068).
    {"second and third order at minus 45",
     -45.0f,
     {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 2.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 3.0f, 0.0f},
     {0.0f, 0.0f, 0.0f, 0.0f, -2.0f, 0.0f, 0.0f, 0.0f, 1.0f, -0.70710678f, -3.0f, 0.0f, 0.0f, 0.0f, 0.0f,
      0.70710678f}},
};

void PrintTo(const Rotation& rotation, std::ostream* os)
{
    *os << rotation.name;
}

class FieldRotation : public testing::TestWithParam<Rotation>
{
};

TEST_P(FieldRotation, TurnsEachPairByItsOrder)
{
    const auto& r = GetParam();
    auto field = r.input;
    OutputStage::rotate(field.data(), r.degrees * 3.14159265f / 180.0f);
    for (std::size_t c = 0; c < 16; ++c)
        EXPECT_NEAR(field[c], r.expected[c], 1.0e-5f) << r.name << " channel " << c;
}

INSTANTIATE_TEST_SUITE_P(HandWorked, FieldRotation, testing::ValuesIn(rotations),
                         quenda::testing::AlphanumericName {});

TEST(OutputStage, RotationMovesAPlaneWaveToTheTurnedDirection)
{
    for (double azimuth : {0.0, 40.0, -120.0})
        for (double elevation : {0.0, 30.0, -60.0})
            for (double turn : {90.0, -35.0, 170.0})
            {
                auto field = toFloat(quenda::reference::harmonics(azimuth, elevation));
                OutputStage::rotate(field.data(), static_cast<float>(quenda::reference::radians(turn)));
                const auto expected = quenda::reference::harmonics(azimuth + turn, elevation);
                for (std::size_t c = 0; c < 16; ++c)
                    EXPECT_NEAR(field[c], expected[c], 2.0e-5)
                        << "az " << azimuth << " el " << elevation << " turn " << turn << " channel " << c;
            }
}

TEST(OutputStage, FieldYawGlidesWithFiveMilliseconds)
{
    Rig rig(surround51(), 6, false);
    const auto field = quenda::reference::front;
    for (int i = 0; i < 240; ++i)
        rig.run(field, 90.0f, -60.0f);
    EXPECT_NEAR(rig.stage.getFieldYaw(), 0.5 * pi * settledAfter(240), 1.0e-5);

    for (int i = 0; i < 240; ++i)
        rig.run(field, 90.0f, -60.0f);
    EXPECT_NEAR(rig.stage.getFieldYaw(), 0.5 * pi * settledAfter(480), 1.0e-5);
}

TEST(OutputStage, QuarterTurnSendsTheFrontToTheLeftSpeaker)
{
    Rig rig(surround71(), 8, false);
    for (int i = 0; i < 9600; ++i) // 40 time constants
        rig.run(quenda::reference::front, 90.0f, -60.0f);

    // The turned front is a plane wave from +90 degrees: what the decoder makes of that wave.
    const auto fromLeft = toFloat(quenda::reference::harmonics(90.0, 0.0));
    float expected[16] {};
    rig.decoder.decode(fromLeft.data(), expected, 8);

    int loudest = 0;
    for (int k = 0; k < 8; ++k)
    {
        EXPECT_NEAR(rig.processed[static_cast<std::size_t>(k)], expected[k], 1.0e-4f) << "speaker " << k;
        if (std::abs(rig.processed[static_cast<std::size_t>(k)])
            > std::abs(rig.processed[static_cast<std::size_t>(loudest)]))
            loudest = k;
    }
    EXPECT_EQ(loudest, 4);                        // Left Surround Side, +90 degrees
    EXPECT_NEAR(rig.processed[4], 1.0f, 2.0e-3f); // the plain decode reproduces a speaker direction
}

TEST(OutputStage, QuarterTurnInAmbisonicOutputMovesXIntoY)
{
    Rig rig({}, 16, true);
    const auto field = ramp();
    for (int i = 0; i < 9600; ++i)
        rig.run(field, 90.0f, -60.0f);

    // Rotated by +90 degrees: channel 1 takes channel 3 (value 4), channel 3 takes -channel 1.
    // The single-precision glide comes to rest within about 1.5e-5 rad of its target, which the
    // third-order pairs (values up to 16, turned by 3 phi) see as a few 1e-4.
    EXPECT_NEAR(rig.processed[1], 4.0f, 1.0e-4f);
    EXPECT_NEAR(rig.processed[3], -2.0f, 1.0e-4f);
    for (std::size_t c = 0; c < 16; ++c)
        EXPECT_NEAR(rig.processed[c], rotations[0].expected[c], 1.0e-3f) << c;
}

TEST(OutputStage, FieldYawJumpTurnsBackThroughZero)
{
    Rig rig(surround51(), 6, false);
    const auto field = quenda::reference::front;
    for (int i = 0; i < 9600; ++i)
        rig.run(field, 170.0f, -60.0f);
    const double start = 170.0 * pi / 180.0;
    ASSERT_NEAR(rig.stage.getFieldYaw(), start, 1.0e-4);

    // The angle is a plain number: 170 -> -170 runs 340 degrees back through 0, reaching 0 when
    // exp(-n / 240) = 170 / 340, at n = 240 * ln 2 = 166.4 samples (3.5 ms).
    double previous = rig.stage.getFieldYaw();
    int crossing = -1;
    for (int n = 0; n < 9600; ++n)
    {
        rig.run(field, -170.0f, -60.0f);
        const double now = rig.stage.getFieldYaw();
        ASSERT_LE(now, previous) << "sample " << n; // never turns the other way round
        if (crossing < 0 && now <= 0.0)
            crossing = n;
        previous = now;
    }
    EXPECT_EQ(crossing, 166);
    EXPECT_NEAR(rig.stage.getFieldYaw(), -start, 1.0e-4);
}

TEST(OutputStage, LfeIsSilentAtMinusSixty)
{
    for (float db : {-60.0f, -59.9f})
    {
        Rig rig(surround51(), 6, false);
        for (int i = 0; i < 4800; ++i)
        {
            rig.run(quenda::reference::front, 0.0f, db);
            ASSERT_EQ(rig.processed[3], 0.0f) << db << " dB, sample " << i;
        }
    }

    // Just above the threshold the feed is on: 10^(-59.8/20) = 0.0010233 times W at DC.
    Rig rig(surround51(), 6, false);
    for (int i = 0; i < 48000; ++i)
        rig.run(quenda::reference::front, 0.0f, -59.8f);
    EXPECT_NEAR(rig.processed[3], 0.0010233f, 1.0e-6f);
}

TEST(OutputStage, LfeGainGlidesWithFiveMillisecondsAndSettlesOnTheDcLevel)
{
    Rig rig(surround51(), 6, false);
    for (int i = 0; i < 240; ++i)
        rig.run(quenda::reference::front, 0.0f, -6.0f);
    // 10^(-6/20) = 0.50118723
    EXPECT_NEAR(rig.stage.getLfeGain(), 0.50118723 * settledAfter(240), 1.0e-5);

    for (int i = 0; i < 48000; ++i)
        rig.run(quenda::reference::front, 0.0f, -6.0f);
    EXPECT_NEAR(rig.processed[3], 0.50118723f, 2.0e-5f); // a DC W passes both lowpasses whole
}

TEST(OutputStage, LfeFeedIsTwoCascaded120HzOnePoles)
{
    // k = 1 - exp(-2 pi 120 / 48000) = 0.01558524, w = 2 pi 120 / 48000 = 0.01570796.
    // One stage: |k / (1 - (1 - k) e^-jw)|^2 = k^2 / (1 - 2 (1 - k) cos w + (1 - k)^2), and two
    // identical stages multiply their magnitudes, so the cascade's magnitude is that expression:
    // 0.00024290 / 0.00048580 = 0.5000103 (-6.02 dB, -3 dB per stage).
    Rig rig(surround51(), 6, false);
    EXPECT_NEAR(rig.stage.getLfeCoefficient(), 0.01558524f, 1.0e-7f);

    const double w = 2.0 * pi * 120.0 / sampleRate;
    std::array<float, 16> field {};
    std::vector<double> lfe;
    for (int n = 0; n < 96000; ++n)
    {
        field[0] = static_cast<float>(std::sin(w * n));
        rig.run(field, 0.0f, 0.0f);
        if (n >= 48000)
            lfe.push_back(rig.processed[3]);
    }

    // Amplitude over 120 whole periods (400 samples each), by correlation with sine and cosine.
    double s = 0.0, c = 0.0;
    for (std::size_t i = 0; i < lfe.size(); ++i)
    {
        const double phase = w * static_cast<double>(i + 48000);
        s += lfe[i] * std::sin(phase);
        c += lfe[i] * std::cos(phase);
    }
    const double amplitude = 2.0 * std::hypot(s, c) / static_cast<double>(lfe.size());
    EXPECT_NEAR(amplitude, 0.5000103, 2.0e-5);
}

TEST(OutputStage, LfeFeedDoesNotNeedAConfiguredDecoder)
{
    Rig rig(surround51(), 6, false);
    rig.decoder = Decoder {}; // count 0: decoded speakers silent
    for (int i = 0; i < 48000; ++i)
        rig.run(quenda::reference::front, 0.0f, 0.0f, 0.4f, -0.2f);
    for (std::size_t k : {0u, 1u, 2u, 4u, 5u})
        EXPECT_EQ(rig.processed[k], 0.0f) << k;
    EXPECT_NEAR(rig.processed[3], 1.0f, 5.0e-5f);
    EXPECT_EQ(rig.passThrough[0], 0.4f);
    EXPECT_EQ(rig.passThrough[1], -0.2f);
}

TEST(OutputStage, LoudspeakerPassThroughIsTheRawInputOnTheFirstTwoChannels)
{
    Rig rig(surround71(), 8, false);
    rig.passThrough.fill(9.0f);
    rig.run(ramp(), 45.0f, 0.0f, 0.25f, -0.75f);
    EXPECT_EQ(rig.passThrough[0], 0.25f);
    EXPECT_EQ(rig.passThrough[1], -0.75f);
    for (std::size_t k = 2; k < 8; ++k)
        EXPECT_EQ(rig.passThrough[k], 0.0f) << k;
}

TEST(OutputStage, AmbisonicPassThroughIsTheInputAsAStereoPairOfPlaneWaves)
{
    // 0.5 * left at +30 plus 0.5 * right at -30. At +30: X 0.8660254, Y 0.5, so the gains are
    // W 1, Y 0.5, X 0.8660254, c4 0.75, c6 -0.5, c8 0.4330127, c9 0.7905694, c11 -0.3061862,
    // c13 -0.5303301, everything else 0; -30 flips the sine-type ones (1, 4, 9, 11).
    const float left = 1.0f;
    Rig rig({}, 16, true);
    for (int i = 0; i < 9600; ++i)
        rig.run(ramp(), 90.0f, 0.0f, left, 0.0f); // the pass-through is not turned by the yaw

    const std::array<float, 16> leftOnly {
        0.5f,        0.25f,       0.0f, 0.4330127f,   0.375f, 0.0f,         -0.25f, 0.0f,
        0.21650635f, 0.39528470f, 0.0f, -0.15309311f, 0.0f,   -0.26516504f, 0.0f,   0.0f};
    for (std::size_t c = 0; c < 16; ++c)
        EXPECT_NEAR(rig.passThrough[c], leftOnly[c], 1.0e-6f) << c;
    EXPECT_GT(rig.passThrough[1], 0.0f);

    // Left 0.3, right -0.6: W 0.5 * (L + R), sine-type channels scale with L - R.
    rig.run(ramp(), 90.0f, 0.0f, 0.3f, -0.6f);
    EXPECT_NEAR(rig.passThrough[0], -0.15f, 1.0e-6f);
    EXPECT_NEAR(rig.passThrough[1], 0.225f, 1.0e-6f);
    EXPECT_NEAR(rig.passThrough[3], -0.12990381f, 1.0e-6f);
    EXPECT_NEAR(rig.passThrough[9], 0.35575623f, 1.0e-6f);
    EXPECT_NEAR(rig.passThrough[13], 0.07954951f, 1.0e-6f);
}

TEST(OutputStage, AmbisonicOutputLeavesTheLfeStatesAtRest)
{
    // Sixteen channels of AmbiX carry no LFE; after ambisonic samples the lowpass must still be at
    // rest, which shows when the same stage then feeds a loudspeaker target from silence.
    Rig rig(surround51(), 6, false);
    OutputStage::Target ambisonic;
    ambisonic.ambisonic = true;
    ambisonic.numOutputs = 16;
    std::array<float, 16> processed {}, passThrough {};
    for (int i = 0; i < 4800; ++i)
    {
        auto field = quenda::reference::front;
        rig.stage.process(field.data(), 0.0f, 0.0f, 0.0f, 0.0f, ambisonic, processed.data(),
                          passThrough.data());
    }
    rig.run({}, 0.0f, 0.0f);
    EXPECT_EQ(rig.processed[3], 0.0f);
}

TEST(OutputStage, ResetReturnsYawAndLfeToZero)
{
    Rig rig(surround51(), 6, false);
    for (int i = 0; i < 4800; ++i)
        rig.run(quenda::reference::front, 60.0f, 0.0f);
    rig.stage.reset();
    EXPECT_EQ(rig.stage.getFieldYaw(), 0.0f);
    EXPECT_EQ(rig.stage.getLfeGain(), 0.0f);
    rig.run({}, 0.0f, -60.0f);
    EXPECT_EQ(rig.processed[3], 0.0f);
}

} // namespace
