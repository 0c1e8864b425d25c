#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <memory>

namespace quenda
{

/** Tells an LV2 host the value of every parameter once after the instance is prepared and once
    after each state restore.

    The framework's LV2 wrapper sends a parameter to the host (a patch:Set on its control output)
    only after it has been told the parameter changed, and it does not answer a host's patch:Get,
    so a host that keeps its own copy of the values never learns the defaults of a new instance or
    the values of a restored state. This passes each parameter's current value to the processor's
    listeners without changing it; the wrapper's listener queues it for the host.

    Some hosts run an instance once on scratch buffers right after instantiating it or restoring
    its state (to read its latency) and discard what it writes. So the values are sent only once
    the host has started the second block since the request, from the message thread, and arrive
    with that block or a later one.

    Inert unless the processor runs inside the LV2 wrapper: other formats see no parameter
    notifications and no gestures from it. */
class HostParameterEcho
{
public:
    /** Blocks the host must have started since the request before the values are sent. */
    static constexpr std::uint64_t blocksBeforeSending = 2;

    /** Echoes the parameters of the given processor, which must outlive this object. */
    explicit HostParameterEcho(juce::AudioProcessor& processorToEcho);

    /** Detaches from the processor; a send in progress on the message thread finishes first. */
    ~HostParameterEcho();

    HostParameterEcho(const HostParameterEcho&) = delete;
    HostParameterEcho& operator=(const HostParameterEcho&) = delete;

    /** Asks for every value to be sent. Call after the processor is prepared and after it has
        restored a state, from the thread that does those (never the audio thread); a newer request
        replaces a pending one. */
    void request();

    /** Counts a block: call at the start of every processBlock. Lock-free, allocates nothing. */
    void blockStarted() noexcept;

    /** Sends the requested values if the host has started enough blocks since the request; returns
        whether it sent them. The message thread calls this by itself; exposed for tests. */
    bool sendIfDue();

private:
    struct State;

    /** Sends the values if they are requested and due; the caller holds the state's mutex. */
    static bool sendIfDueLocked(State& current);

    /** Queues a check on the message thread after the given delay; it sends the values when they
        are due and otherwise queues the next check. */
    static void checkLater(const std::weak_ptr<State>& weakState, int delayMs);

    std::shared_ptr<State> state;
};

} // namespace quenda
