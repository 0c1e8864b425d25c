/*
 * Builds the scene of plug-in instances the snapshot tool pictures, opens the first instance's
 * editor without a window, sets its view through the editor's own child controls and renders it to
 * an image that writePng stores. buildScene fills the scene's processors and demoSeats side by
 * side, one entry each per instance. openEditor reads the first processor, so it needs a built
 * scene. renderSnapshot runs buildScene, openEditor, an optional playTone, one editor refresh and
 * selectRow in that order, then takes the picture.
 */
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
/** The editor's child of a type, found by an optional test; the tool sets the view through the
    controls a person would use. */
template <typename Child, typename Test>
Child* findChild(juce::Component& parent, Test&& test)
{
    // Only direct children are searched, not their descendants, and the first match in child order
    // wins.
    for (auto* child : parent.getChildren())
        if (auto* typed = dynamic_cast<Child*>(child); typed != nullptr && test(*typed))
            return typed;
    return nullptr;
}

/** Every track plays a 220 Hz tone of the given amplitude for a quarter of a second. */
void playTone(std::vector<std::unique_ptr<QuendaProcessor>>& processors, float amplitude)
{
    juce::MidiBuffer midi;
    // Whole blocks only: 0.25 * 48000 = 12000 samples, and 12000 / 512 gives 23 blocks (11776
    // samples); integer division drops the rest.
    const int blocks = static_cast<int>(0.25 * sceneSampleRate) / sceneBlockSize;
    for (auto& processor : processors)
    {
        // processBlock gets one buffer for input and output, so it is sized for the wider of the
        // two channel counts.
        juce::AudioBuffer<float> buffer(
            std::max(processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels()),
            sceneBlockSize);
        // The phase restarts at zero for each processor, so every track plays the same tone from
        // the same start.
        double phase = 0.0;
        for (int block = 0; block < blocks; ++block)
        {
            buffer.clear();
            for (int i = 0; i < sceneBlockSize; ++i)
            {
                const auto sample = amplitude * static_cast<float>(std::sin(phase));
                phase += juce::MathConstants<double>::twoPi * 220.0 / sceneSampleRate;
                // Only input channels get the tone; the clear above leaves any output-only
                // channels silent.
                for (int c = 0; c < processor->getTotalNumInputChannels(); ++c)
                    buffer.setSample(c, i, sample);
            }
            processor->processBlock(buffer, midi);
        }
    }
}
} // namespace

// Defined here, where QuendaProcessor is a complete type, because the header only declares it and
// destroying the unique_ptrs needs the full type.
SnapshotScene::SnapshotScene() = default;
SnapshotScene::~SnapshotScene() = default;

juce::Result buildScene(const SnapshotOptions& options, SnapshotScene& scene)
{
    // Each processor is prepared at the scene's rate and block size before its options are
    // applied, and it joins the scene even when applying them fails, so processors and demoSeats
    // always keep the same length.
    auto addTrack = [&scene](const SnapshotTrack& track, int demoSeat)
    {
        auto processor = std::make_unique<QuendaProcessor>();
        processor->setRateAndBufferSizeDetails(sceneSampleRate, sceneBlockSize);
        processor->prepareToPlay(sceneSampleRate, sceneBlockSize);
        const auto result = render::applyTrackOptions(*processor, track.settings, track.extras);
        scene.processors.push_back(std::move(processor));
        scene.demoSeats.push_back(demoSeat);
        return result;
    };

    // The pictured instance is added first with no demo seat, which is what front() in openEditor
    // relies on.
    if (auto result = addTrack(options.own, -1); result.failed())
        return result;
    const auto seats = render::demoSeats();
    // seats is indexed without a bound check; parseSnapshotArguments keeps demoTracks between 0
    // and the number of seats.
    for (int i = 0; i < options.demoTracks; ++i)
    {
        SnapshotTrack seated;
        seated.settings = seats[static_cast<std::size_t>(i)].settings;
        seated.extras.name = seats[static_cast<std::size_t>(i)].name;
        if (auto result = addTrack(seated, i); result.failed())
            return result;
    }
    for (const auto& track : options.tracks)
        if (auto result = addTrack(track, -1); result.failed())
            return juce::Result::fail(result.getErrorMessage() + " (track " + track.extras.name.value_or("")
                                      + ")");
    return juce::Result::ok();
}

juce::Result openEditor(const SnapshotOptions& options, SnapshotScene& scene,
                        std::unique_ptr<QuendaEditor>& editor)
{
    // The mode and the "Fields" switch are kept in the state; the editor reads them as it opens.
    auto& own = *scene.processors.front();
    // A ValueTree copy refers to the same tree, so these properties land in the processor's own
    // state.
    auto state = own.getValueTreeState().state;
    state.setProperty("liveView", options.liveView, nullptr);
    if (options.fields.has_value())
        state.setProperty("spatialFields", *options.fields, nullptr);

    // The base-type unique_ptr deletes the editor if it is not a QuendaEditor; after the cast
    // succeeds, release hands ownership to editor alone so it is not deleted twice.
    std::unique_ptr<juce::AudioProcessorEditor> opened(own.createEditor());
    editor.reset(dynamic_cast<QuendaEditor*>(opened.get()));
    if (editor == nullptr)
        return juce::Result::fail("the plug-in made no editor");
    opened.release();

    // The button is found by its text; if none matches, the grid option has no effect.
    // sendNotificationSync lets the editor react before this returns.
    if (auto* grid =
            findChild<juce::ToggleButton>(*editor, [](auto& b) { return b.getButtonText() == "1 m grid"; }))
        grid->setToggleState(options.grid, juce::sendNotificationSync);
    return juce::Result::ok();
}

juce::Result selectRow(const SnapshotOptions& options, QuendaEditor& editor)
{
    if (! options.selectedRow.has_value())
        return juce::Result::ok();
    // The first ListBox among the editor's direct children is taken.
    auto* list = findChild<juce::ListBox>(editor, [](auto&) { return true; });
    const int rows = editor.getNumRows();
    if (list == nullptr || *options.selectedRow >= rows)
        return juce::Result::fail("--select " + juce::String(*options.selectedRow) + ": the track list has "
                                  + juce::String(rows) + " rows");
    list->selectRow(*options.selectedRow);
    return juce::Result::ok();
}

juce::Result renderSnapshot(const SnapshotOptions& options, juce::Image& picture)
{
    SnapshotScene scene;
    if (auto result = buildScene(options, scene); result.failed())
        return result;
    std::unique_ptr<QuendaEditor> view;
    if (auto result = openEditor(options, scene, view); result.failed())
        return result;

    // The tone plays only for a positive level; the default leaves the meters as the processors
    // start.
    if (options.signal > 0.0f)
    {
        playTone(scene.processors, options.signal);
        // The scene shares a taken peak with every reader for a moment; wait that out so the
        // refresh below takes the tone's.
        std::this_thread::sleep_for(SharedScene::peakShareTime + std::chrono::milliseconds(5));
    }
    // One refresh tick, so the editor takes in the state and levels before it is pictured.
    view->timerCallback();

    if (auto result = selectRow(options, *view); result.failed())
        return result;

    // The true flag includes child components; scale gives picture pixels per editor pixel.
    picture = view->createComponentSnapshot(view->getLocalBounds(), true, options.scale);
    view.reset();
    return juce::Result::ok();
}

juce::Result writePng(const juce::File& file, const juce::Image& picture)
{
    if (file.isDirectory())
        return juce::Result::fail("cannot write the picture to " + file.getFullPathName()
                                  + ": it is a directory");

    // The picture goes to a temporary file beside the target, which then replaces it, so a failed
    // write leaves any existing file intact.
    juce::TemporaryFile temporary(file);
    {
        juce::FileOutputStream stream(temporary.getFile());
        juce::PNGImageFormat png;
        if (! stream.openedOk() || ! png.writeImageToStream(picture, stream))
            return juce::Result::fail("cannot write the picture to " + file.getFullPathName());
        // Flushing before the status check surfaces write errors still buffered in the stream.
        stream.flush();
        if (stream.getStatus().failed())
            return juce::Result::fail("cannot write the picture to " + file.getFullPathName());
    }
    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail("cannot write the picture to " + file.getFullPathName());
    return juce::Result::ok();
}

} // namespace quenda::snapshot
