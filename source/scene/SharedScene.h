#pragma once

#include "processor/Parameters.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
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

/** The process-wide registry through which all instances of the plug-in meet: names, colours,
    live parameter values, remote parameter writes and the solo state of every track.

    Every operation takes the registry's recursive mutex, except the slot words, which the audio
    threads read and write without a lock (each writes only its own word).
*/
class SharedScene
{
public:
    /** Most instances one process can register. */
    static constexpr int maxSlots = 128;

    /** The default colour of a track. */
    static constexpr juce::uint32 defaultColour = 0xffd6bc86;

    /** One registered instance. */
    struct Endpoint
    {
        juce::String id;
        juce::String name;
        juce::Colour colour;
        std::array<std::atomic<float>*, numParameters> values {};
        std::atomic<float>* peak = nullptr;
        std::function<void(int, float)> setParameter;
        std::function<juce::String()> describeOutput;
        int slot = 0;
        int artwork = -1;
    };

    /** The registry of this process, created on first use. */
    static SharedScene& instance();

    /** Registers an instance and returns its slot, or -1 when all slots are taken. */
    int add(juce::String id, std::array<std::atomic<float>*, numParameters> values, std::atomic<float>* peak,
            std::function<void(int, float)> setParameter, std::function<juce::String()> describeOutput);

    /** Unregisters the instance with that id; does nothing for an unknown id. */
    void remove(const juce::String& id);

    /** Sets a track's colour and, when the name is not empty, its name (cut to 64 characters). */
    void metadata(const juce::String& id, const juce::String& name, juce::Colour colour);

    /** Copies of the registered tracks of a scene group, in registration order. */
    std::vector<TrackSnapshot> snapshot(int group);

    /** Writes parameter index (0 .. 37) of one track in real units; with link, also of every other
        track in the same group. Indices outside the table are ignored. */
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

    std::recursive_mutex mutex;
    std::vector<Endpoint> endpoints;
};

} // namespace quenda
