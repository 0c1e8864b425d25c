// Which output sets the plug-in renders, and the loudspeaker direction of each channel.

#include "processor/OutputFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using Set = juce::AudioChannelSet;

// One channel's intended loudspeaker direction, written in degrees and turned into radians by the
// tests before being compared with the processor's directions; lfe defaults to false, so only the
// LFE entry sets it.
struct Expected
{
    float azimuth;   // degrees, positive left
    float elevation; // degrees, positive up
    bool lfe = false;
};

// With left positive, each right-hand speaker mirrors its left partner (L at 30, R at -30), and
// the top layer sits at 45 degrees of elevation. C and LFE share the point {0, 0} and differ only
// in the lfe flag.
constexpr Expected L {30, 0}, R {-30, 0}, C {0, 0}, LFE {0, 0, true}, Ls {110, 0}, Rs {-110, 0}, Lss {90, 0},
    Rss {-90, 0}, Lsr {150, 0}, Rsr {-150, 0}, Tfl {45, 45}, Tfr {-45, 45}, Trl {135, 45}, Trr {-135, 45},
    Wl {60, 0}, Wr {-60, 0}, Tsl {90, 45}, Tsr {-90, 45};

struct LayoutCase
{
    const char* name;
    Set set;
    // Must hold exactly set.size() entries; the test checks this first so the index-by-index
    // comparison cannot drift out of step.
    std::vector<Expected> channels; // in the framework's channel order (ascending channel type)
};

// 5.1 uses Ls/Rs at ±110, while the 7.x sets use side Lss/Rss at ±90 plus rear Lsr/Rsr at ±150. In
// 7.1.4 and above the rear pair follows the four tops because the order is by ascending channel
// type.
const LayoutCase layouts[] {
    {"stereo", Set::stereo(), {L, R}},
    {"surround51", Set::create5point1(), {L, R, C, LFE, Ls, Rs}},
    {"surround71", Set::create7point1(), {L, R, C, LFE, Lss, Rss, Lsr, Rsr}},
    {"surround514", Set::create5point1point4(), {L, R, C, LFE, Ls, Rs, Tfl, Tfr, Trl, Trr}},
    {"surround714", Set::create7point1point4(), {L, R, C, LFE, Lss, Rss, Tfl, Tfr, Trl, Trr, Lsr, Rsr}},
    {"surround716",
     Set::create7point1point6(),
     {L, R, C, LFE, Lss, Rss, Tfl, Tfr, Trl, Trr, Lsr, Rsr, Tsl, Tsr}},
    {"surround916",
     Set::create9point1point6(),
     {L, R, C, LFE, Lss, Rss, Tfl, Tfr, Trl, Trr, Lsr, Rsr, Wl, Wr, Tsl, Tsr}},
};

// Gives gtest a readable name for the parameter in failure output, so it does not dump the
// struct's bytes.
void PrintTo(const LayoutCase& layout, std::ostream* os)
{
    *os << layout.name;
}

class SpeakerTable : public testing::TestWithParam<LayoutCase>
{
};

TEST_P(SpeakerTable, EveryChannelFacesItsLoudspeaker)
{
    const auto& layout = GetParam();
    // ASSERT rather than EXPECT: on a count mismatch every later index would be compared against
    // the wrong channel.
    ASSERT_EQ(layout.set.size(), static_cast<int>(layout.channels.size()));

    const auto speakers = quenda::speakersFor(layout.set);
    // Degrees to radians, with a 1e-6 radian tolerance; for example Ls at 110 degrees becomes 110
    // × 0.01745329 ≈ 1.9198622.
    constexpr float degree = 3.14159265f / 180.0f;
    // All 16 slots are checked, not just the layout's channels. Slots past the layout must read
    // {0, 0} and not LFE, so for stereo, slots 2 to 15 must be zero.
    for (std::size_t i = 0; i < 16; ++i)
    {
        const Expected e = i < layout.channels.size() ? layout.channels[i] : Expected {0, 0};
        EXPECT_NEAR(speakers[i].azimuth, e.azimuth * degree, 1.0e-6f) << layout.name << " channel " << i;
        EXPECT_NEAR(speakers[i].elevation, e.elevation * degree, 1.0e-6f) << layout.name << " channel " << i;
        EXPECT_EQ(speakers[i].lfe, e.lfe) << layout.name << " channel " << i;
    }
}

// Names each instance after its layout, for example ".../surround51"; the names contain only
// letters and digits, as gtest requires.
INSTANTIATE_TEST_SUITE_P(EveryLoudspeakerSet, SpeakerTable, testing::ValuesIn(layouts),
                         [](const testing::TestParamInfo<LayoutCase>& testInfo)
                         { return std::string(testInfo.param.name); });

TEST(OutputFormat, SurroundFiveOneHasItsLfeOnChannelThree)
{
    const auto speakers = quenda::speakersFor(Set::create5point1());
    // In 5.1 the order is L, R, C, LFE, Ls, Rs, so the LFE flag belongs on index 3 alone.
    EXPECT_TRUE(speakers[3].lfe);
    for (std::size_t i : {0u, 1u, 2u, 4u, 5u})
        EXPECT_FALSE(speakers[i].lfe) << i;
}

TEST(OutputFormat, NineOneSixFillsAllSixteenSpeakersWithTheWidesAtSixty)
{
    const auto set = Set::create9point1point6();
    // Confirms through the framework that channels 12 and 13 really are the wides before their
    // azimuths are checked; 1.0471976 is 60 × π / 180.
    ASSERT_EQ(set.size(), 16);
    EXPECT_EQ(set.getTypeOfChannel(12), Set::wideLeft);
    EXPECT_EQ(set.getTypeOfChannel(13), Set::wideRight);
    const auto speakers = quenda::speakersFor(set);
    EXPECT_NEAR(speakers[12].azimuth, 1.0471976f, 1.0e-6f); // 60 degrees
    EXPECT_NEAR(speakers[13].azimuth, -1.0471976f, 1.0e-6f);
}

TEST(OutputFormat, ChannelTypesOutsideTheLayoutsFaceTheFront)
{
    struct Case
    {
        Set::ChannelType type;
        float azimuth, elevation;
        bool lfe;
    };
    // Every named type of the table, then types no supported layout uses.
    const Case cases[] {{Set::leftCentre, 15, 0, false},
                        {Set::rightCentre, -15, 0, false},
                        {Set::centreSurround, 180, 0, false},
                        {Set::topMiddle, 0, 90, false},
                        {Set::topFrontCentre, 0, 45, false},
                        {Set::topRearCentre, 180, 45, false},
                        {Set::LFE2, 0, 0, false},
                        {Set::ambisonicACN0, 0, 0, false},
                        {Set::ambisonicACN9, 0, 0, false},
                        {Set::discreteChannel0, 0, 0, false},
                        {Set::unknown, 0, 0, false}};
    constexpr float degree = 3.14159265f / 180.0f;
    for (const auto& c : cases)
    {
        // The single-type lookup: types with their own direction get it, and LFE2 is not flagged
        // as LFE. Ambisonic, discrete and unknown types all fall back to the front at {0, 0}.
        const auto speaker = quenda::speakerFor(c.type);
        EXPECT_NEAR(speaker.azimuth, c.azimuth * degree, 1.0e-6f) << Set::getChannelTypeName(c.type);
        EXPECT_NEAR(speaker.elevation, c.elevation * degree, 1.0e-6f) << Set::getChannelTypeName(c.type);
        EXPECT_EQ(speaker.lfe, c.lfe) << Set::getChannelTypeName(c.type);
    }
}

TEST(OutputFormat, AmbisonicChannelsGetNoSpeakerDirection)
{
    // Third order gives 16 channels, and none of them may carry a direction or an LFE flag.
    const auto speakers = quenda::speakersFor(Set::ambisonic(3));
    for (const auto& s : speakers)
    {
        EXPECT_EQ(s.azimuth, 0.0f);
        EXPECT_EQ(s.elevation, 0.0f);
        EXPECT_FALSE(s.lfe);
    }
}

TEST(OutputFormat, SupportsExactlyTheEightSets)
{
    // Each set here must be accepted; this includes ambisonic order 3, alongside the seven
    // loudspeaker sets.
    const Set accepted[] {Set::stereo(),
                          Set::create5point1(),
                          Set::create7point1(),
                          Set::create5point1point4(),
                          Set::create7point1point4(),
                          Set::create7point1point6(),
                          Set::create9point1point6(),
                          Set::ambisonic(3)};
    for (const auto& set : accepted)
        EXPECT_TRUE(quenda::supportedOutput(set)) << set.getDescription();

    // Near neighbours of the accepted sets must be refused. 7.0.4 lacks the LFE, 5.1.2 and 7.1.2
    // have only two heights, and ambisonic orders other than 3 are out. Discrete sets are refused
    // even at matching counts, such as 6 for 5.1 or 16 for 9.1.6.
    const Set refused[] {Set::disabled(),
                         Set::mono(),
                         Set::createLCR(),
                         Set::quadraphonic(),
                         Set::create5point0(),
                         Set::create6point1(),
                         Set::create7point0(),
                         Set::create7point1SDDS(),
                         Set::create5point1point2(),
                         Set::create7point1point2(),
                         Set::create7point0point4(),
                         Set::ambisonic(0),
                         Set::ambisonic(1),
                         Set::ambisonic(2),
                         Set::ambisonic(4),
                         Set::discreteChannels(2),
                         Set::discreteChannels(6),
                         Set::discreteChannels(16)};
    for (const auto& set : refused)
        EXPECT_FALSE(quenda::supportedOutput(set)) << set.getDescription();
}

} // namespace
