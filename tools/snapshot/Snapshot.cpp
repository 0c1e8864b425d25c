#include "Snapshot.h"

#include "Demo.h"
#include "Render.h"

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "scene/SharedScene.h"

#include <thread>

namespace quenda::snapshot
{

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** The editor's child of a type, found by an optional test; the tool sets the view through the
    controls a person would use. */
template <typename Child, typename Test>
Child* findChild(juce::Component& parent, Test&& test)
{
    for (auto* child : parent.getChildren())
        if (auto* typed = dynamic_cast<Child*>(child); typed != nullptr && test(*typed))
            return typed;
    return nullptr;
}

/** Every track plays a 220 Hz tone of the given amplitude for a quarter of a second. */
void playTone(std::vector<std::unique_ptr<QuendaProcessor>>& processors, float amplitude)
{
    juce::MidiBuffer midi;
    const int blocks = static_cast<int>(0.25 * sampleRate) / blockSize;
    for (auto& processor : processors)
    {
        juce::AudioBuffer<float> buffer(
            std::max(processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels()),
            blockSize);
        double phase = 0.0;
        for (int block = 0; block < blocks; ++block)
        {
            buffer.clear();
            for (int i = 0; i < blockSize; ++i)
            {
                const auto sample = amplitude * static_cast<float>(std::sin(phase));
                phase += juce::MathConstants<double>::twoPi * 220.0 / sampleRate;
                for (int c = 0; c < processor->getTotalNumInputChannels(); ++c)
                    buffer.setSample(c, i, sample);
            }
            processor->processBlock(buffer, midi);
        }
    }
}
} // namespace

juce::Result renderSnapshot(const SnapshotOptions& options, juce::Image& picture)
{
    std::vector<std::unique_ptr<QuendaProcessor>> processors;
    auto addTrack = [&processors](const SnapshotTrack& track)
    {
        auto processor = std::make_unique<QuendaProcessor>();
        processor->setRateAndBufferSizeDetails(sampleRate, blockSize);
        processor->prepareToPlay(sampleRate, blockSize);
        const auto result = render::applyTrackOptions(*processor, track.settings, track.extras);
        processors.push_back(std::move(processor));
        return result;
    };

    if (auto result = addTrack(options.own); result.failed())
        return result;
    const auto seats = render::demoSeats();
    for (int i = 0; i < options.demoTracks; ++i)
    {
        SnapshotTrack seated;
        seated.settings = seats[static_cast<std::size_t>(i)].settings;
        seated.extras.name = seats[static_cast<std::size_t>(i)].name;
        if (auto result = addTrack(seated); result.failed())
            return result;
    }
    for (const auto& track : options.tracks)
        if (auto result = addTrack(track); result.failed())
            return juce::Result::fail(result.getErrorMessage() + " (track " + track.extras.name.value_or("")
                                      + ")");

    // The mode and the "Fields" switch are kept in the state; the editor reads them as it opens.
    auto& own = *processors.front();
    auto state = own.getValueTreeState().state;
    state.setProperty("liveView", options.liveView, nullptr);
    if (options.fields.has_value())
        state.setProperty("spatialFields", *options.fields, nullptr);

    std::unique_ptr<juce::AudioProcessorEditor> editor(own.createEditor());
    auto* view = dynamic_cast<QuendaEditor*>(editor.get());
    if (view == nullptr)
        return juce::Result::fail("the plug-in made no editor");

    if (auto* grid =
            findChild<juce::ToggleButton>(*view, [](auto& b) { return b.getButtonText() == "1 m grid"; }))
        grid->setToggleState(options.grid, juce::sendNotificationSync);

    if (options.signal > 0.0f)
    {
        playTone(processors, options.signal);
        // The scene shares a taken peak with every reader for a moment; wait that out so the
        // refresh below takes the tone's.
        std::this_thread::sleep_for(SharedScene::peakShareTime + std::chrono::milliseconds(5));
    }
    view->timerCallback();

    if (options.selectedRow.has_value())
    {
        auto* list = findChild<juce::ListBox>(*view, [](auto&) { return true; });
        const int rows = view->getNumRows();
        if (list == nullptr || *options.selectedRow >= rows)
            return juce::Result::fail("--select " + juce::String(*options.selectedRow)
                                      + ": the track list has " + juce::String(rows) + " rows");
        list->selectRow(*options.selectedRow);
    }

    picture = view->createComponentSnapshot(view->getLocalBounds(), true, options.scale);
    editor.reset();
    return juce::Result::ok();
}

juce::Result writePng(const juce::File& file, const juce::Image& picture)
{
    if (file.isDirectory())
        return juce::Result::fail("cannot write the picture to " + file.getFullPathName()
                                  + ": it is a directory");

    juce::TemporaryFile temporary(file);
    {
        juce::FileOutputStream stream(temporary.getFile());
        juce::PNGImageFormat png;
        if (! stream.openedOk() || ! png.writeImageToStream(picture, stream))
            return juce::Result::fail("cannot write the picture to " + file.getFullPathName());
        stream.flush();
        if (stream.getStatus().failed())
            return juce::Result::fail("cannot write the picture to " + file.getFullPathName());
    }
    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail("cannot write the picture to " + file.getFullPathName());
    return juce::Result::ok();
}

} // namespace quenda::snapshot
