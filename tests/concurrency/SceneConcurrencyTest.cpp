// Several instances process audio on their own threads while another thread works the shared scene
// the way editors and the host do: instances come and go, snapshots are taken, tracks are renamed,
// recoloured and written remotely, impulse responses are imported and state is saved. Built with
// ThreadSanitizer by the sanitizer job; the assertions here hold however the threads interleave.

#include "support/ProcessorHarness.h"
#include "support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using namespace quenda::harness;
using quenda::SharedScene;
namespace index = quenda::index;

TEST(SceneConcurrency, AudioThreadsAndSceneTrafficKeepOutputsFiniteAndTheRegistryConsistent)
{
    constexpr int numTracks = 4;
    constexpr int blockSize = 256;
    auto& scene = SharedScene::instance();
    const int baseline = scene.size();

    TemporaryDirectory directory;
    const auto response = writeImpulse(directory.file("room.wav"), {1.0f, 0.5f, 0.25f, 0.125f, -0.1f});

    std::vector<std::unique_ptr<QuendaProcessor>> tracks;
    juce::StringArray ids;
    for (int t = 0; t < numTracks; ++t)
    {
        tracks.push_back(std::make_unique<QuendaProcessor>());
        auto& track = *tracks.back();
        ASSERT_GE(track.getSceneSlot(), 0);
        track.setParameterFromScene(index::group, static_cast<float>(1 + t % 2));
        prepare(track, 48000.0, blockSize);
        ids.add(track.getInstanceId());
    }

    std::atomic<bool> stop {false};
    std::atomic<long> blocks[numTracks] {};
    std::atomic<bool> finite[numTracks] {};
    std::atomic<long> sceneRounds {0};
    std::atomic<int> refusedRegistrations {0};
    std::atomic<int> unnamedEntries {0};

    // Audio threads: each runs its own instance and toggles its own solo now and then. Nothing else
    // writes solo, so no parameter is written from two threads at once.
    std::vector<std::thread> audioThreads;
    for (int t = 0; t < numTracks; ++t)
    {
        finite[t] = true;
        audioThreads.emplace_back(
            [&, t]
            {
                auto& track = *tracks[static_cast<std::size_t>(t)];
                juce::Random random(100 + t);
                juce::MidiBuffer midi;
                Buffer buffer(2, blockSize);
                while (! stop.load())
                {
                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < blockSize; ++i)
                            buffer.setSample(c, i, random.nextFloat() - 0.5f);
                    track.processBlock(buffer, midi);
                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < blockSize; ++i)
                            if (! std::isfinite(buffer.getSample(c, i)))
                                finite[t] = false;
                    if (random.nextInt(16) == 0)
                        track.setParameterFromScene(index::solo, random.nextBool() ? 1.0f : 0.0f);
                    track.getStatus().impulseActive;
                    blocks[t].fetch_add(1);
                }
            });
    }

    // The scene thread: never writes solo (the audio threads own it).
    std::thread sceneThread(
        [&]
        {
            juce::Random random(7);
            while (! stop.load())
            {
                const auto round = sceneRounds.load();
                auto extra = std::make_unique<QuendaProcessor>();
                if (extra->getSceneSlot() < 0)
                    refusedRegistrations.fetch_add(1);

                for (int group = 0; group <= 3; ++group)
                    for (const auto& track : scene.snapshot(group))
                        if (track.name.isEmpty())
                            unnamedEntries.fetch_add(1);

                const auto& id = ids[random.nextInt(numTracks)];
                scene.metadata(id, random.nextBool() ? juce::String() : "Desk " + juce::String(round),
                               juce::Colour(static_cast<juce::uint32>(random.nextInt())));
                scene.setArtwork(id, random.nextInt(24) - 4);

                int parameter = random.nextInt(quenda::numParameters);
                if (parameter == index::solo)
                    parameter = index::wet;
                const auto& row = quenda::specs[static_cast<std::size_t>(parameter)];
                const float value = row.minimum + random.nextFloat() * (row.maximum - row.minimum);
                scene.set(random.nextBool() ? id : extra->getInstanceId(), parameter, value,
                          random.nextBool());

                // Two instances load responses while both process on their own threads, so two
                // convolutions swap engines at the same time. Ok or a full queue, both fine.
                if (round % 8 == 0)
                    tracks[0]->loadImpulse(response, true);
                if (round % 8 == 2)
                    tracks[2]->loadImpulse(response, true);
                if (round % 8 == 4)
                {
                    juce::MemoryBlock state;
                    tracks[1]->getStateInformation(state);
                }

                extra.reset();
                sceneRounds.fetch_add(1);
            }
        });

    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    stop = true;
    sceneThread.join();
    for (auto& thread : audioThreads)
        thread.join();

    for (int t = 0; t < numTracks; ++t)
    {
        EXPECT_TRUE(finite[t].load()) << "track " << t;
        EXPECT_GT(blocks[t].load(), 0) << "track " << t;
    }
    EXPECT_GT(sceneRounds.load(), 0);
    EXPECT_EQ(refusedRegistrations.load(), 0);
    EXPECT_EQ(unnamedEntries.load(), 0);

    // Every running instance listed exactly once, every live slot word in use, every other word free.
    EXPECT_EQ(scene.size(), baseline + numTracks);
    const auto listed = allListedIds();
    for (const auto& id : ids)
        EXPECT_EQ(std::count(listed.begin(), listed.end(), id), 1) << id;
    int wordsInUse = 0;
    for (const auto& word : scene.slots)
        wordsInUse += word.load() != 0 ? 1 : 0;
    EXPECT_EQ(wordsInUse, scene.size());
    for (const auto& track : tracks)
        EXPECT_EQ(scene.slots[static_cast<std::size_t>(track->getSceneSlot())].load() & 1, 1);

    std::vector<int> slots;
    for (const auto& track : tracks)
        slots.push_back(track->getSceneSlot());
    tracks.clear();
    EXPECT_EQ(scene.size(), baseline);
    for (const int slot : slots)
        EXPECT_EQ(scene.slots[static_cast<std::size_t>(slot)].load(), 0);
}

} // namespace
