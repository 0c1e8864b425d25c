/*
 * Keeps one shared registry of tracks, each with an id, pointers to its parameter values and peak,
 * and a Writer that sets its parameters. Registering claims one word in a fixed slot array, which
 * publishAndCheckAudible later rewrites lock-free with solo and group state. Editors read copies
 * through snapshot and track, and change parameters through set, which can fan a write out to a
 * whole group. A mutex guards the endpoint list, while writes into tracks run outside it through
 * each Writer.
 */
#include "scene/SharedScene.h"

namespace quenda
{

juce::String describeOutput(const OutputInfo& info, float useIR, float hoaStereo)
{
    // Only stereo outputs get these labels; the imported-IR switch takes precedence over the HOA
    // decode switch.
    if (! info.stereo)
        return info.description;
    if (isSwitchOn(useIR))
        return "Stereo / imported IR";
    if (isSwitchOn(hoaStereo))
        return "Stereo / HOA3 decode";
    return "Stereo / classic";
}

//==============================================================================
SharedScene::Writer::Writer(std::function<void(int, float)> writeFunction)
    : function(std::move(writeFunction))
{
}

void SharedScene::Writer::write(int index, float value)
{
    // The recursive mutex lets the function call write again on the same thread without deadlock.
    // retire takes the same lock, so once it returns, no call from another thread is still running
    // and none starts.
    const std::lock_guard<std::recursive_mutex> lock(mutex);
    if (! retired && function)
        function(index, value);
}

void SharedScene::Writer::retire()
{
    const std::lock_guard<std::recursive_mutex> lock(mutex);
    retired = true;
}

//==============================================================================
SharedScene& SharedScene::instance()
{
    static SharedScene scene;
    return scene;
}

SharedScene::Endpoint* SharedScene::find(const juce::String& id)
{
    for (auto& endpoint : endpoints)
        if (endpoint.id == id)
            return &endpoint;
    return nullptr;
}

int SharedScene::add(juce::String id, std::array<std::atomic<float>*, numParameters> values,
                     std::atomic<float>* peak, std::function<void(int, float)> setParameter)
{
    return add(std::move(id), values, peak, std::make_shared<Writer>(std::move(setParameter)));
}

int SharedScene::add(juce::String id, std::array<std::atomic<float>*, numParameters> values,
                     std::atomic<float>* peak, std::shared_ptr<Writer> writer)
{
    const std::lock_guard<std::mutex> lock(mutex);

    // A slot word of 0 marks a free slot. The first free one is taken, and -1 is returned when all
    // maxSlots are in use.
    int slot = -1;
    for (int s = 0; s < maxSlots; ++s)
        if (slots[static_cast<std::size_t>(s)].load() == 0)
        {
            slot = s;
            break;
        }
    if (slot < 0)
        return -1;

    slots[static_cast<std::size_t>(slot)].exchange(1);

    Endpoint endpoint;
    endpoint.id = std::move(id);
    // Names count from 1, so slot 0 starts as "Track 1".
    endpoint.name = "Track " + juce::String(slot + 1);
    endpoint.colour = juce::Colour(defaultColour);
    endpoint.values = values;
    endpoint.peak = peak;
    endpoint.writer = std::move(writer);
    endpoint.slot = slot;
    endpoint.artwork = -1;
    endpoints.push_back(std::move(endpoint));
    return slot;
}

void SharedScene::remove(const juce::String& id)
{
    const std::lock_guard<std::mutex> lock(mutex);

    for (auto it = endpoints.begin(); it != endpoints.end(); ++it)
    {
        if (it->id == id)
        {
            // Zeroing the word frees the slot for the next add and drops this track from solo
            // checks.
            slots[static_cast<std::size_t>(it->slot)].exchange(0);
            endpoints.erase(it);
            return;
        }
    }
}

void SharedScene::metadata(const juce::String& id, const juce::String& name, juce::Colour colour)
{
    const std::lock_guard<std::mutex> lock(mutex);

    if (auto* endpoint = find(id))
    {
        // An empty name keeps the current one, and longer names are cut to 64 characters; the
        // colour is always replaced.
        if (name.isNotEmpty())
            endpoint->name = name.substring(0, 64);
        endpoint->colour = colour;
    }
}

void SharedScene::publishOutput(const juce::String& id, const OutputInfo& output)
{
    const std::lock_guard<std::mutex> lock(mutex);

    if (auto* endpoint = find(id))
        endpoint->output = output;
}

namespace
{
TrackSnapshot copyOf(const SharedScene::Endpoint& endpoint)
{
    TrackSnapshot track;
    track.id = endpoint.id;
    track.name = endpoint.name;
    track.colour = endpoint.colour;
    for (std::size_t i = 0; i < track.values.size(); ++i)
        track.values[i] = endpoint.values[i]->load();
    track.output =
        describeOutput(endpoint.output, track.values[index::useIR], track.values[index::hoaStereo]);
    track.peak = endpoint.shownPeak;
    track.artwork = endpoint.artwork;
    return track;
}
} // namespace

std::vector<TrackSnapshot> SharedScene::snapshot(int group)
{
    const auto now = std::chrono::steady_clock::now();
    const std::lock_guard<std::mutex> lock(mutex);

    std::vector<TrackSnapshot> result;
    for (auto& endpoint : endpoints)
    {
        if (groupNumber(endpoint.values[index::group]->load()) != group)
            continue;

        // The peak accumulator is drained and reset at most once per peakShareTime. Between takes,
        // shownPeak repeats the last value, so more frequent snapshots all see it.
        if (endpoint.peak != nullptr && now - endpoint.peakTakenAt >= peakShareTime)
        {
            endpoint.shownPeak = endpoint.peak->exchange(0.0f);
            endpoint.peakTakenAt = now;
        }
        result.push_back(copyOf(endpoint));
    }
    return result;
}

std::optional<TrackSnapshot> SharedScene::track(const juce::String& id)
{
    const std::lock_guard<std::mutex> lock(mutex);

    if (const auto* endpoint = find(id))
        return copyOf(*endpoint);
    return std::nullopt;
}

void SharedScene::set(const juce::String& id, int index, float value, bool link)
{
    // The unsigned cast turns negative indices into huge values, so one comparison rejects both -1
    // and anything past numParameters - 1.
    if (static_cast<unsigned int>(index) > static_cast<unsigned int>(numParameters - 1))
        return;

    // The targets are collected under the lock, the group being read before anything is written,
    // so a linked write of the group itself moves the whole old group; the writes themselves run
    // after the lock is released, since they reach into the host.
    std::vector<std::shared_ptr<Writer>> targets;
    {
        const std::lock_guard<std::mutex> lock(mutex);

        const auto* named = find(id);
        if (named == nullptr)
            return;

        const int group = groupNumber(named->values[index::group]->load());
        targets.push_back(named->writer);

        // Group 0 never links. Otherwise each other track whose group matches the named track's
        // receives the same write.
        if (link && group > 0)
            for (const auto& endpoint : endpoints)
                if (endpoint.id != id && groupNumber(endpoint.values[index::group]->load()) == group)
                    targets.push_back(endpoint.writer);
    }

    // The writers are shared pointers copied out under the lock, so a track removed meanwhile
    // still has a live Writer; a retired one ignores the write.
    for (const auto& target : targets)
        if (target != nullptr)
            target->write(index, value);
}

void SharedScene::setArtwork(const juce::String& id, int type)
{
    const std::lock_guard<std::mutex> lock(mutex);

    if (auto* endpoint = find(id))
        endpoint->artwork = type < 0 ? -1 : std::min(type, 15);
}

int SharedScene::size()
{
    const std::lock_guard<std::mutex> lock(mutex);
    return static_cast<int>(endpoints.size());
}

bool SharedScene::publishAndCheckAudible(int slot, bool soloed, int group) noexcept
{
    // An invalid slot, such as the -1 returned by a full scene, is never muted.
    if (slot < 0 || slot >= maxSlots)
        return true;

    slots[static_cast<std::size_t>(slot)].store(slotWord(soloed, group), std::memory_order_relaxed);
    if (soloed)
        return true;

    for (const auto& word : slots)
    {
        const int w = word.load(std::memory_order_relaxed);
        // A word with both low bits set and the remaining bits equal to group counts as a soloed
        // track of that group. One such word mutes any caller that is not soloed itself.
        if ((w & 3) == 3 && (w >> 2) == group)
            return false;
    }
    return true;
}

} // namespace quenda
