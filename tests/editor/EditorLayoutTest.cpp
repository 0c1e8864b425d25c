// The orchestra seating plan in the open editor (layout mode): the twelve default sections, adding
// from the box, removing (the assigned symbol, the last one, never the only one), assigning, the
// assigned symbol following host automation only outside a drag, and a plan replaced by the host.

#include "support/EditorHarness.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

namespace
{
using namespace quenda::harness;
namespace index = quenda::index;

// Reads a token's numeric property as a double, so stored floats can be compared exactly with
// float literals widened the same way, e.g. static_cast<double>(0.4f).
double propertyOf(const juce::ValueTree& token, const char* name)
{
    return static_cast<double>(token.getProperty(name));
}

/** A processor whose editor opens in layout mode, and that editor. */
struct LayoutEditor
{
    // The editor is opened in the initializer list; this works because the processor is declared
    // before the editor and the view. Members are destroyed in reverse order, so the view and the
    // editor go before the processor.
    explicit LayoutEditor(float x = -0.65f, float depth = 0.22f)
        : editor(openAt(processor, x, depth))
        , view(*editor)
    {
    }

    // Sets the track's position and clears the stored live view before opening, so the editor
    // starts in layout mode. The first default section then takes this position, e.g. (0.1, 0.3)
    // in the first test.
    static std::unique_ptr<QuendaEditor> openAt(QuendaProcessor& track, float x, float depth)
    {
        setFromHost(track, index::x, x);
        setFromHost(track, index::depth, depth);
        storeLiveView(track, false);
        return openEditor(track);
    }

    // Looks up the StageLayout child again on every call, so it also finds a plan that
    // setStateInformation has swapped in.
    juce::ValueTree layout() { return processor.getValueTreeState().state.getChildWithName("StageLayout"); }
    juce::String nameAt(int row) { return layout().getChild(row).getProperty("name").toString(); }
    juce::String assigned() { return layout().getProperty("assigned").toString(); }

    // Must stay declared first: openAt writes to it before the editor exists.
    QuendaProcessor processor;
    std::unique_ptr<QuendaEditor> editor;
    QuendaEditorTestAccess view;
};

//==============================================================================
TEST(EditorLayout, AFreshInstanceGetsTheTwelveSectionsWithViolinsIAtTheTrack)
{
    // The position is chosen apart from every default section, so the check on the first token
    // shows it came from the track.
    LayoutEditor open(0.1f, 0.3f);
    auto& view = open.view;

    struct Section
    {
        const char* name;
        float x;
        float depth;
        int family;
    };
    // clang-format off
    const Section expected[] {
        {"Violins I",      0.1f,   0.3f,  0}, {"Violins II", -0.27f, 0.28f, 0}, {"Violas",    0.18f, 0.27f, 0},
        {"Cellos",         0.61f,  0.22f, 0}, {"Double basses", 0.76f, 0.49f, 0}, {"Flutes", -0.34f, 0.54f, 1},
        {"Oboes",          0.02f,  0.55f, 1}, {"Clarinets",   0.34f, 0.56f, 1}, {"Horns",    -0.6f,  0.74f, 2},
        {"Trumpets",      -0.05f,  0.76f, 2}, {"Trombones",   0.46f, 0.76f, 2}, {"Percussion", 0.0f, 0.94f, 3},
    };
    // clang-format on

    ASSERT_EQ(view.stageModel(), open.layout());
    ASSERT_EQ(view.stageModel().getNumChildren(), 12);
    for (int i = 0; i < 12; ++i)
    {
        const auto token = view.stageModel().getChild(i);
        EXPECT_EQ(token.getProperty("name").toString(), expected[i].name);
        // The first takes the track's position, which has been through the parameter's range.
        const double within = i == 0 ? 1.0e-6 : 0.0;
        EXPECT_NEAR(propertyOf(token, "x"), static_cast<double>(expected[i].x), within) << i;
        EXPECT_NEAR(propertyOf(token, "depth"), static_cast<double>(expected[i].depth), within) << i;
        EXPECT_EQ(static_cast<int>(token.getProperty("family")), expected[i].family) << i;
    }
    // The fresh plan ties the track to the first token's id, which is why the assign button is
    // disabled.
    EXPECT_EQ(open.assigned(), view.stageModel().getChild(0).getProperty("id").toString());
    EXPECT_EQ(open.editor->getNumRows(), 12);
    EXPECT_EQ(view.trackList().getSelectedRow(), 0);
    EXPECT_EQ(view.nameLabel().getText(), "Violins I");
    EXPECT_EQ(view.assignButton().getButtonText(), "Assigned to this track");
    EXPECT_FALSE(view.assignButton().isEnabled());
    EXPECT_TRUE(view.removeButton().isEnabled());
}

TEST(EditorLayout, TheSelectionIsRestoredByTheNextEditor)
{
    QuendaProcessor processor;
    storeLiveView(processor, false);
    {
        const auto editor = openEditor(processor);
        // This editor is destroyed at the end of the block. Row 7 must then come back from the
        // plan's stored selection, and the expected name is the eighth default section.
        QuendaEditorTestAccess(*editor).trackList().selectRow(7);
    }
    const auto editor = openEditor(processor);
    QuendaEditorTestAccess view(*editor);
    EXPECT_EQ(view.selectedIndex(), 7);
    EXPECT_EQ(view.nameLabel().getText(), "Clarinets");
}

//==============================================================================
/** An item of the add box and the symbol it adds. */
struct AddCase
{
    const char* name;
    int itemId;
    int family;
};

class EditorLayoutAdd : public ::testing::TestWithParam<AddCase>
{
};

TEST_P(EditorLayoutAdd, AppendsTheSymbolAtTheCentreSelectsItAndResetsTheBox)
{
    const auto& c = GetParam();
    LayoutEditor open;
    auto& view = open.view;

    // A synchronous notification runs the box's handler before the next line, so the checks see
    // the added symbol.
    view.layoutAddBox().setSelectedId(c.itemId, juce::sendNotificationSync);

    // The 12 default sections plus one gives 13, and the new symbol is appended at index 12.
    ASSERT_EQ(open.layout().getNumChildren(), 13);
    const auto added = open.layout().getChild(12);
    EXPECT_EQ(added.getProperty("name").toString(), c.name);
    EXPECT_EQ(static_cast<int>(added.getProperty("family")), c.family);
    EXPECT_EQ(propertyOf(added, "x"), 0.0);
    EXPECT_EQ(propertyOf(added, "depth"), static_cast<double>(0.4f));
    EXPECT_EQ(view.selectedIndex(), 12);
    EXPECT_EQ(static_cast<int>(open.layout().getProperty("selected")), 12);
    EXPECT_EQ(view.nameLabel().getText(), c.name);
    EXPECT_EQ(view.assignButton().getButtonText(), "Assign this track");
    // The box returns to no selection (id 0), so choosing the same item again is a change once
    // more. The growth test relies on this when it picks item 3 repeatedly.
    EXPECT_EQ(view.layoutAddBox().getSelectedId(), 0);
    EXPECT_EQ(open.editor->getNumRows(), 13);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(EditorLayout, EditorLayoutAdd,
                         ::testing::Values(AddCase {"Strings",       1, 0},
                                           AddCase {"Percussion",    4, 3},
                                           AddCase {"Choir",         5, 4},
                                           AddCase {"Custom source", 6, 4}),
                         quenda::testing::AlphanumericName {});
// clang-format on

TEST(EditorLayout, GrowsToThirtyTwoSymbolsAndNoFurther)
{
    LayoutEditor open;
    // Starting from 12, there are 21 attempts, which would make 33. The count stops at 32, and the
    // last accepted symbol, index 31, stays selected.
    for (int i = 0; i < 21; ++i)
        open.view.layoutAddBox().setSelectedId(3, juce::sendNotificationSync);

    EXPECT_EQ(open.layout().getNumChildren(), 32);
    EXPECT_EQ(open.view.layoutAddBox().getSelectedId(), 0);
    EXPECT_EQ(open.view.selectedIndex(), 31);
}

//==============================================================================
TEST(EditorLayout, RemovingTheAssignedSymbolAssignsTheNextAndMovesTheTrackInOneGesture)
{
    LayoutEditor open;
    auto& view = open.view;
    // The listener is attached after the editor opens, so it records only what the removal sends.
    ListeningHost host(open.processor);

    // Row 0 is both selected and assigned. Removing it moves "Violins II" up to row 0, assigns
    // that token, and moves the track to (-0.27, 0.28) with one begin/end pair per parameter.
    view.removeButton().onClick();

    ASSERT_EQ(open.layout().getNumChildren(), 11);
    EXPECT_EQ(open.nameAt(0), "Violins II");
    EXPECT_EQ(open.assigned(), open.layout().getChild(0).getProperty("id").toString());
    EXPECT_EQ(view.selectedIndex(), 0);
    EXPECT_NEAR(rawValue(open.processor, index::x), -0.27f, 1.0e-6f);
    EXPECT_NEAR(rawValue(open.processor, index::depth), 0.28f, 1.0e-6f);
    EXPECT_EQ(host.gestures(index::x), std::make_pair(1, 1));
    EXPECT_EQ(host.gestures(index::depth), std::make_pair(1, 1));
    EXPECT_EQ(view.assignButton().getButtonText(), "Assigned to this track");
}

TEST(EditorLayout, RemovingTheLastSymbolSelectsTheNewLastOneAndLeavesTheTrack)
{
    LayoutEditor open;
    auto& view = open.view;
    // Row 11 is "Percussion". It is not assigned, so removing it must leave the track's parameters
    // untouched and select row 10, "Trombones".
    view.trackList().selectRow(11);
    ListeningHost host(open.processor);

    view.removeButton().onClick();

    ASSERT_EQ(open.layout().getNumChildren(), 11);
    EXPECT_EQ(view.selectedIndex(), 10);
    EXPECT_EQ(view.trackList().getSelectedRow(), 10);
    EXPECT_EQ(static_cast<int>(open.layout().getProperty("selected")), 10);
    EXPECT_EQ(view.nameLabel().getText(), "Trombones");
    EXPECT_EQ(open.nameAt(0), "Violins I");
    EXPECT_TRUE(host.events.empty());
}

TEST(EditorLayout, TheOnlySymbolLeftCannotBeRemoved)
{
    LayoutEditor open;
    auto& view = open.view;
    // Each pass removes the assigned row 0 and assigns the next token. Eleven passes from 12 leave
    // only "Percussion".
    for (int i = 0; i < 11; ++i)
    {
        EXPECT_TRUE(view.removeButton().isEnabled()) << i;
        view.removeButton().onClick();
    }
    ASSERT_EQ(open.layout().getNumChildren(), 1);
    EXPECT_FALSE(view.removeButton().isEnabled());

    // Calling the handler directly skips the disabled button. This shows the handler itself
    // refuses to remove the last symbol.
    view.removeButton().onClick();
    EXPECT_EQ(open.layout().getNumChildren(), 1);
    EXPECT_EQ(open.nameAt(0), "Percussion");
    EXPECT_EQ(open.assigned(), open.layout().getChild(0).getProperty("id").toString());
}

TEST(EditorLayout, AssignTiesTheSelectedSymbolToTheTrackInOneGesture)
{
    LayoutEditor open;
    auto& view = open.view;
    // Row 5 is "Flutes" at (-0.34, 0.54), so assigning it must move the track there.
    view.trackList().selectRow(5);
    EXPECT_EQ(view.assignButton().getButtonText(), "Assign this track");
    EXPECT_TRUE(view.assignButton().isEnabled());
    ListeningHost host(open.processor);

    view.assignButton().onClick();

    EXPECT_EQ(open.assigned(), open.layout().getChild(5).getProperty("id").toString());
    EXPECT_EQ(open.editor->activeIndex(), 5);
    EXPECT_NEAR(rawValue(open.processor, index::x), -0.34f, 1.0e-6f);
    EXPECT_NEAR(rawValue(open.processor, index::depth), 0.54f, 1.0e-6f);
    EXPECT_EQ(host.gestures(index::x), std::make_pair(1, 1));
    EXPECT_EQ(host.gestures(index::depth), std::make_pair(1, 1));
    EXPECT_EQ(view.assignButton().getButtonText(), "Assigned to this track");
    EXPECT_FALSE(view.assignButton().isEnabled());

    // The symbol that was assigned is free now: moving the track no longer moves it.
    setFromHost(open.processor, index::x, 0.9f);
    // Token 0 keeps the -0.65 that the LayoutEditor default gave it, while token 5 now takes the
    // host's 0.9.
    open.editor->timerCallback();
    EXPECT_EQ(propertyOf(open.layout().getChild(0), "x"), static_cast<double>(-0.65f));
    EXPECT_NEAR(propertyOf(open.layout().getChild(5), "x"), 0.9, 1.0e-6);
}

//==============================================================================
TEST(EditorLayout, TheAssignedSymbolFollowsHostAutomationOnlyOutsideADrag)
{
    LayoutEditor open;
    auto& editor = *open.editor;

    // Outside a drag, one tick copies the track's host values into the assigned token 0.
    setFromHost(open.processor, index::x, 0.5f);
    setFromHost(open.processor, index::depth, 0.6f);
    editor.timerCallback();
    EXPECT_EQ(propertyOf(open.layout().getChild(0), "x"), static_cast<double>(0.5f));
    EXPECT_EQ(propertyOf(open.layout().getChild(0), "depth"), static_cast<double>(0.6f));

    // While "Flutes" is being dragged, automation of the track does not move its symbol.
    const auto grab = editor.centre(5);
    // The press starts on "Flutes" and the drag stays open until the mouseUp below, so the
    // following tick happens mid-drag.
    dragOn(editor, grab, {grab + juce::Point<float>(20.0f, 0.0f)}, leftButton, false);
    setFromHost(open.processor, index::x, -0.2f);
    editor.timerCallback();
    EXPECT_EQ(propertyOf(open.layout().getChild(0), "x"), static_cast<double>(0.5f));

    editor.mouseUp(mouseEvent(editor, grab + juce::Point<float>(20.0f, 0.0f), {}, grab, 1, true));
    // The first tick after the release catches up on the automation sent during the drag: x
    // becomes -0.2 and depth stays at 0.6.
    editor.timerCallback();
    EXPECT_NEAR(propertyOf(open.layout().getChild(0), "x"), -0.2, 1.0e-6);
    EXPECT_EQ(propertyOf(open.layout().getChild(0), "depth"), static_cast<double>(0.6f));
}

TEST(EditorLayout, APlanRestoredByTheHostIsShownWithinOneTick)
{
    LayoutEditor open;
    auto& view = open.view;

    // Builds a changed copy of the plan with the last section removed, row 3 renamed and row 3
    // selected. It goes through copyXmlToBinary and setStateInformation, as a host restore would.
    auto replacement = open.processor.getValueTreeState().copyState();
    auto plan = replacement.getChildWithName("StageLayout");
    plan.removeChild(11, nullptr);
    plan.getChild(3).setProperty("name", "Harps", nullptr);
    plan.setProperty("selected", 3, nullptr);
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary(*replacement.createXml(), blob);
    open.processor.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));

    // A single tick must rebind the editor to the new StageLayout tree, refresh the list to 11
    // rows and show the stored selection.
    open.editor->timerCallback();
    EXPECT_EQ(view.stageModel(), open.layout());
    EXPECT_EQ(view.stageModel().getNumChildren(), 11);
    EXPECT_EQ(view.selectedIndex(), 3);
    EXPECT_EQ(view.nameLabel().getText(), "Harps");
    EXPECT_EQ(open.editor->getNumRows(), 11);
}

} // namespace
