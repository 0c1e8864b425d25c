#include "processor/HostParameterEcho.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace quenda
{

namespace
{
// The message thread checks for the blocks at growing intervals: soon after a request, and no
// more than twice a second for an instance the host leaves idle.
constexpr int firstCheckMs = 10;
constexpr int longestCheckMs = 500;
} // namespace

/** Shared between the owner and the checks queued on the message thread, which hold it weakly,
    so a check that fires after the owner has gone finds nothing to do. */
struct HostParameterEcho::State
{
    std::mutex mutex;
    juce::AudioProcessor* processor = nullptr; // null once the owner is gone
    std::atomic<std::uint64_t> blocks {0};
    std::uint64_t requestedAt = 0;
    bool pending = false;
    bool checking = false;
};

HostParameterEcho::HostParameterEcho(juce::AudioProcessor& processorToEcho)
{
    if (processorToEcho.wrapperType != juce::AudioProcessor::wrapperType_LV2)
        return;

    state = std::make_shared<State>();
    state->processor = &processorToEcho;
}

HostParameterEcho::~HostParameterEcho()
{
    if (state == nullptr)
        return;

    const std::lock_guard<std::mutex> lock(state->mutex);
    state->processor = nullptr;
}

void HostParameterEcho::request()
{
    if (state == nullptr)
        return;

    const std::lock_guard<std::mutex> lock(state->mutex);
    state->pending = true;
    state->requestedAt = state->blocks.load();
    if (! state->checking)
    {
        state->checking = true;
        checkLater(state, firstCheckMs);
    }
}

void HostParameterEcho::blockStarted() noexcept
{
    if (state != nullptr)
        state->blocks.fetch_add(1, std::memory_order_relaxed);
}

bool HostParameterEcho::sendIfDue()
{
    if (state == nullptr)
        return false;

    const std::lock_guard<std::mutex> lock(state->mutex);
    return sendIfDueLocked(*state);
}

bool HostParameterEcho::sendIfDueLocked(State& current)
{
    if (current.processor == nullptr || ! current.pending
        || current.blocks.load() - current.requestedAt < blocksBeforeSending)
        return false;

    // The same call setValueNotifyingHost makes after storing a value: the wrapper's processor
    // listener marks the parameter for the host, and a parameter's own listeners (the value tree,
    // editor attachments) see the value they already hold. No gesture begins or ends.
    for (auto* parameter : current.processor->getParameters())
        parameter->sendValueChangedMessageToListeners(parameter->getValue());

    current.pending = false;
    return true;
}

void HostParameterEcho::checkLater(const std::weak_ptr<State>& weakState, int delayMs)
{
    juce::Timer::callAfterDelay(delayMs,
                                [weakState, delayMs]
                                {
                                    const auto current = weakState.lock();
                                    if (current == nullptr)
                                        return;

                                    const std::lock_guard<std::mutex> lock(current->mutex);
                                    sendIfDueLocked(*current);
                                    if (current->processor == nullptr || ! current->pending)
                                    {
                                        current->checking = false;
                                        return;
                                    }
                                    checkLater(weakState, std::min(2 * delayMs, longestCheckMs));
                                });
}

} // namespace quenda
