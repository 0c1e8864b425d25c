#pragma once

#include "parameters/Parameters.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace quenda
{

/** A plain copy of one registered track, as editors receive it. */
struct TrackSnapshot
{
    juce::String id;
    juce::String name;
    juce::String output;
    juce::Colour colour;
    std::array<float, numParameters> values {};
    float peak = 0.0f;
    int artwork = -1;
};

/** What a track publishes about its output: a fixed description, or for stereo output the
    rendering that its switches choose. */
struct OutputInfo
{
    bool stereo = true;
    juce::String description;
};

/** The one-line description of a track's output: for stereo the rendering chosen by "Use imported
    IR" and "HOA stereo decode" (in that order of precedence), otherwise the published text. */
juce::String describeOutput(const OutputInfo& info, float useIR, float hoaStereo);

/** The process-wide registry through which all instances of the plug-in meet: names, colours,
    live parameter values, remote parameter writes and the solo state of every track.

    Every operation takes the registry's mutex for the data it copies, and never calls into an
    instance or the host while holding it: a remote write collects its targets under the lock and
    writes through them after releasing it. The slot words are read and written by the audio
    threads without a lock (each writes only its own word).
*/
class SharedScene
{
public:
    /** Most instances one process can register. */
    static constexpr int maxSlots = 128;

    /** The default colour of a track. */
    static constexpr juce::uint32 defaultColour = 0xffd6bc86;

    /** How long a taken peak is shown to every reader before the next reader takes a fresh one, so
        several editors polling one track all see each transient. */
    static constexpr std::chrono::milliseconds peakShareTime {20};

    /** The way into one track for remote parameter writes, shared by the registry and the track's
        processor. The processor retires it as it is destroyed: a write in progress finishes first,
        and no write reaches the processor afterwards. */
    class Writer
    {
    public:
        /** A writer that forwards (index, value in real units) to the function. */
        explicit Writer(std::function<void(int, float)> writeFunction);

        /** Forwards one write unless retired. A write that reaches the registry again on this
            thread, even this writer, is allowed. */
        void write(int index, float value);

        /** Stops every later write, waiting for one in progress on another thread. */
        void retire();

    private:
        std::recursive_mutex mutex;
        std::function<void(int, float)> function;
        bool retired = false;
    };

    /** One registered instance. */
    struct Endpoint
    {
        juce::String id;
        juce::String name;
        juce::Colour colour;
        std::array<std::atomic<float>*, numParameters> values {};
        std::atomic<float>* peak = nullptr;
        std::shared_ptr<Writer> writer;
        OutputInfo output;
        int slot = 0;
        int artwork = -1;
        float shownPeak = 0.0f;
        std::chrono::steady_clock::time_point peakTakenAt {};
    };

    /** The registry of this process, created on first use. */
    static SharedScene& instance();

    /** Registers an instance and returns its slot, or -1 when all slots are taken. The values and
        the peak are the instance's own atomics: they must stay valid until remove(). The peak is
        held by the instance until read: a snapshot takes it and leaves 0 behind. */
    int add(juce::String id, std::array<std::atomic<float>*, numParameters> values, std::atomic<float>* peak,
            std::shared_ptr<Writer> writer);

    /** Registers an instance whose writes go through a writer made for the function. */
    int add(juce::String id, std::array<std::atomic<float>*, numParameters> values, std::atomic<float>* peak,
            std::function<void(int, float)> setParameter);

    /** Unregisters the instance with that id; does nothing for an unknown id. After it returns no
        snapshot reads the instance's atomics any more. */
    void remove(const juce::String& id);

    /** Sets a track's colour and, when the name is not empty, its name (cut to 64 characters). */
    void metadata(const juce::String& id, const juce::String& name, juce::Colour colour);

    /** Publishes what a track's output is; a registered track starts as stereo. */
    void publishOutput(const juce::String& id, const OutputInfo& output);

    /** Copies of the registered tracks of a scene group, in registration order. Each copy's
        peak is the track's peak since it was last taken: taken now, or shared with the readers
        of the last peakShareTime. */
    std::vector<TrackSnapshot> snapshot(int group);

    /** A copy of one registered track, whatever its group, without taking its peak; nothing for
        an unknown id. */
    std::optional<TrackSnapshot> track(const juce::String& id);

    /** Writes parameter index (0 .. 37) of one track in real units; with link, also of every other
        track in the same group, the group being read before anything is written. Indices outside
        the table are ignored. The writes run after the registry's lock is released. */
    void set(const juce::String& id, int index, float value, bool link);

    /** Sets a track's artwork: -1 automatic, otherwise clamped to 0 .. 15. */
    void setArtwork(const juce::String& id, int type);

    /** Number of registered instances. */
    int size();

    /** The slot word a track publishes: in use, solo and group. */
    static constexpr int slotWord(bool soloed, int group) noexcept
    {
        return 1 + 2 * (soloed ? 1 : 0) + 4 * group;
    }

    /** Publishes a track's solo state in its slot and tells whether the track may sound: it may
        unless it is not soloed and another live track of its group is. Lock-free; called once per
        block by the audio thread. A negative slot (not registered) is always audible. */
    bool publishAndCheckAudible(int slot, bool soloed, int group) noexcept;

    /** One word per slot: 0 free, otherwise the slot word of the track in it. */
    std::array<std::atomic<int>, maxSlots> slots {};

private:
    SharedScene() = default;

    Endpoint* find(const juce::String& id);

    std::mutex mutex;
    std::vector<Endpoint> endpoints;
};

} // namespace quenda
