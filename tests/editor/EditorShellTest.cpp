// The editor as a person meets it, without a window: what it shows when it opens, every control at
// its place, the mode it opens in and remembers, the toolbar's room presets, the output line and
// the "Load IR" button's enabling; and a picture of it on request (QUENDA_EDITOR_SNAPSHOT=file.png).

#include "support/EditorHarness.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace quenda::harness;
namespace index = quenda::index;

TEST(EditorShell, OpensAtItsSizeInLiveViewWithThisTrackSelected)
{
    QuendaProcessor processor;
    prepare(processor, 48000.0, 512);
    // createEditor hands back a raw pointer; owning it here and declaring it after the processor
    // means the editor is destroyed first when the test ends.
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    // ASSERT rather than EXPECT ends the test here, so the code below never dereferences a null
    // editor.
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getWidth(), 1220);
    EXPECT_EQ(editor->getHeight(), 780);

    // A dynamic_cast on a reference throws std::bad_cast instead of returning null, so an editor
    // of another type fails the test rather than crashing it.
    auto& quenda = dynamic_cast<QuendaEditor&>(*editor);
    QuendaEditorTestAccess view(quenda);
    EXPECT_TRUE(view.liveView());
    // On a fresh processor the live-view selection starts on the row of this very track, so the
    // active and the selected index agree.
    EXPECT_EQ(quenda.activeIndex(), view.selectedIndex());
    EXPECT_EQ(view.assignButton().getButtonText(), "This DAW track");
    EXPECT_EQ(view.outputLabel().getText(), "OUTPUT  /  Stereo / classic");

    // getenv returns null when the variable is unset, so an ordinary run checks the editor and
    // writes no picture.
    if (const auto* path = std::getenv("QUENDA_EDITOR_SNAPSHOT"))
    {
        const auto image = editor->createComponentSnapshot(editor->getLocalBounds());
        const juce::File target {juce::String(path)};
        // JUCE's FileOutputStream writes at the end of an existing file, so the old file is
        // removed first and the PNG replaces it rather than being appended to it.
        target.deleteFile();
        juce::FileOutputStream stream(target);
        juce::PNGImageFormat().writeImageToStream(image, stream);
    }
}

//==============================================================================
/** One control of the window: where it sits and the text it shows (empty where it shows none of
    its own: the list, the knobs, the captions and labels that the inspector fills). */
struct ControlCase
{
    const char* name;
    // Each case opens its own editor, so the control is looked up through that editor's access
    // object instead of being stored.
    std::function<juce::Component&(QuendaEditorTestAccess&)> control;
    // Compared exactly with getBounds, which is relative to the parent; because the test also
    // requires the editor as parent, these are editor coordinates.
    juce::Rectangle<int> bounds;
    // An empty string matches what shownText returns for controls that are neither buttons nor
    // combo boxes.
    const char* text;
};

// Buttons report their button text and combo boxes report what they display; every other control,
// labels included, yields an empty string, so label text is never compared here.
juce::String shownText(juce::Component& control)
{
    if (auto* button = dynamic_cast<juce::Button*>(&control))
        return button->getButtonText();
    if (auto* box = dynamic_cast<juce::ComboBox*>(&control))
        return box->getSelectedId() == 0 ? box->getTextWhenNothingSelected() : box->getText();
    return {};
}

// clang-format off
const ControlCase controlCases[] {
    {"save track",   [](auto& v) -> juce::Component& { return v.saveButton(); },    {570, 37, 100, 34},   "Save track"},
    {"load track",   [](auto& v) -> juce::Component& { return v.loadButton(); },    {680, 37, 100, 34},   "Load track"},
    {"load IR",      [](auto& v) -> juce::Component& { return v.irButton(); },      {790, 37, 100, 34},   "Load IR"},
    {"room presets", [](auto& v) -> juce::Component& { return v.roomPresetBox(); }, {934, 37, 254, 34},   "Scoring Stage / presets"},
    {"grid",         [](auto& v) -> juce::Component& { return v.gridToggle(); },    {450, 134, 100, 24},  "1 m grid"},
    {"fit stage",    [](auto& v) -> juce::Component& { return v.fitButton(); },     {560, 134, 80, 24},   "Fit stage"},
    {"fields",       [](auto& v) -> juce::Component& { return v.fieldsToggle(); },  {650, 132, 90, 26},   "Fields"},
    {"DAW tracks",   [](auto& v) -> juce::Component& { return v.liveToggle(); },    {750, 132, 140, 26},  "DAW tracks"},
    {"track list",   [](auto& v) -> juce::Component& { return v.trackList(); },     {14, 180, 190, 420},  ""},
    {"add layout",   [](auto& v) -> juce::Component& { return v.layoutAddBox(); },  {24, 622, 171, 34},   "+ Add layout instrument"},
    {"name",         [](auto& v) -> juce::Component& { return v.nameLabel(); },     {994, 174, 194, 42},  ""},
    {"artwork",      [](auto& v) -> juce::Component& { return v.artworkBox(); },    {933, 220, 252, 24},  "Auto / track name"},
    {"assign",       [](auto& v) -> juce::Component& { return v.assignButton(); },  {933, 249, 252, 34},  "This DAW track"},
    {"page",         [](auto& v) -> juce::Component& { return v.pageBox(); },       {933, 294, 252, 27},  "Mix controls"},
    {"caption 0",    [](auto& v) -> juce::Component& { return v.knobCaption(0); },  {923, 325, 130, 18},  ""},
    {"caption 1",    [](auto& v) -> juce::Component& { return v.knobCaption(1); },  {1057, 325, 130, 18}, ""},
    {"caption 2",    [](auto& v) -> juce::Component& { return v.knobCaption(2); },  {923, 430, 130, 18},  ""},
    {"caption 3",    [](auto& v) -> juce::Component& { return v.knobCaption(3); },  {1057, 430, 130, 18}, ""},
    {"caption 4",    [](auto& v) -> juce::Component& { return v.knobCaption(4); },  {923, 535, 130, 18},  ""},
    {"caption 5",    [](auto& v) -> juce::Component& { return v.knobCaption(5); },  {1057, 535, 130, 18}, ""},
    {"knob 0",       [](auto& v) -> juce::Component& { return v.knob(0); },        {923, 344, 130, 84},  ""},
    {"knob 1",       [](auto& v) -> juce::Component& { return v.knob(1); },        {1057, 344, 130, 84}, ""},
    {"knob 2",       [](auto& v) -> juce::Component& { return v.knob(2); },        {923, 449, 130, 84},  ""},
    {"knob 3",       [](auto& v) -> juce::Component& { return v.knob(3); },        {1057, 449, 130, 84}, ""},
    {"knob 4",       [](auto& v) -> juce::Component& { return v.knob(4); },        {923, 554, 130, 84},  ""},
    {"knob 5",       [](auto& v) -> juce::Component& { return v.knob(5); },        {1057, 554, 130, 84}, ""},
    {"colour",       [](auto& v) -> juce::Component& { return v.colourButton(); },  {933, 658, 100, 30},  "Colour"},
    {"remove",       [](auto& v) -> juce::Component& { return v.removeButton(); },  {1045, 658, 140, 30}, "Remove"},
    {"output line",  [](auto& v) -> juce::Component& { return v.outputLabel(); },   {230, 677, 656, 19},  ""},
};
// clang-format on

class EditorControl : public ::testing::TestWithParam<ControlCase>
{
};

TEST_P(EditorControl, SitsAtItsBoundsShowingItsText)
{
    QuendaProcessor processor;
    const auto editor = openEditor(processor);
    QuendaEditorTestAccess view(*editor);

    auto& control = GetParam().control(view);
    // A control nested inside some other component would fail here, which keeps the bounds in the
    // table meaningful as editor coordinates.
    EXPECT_EQ(control.getParentComponent(), editor.get());
    EXPECT_TRUE(control.isVisible());
    EXPECT_EQ(control.getBounds(), GetParam().bounds);
    // Wrapping the expected text in juce::String makes "" equal to the empty String that shownText
    // returns for knobs, captions and labels.
    EXPECT_EQ(shownText(control), juce::String(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(EditorShell, EditorControl, ::testing::ValuesIn(controlCases),
                         quenda::testing::AlphanumericName {});

TEST(EditorShell, ComboBoxesHoldTheirItemsInOrder)
{
    QuendaProcessor processor;
    const auto editor = openEditor(processor);
    QuendaEditorTestAccess view(*editor);

    // Besides listing the texts, the helper requires the ids to run 1, 2, 3 … in order, which
    // keeps id 0 free to mean "nothing selected".
    const auto itemsOf = [](const juce::ComboBox& box)
    {
        juce::StringArray items;
        for (int i = 0; i < box.getNumItems(); ++i)
        {
            // Streaming the item text names the offending entry when an id is out of place.
            EXPECT_EQ(box.getItemId(i), i + 1) << box.getItemText(i);
            items.add(box.getItemText(i));
        }
        // Joining with "|" turns each box into a single string, so one comparison checks both the
        // count and the order of its items.
        return items.joinIntoString("|");
    };

    EXPECT_EQ(itemsOf(view.roomPresetBox()), "Scoring Stage|Chamber Room|Grand Hall");
    EXPECT_EQ(itemsOf(view.layoutAddBox()), "Strings|Woodwinds|Brass|Percussion|Choir|Custom source");
    EXPECT_EQ(itemsOf(view.pageBox()), "Mix controls|Position / rotation|Direct sound|Microphone|"
                                       "Channel / scene group|Room / wet EQ|Spatial output");
    EXPECT_EQ(itemsOf(view.artworkBox()),
              "Auto / track name|Violin|Viola|Cello|Double bass|Flute|Oboe|Clarinet|Bassoon|French horn|"
              "Trumpet|Trombone|Percussion|Harp|Grand piano|Choir|Audio source");
    // The page box opens on its first item, "Mix controls", and the grid starts switched on.
    EXPECT_EQ(view.pageBox().getSelectedId(), 1);
    EXPECT_TRUE(view.gridToggle().getToggleState());
}

//==============================================================================
TEST(EditorShell, ARegisteredTrackOpensInLiveViewShowingItsGroup)
{
    // Two tracks share group 9 and the third is alone in group 10; tracks[0] is the track whose
    // editor is opened.
    auto tracks = processorsInGroups({9.0f, 9.0f, 10.0f});
    const auto editor = openEditor(*tracks[0]);
    QuendaEditorTestAccess view(*editor);

    EXPECT_TRUE(view.liveView());
    EXPECT_TRUE(view.liveToggle().getToggleState());
    // Adding layout instruments is only possible in layout mode, so the box is disabled in live
    // view.
    EXPECT_FALSE(view.layoutAddBox().isEnabled());
    EXPECT_EQ(view.stageModel().getType().toString(), "LiveScene");
    // Only the two tracks of this track's group appear in the scene; the group 10 track gets no
    // row, so rowOf gives -1.
    ASSERT_EQ(view.stageModel().getNumChildren(), 2);
    EXPECT_EQ(rowOf(view, *tracks[0]), 0);
    EXPECT_EQ(rowOf(view, *tracks[1]), 1);
    EXPECT_EQ(rowOf(view, *tracks[2]), -1);
    EXPECT_EQ(view.trackList().getSelectedRow(), 0);
    // In live view none of the six knobs is attached to this track's parameters, whereas in layout
    // mode all six are.
    for (int knob = 0; knob < 6; ++knob)
        EXPECT_FALSE(view.hasKnobAttachment(knob)) << knob;
}

TEST(EditorShell, OpensInLayoutModeWhenLiveViewWasSwitchedOff)
{
    QuendaProcessor processor;
    // The stored mode is read when the editor is built, so it has to be written before openEditor.
    storeLiveView(processor, false);
    const auto editor = openEditor(processor);
    QuendaEditorTestAccess view(*editor);

    EXPECT_FALSE(view.liveView());
    EXPECT_FALSE(view.liveToggle().getToggleState());
    EXPECT_TRUE(view.layoutAddBox().isEnabled());
    // ValueTree equality compares the shared underlying object, so the stage model is the
    // processor's own StageLayout child and not a copy.
    EXPECT_EQ(view.stageModel(), processor.getValueTreeState().state.getChildWithName("StageLayout"));
    EXPECT_EQ(view.assignButton().getButtonText(), "Assigned to this track");
    for (int knob = 0; knob < 6; ++knob)
        EXPECT_TRUE(view.hasKnobAttachment(knob)) << knob;
}

TEST(EditorShell, TheModeSwitchIsRememberedForTheNextEditor)
{
    QuendaProcessor processor;
    {
        const auto editor = openEditor(processor);
        QuendaEditorTestAccess view(*editor);
        // The state is set silently and onClick is then called directly, so the click handler runs
        // exactly once and already sees the new toggle value.
        view.liveToggle().setToggleState(false, juce::dontSendNotification);
        view.liveToggle().onClick();

        EXPECT_FALSE(view.liveView());
        EXPECT_TRUE(view.layoutAddBox().isEnabled());
        EXPECT_EQ(view.stageModel().getType().toString(), "StageLayout");
        // The layout mode stage holds the twelve symbols of the default plan.
        EXPECT_EQ(view.stageModel().getNumChildren(), 12);
        EXPECT_TRUE(view.hasKnobAttachment(0));
    }
    // The editor was destroyed at the end of the block, yet the processor state still holds the
    // switched-off mode.
    EXPECT_FALSE(static_cast<bool>(processor.getValueTreeState().state.getProperty("liveView")));

    // A second editor on the same processor therefore opens in layout mode, and switching back
    // writes true into the state.
    const auto editor = openEditor(processor);
    QuendaEditorTestAccess view(*editor);
    EXPECT_FALSE(view.liveView());
    view.liveToggle().setToggleState(true, juce::dontSendNotification);
    view.liveToggle().onClick();
    EXPECT_TRUE(view.liveView());
    EXPECT_FALSE(view.layoutAddBox().isEnabled());
    EXPECT_EQ(view.stageModel().getType().toString(), "LiveScene");
    EXPECT_TRUE(static_cast<bool>(processor.getValueTreeState().state.getProperty("liveView")));
}

TEST(EditorShell, FieldsToggleShowsAndStoresTheStateProperty)
{
    QuendaProcessor processor;
    auto& state = processor.getValueTreeState().state;
    {
        const auto editor = openEditor(processor);
        QuendaEditorTestAccess view(*editor);
        EXPECT_TRUE(view.fieldsToggle().getToggleState());
        view.fieldsToggle().setToggleState(false, juce::dontSendNotification);
        view.fieldsToggle().onClick();
        // The fallback of true means a missing property would read as switched on, so this passes
        // only if false was really written.
        EXPECT_FALSE(static_cast<bool>(state.getProperty("spatialFields", true)));
    }
    const auto editor = openEditor(processor);
    QuendaEditorTestAccess view(*editor);
    EXPECT_FALSE(view.fieldsToggle().getToggleState());
}

//==============================================================================
/** A room preset and the three values it writes. */
struct PresetCase
{
    const char* name;
    // Matches the preset box's item ids 1 to 3 and is the id chosen through the box.
    int itemId;
    // Expected raw (unnormalised) values of decay, size and damping after the preset is chosen.
    float decay;
    float size;
    float damping;
};

const PresetCase presetCases[] {
    {"Scoring Stage", 1, 2.2f, 1.0f, 0.55f},
    {"Chamber Room", 2, 1.2f, 0.65f, 0.7f},
    {"Grand Hall", 3, 3.6f, 1.65f, 0.42f},
};

class EditorRoomPreset : public ::testing::TestWithParam<PresetCase>
{
};

TEST_P(EditorRoomPreset, InLayoutModeWritesThisTrackEachValueInItsOwnGesture)
{
    const auto& preset = GetParam();
    QuendaProcessor processor;
    // All three values start away from every preset, so each expected value can only come from the
    // preset write.
    setFromHost(processor, index::decay, 5.0f);
    setFromHost(processor, index::size, 0.8f);
    setFromHost(processor, index::damping, 0.1f);
    storeLiveView(processor, false);
    const auto editor = openEditor(processor);
    QuendaEditorTestAccess view(*editor);
    // The listener is attached after the editor opens, so it records only what follows from
    // choosing the preset.
    ListeningHost host(processor);

    view.roomPresetBox().setSelectedId(preset.itemId, juce::sendNotificationSync);

    EXPECT_NEAR(rawValue(processor, index::decay), preset.decay, 1.0e-5f);
    EXPECT_NEAR(rawValue(processor, index::size), preset.size, 1.0e-5f);
    EXPECT_NEAR(rawValue(processor, index::damping), preset.damping, 1.0e-5f);

    // decay (4), size (6), damping (5), in that order, each begun, changed and ended.
    juce::StringArray kinds;
    // Each event becomes its kind letter followed by its parameter index, for example 'b' and 4
    // giving "b4".
    for (const auto& event : host.events)
        kinds.add(juce::String::charToString(event.kind) + juce::String(event.index));
    EXPECT_EQ(kinds.joinIntoString(" "), "b4 v4 e4 b6 v6 e6 b5 v5 e5");

    // The box shows its placeholder again, so the same preset can be chosen twice.
    EXPECT_EQ(view.roomPresetBox().getSelectedId(), 0);
    EXPECT_EQ(shownText(view.roomPresetBox()), "Scoring Stage / presets");
    // Decay is pushed back to 5 first; if the box had kept the id, setting the same id again would
    // send no change notification and nothing would be written.
    setFromHost(processor, index::decay, 5.0f);
    view.roomPresetBox().setSelectedId(preset.itemId, juce::sendNotificationSync);
    EXPECT_NEAR(rawValue(processor, index::decay), preset.decay, 1.0e-5f);
}

TEST_P(EditorRoomPreset, InLiveViewReachesTheSelectedRemoteTracksWholeGroup)
{
    const auto& preset = GetParam();
    // This track and two others in group 11; a fourth track in group 12.
    auto tracks = processorsInGroups({11.0f, 11.0f, 11.0f, 12.0f});
    for (auto& track : tracks)
    {
        setFromHost(*track, index::decay, 5.0f);
        setFromHost(*track, index::size, 0.8f);
        setFromHost(*track, index::damping, 0.1f);
    }
    const auto editor = openEditor(*tracks[0]);
    QuendaEditorTestAccess view(*editor);
    // The remote track's row is selected; the assertion confirms it sits at row 1.
    view.trackList().selectRow(rowOf(view, *tracks[1]));
    ASSERT_EQ(view.selectedIndex(), 1);

    view.roomPresetBox().setSelectedId(preset.itemId, juce::sendNotificationSync);

    // All three group 11 tracks change, including this track itself, even though a remote track
    // was the one selected.
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(rawValue(*tracks[static_cast<std::size_t>(i)], index::decay), preset.decay, 1.0e-5f) << i;
        EXPECT_NEAR(rawValue(*tracks[static_cast<std::size_t>(i)], index::size), preset.size, 1.0e-5f) << i;
        EXPECT_NEAR(rawValue(*tracks[static_cast<std::size_t>(i)], index::damping), preset.damping, 1.0e-5f)
            << i;
    }
    // Exact equality holds because the group 12 track is never written after setFromHost.
    EXPECT_EQ(rawValue(*tracks[3], index::decay), 5.0f);
    EXPECT_EQ(rawValue(*tracks[3], index::size), 0.8f);
    EXPECT_EQ(rawValue(*tracks[3], index::damping), 0.1f);
    EXPECT_EQ(view.roomPresetBox().getSelectedId(), 0);
}

INSTANTIATE_TEST_SUITE_P(EditorShell, EditorRoomPreset, ::testing::ValuesIn(presetCases),
                         quenda::testing::AlphanumericName {});

//==============================================================================
TEST(EditorShell, OutputLineShowsThisTrackInLayoutModeAndTheSelectedTrackInLiveView)
{
    auto tracks = processorsInGroups({9.0f, 9.0f});
    // The remote track's published description is what live view shows once that track is
    // selected.
    scene().publishOutput(tracks[1]->getInstanceId(), {false, "5.1 surround"});

    const auto editor = openEditor(*tracks[0]);
    QuendaEditorTestAccess view(*editor);
    // At open, this track is selected, so the line shows its own stereo output.
    EXPECT_EQ(view.outputLabel().getText(), "OUTPUT  /  Stereo / classic");

    view.trackList().selectRow(rowOf(view, *tracks[1]));
    EXPECT_EQ(view.outputLabel().getText(), "OUTPUT  /  5.1 surround");
    // A tick leaves the selected remote track's description in place instead of replacing it with
    // this track's own output.
    editor->timerCallback();
    EXPECT_EQ(view.outputLabel().getText(), "OUTPUT  /  5.1 surround");

    // In layout mode the line is this track's own output, kept up to date by the tick.
    view.liveToggle().setToggleState(false, juce::dontSendNotification);
    view.liveToggle().onClick();
    EXPECT_EQ(view.outputLabel().getText(), "OUTPUT  /  Stereo / classic");
    // Setting hoaStereo changes this track's output description, and the label only follows after
    // the next tick.
    setFromHost(*tracks[0], index::hoaStereo, 1.0f);
    editor->timerCallback();
    EXPECT_EQ(view.outputLabel().getText(), "OUTPUT  /  " + tracks[0]->outputDescription());
    // Guards the previous check: if the description had not changed, it would prove nothing about
    // the tick.
    EXPECT_NE(tracks[0]->outputDescription(), "Stereo / classic");
}

TEST(EditorShell, LoadIrNeedsStereoOutputAndInLiveViewThisTrackSelected)
{
    auto tracks = processorsInGroups({9.0f, 9.0f});
    const auto editor = openEditor(*tracks[0]);
    QuendaEditorTestAccess view(*editor);

    // At open, this track is selected and its output is stereo, so the button is enabled.
    EXPECT_TRUE(view.irButton().isEnabled());
    // Row 1 is the remote track of the group, which also disables saving and loading.
    view.trackList().selectRow(1);
    EXPECT_FALSE(view.irButton().isEnabled());
    EXPECT_FALSE(view.saveButton().isEnabled());
    EXPECT_FALSE(view.loadButton().isEnabled());
    EXPECT_EQ(view.assignButton().getButtonText(), "Remote DAW track");
    // A tick does not enable the button again while a remote track is selected.
    editor->timerCallback();
    EXPECT_FALSE(view.irButton().isEnabled());

    view.trackList().selectRow(0);
    EXPECT_TRUE(view.irButton().isEnabled());
    EXPECT_TRUE(view.saveButton().isEnabled());

    // A surround output has no imported room, in either mode.
    ASSERT_TRUE(
        setLayout(*tracks[0], juce::AudioChannelSet::stereo(), juce::AudioChannelSet::create5point1()));
    editor->timerCallback();
    EXPECT_FALSE(view.irButton().isEnabled());
    view.liveToggle().setToggleState(false, juce::dontSendNotification);
    view.liveToggle().onClick();
    // In layout mode, too, the tick keeps the button disabled as long as the output is surround.
    editor->timerCallback();
    EXPECT_FALSE(view.irButton().isEnabled());
}

} // namespace
