// The scene never calls into an instance or the host while it holds its lock, and a remote write
// never reaches an instance that is being destroyed. Built with ThreadSanitizer by the sanitizer
// job. A deadlock would hang for ever, so each scenario runs on its own threads with a bounded
// wait; on a timeout the test reports the failure and ends the process instead of hanging.

#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

namespace
{
using namespace quenda::harness;
using quenda::SharedScene;
namespace index = quenda::index;

constexpr auto patience = std::chrono::seconds(20);

/** Waits for a scenario; a scenario still running after the patience is a deadlock. */
void finishOrAbort(std::future<void>& scenario, const char* what)
{
    if (scenario.wait_for(patience) == std::future_status::ready)
    {
        scenario.get();
        return;
    }
    ADD_FAILURE() << what << " did not finish: deadlock";
    std::fflush(stdout);
    std::_Exit(1);
}

/** A host's parameter listener that takes the host's own lock, as a host does when it records a
    parameter change; it tells when a change has arrived. */
struct LockingHost : juce::AudioProcessorListener
{
    explicit LockingHost(std::mutex& hostLockIn)
        : hostLock(hostLockIn)
    {
    }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override
    {
        entered = true;
        const std::lock_guard<std::mutex> lock(hostLock);
        ++changes;
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

    std::mutex& hostLock;
    std::atomic<bool> entered {false};
    std::atomic<int> changes {0};
};

TEST(SceneLock, AWriteWaitingForAHostLockDoesNotBlockAStateSaveHoldingIt)
{
    // One thread writes a track through the scene; the host's parameter callback of that write
    // needs the host's lock. Another thread holds that lock while the host saves a project, which
    // reads the scene. With the scene's lock held across the callback the two would wait for each
    // other for ever.
    std::mutex hostLock;
    QuendaProcessor written;
    QuendaProcessor saved;
    LockingHost host(hostLock);
    written.addListener(&host);

    std::unique_lock<std::mutex> holding(hostLock);
    auto writer =
        std::async(std::launch::async, [&] { scene().set(written.getInstanceId(), index::x, 0.25f, true); });

    auto saver = std::async(std::launch::async,
                            [&]
                            {
                                const auto deadline = std::chrono::steady_clock::now() + patience;
                                while (! host.entered && std::chrono::steady_clock::now() < deadline)
                                    std::this_thread::yield();
                                juce::MemoryBlock state;
                                saved.getStateInformation(state);
                                (void) scene().snapshot(1);
                            });
    finishOrAbort(saver, "saving state while a write waits for the host's lock");
    EXPECT_TRUE(host.entered.load());
    holding.unlock();
    finishOrAbort(writer, "the write after the host's lock was released");

    EXPECT_EQ(host.changes.load(), 1);
    EXPECT_FLOAT_EQ(rawValue(written, index::x), 0.25f);
    written.removeListener(&host);
}

/** Counts parameter changes and notes any that arrive after its processor was destroyed. */
struct SlowHost : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override
    {
        if (destroyed)
            ++afterDestruction;
        ++changes;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

    std::atomic<bool> destroyed {false};
    std::atomic<int> changes {0};
    std::atomic<int> afterDestruction {0};
};

TEST(SceneLock, AnInstanceDestroyedWhileAnotherThreadWritesToItIsNeverReachedAfterwards)
{
    for (int round = 0; round < 20; ++round)
    {
        SlowHost host;
        auto doomed = std::make_unique<QuendaProcessor>();
        QuendaProcessor neighbour;
        doomed->setParameterFromScene(index::group, 7.0f);
        neighbour.setParameterFromScene(index::group, 7.0f);
        doomed->addListener(&host);
        const auto doomedId = doomed->getInstanceId();
        const auto neighbourId = neighbour.getInstanceId();

        std::atomic<bool> stop {false};
        std::atomic<int> writes {0};
        auto writer = std::async(std::launch::async,
                                 [&]
                                 {
                                     juce::Random random(round);
                                     while (! stop)
                                     {
                                         const bool linked = random.nextBool();
                                         scene().set(linked ? neighbourId : doomedId, index::wet,
                                                     random.nextFloat(), linked);
                                         ++writes;
                                     }
                                 });

        while (host.changes.load() < 3)
            std::this_thread::yield();
        doomed.reset();
        host.destroyed = true;

        const int writesAtDestruction = writes.load();
        while (writes.load() < writesAtDestruction + 20)
            std::this_thread::yield();
        stop = true;
        finishOrAbort(writer, "writes racing a destruction");

        EXPECT_EQ(host.afterDestruction.load(), 0) << "round " << round;
        for (const auto& track : scene().snapshot(7))
            EXPECT_NE(track.id, doomedId);
    }
}

} // namespace
