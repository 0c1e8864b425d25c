// Solo across instances: every track publishes its solo switch and group once per block and is
// silenced, through the 5 ms level fade, while another live track of its group is soloed.
//
// Each silenced track is compared with a twin in a group of its own that gets the same input and
// parameters; solo, mute and group never reach the engine, so the track must be the twin times the
// fade level, sample for sample.

#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using namespace quenda::harness;
namespace index = quenda::index;

constexpr double rate = 48000.0;
constexpr int blockSize = 480;

/** The level of one track: a one-pole towards 1 (audible) or 0 (silenced), stepped per sample. */
struct Level
{
    double value = 1.0;
    double coefficient = fadeCoefficient(rate);

    double step(bool audible)
    {
        const double target = audible ? 1.0 : 0.0;
        value = target + (value - target) * (1.0 - coefficient);
        return value;
    }
};

/** Checks one block of a track against its twin under the level model, which it advances. */
void expectFaded(const Buffer& track, const Buffer& twin, Level& level, bool audible, const char* what)
{
    for (int i = 0; i < track.getNumSamples(); ++i)
    {
        const double g = level.step(audible);
        for (int c = 0; c < 2; ++c)
        {
            const double reference = twin.getSample(c, i);
            ASSERT_NEAR(track.getSample(c, i), reference * g, 5.0e-4 * std::abs(reference) + 1.0e-7)
                << what << ": sample " << i << " channel " << c << ", level " << g;
        }
    }
}

void expectIdentical(const Buffer& a, const Buffer& b, const char* what)
{
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ(a.getSample(c, i), b.getSample(c, i)) << what << ": sample " << i << " channel " << c;
}

float magnitude(const Buffer& buffer)
{
    return std::max(buffer.getMagnitude(0, 0, buffer.getNumSamples()),
                    buffer.getMagnitude(1, 0, buffer.getNumSamples()));
}

/** Tracks to run in step: all prepared at 48 kHz, a twin in group 16 as the unsilenced reference. */
class SoloScene : public ::testing::Test
{
protected:
    QuendaProcessor& make(float group)
    {
        tracks.push_back(std::make_unique<QuendaProcessor>());
        auto& track = *tracks.back();
        EXPECT_GE(track.getSceneSlot(), 0);
        setFromHost(track, index::group, group);
        prepare(track, rate, blockSize);
        return track;
    }

    void SetUp() override
    {
        twin = std::make_unique<QuendaProcessor>();
        setFromHost(*twin, index::group, 16.0f);
        prepare(*twin, rate, blockSize);
    }

    /** The next input block and the twin's output for it. */
    Buffer nextInput()
    {
        input = noise(2, blockSize, random);
        reference = processCopy(*twin, input);
        return input;
    }

    /** Lets every given track and the twin run until their placement and room have settled. */
    void prime(std::initializer_list<QuendaProcessor*> running)
    {
        for (int block = 0; block < 8; ++block)
        {
            nextInput();
            for (auto* track : running)
                processCopy(*track, input);
        }
    }

    std::vector<std::unique_ptr<QuendaProcessor>> tracks;
    std::unique_ptr<QuendaProcessor> twin;
    juce::Random random {2024};
    Buffer input, reference;
};

//==============================================================================
TEST_F(SoloScene, ASoloFadesTheRestOfItsGroupAndSparesOtherGroups)
{
    auto& soloist = make(1.0f);
    auto& sameGroup = make(1.0f);
    auto& otherGroup = make(2.0f);
    prime({&soloist, &sameGroup, &otherGroup});

    setFromHost(soloist, index::solo, 1.0f);
    Level level;
    for (int block = 0; block < 5; ++block)
    {
        nextInput();
        expectIdentical(processCopy(soloist, input), reference, "soloist");
        expectFaded(processCopy(sameGroup, input), reference, level, false, "same group");
        expectIdentical(processCopy(otherGroup, input), reference, "other group");
    }
    // 2400 samples are ten time constants: e^-10 of the level is left.
    EXPECT_NEAR(level.value, 4.54e-5, 1.0e-7);

    // Solo off: the track comes back along the same curve.
    setFromHost(soloist, index::solo, 0.0f);
    for (int block = 0; block < 5; ++block)
    {
        nextInput();
        processCopy(soloist, input);
        expectFaded(processCopy(sameGroup, input), reference, level, true, "same group returning");
    }
}

TEST_F(SoloScene, ASoloedMutedTrackIsSilentAndStillSilencesItsGroup)
{
    auto& soloist = make(4.0f);
    auto& sameGroup = make(4.0f);
    auto& otherGroup = make(5.0f);
    prime({&soloist, &sameGroup, &otherGroup});

    setFromHost(soloist, index::solo, 1.0f);
    setFromHost(soloist, index::mute, 1.0f);
    Level soloistLevel, groupLevel;
    float tail = 0.0f;
    for (int block = 0; block < 20; ++block)
    {
        nextInput();
        const auto soloOut = processCopy(soloist, input);
        const auto groupOut = processCopy(sameGroup, input);
        if (block < 5)
        {
            expectFaded(soloOut, reference, soloistLevel, false, "muted soloist");
            expectFaded(groupOut, reference, groupLevel, false, "same group");
        }
        else if (block >= 15) // 30 time constants later both are silent
            tail = std::max({tail, magnitude(soloOut), magnitude(groupOut)});
        expectIdentical(processCopy(otherGroup, input), reference, "other group");
    }
    EXPECT_LT(tail, 1.0e-9f);
    EXPECT_GT(magnitude(reference), 0.01f);
}

TEST_F(SoloScene, ASoloTakesEffectInTheOtherInstancesNextBlock)
{
    auto& soloist = make(1.0f);
    auto& first = make(1.0f);
    auto& second = make(1.0f);
    prime({&soloist, &first, &second});

    // The switch alone is not yet published: the other tracks play on until the soloist's audio
    // thread runs a block.
    setFromHost(soloist, index::solo, 1.0f);
    nextInput();
    expectIdentical(processCopy(first, input), reference, "before the soloist's block");
    expectIdentical(processCopy(second, input), reference, "before the soloist's block");
    processCopy(soloist, input);

    // From the very first sample of their next block both fade.
    Level firstLevel, secondLevel;
    nextInput();
    processCopy(soloist, input);
    const auto firstOut = processCopy(first, input);
    EXPECT_NEAR(firstOut.getSample(0, 0), reference.getSample(0, 0) * (1.0 - fadeCoefficient(rate)),
                1.0e-6 * std::abs(reference.getSample(0, 0)));
    expectFaded(firstOut, reference, firstLevel, false, "first");
    expectFaded(processCopy(second, input), reference, secondLevel, false, "second");

    // Switched off but not yet processed, the soloist's published word still holds.
    setFromHost(soloist, index::solo, 0.0f);
    nextInput();
    expectFaded(processCopy(first, input), reference, firstLevel, false, "first, solo still published");
    expectFaded(processCopy(second, input), reference, secondLevel, false, "second, solo still published");

    processCopy(soloist, input);
    nextInput();
    expectFaded(processCopy(first, input), reference, firstLevel, true, "first, released");
    expectFaded(processCopy(second, input), reference, secondLevel, true, "second, released");
}

TEST_F(SoloScene, TheSilenceFollowsTheSoloistsGroupAndEndsWhenItLeaves)
{
    auto& soloist = make(1.0f);
    auto& groupOne = make(1.0f);
    auto& groupTwo = make(2.0f);
    prime({&soloist, &groupOne, &groupTwo});

    Level one, two;
    bool soloistPresent = true;
    auto run = [&](bool oneAudible, bool twoAudible, const char* what)
    {
        for (int block = 0; block < 2; ++block)
        {
            nextInput();
            if (soloistPresent)
                processCopy(soloist, input);
            expectFaded(processCopy(groupOne, input), reference, one, oneAudible, what);
            expectFaded(processCopy(groupTwo, input), reference, two, twoAudible, what);
        }
    };

    setFromHost(soloist, index::solo, 1.0f);
    run(false, true, "soloist in group 1");

    setFromHost(soloist, index::group, 2.0f);
    run(true, false, "soloist moved to group 2");

    // Leaving the registry frees its slot word: nothing is soloed any more.
    tracks.erase(tracks.begin());
    soloistPresent = false;
    run(true, true, "soloist gone");
}

TEST_F(SoloScene, AnUnpreparedSoloistIsSilentAndPublishesNothingUntilPrepared)
{
    auto& listener = make(3.0f);
    prime({&listener});

    QuendaProcessor soloist; // registered, never prepared
    setFromHost(soloist, index::group, 3.0f);
    setFromHost(soloist, index::solo, 1.0f);

    Level level;
    for (int block = 0; block < 3; ++block)
    {
        nextInput();
        auto unprepared = processCopy(soloist, input);
        EXPECT_EQ(magnitude(unprepared), 0.0f) << "block " << block;
        expectIdentical(processCopy(listener, input), reference, "solo not published");
    }

    prepare(soloist, rate, blockSize);
    float soloistPeak = 0.0f;
    for (int block = 0; block < 3; ++block)
    {
        nextInput();
        soloistPeak = std::max(soloistPeak, magnitude(processCopy(soloist, input)));
        expectFaded(processCopy(listener, input), reference, level, false, "solo published");
    }
    EXPECT_GT(soloistPeak, 0.01f); // the soloist itself plays once its sound has travelled to the microphones
}

} // namespace
