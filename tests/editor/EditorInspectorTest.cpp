// The source inspector of the open editor: a typed name lands on the token it was typed for,
// whatever is selected by the time it is committed; the artwork box keeps a choice made between two
// refreshes; name, artwork and colour do nothing without a selected token (an empty group or an
// empty layout) and their controls are disabled then; the colour cycle and the track list's
// selection in live view.

#include "support/EditorHarness.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

namespace
{
using namespace quenda::harness;
namespace index = quenda::index;

/** How a name edit started on one token meets the selection of another. */
struct NameEditCase
{
    const char* name;
    bool liveView;
    bool selectOnTheStage; ///< by a press on the other token, else by its row in the list
    bool postedCommit;     ///< committed by the framework's posted message, else by hiding the editor
};

// clang-format off
const NameEditCase nameEditCases[] {
    {"layout list hidden",  false, false, false},
    {"layout list posted",  false, false, true},
    {"layout stage hidden", false, true,  false},
    {"layout stage posted", false, true,  true},
    {"live list hidden",    true,  false, false},
    {"live list posted",    true,  false, true},
    {"live stage hidden",   true,  true,  false},
    {"live stage posted",   true,  true,  true},
};
// clang-format on

class EditorNameEdit : public ::testing::TestWithParam<NameEditCase>
{
};

TEST_P(EditorNameEdit, LandsOnTheTokenItWasStartedOn)
{
    const auto& c = GetParam();
    auto tracks = processorsInGroups({9.0f, 9.0f, 9.0f});
    for (std::size_t i = 0; i < tracks.size(); ++i)
        setFromHost(*tracks[i], index::x, -0.5f + 0.5f * static_cast<float>(i));
    scene().metadata(tracks[1]->getInstanceId(), "Violas", juce::Colour(0xffd6bc86));
    scene().metadata(tracks[2]->getInstanceId(), "Cellos", juce::Colour(0xffd6bc86));
    storeLiveView(*tracks[0], c.liveView);

    const auto editor = openEditor(*tracks[0]);
    QuendaEditorTestAccess view(*editor);

    // Token A: "Violas" (layout symbol 2, or the second track); token B: "Flutes" or the third track.
    const int a = c.liveView ? rowOf(view, *tracks[1]) : 2;
    const int b = c.liveView ? rowOf(view, *tracks[2]) : 5;
    const auto nameOf = [&](int row, const QuendaProcessor& track)
    {
        return c.liveView ? scene().track(track.getInstanceId())->name
                          : view.stageModel().getChild(row).getProperty("name").toString();
    };
    const auto nameOfB = nameOf(b, *tracks[2]);

    view.trackList().selectRow(a);
    ASSERT_EQ(view.nameLabel().getText(), "Violas");
    view.nameLabel().showEditor();
    auto* typing = view.nameLabel().getCurrentTextEditor();
    ASSERT_NE(typing, nullptr);
    typing->setText("Second violins", true);

    selectToken(*editor, b, c.selectOnTheStage);
    ASSERT_EQ(view.selectedIndex(), b);

    if (c.postedCommit)
        dispatchPendingMessages();
    else
        view.nameLabel().hideEditor(false);
    editor->timerCallback();

    EXPECT_EQ(nameOf(a, *tracks[1]), "Second violins");
    EXPECT_EQ(nameOf(b, *tracks[2]), nameOfB);
    EXPECT_EQ(view.nameLabel().getText(), nameOfB);
}

INSTANTIATE_TEST_SUITE_P(EditorInspector, EditorNameEdit, ::testing::ValuesIn(nameEditCases),
                         quenda::testing::AlphanumericName {});

TEST(EditorInspector, ALiveRenameIsCutTo32CharactersBeforeItReachesTheScene)
{
    auto tracks = processorsInGroups({9.0f, 9.0f});
    const auto editor = openEditor(*tracks[0]);
    QuendaEditorTestAccess view(*editor);
    view.trackList().selectRow(rowOf(view, *tracks[1]));

    const juce::String typed = "Violoncelli, desk one and two, divisi a 4";
    ASSERT_EQ(typed.length(), 41);
    view.nameLabel().showEditor();
    view.nameLabel().getCurrentTextEditor()->setText(typed, false);
    view.nameLabel().hideEditor(false);

    EXPECT_EQ(scene().track(tracks[1]->getInstanceId())->name, "Violoncelli, desk one and two, d");
    editor->timerCallback();
    EXPECT_EQ(view.nameLabel().getText(), "Violoncelli, desk one and two, d");
}

//==============================================================================
/** Where the artwork box's choice is made. */
struct ArtworkCase
{
    const char* name;
    bool liveView;
};

class EditorArtwork : public ::testing::TestWithParam<ArtworkCase>
{
};

TEST_P(EditorArtwork, AChoiceMadeBetweenTwoTicksIsKept)
{
    auto tracks = processorsInGroups({9.0f, 9.0f});
    storeLiveView(*tracks[0], GetParam().liveView);
    const auto editor = openEditor(*tracks[0]);
    QuendaEditorTestAccess view(*editor);
    const int row = GetParam().liveView ? rowOf(view, *tracks[1]) : 4;
    view.trackList().selectRow(row);
    ASSERT_EQ(view.artworkBox().getSelectedId(), 1);

    // The box's popup selects at once and sends its change message later: a tick may come first.
    view.artworkBox().setSelectedId(5, juce::sendNotificationAsync);
    editor->timerCallback();
    EXPECT_EQ(view.artworkBox().getSelectedId(), 5);

    dispatchPendingMessages();
    editor->timerCallback();
    EXPECT_EQ(view.artworkBox().getSelectedId(), 5);
    EXPECT_EQ(static_cast<int>(view.stageModel().getChild(row).getProperty("artwork")), 3);
    if (GetParam().liveView)
    {
        EXPECT_EQ(scene().track(tracks[1]->getInstanceId())->artwork, 3);
    }
}

INSTANTIATE_TEST_SUITE_P(EditorInspector, EditorArtwork,
                         ::testing::Values(ArtworkCase {"layout", false}, ArtworkCase {"live", true}),
                         quenda::testing::AlphanumericName {});

TEST(EditorInspector, TheArtworkBoxFollowsAChangeMadeElsewhereAndAnotherSelection)
{
    auto tracks = processorsInGroups({9.0f, 9.0f});
    scene().setArtwork(tracks[1]->getInstanceId(), 4);
    const auto editor = openEditor(*tracks[0]);
    QuendaEditorTestAccess view(*editor);
    EXPECT_EQ(view.artworkBox().getSelectedId(), 1);

    view.trackList().selectRow(rowOf(view, *tracks[1]));
    EXPECT_EQ(view.artworkBox().getSelectedId(), 6);

    scene().setArtwork(tracks[1]->getInstanceId(), 7);
    editor->timerCallback();
    EXPECT_EQ(view.artworkBox().getSelectedId(), 9);
}

//==============================================================================
/** A stage without any token. */
struct EmptyCase
{
    const char* name;
    bool liveView;
};

class EditorWithoutTokens : public ::testing::TestWithParam<EmptyCase>
{
};

TEST_P(EditorWithoutTokens, DisablesNameArtworkAndColourAndTheirHandlersDoNothing)
{
    QuendaProcessor processor;
    setFromHost(processor, index::group, 13.0f);
    auto& state = processor.getValueTreeState().state;
    if (GetParam().liveView)
        scene().remove(processor.getInstanceId()); // its group is empty now
    else
        state.appendChild(juce::ValueTree("StageLayout"), nullptr);
    storeLiveView(processor, GetParam().liveView);

    const auto editor = openEditor(processor);
    QuendaEditorTestAccess view(*editor);
    ASSERT_EQ(view.liveView(), GetParam().liveView);
    ASSERT_EQ(view.stageModel().getNumChildren(), 0);

    EXPECT_EQ(view.nameLabel().getText(), "Instrument");
    EXPECT_FALSE(view.nameLabel().isEditableOnDoubleClick());
    EXPECT_FALSE(view.artworkBox().isEnabled());
    EXPECT_EQ(view.artworkBox().getSelectedId(), 1);
    EXPECT_FALSE(view.colourButton().isEnabled());
    EXPECT_FALSE(view.assignButton().isEnabled());
    EXPECT_FALSE(view.removeButton().isEnabled());

    view.artworkBox().setSelectedId(5, juce::dontSendNotification);
    view.artworkBox().onChange();
    view.colourButton().onClick();
    view.nameLabel().setText("Ghost", juce::dontSendNotification);
    view.nameLabel().onTextChange();
    view.knob(0).setValue(6.0, juce::sendNotificationSync);
    EXPECT_TRUE(editor->keyPressed(juce::KeyPress(juce::KeyPress::leftKey)));
    editor->timerCallback();

    EXPECT_EQ(view.stageModel().getNumChildren(), 0);
    for (const auto& track : scene().snapshot(13))
    {
        EXPECT_NE(track.name, "Ghost");
        EXPECT_EQ(track.colour.getARGB(), 0xffd6bc86u);
        EXPECT_EQ(track.artwork, -1);
    }
    if (! GetParam().liveView)
    {
        EXPECT_EQ(state.getChildWithName("StageLayout").getNumChildren(), 0);
        EXPECT_EQ(rawValue(processor, index::gain), 6.0f);

        // A symbol added to the empty layout can be edited at once.
        view.layoutAddBox().setSelectedId(2, juce::sendNotificationSync);
        ASSERT_EQ(view.stageModel().getNumChildren(), 1);
        EXPECT_EQ(view.nameLabel().getText(), "Woodwinds");
        EXPECT_TRUE(view.nameLabel().isEditableOnDoubleClick());
        EXPECT_TRUE(view.artworkBox().isEnabled());
        EXPECT_TRUE(view.colourButton().isEnabled());
    }
}

INSTANTIATE_TEST_SUITE_P(EditorInspector, EditorWithoutTokens,
                         ::testing::Values(EmptyCase {"empty group", true},
                                           EmptyCase {"empty layout", false}),
                         quenda::testing::AlphanumericName {});

//==============================================================================
TEST(EditorInspector, ColourCyclesThePaletteOfTheSelectedRemoteTrack)
{
    auto tracks = processorsInGroups({9.0f, 9.0f});
    const auto editor = openEditor(*tracks[0]);
    QuendaEditorTestAccess view(*editor);
    view.trackList().selectRow(rowOf(view, *tracks[1]));

    const juce::uint32 cycle[] {0xff8ab9a6, 0xffb1a0ce, 0xffb78875, 0xff92b4d0, 0xffd6bc86};
    for (const auto expected : cycle)
    {
        view.colourButton().onClick();
        editor->timerCallback();
        EXPECT_EQ(scene().track(tracks[1]->getInstanceId())->colour.getARGB(), expected);
    }
    EXPECT_EQ(scene().track(tracks[0]->getInstanceId())->colour.getARGB(), 0xffd6bc86u);
}

TEST(EditorInspector, TheListKeepsItsSelectionAndLosesATrackThatLeftTheGroup)
{
    auto tracks = processorsInGroups({9.0f, 9.0f, 9.0f});
    const auto editor = openEditor(*tracks[0]);
    QuendaEditorTestAccess view(*editor);

    view.trackList().selectRow(2);
    editor->selectedRowsChanged(-1);
    EXPECT_EQ(view.selectedIndex(), 2);

    // A track before it leaving the group: the selection stays with its track, now one row up.
    setFromHost(*tracks[1], index::group, 10.0f);
    editor->timerCallback();
    EXPECT_EQ(view.selectedIndex(), 1);
    EXPECT_EQ(view.stageModel().getChild(1).getProperty("id").toString(), tracks[2]->getInstanceId());

    // The selected track itself leaving: the first row is selected.
    setFromHost(*tracks[2], index::group, 10.0f);
    editor->timerCallback();
    EXPECT_EQ(view.selectedIndex(), 0);
    EXPECT_EQ(view.trackList().getSelectedRow(), 0);
}

} // namespace
