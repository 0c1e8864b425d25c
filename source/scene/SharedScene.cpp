#include "scene/SharedScene.h"

namespace quenda
{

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
                     std::atomic<float>* peak, std::function<void(int, float)> setParameter,
                     std::function<juce::String()> describeOutput)
{
    const std::lock_guard<std::recursive_mutex> lock(mutex);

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
    endpoint.name = "Track " + juce::String(slot + 1);
    endpoint.colour = juce::Colour(defaultColour);
    endpoint.values = values;
    endpoint.peak = peak;
    endpoint.setParameter = std::move(setParameter);
    endpoint.describeOutput = std::move(describeOutput);
    endpoint.slot = slot;
    endpoint.artwork = -1;
    endpoints.push_back(std::move(endpoint));
    return slot;
}

void SharedScene::remove(const juce::String& id)
{
    const std::lock_guard<std::recursive_mutex> lock(mutex);

    for (auto it = endpoints.begin(); it != endpoints.end(); ++it)
    {
        if (it->id == id)
        {
            slots[static_cast<std::size_t>(it->slot)].exchange(0);
            endpoints.erase(it);
            return;
        }
    }
}

void SharedScene::metadata(const juce::String& id, const juce::String& name, juce::Colour colour)
{
    const std::lock_guard<std::recursive_mutex> lock(mutex);

    if (auto* endpoint = find(id))
    {
        if (name.isNotEmpty())
            endpoint->name = name.substring(0, 64);
        endpoint->colour = colour;
    }
}

std::vector<TrackSnapshot> SharedScene::snapshot(int group)
{
    const std::lock_guard<std::recursive_mutex> lock(mutex);

    std::vector<TrackSnapshot> result;
    for (std::size_t e = 0; e < endpoints.size(); ++e)
    {
        if (groupNumber(endpoints[e].values[index::group]->load()) != group)
            continue;

        // The description is asked for first, through a copy of the function, in case answering
        // it reaches the registry again on this thread.
        TrackSnapshot track;
        const auto id = endpoints[e].id;
        if (auto describe = endpoints[e].describeOutput)
            track.output = describe();

        const auto* found = find(id);
        if (found == nullptr)
            continue; // gone while it was being described
        const auto& endpoint = *found;
        track.id = endpoint.id;
        track.name = endpoint.name;
        track.colour = endpoint.colour;
        for (std::size_t i = 0; i < track.values.size(); ++i)
            track.values[i] = endpoint.values[i]->load();
        track.peak = endpoint.peak != nullptr ? endpoint.peak->load() : 0.0f;
        track.artwork = endpoint.artwork;
        result.push_back(std::move(track));
    }
    return result;
}

void SharedScene::set(const juce::String& id, int index, float value, bool link)
{
    if (static_cast<unsigned int>(index) > static_cast<unsigned int>(numParameters - 1))
        return;

    const std::lock_guard<std::recursive_mutex> lock(mutex);

    auto* endpoint = find(id);
    if (endpoint == nullptr)
        return;

    // The group is read before the write, so a linked write of the group itself moves the whole
    // old group. Each write function is copied before it is called: a callback that reaches the
    // registry again on this thread may change the endpoint list while it runs.
    const int group = groupNumber(endpoint->values[index::group]->load());
    const auto targetId = endpoint->id;

    if (auto write = endpoint->setParameter)
        write(index, value);

    if (! link || group <= 0)
        return;

    for (std::size_t e = 0; e < endpoints.size(); ++e)
    {
        if (endpoints[e].id == targetId || groupNumber(endpoints[e].values[index::group]->load()) != group)
            continue;
        if (auto write = endpoints[e].setParameter)
            write(index, value);
    }
}

void SharedScene::setArtwork(const juce::String& id, int type)
{
    const std::lock_guard<std::recursive_mutex> lock(mutex);

    if (auto* endpoint = find(id))
        endpoint->artwork = type < 0 ? -1 : std::min(type, 15);
}

int SharedScene::size()
{
    const std::lock_guard<std::recursive_mutex> lock(mutex);
    return static_cast<int>(endpoints.size());
}

bool SharedScene::publishAndCheckAudible(int slot, bool soloed, int group) noexcept
{
    if (slot < 0 || slot >= maxSlots)
        return true;

    slots[static_cast<std::size_t>(slot)].store(slotWord(soloed, group), std::memory_order_relaxed);
    if (soloed)
        return true;

    for (const auto& word : slots)
    {
        const int w = word.load(std::memory_order_relaxed);
        if ((w & 3) == 3 && (w >> 2) == group)
            return false;
    }
    return true;
}

} // namespace quenda
