// The process-wide track registry: slots and default names, names and colours, snapshots, remote
// parameter writes with and without group link, artwork, and what happens when all 128 slots are
// taken.
//
// The registry is shared by every test in this executable and every processor registers itself, so
// each test counts what is registered when it starts and cleans up what it adds.

#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <set>
#include <thread>

namespace
{
using namespace quenda::harness;
using quenda::SharedScene;
using quenda::TrackSnapshot;
namespace index = quenda::index;

/** Who wrote what, in call order; shared by the fake tracks of one test. */
struct WriteLog
{
    struct Write
    {
        juce::String id;
        int index;
        float value;
    };
    std::vector<Write> writes;
};

/** A registry entry that is not a processor: its own parameter atomics, a write function that stores
    into them and logs the call, and a fixed output description. Leaves the registry when destroyed. */
class FakeTrack
{
public:
    // The group value goes into its parameter slot before add() so the registry sees the fake's
    // group from the start. Every other parameter starts at 0, and the tests compare against that
    // to prove that no write arrived.
    FakeTrack(float group, WriteLog* logIn = nullptr)
        : id("fake-" + juce::Uuid().toString())
        , log(logIn)
    {
        for (auto& value : storage)
            value.store(0.0f);
        storage[index::group].store(group);
    }

    // Removal by id makes each test undo its own registration in the shared registry. Removing an
    // id that is already gone does nothing (see the repeated removal below), so a fake that a test
    // removed by hand still destroys quietly.
    ~FakeTrack() { scene().remove(id); }

    // The pointers and the write lambda refer into this object, so fakes live behind unique_ptr
    // and never move while registered. The slot returned is -1 when the registry is full, and it
    // is also stored in slot.
    int add()
    {
        // Value-initialised, so any entry the loop did not fill would be null rather than garbage.
        std::array<std::atomic<float>*, quenda::numParameters> pointers {};
        for (std::size_t i = 0; i < pointers.size(); ++i)
            pointers[i] = &storage[i];
        // The lambda logs the call and then stores the value, so every logged write also shows in
        // value(), and write order across fakes sharing one log is exactly the registry's call
        // order.
        slot = scene().add(id, pointers, &peak,
                           [this](int i, float value)
                           {
                               if (log != nullptr)
                                   log->writes.push_back({id, i, value});
                               storage[static_cast<std::size_t>(i)].store(value);
                           });
        // This runs even when add() was refused. The id starts with the five characters of
        // "fake-", so substring(5, 9) takes the first four characters of the Uuid text, which
        // makes the output description differ per fake.
        scene().publishOutput(id, {false, "fake output " + id.substring(5, 9)});
        return slot;
    }

    // No bounds check; callers pass indices below quenda::numParameters.
    float value(int i) const { return storage[static_cast<std::size_t>(i)].load(); }

    // Looks the fake up only in the listing of its current group, so it yields nullopt when the
    // fake is unregistered or in group 0, whose snapshot is empty. Each call takes a snapshot,
    // which takes the held peak (see the peak test below).
    std::optional<TrackSnapshot> entry() const
    {
        for (auto& track : scene().snapshot(quenda::groupNumber(value(index::group))))
            if (track.id == id)
                return track;
        return std::nullopt;
    }

    // A fresh Uuid per fake lets any number of fakes coexist with processors in the one registry.
    const juce::String id;
    WriteLog* log;
    std::array<std::atomic<float>, quenda::numParameters> storage;
    std::atomic<float> peak {0.0f};
    // Stays -1 until add() is called, and is overwritten with -1 when the registry refuses.
    int slot = -1;
};

using Fakes = std::vector<std::unique_ptr<FakeTrack>>;

// The fakes vector owns every fake for the test's duration, so all of them leave the registry when
// it goes out of scope, even after a failed ASSERT returns early.
FakeTrack& addFake(Fakes& fakes, float group, WriteLog* log = nullptr)
{
    fakes.push_back(std::make_unique<FakeTrack>(group, log));
    fakes.back()->add();
    return *fakes.back();
}

// Copies each atomic slot word so occupancy can be compared before and after. A freed slot reads
// 0, as the first test checks after a removal.
std::vector<int> slotWords()
{
    std::vector<int> words;
    for (const auto& word : scene().slots)
        words.push_back(word.load());
    return words;
}

/** Name, colour and artwork of every listed track, group by group, for before/after comparisons. */
juce::StringArray listing()
{
    // Only groups 1 to 16 are visited because snapshots of 0, -1 and 17 are empty. Joining the
    // fields into one string per track makes any change to name, colour, artwork or membership
    // show as a difference.
    juce::StringArray lines;
    for (int group = 1; group <= 16; ++group)
        for (const auto& track : scene().snapshot(group))
            lines.add(juce::String(group) + " " + track.id + " " + track.name + " " + track.colour.toString()
                      + " " + juce::String(track.artwork));
    return lines;
}

juce::String defaultName(int slot)
{
    // Slot numbers are 0-based and names 1-based: slot 0 is "Track 1", slot 4 is "Track 5".
    return "Track " + juce::String(slot + 1);
}

//==============================================================================
TEST(SharedSceneSlots, The129thAddIsRefusedAndLeavesTheRegistryUnchanged)
{
    // Tracks left by other tests still count, so the loop fills only the slots still free.
    const int before = scene().size();
    ASSERT_LE(before, SharedScene::maxSlots);

    Fakes fakes;
    std::set<int> slots;
    for (int i = before; i < SharedScene::maxSlots; ++i)
    {
        // i % 4 spreads the fill over groups 1 to 4 (i = 5 gives group 2), so listing() covers
        // several groups.
        auto& fake = addFake(fakes, static_cast<float>(1 + i % 4));
        ASSERT_GE(fake.slot, 0);
        ASSERT_LT(fake.slot, SharedScene::maxSlots);
        // std::set::insert returns false in .second for a slot already seen.
        EXPECT_TRUE(slots.insert(fake.slot).second) << "slot " << fake.slot << " given twice";
        EXPECT_EQ(fake.entry()->name, defaultName(fake.slot));
    }
    // Every slot word is nonzero once all slots are taken.
    ASSERT_EQ(scene().size(), SharedScene::maxSlots);
    for (const auto word : slotWords())
        EXPECT_NE(word, 0);

    const auto wordsBefore = slotWords();
    const auto listed = listing();

    FakeTrack extra(1.0f);
    // A full registry returns -1 and leaves slots, size and every listed field exactly as they
    // were.
    EXPECT_EQ(extra.add(), -1);
    EXPECT_EQ(scene().size(), SharedScene::maxSlots);
    EXPECT_EQ(slotWords(), wordsBefore);
    EXPECT_EQ(listing(), listed);

    // Lookups by the refused id find nothing.
    scene().metadata(extra.id, "Ghost", juce::Colour(0xff00ff00));
    // The refused id has no entry, so artwork, metadata and a linked write must all fall through
    // without touching any track. The fake's x stays at its initial 0 because its write lambda was
    // never registered.
    scene().setArtwork(extra.id, 3);
    scene().set(extra.id, index::x, 0.5f, true);
    EXPECT_EQ(extra.value(index::x), 0.0f);
    EXPECT_EQ(listing(), listed);
    EXPECT_FALSE(extra.entry().has_value());

    // One leaving frees exactly its slot, which the next add takes with that slot's default name.
    auto& leaving = *fakes[fakes.size() / 2];
    const int freed = leaving.slot;
    scene().remove(leaving.id);
    EXPECT_EQ(scene().slots[static_cast<std::size_t>(freed)].load(), 0);
    EXPECT_EQ(scene().size(), SharedScene::maxSlots - 1);
    // The refused fake retries and now gets exactly the freed slot, plus that slot's default name.
    EXPECT_EQ(extra.add(), freed);
    EXPECT_EQ(extra.entry()->name, defaultName(freed));
}

TEST(SharedSceneSlots, AProcessorBeyondTheLimitPlaysUnlistedAndIsNeverSilencedBySolo)
{
    // 48000 Hz with 256-sample blocks: 60 blocks are 15360 samples.
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;

    // Registered before the registry fills: one in group 1 that the solo must silence, one in group
    // 2 as the untouched reference.
    QuendaProcessor silenced, reference;
    // Processors register themselves on construction, so both hold slots before the fill below.
    ASSERT_GE(silenced.getSceneSlot(), 0);
    ASSERT_GE(reference.getSceneSlot(), 0);
    // Moving the reference to group 2 keeps it out of the group-1 solo, so its output is the
    // unaffected baseline.
    setFromHost(reference, index::group, 2.0f);

    Fakes fakes;
    // Fills every remaining slot with group-1 fakes; the first of them becomes the soloed track.
    while (scene().size() < SharedScene::maxSlots)
        ASSERT_GE(addFake(fakes, 1.0f).slot, 0);

    QuendaProcessor unregistered;
    // Constructed after the fill, so registration is refused and it carries slot -1.
    EXPECT_EQ(unregistered.getSceneSlot(), -1);
    EXPECT_FALSE(allListedIds().contains(unregistered.getInstanceId()));
    EXPECT_FALSE(sceneEntry(unregistered).has_value());

    // A remote write or a rename for it goes nowhere.
    const float xBefore = rawValue(unregistered, index::x);
    // A linked write by its id reaches nothing, because the id is unknown to the registry.
    scene().set(unregistered.getInstanceId(), index::x, 0.9f, true);
    EXPECT_EQ(rawValue(unregistered, index::x), xBefore);
    unregistered.updateTrackProperties({"Piccolo", juce::Colour(0xff0000ff)});
    EXPECT_FALSE(allListedIds().contains(unregistered.getInstanceId()));

    // Its saved state has no scene entry to copy the track properties from.
    juce::MemoryBlock saved;
    // The saved state still serialises, but without the attributes that would have come from a
    // scene entry.
    unregistered.getStateInformation(saved);
    const auto xml =
        juce::AudioProcessor::getXmlFromBinary(saved.getData(), static_cast<int>(saved.getSize()));
    ASSERT_NE(xml, nullptr);
    EXPECT_FALSE(xml->hasAttribute("trackName"));
    EXPECT_FALSE(xml->hasAttribute("instrumentArtwork"));

    // A soloed track in group 1, published the way an audio thread publishes it.
    ASSERT_TRUE(scene().publishAndCheckAudible(fakes.front()->slot, true, 1));

    for (auto* p : {&silenced, &reference, &unregistered})
        prepare(*p, rate, blockSize);

    // A fixed seed makes the noise, and so every sample comparison, reproducible.
    juce::Random random(41);
    double unregisteredEnergy = 0.0, silencedTail = 0.0;
    for (int block = 0; block < 60; ++block)
    {
        const auto input = noise(2, blockSize, random);
        // The same input block goes through all three processors, so sample-exact equality with
        // the reference proves that the solo has no effect on the unregistered processor.
        const auto heard = processCopy(unregistered, input);
        const auto expected = processCopy(reference, input);
        const auto faded = processCopy(silenced, input);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ(heard.getSample(c, i), expected.getSample(c, i))
                    << "block " << block << " channel " << c << " sample " << i;

        // Summing channel-0 RMS over all 60 blocks and requiring more than 0.1 rules out passing
        // the equality check because both outputs were silent.
        unregisteredEnergy += heard.getRMSLevel(0, 0, blockSize);
        if (block >= 50) // 50 blocks are 12800 samples, some 53 time constants of the fade
            silencedTail += faded.getMagnitude(0, 0, blockSize) + faded.getMagnitude(1, 0, blockSize);
    }
    EXPECT_GT(unregisteredEnergy, 0.1);
    EXPECT_LT(silencedTail, 1.0e-12);
    // Nothing in the registry ever takes this processor's peak, so it still holds one.
    EXPECT_GT(unregistered.getPeak(), 0.0f);
}

TEST(SharedSceneSlots, AFreedSlotIsReusedWithTheDefaultNameItHad)
{
    Fakes fakes;
    // All three go to group 6 so snapshot(6) can be compared as a whole. This relies on no other
    // live track sitting in group 6.
    auto& first = addFake(fakes, 6.0f);
    auto& second = addFake(fakes, 6.0f);
    auto& third = addFake(fakes, 6.0f);
    ASSERT_GE(first.slot, 0);
    // Requires slots to be handed out in increasing order within one test.
    EXPECT_LT(first.slot, second.slot); // lowest free slot first
    EXPECT_LT(second.slot, third.slot);
    const auto secondName = second.entry()->name;
    EXPECT_EQ(secondName, defaultName(second.slot));
    // Exact names can be checked only when nothing else was registered, because otherwise the free
    // slots start elsewhere.
    if (scene().size() == 3) // nothing else registered: the very first slots
    {
        EXPECT_EQ(first.entry()->name, "Track 1");
        EXPECT_EQ(secondName, "Track 2");
        EXPECT_EQ(third.entry()->name, "Track 3");
    }

    scene().remove(second.id);
    scene().remove(second.id); // a second removal of the same id does nothing
    auto ids = [](const std::vector<TrackSnapshot>& tracks)
    {
        juce::StringArray result;
        for (const auto& track : tracks)
            result.add(track.id);
        return result;
    };
    // The removed track drops out of the listing, and the others keep their relative order.
    EXPECT_EQ(ids(scene().snapshot(6)), juce::StringArray(first.id, third.id));

    auto& fourth = addFake(fakes, 6.0f);
    // The lowest free slot is now second's old one, so the new fake takes it and inherits the name
    // that slot produces.
    EXPECT_EQ(fourth.slot, second.slot);
    EXPECT_EQ(fourth.entry()->name, secondName);
    // Listed in registration order, not slot order.
    EXPECT_EQ(ids(scene().snapshot(6)), juce::StringArray(first.id, third.id, fourth.id));
}

//==============================================================================
struct MetadataCase
{
    const char* label;
    juce::String name;
    juce::uint32 colour;
    // When true, the expected name is the one the track had before and storedName is unused.
    bool keepsName;
    juce::String storedName; // when the name is taken
};

class SharedSceneMetadata : public ::testing::TestWithParam<MetadataCase>
{
};

// Checks the default state first: the default colour and artwork -1. metadata() must then set the
// colour unconditionally, apply the name rule, and leave artwork alone.
TEST_P(SharedSceneMetadata, TakesANonEmptyNameCutTo64CharactersAndAlwaysTheColour)
{
    const auto& c = GetParam();
    Fakes fakes;
    auto& track = addFake(fakes, 2.0f);
    const auto before = *track.entry();
    // The default colour of a fresh entry; the host-track cases expect the same value when the
    // host gives no colour.
    EXPECT_EQ(before.colour.getARGB(), 0xffd6bc86u);
    EXPECT_EQ(before.artwork, -1);

    scene().metadata(track.id, c.name, juce::Colour(c.colour));
    const auto after = *track.entry();
    EXPECT_EQ(after.name, c.keepsName ? before.name : c.storedName);
    EXPECT_EQ(after.colour.getARGB(), c.colour);
    EXPECT_EQ(after.artwork, before.artwork);
}

// clang-format off
const MetadataCase metadataCases[] {
    {"EmptyNameChangesOnlyTheColour",  "",                 0xff112233, true,  {}},
    {"PlainName",                      "Cellos",           0xff445566, false, "Cellos"},
    {"SeventyCharactersAreCutTo64",    repeated("abcdefghij", 7), 0xff000001, false, repeated("abcdefghij", 6) + "abcd"},
    {"SixtyFourCharactersStayWhole",   repeated("x", 64),  0xffd6bc86, false, repeated("x", 64)},
    {"CutCountsCharactersNotBytes",    repeated(juce::String::fromUTF8("\xc3\xa9"), 70), 0x80ff0000, false,
                                       repeated(juce::String::fromUTF8("\xc3\xa9"), 64)},
    {"TransparentColourIsStoredAsGiven", "Harp",           0x00000000, false, "Harp"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(SharedScene, SharedSceneMetadata, ::testing::ValuesIn(metadataCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.label); });

TEST(SharedSceneMetadataLookup, AnUnknownIdChangesNothing)
{
    Fakes fakes;
    auto& track = addFake(fakes, 2.0f);
    const auto listed = listing();
    scene().metadata("no such track", "Renamed", juce::Colour(0xff010101));
    // An upper-cased copy of a real id still counts as unknown.
    scene().metadata(track.id.toUpperCase(), "Renamed", juce::Colour(0xff010101)); // ids compare exactly
    EXPECT_EQ(listing(), listed);
}

//==============================================================================
struct HostTrackCase
{
    const char* label;
    juce::String hostName;
    // A zero colour means no host colour. The transparent-red case shows that only the all-zero
    // value is treated this way.
    juce::uint32 hostColour; // 0: the host gave no colour
    juce::String expectedName;
    juce::uint32 expectedColour;
};

class HostTrackProperties : public ::testing::TestWithParam<HostTrackCase>
{
};

// The name is set to "Before" first, so each case can show whether the host name replaced it or
// left it.
TEST_P(HostTrackProperties, ReachTheSceneEntryOfTheInstance)
{
    const auto& c = GetParam();
    QuendaProcessor processor;
    ASSERT_GE(processor.getSceneSlot(), 0);
    EXPECT_EQ(sceneEntry(processor)->name, defaultName(processor.getSceneSlot()));
    scene().metadata(processor.getInstanceId(), "Before", juce::Colour(0xff010203));

    // Per the cases: an empty name keeps "Before", and colour 0 resets to the default colour.
    // 0x00ff0000 has zero alpha but is kept as given. Unlike metadata(), which stored 0x00000000
    // as given, this path resets 0 to the default.
    processor.updateTrackProperties({c.hostName, juce::Colour(c.hostColour)});

    const auto entry = sceneEntry(processor);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->name, c.expectedName);
    EXPECT_EQ(entry->colour.getARGB(), c.expectedColour);
}

// clang-format off
const HostTrackCase hostTrackCases[] {
    {"NothingGivenResetsOnlyTheColour", "",      0x00000000, "Before", 0xffd6bc86},
    {"NameWithoutColour",               "Horns", 0x00000000, "Horns",  0xffd6bc86},
    {"ColourWithoutName",               "",      0xff336699, "Before", 0xff336699},
    {"TransparentRedIsAColour",         "Tuba",  0x00ff0000, "Tuba",   0x00ff0000},
    {"LongNameIsCut",                   repeated("0123456789", 7), 0xff102030, repeated("0123456789", 6) + "0123",
                                        0xff102030},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(SharedScene, HostTrackProperties, ::testing::ValuesIn(hostTrackCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.label); });

//==============================================================================
TEST(SharedSceneSnapshot, GroupZeroIsEmptyAndEntriesCopyTheLiveTrack)
{
    // Both start in group 1, since the test expects to find them in snapshot(1), and they register
    // in construction order.
    QuendaProcessor first, second;
    ASSERT_GE(first.getSceneSlot(), 0);
    ASSERT_GE(second.getSceneSlot(), 0);

    // Only groups 1 to 16 list tracks; 0 and values outside that range give an empty snapshot.
    EXPECT_TRUE(scene().snapshot(0).empty());
    EXPECT_TRUE(scene().snapshot(-1).empty());
    EXPECT_TRUE(scene().snapshot(17).empty());

    setFromHost(second, index::x, 0.4f);
    setFromHost(second, index::wet, 0.8f);
    prepare(second, 48000.0, 256);
    // Bypass is switched on after prepare, yet the processed blocks must still leave a held peak
    // above zero.
    setFromHost(second, index::bypass, 1.0f);
    juce::Random random(3);
    for (int block = 0; block < 30; ++block)
        processCopy(second, noise(2, 256, random));
    // getPeak reads the held peak without taking it, because the snapshot below still receives
    // heldPeak.
    const float heldPeak = second.getPeak();
    ASSERT_GT(heldPeak, 0.0f);
    scene().setArtwork(second.getInstanceId(), 11);

    // This snapshot takes the held peak of every listed group-1 track, including second's.
    const auto listed = scene().snapshot(1);
    int position = 0, firstAt = -1, secondAt = -1;
    for (const auto& track : listed)
    {
        if (track.id == first.getInstanceId())
            firstAt = position;
        if (track.id == second.getInstanceId())
            secondAt = position;
        ++position;
    }
    ASSERT_GE(firstAt, 0);
    ASSERT_GE(secondAt, 0);
    // first was constructed, and so registered, before second, and the listing keeps registration
    // order.
    EXPECT_LT(firstAt, secondAt);

    const auto& entry = listed[static_cast<std::size_t>(secondAt)];
    EXPECT_EQ(entry.name, defaultName(second.getSceneSlot()));
    // The output description this processor publishes for its current setup.
    EXPECT_EQ(entry.output, "Stereo / classic");
    EXPECT_EQ(entry.colour.getARGB(), 0xffd6bc86u);
    EXPECT_EQ(entry.artwork, 11);
    EXPECT_EQ(entry.peak, heldPeak);
    EXPECT_EQ(second.getPeak(), 0.0f) << "the snapshot takes the held peak";
    // Every parameter is copied raw, not normalised, and must match the processor's own atomics at
    // the moment of the snapshot.
    for (int i = 0; i < quenda::numParameters; ++i)
        EXPECT_EQ(entry.values[static_cast<std::size_t>(i)], rawValue(second, i)) << "parameter " << i;
    EXPECT_FLOAT_EQ(entry.values[index::x], 0.4f);

    // A snapshot is a copy: later changes show in the next one only.
    setFromHost(second, index::x, -0.2f);
    EXPECT_FLOAT_EQ(entry.values[index::x], 0.4f);
    EXPECT_FLOAT_EQ(sceneEntry(second)->values[index::x], -0.2f);

    // Moving a track to another group moves it to that group's snapshot.
    setFromHost(second, index::group, 9.0f);
    bool inGroupOne = false;
    for (const auto& track : scene().snapshot(1))
        inGroupOne = inGroupOne || track.id == second.getInstanceId();
    EXPECT_FALSE(inGroupOne);
    // The track is still registered; it is only listed under group 9 now.
    ASSERT_TRUE(sceneEntry(second).has_value());
}

TEST(SharedSceneSnapshot, ReadersShareATakenPeakBrieflyThenTakeWhatCameSince)
{
    // Group 9 keeps this fake apart from the group-1 tracks used by other tests.
    FakeTrack track(9.0f);
    ASSERT_GE(track.add(), 0);

    // The instance holds its largest magnitude until a reader takes it; editors polling at the
    // same time all see the peak that one of them took.
    track.peak.store(0.8f);
    // Two reads inside peakShareTime: the first takes 0.8 from the instance and the second is
    // given the same taken value.
    const auto first = track.entry();
    const auto second = track.entry();
    ASSERT_TRUE(first.has_value() && second.has_value());
    EXPECT_EQ(first->peak, 0.8f);
    EXPECT_EQ(second->peak, 0.8f);
    EXPECT_EQ(track.peak.load(), 0.0f) << "taken from the instance";

    // A later reader takes what the instance held since; nothing new reads as silence.
    track.peak.store(0.3f);
    // Waiting peakShareTime plus a 10 ms margin ends the sharing window, so the next reader takes
    // the 0.3 stored since.
    std::this_thread::sleep_for(SharedScene::peakShareTime + std::chrono::milliseconds(10));
    EXPECT_EQ(track.entry()->peak, 0.3f);
    // After another window with nothing new stored, the reader gets 0 rather than the stale 0.3.
    std::this_thread::sleep_for(SharedScene::peakShareTime + std::chrono::milliseconds(10));
    EXPECT_EQ(track.entry()->peak, 0.0f);

    // Looking a track up by id never takes its peak.
    track.peak.store(0.6f);
    std::this_thread::sleep_for(SharedScene::peakShareTime + std::chrono::milliseconds(10));
    // track() reports the last taken peak, which has expired to 0, and leaves the instance's 0.6
    // in place.
    EXPECT_EQ(scene().track(track.id)->peak, 0.0f);
    EXPECT_EQ(track.peak.load(), 0.6f);
}

//==============================================================================
struct IgnoredWriteCase
{
    const char* label;
    // True prefixes the id with "not-" so that no fake carries it.
    bool unknownId;
    int index;
};

class SharedSceneIgnoredWrite : public ::testing::TestWithParam<IgnoredWriteCase>
{
};

// Each id and index is tried both unlinked and linked. Neither fake, including the second one in
// the same group, may be written, so the log stays empty and the values stay at their initial
// state.
TEST_P(SharedSceneIgnoredWrite, ChangesNoTrack)
{
    const auto& c = GetParam();
    WriteLog log;
    Fakes fakes;
    auto& named = addFake(fakes, 3.0f, &log);
    addFake(fakes, 3.0f, &log);

    const juce::String id = c.unknownId ? "not-" + named.id : named.id;
    for (const bool link : {false, true})
        scene().set(id, c.index, 0.5f, link);

    EXPECT_TRUE(log.writes.empty());
    for (const auto& fake : fakes)
        for (int i = 0; i < quenda::numParameters; ++i)
            EXPECT_EQ(fake->value(i), i == index::group ? 3.0f : 0.0f);
}

// Index 38 lies one past the 37 used as the last index in UnknownIdLastIndex. The negative and
// INT_MIN/INT_MAX indices probe the lower bound and extreme values. The unknown-id cases use valid
// indices, so only the id can be why nothing is written.
const IgnoredWriteCase ignoredWriteCases[] {
    {"Index38", false, 38},          {"IndexMinusOne", false, -1},  {"IndexIntMin", false, INT_MIN},
    {"IndexIntMax", false, INT_MAX}, {"UnknownId", true, index::x}, {"UnknownIdLastIndex", true, 37},
};

INSTANTIATE_TEST_SUITE_P(SharedScene, SharedSceneIgnoredWrite, ::testing::ValuesIn(ignoredWriteCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.label); });

struct LinkedWriteCase
{
    const char* label;
    // An index into linkGroups, not a group number.
    int named; // which fake is named (position in groups)
    bool link;
    int index;
    float value;
    // Positions into the fakes, in the order the log must show them.
    std::vector<int> written; // fakes written, in call order
};

class SharedSceneLinkedWrite : public ::testing::TestWithParam<LinkedWriteCase>
{
};

// Fakes by position and group value: 0:3, 1:3, 2:4, 3:3.7 (group 3), 4:2.99 (group 2), 5:3, 6:0, 7:0.
const float linkGroups[] {3.0f, 3.0f, 4.0f, 3.7f, 2.99f, 3.0f, 0.0f, 0.0f};

// With this table, group 3 holds fakes 0, 1, 3 and 5; fake 2 is alone in group 4, fake 4 is in
// group 2, and fakes 6 and 7 are in group 0.
TEST_P(SharedSceneLinkedWrite, WritesTheNamedTrackFirstThenItsGroupInRegistrationOrder)
{
    const auto& c = GetParam();
    WriteLog log;
    Fakes fakes;
    for (const float group : linkGroups)
        ASSERT_GE(addFake(fakes, group, &log).slot, 0);

    // A linked write from fake 5 logs 5, then 0, 1, 3: the named track first, then the rest in
    // registration order. Writing group 5 linked from fake 1 still reaches 0, 3 and 5, so the
    // members are those of the old group, chosen before fake 1 moves.
    scene().set(fakes[static_cast<std::size_t>(c.named)]->id, c.index, c.value, c.link);

    ASSERT_EQ(log.writes.size(), c.written.size());
    for (std::size_t w = 0; w < c.written.size(); ++w)
    {
        const auto& fake = *fakes[static_cast<std::size_t>(c.written[w])];
        EXPECT_EQ(log.writes[w].id, fake.id) << "write " << w;
        EXPECT_EQ(log.writes[w].index, c.index);
        EXPECT_EQ(log.writes[w].value, c.value);
        EXPECT_EQ(fake.value(c.index), c.value);
    }
    // Fakes left out of the expected list must keep their initial value: their own group for the
    // group index, otherwise 0.
    for (std::size_t f = 0; f < fakes.size(); ++f)
    {
        if (std::find(c.written.begin(), c.written.end(), static_cast<int>(f)) == c.written.end())
        {
            EXPECT_EQ(fakes[f]->value(c.index), c.index == index::group ? linkGroups[f] : 0.0f)
                << "fake " << f;
        }
    }
}

// clang-format off
const LinkedWriteCase linkedWriteCases[] {
    {"LinkWritesTheWholeGroup",         0, true,  index::wet,   0.25f, {0, 1, 3, 5}},
    {"LinkFromALaterMember",            5, true,  index::decay, 4.0f,  {5, 0, 1, 3}},
    {"NoLinkWritesOnlyTheNamedTrack",   0, false, index::wet,   0.25f, {0}},
    {"LinkInALoneGroup",                2, true,  index::wet,   0.75f, {2}},
    {"LinkedGroupWriteMovesTheOldGroup", 1, true, index::group, 5.0f,  {1, 0, 3, 5}},
    {"GroupZeroIsNeverLinked",          6, true,  index::wet,   0.5f,  {6}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(SharedScene, SharedSceneLinkedWrite, ::testing::ValuesIn(linkedWriteCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.label); });

TEST(SharedSceneRemoteWrite, ReachesAProcessorAsAHostGestureWithItsRangeApplied)
{
    // elsewhere keeps its initial group, so the linked write to group 3 must not reach it.
    QuendaProcessor named, linked, elsewhere;
    for (auto* p : {&named, &linked})
        setFromHost(*p, index::group, 3.0f);
    HostRecorder listener;
    // The recorder sees only the linked processor, showing that a remote write arrives at a group
    // member as a host gesture too.
    linked.addListener(&listener);

    // Gain's range is -24 .. 12 dB: 20 dB arrives as 12, normalised 1.
    scene().set(named.getInstanceId(), index::gain, 20.0f, true);
    // Writes are clamped to the parameter's range before being stored, in both the named and the
    // linked processor.
    EXPECT_EQ(rawValue(named, index::gain), 12.0f);
    EXPECT_EQ(rawValue(linked, index::gain), 12.0f);
    EXPECT_EQ(rawValue(elsewhere, index::gain), 0.0f);
    // One begin, one change carrying the normalised value 1, and one end, so the remote write is a
    // single complete gesture.
    EXPECT_EQ(listener.texts(4), juce::StringArray({"begin 7", "change 7 1.0000", "end 7"}));

    // Profile steps by whole numbers: 2.6 arrives as 3.
    scene().set(named.getInstanceId(), index::profile, 2.6f, false);
    // Without link, only the named processor changes; linked keeps profile 0.
    EXPECT_EQ(rawValue(named, index::profile), 3.0f);
    EXPECT_EQ(rawValue(linked, index::profile), 0.0f);
    linked.removeListener(&listener);
}

//==============================================================================
struct ArtworkCase
{
    // Stored values are -1 for automatic or 0 to 15 for a type.
    int requested;
    int stored;
};

class SharedSceneArtwork : public ::testing::TestWithParam<ArtworkCase>
{
};

// Artwork 5 is set first, so the requested value must replace an existing choice. -1 is shown to
// restore automatic, and any value below -1 also ends at -1.
TEST_P(SharedSceneArtwork, IsClampedToAutomaticOrTheSixteenTypes)
{
    Fakes fakes;
    auto& track = addFake(fakes, 1.0f);
    scene().setArtwork(track.id, 5);
    scene().setArtwork(track.id, GetParam().requested);
    EXPECT_EQ(track.entry()->artwork, GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(SharedScene, SharedSceneArtwork,
                         ::testing::Values(ArtworkCase {40, 15}, ArtworkCase {16, 15}, ArtworkCase {15, 15},
                                           ArtworkCase {7, 7}, ArtworkCase {0, 0}, ArtworkCase {-1, -1},
                                           ArtworkCase {-7, -1}, ArtworkCase {INT_MAX, 15},
                                           ArtworkCase {INT_MIN, -1}),
                         [](const auto& testInfo)
                         {
                             // n is widened to long long before negation because negating INT_MIN
                             // as an int overflows. INT_MIN names its case "Minus2147483648".
                             const int n = testInfo.param.requested;
                             return (n < 0 ? "Minus" + std::to_string(-static_cast<long long>(n))
                                           : std::to_string(n));
                         });

} // namespace
