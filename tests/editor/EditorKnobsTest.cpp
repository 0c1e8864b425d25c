// The inspector's six knobs in the open editor: in live view a turn reaches the selected track, or
// its whole scene group where the link rules say so; a double-click returns a knob to its own
// parameter's default whatever was bound before; a value typed into a knob's box lands on the
// track it was typed for; closing the editor mid-turn in layout mode ends the knob's gesture; and
// every page shows and parses its parameters' texts in both modes.

#include "support/EditorHarness.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

namespace
{
using namespace quenda::harness;
namespace index = quenda::index;

/** Shows a knob page as the page box does (page 0 is item 1). */
void showPage(QuendaEditorTestAccess& view, int page)
{
    view.pageBox().setSelectedId(page + 1, juce::sendNotificationSync);
}

/** Switches the mode as the "DAW tracks" toggle does. */
void switchTo(QuendaEditorTestAccess& view, bool liveView)
{
    view.liveToggle().setToggleState(liveView, juce::dontSendNotification);
    view.liveToggle().onClick();
}

/** The label a knob shows its value in. */
juce::Label* valueBoxOf(juce::Slider& knob)
{
    for (auto* child : knob.getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child))
            return label;
    return nullptr;
}

//==============================================================================
/** A knob turned in live view with a remote track selected: whether the rest of that track's group
    follows. */
struct LinkCase
{
    const char* name;
    int page;
    int knob;
    int parameter;
    float value;
    float thisGroupLink; ///< "Link room controls" of the instance whose editor is open
    bool groupFollows;
};

// clang-format off
const LinkCase linkCases[] {
    {"microphone X reaches the group",         3, 0, index::micX,      3.0f,  0.0f, true},
    {"microphone yaw reaches the group",       3, 3, index::micYaw,    90.0f, 0.0f, true},
    {"room balance offset reaches the group",  3, 5, index::globalWet, 0.25f, 0.0f, true},
    {"mix mode reaches the group",             5, 0, index::mode,      2.0f,  0.0f, true},
    {"predelay stays with the track",          3, 4, index::predelay,  40.0f, 1.0f, false},
    {"decay stays while this link is off",     0, 3, index::decay,     4.5f,  0.0f, false},
    {"decay reaches the group with this link", 0, 3, index::decay,     4.5f,  1.0f, true},
    {"absorption on the room page linked",     5, 4, index::damping,   0.3f,  1.0f, true},
    {"room scale stays while unlinked",        0, 5, index::size,      1.25f, 0.0f, false},
    {"wet low shelf stays when linked",        5, 1, index::wetLow,    -6.0f, 1.0f, false},
    {"source width stays",                     0, 2, index::width,     0.2f,  1.0f, false},
};
// clang-format on

class EditorKnobLink : public ::testing::TestWithParam<LinkCase>
{
};

TEST_P(EditorKnobLink, ALiveTurnReachesTheSelectedTrackAndItsGroupOnlyWhereLinked)
{
    const auto& c = GetParam();
    // This track and two others in group 11, one track in group 12; the remote track's own link is
    // the opposite of this one's, so only this instance's switch can decide.
    auto tracks = processorsInGroups({11.0f, 11.0f, 11.0f, 12.0f});
    setFromHost(*tracks[0], index::groupLink, c.thisGroupLink);
    setFromHost(*tracks[1], index::groupLink, 1.0f - c.thisGroupLink);
    const float before = quenda::specs[static_cast<std::size_t>(c.parameter)].defaultValue;

    const auto editor = openEditor(*tracks[0]);
    QuendaEditorTestAccess view(*editor);
    showPage(view, c.page);
    view.trackList().selectRow(rowOf(view, *tracks[1]));
    ASSERT_EQ(view.knobParams()[static_cast<std::size_t>(c.knob)], c.parameter);

    view.knob(c.knob).setValue(c.value, juce::sendNotificationSync);

    const float followed = c.groupFollows ? c.value : before;
    EXPECT_NEAR(rawValue(*tracks[1], c.parameter), c.value, 1.0e-5f);
    EXPECT_NEAR(rawValue(*tracks[0], c.parameter), followed, 1.0e-5f);
    EXPECT_NEAR(rawValue(*tracks[2], c.parameter), followed, 1.0e-5f);
    EXPECT_EQ(rawValue(*tracks[3], c.parameter), before);
}

INSTANTIATE_TEST_SUITE_P(EditorKnobs, EditorKnobLink, ::testing::ValuesIn(linkCases),
                         quenda::testing::AlphanumericName {});

TEST(EditorKnobs, ChangingThePageInLiveViewShowsTheSelectedTracksValuesAtOnce)
{
    auto tracks = processorsInGroups({9.0f, 9.0f});
    setFromHost(*tracks[1], index::micX, 4.0f);
    setFromHost(*tracks[1], index::predelay, 120.0f);
    const auto editor = openEditor(*tracks[0]);
    QuendaEditorTestAccess view(*editor);
    view.trackList().selectRow(rowOf(view, *tracks[1]));

    showPage(view, 3);
    EXPECT_EQ(view.inspectorPage(), 3);
    EXPECT_EQ(view.knobCaption(0).getText(), "MICROPHONE X M");
    EXPECT_EQ(view.knob(0).getValue(), 4.0);
    EXPECT_EQ(view.knob(4).getValue(), 120.0);
    EXPECT_EQ(view.knob(4).getTextFromValue(view.knob(4).getValue()), "120.00");
}

TEST(EditorKnobs, ChangingPagesOrModesWritesToNoTrack)
{
    auto tracks = processorsInGroups({9.0f, 9.0f});
    setFromHost(*tracks[1], index::damping, 0.3f);
    setFromHost(*tracks[1], index::decay, 5.0f);
    setFromHost(*tracks[0], index::micX, 4.0f);
    const auto editor = openEditor(*tracks[0]);
    QuendaEditorTestAccess view(*editor);
    view.trackList().selectRow(rowOf(view, *tracks[1]));
    ListeningHost thisTrack(*tracks[0]);
    ListeningHost remote(*tracks[1]);

    // Every page after every other, in live view and in layout mode, where ranges change under the
    // knobs' values.
    for (const bool liveView : {true, false, true})
    {
        switchTo(view, liveView);
        for (const int page : {0, 4, 3, 6, 1, 5, 2, 0})
        {
            showPage(view, page);
            editor->timerCallback();
        }
    }

    EXPECT_TRUE(thisTrack.events.empty());
    EXPECT_TRUE(remote.events.empty());
    EXPECT_EQ(rawValue(*tracks[1], index::damping), 0.3f);
    EXPECT_EQ(rawValue(*tracks[1], index::decay), 5.0f);
    EXPECT_EQ(rawValue(*tracks[0], index::micX), 4.0f);
}

//==============================================================================
/** How the editor came to live view before the double-click. */
struct DoubleClickCase
{
    const char* name;
    bool openedInLayoutMode;
};

class EditorKnobDoubleClick : public ::testing::TestWithParam<DoubleClickCase>
{
};

TEST_P(EditorKnobDoubleClick, InLiveViewReturnsTheGroupKnobToTheGroupsDefaultAndLeavesAbsorptionAlone)
{
    auto tracks = processorsInGroups({7.0f, 7.0f});
    setFromHost(*tracks[1], index::damping, 0.3f);
    storeLiveView(*tracks[0], ! GetParam().openedInLayoutMode);

    const auto editor = openEditor(*tracks[0]);
    QuendaEditorTestAccess view(*editor);
    if (GetParam().openedInLayoutMode)
    {
        // Knob 4 of the mix page was attached to absorption, default 0.55.
        ASSERT_TRUE(view.hasKnobAttachment(4));
        switchTo(view, true);
    }
    showPage(view, 4);
    view.trackList().selectRow(rowOf(view, *tracks[1]));
    auto& groupKnob = view.knob(4);
    ASSERT_EQ(view.knobParams()[4], index::group);
    EXPECT_EQ(groupKnob.getDoubleClickReturnValue(), 1.0);
    EXPECT_EQ(rawValue(*tracks[1], index::group), 7.0f);

    groupKnob.mouseDoubleClick(mouseEvent(groupKnob, {65.0f, 30.0f}, leftButton, {65.0f, 30.0f}, 2));

    EXPECT_EQ(rawValue(*tracks[1], index::group), 1.0f);
    EXPECT_EQ(rawValue(*tracks[1], index::damping), 0.3f);
    EXPECT_EQ(rawValue(*tracks[0], index::group), 7.0f);
    EXPECT_EQ(rawValue(*tracks[0], index::damping), 0.55f);
}

INSTANTIATE_TEST_SUITE_P(EditorKnobs, EditorKnobDoubleClick,
                         ::testing::Values(DoubleClickCase {"opened in live view", false},
                                           DoubleClickCase {"switched from layout mode", true}),
                         quenda::testing::AlphanumericName {});

//==============================================================================
/** How a value typed into a knob's box meets the selection of another track. */
struct TypedValueCase
{
    const char* name;
    bool selectOnTheStage;
    bool postedCommit;
};

// clang-format off
const TypedValueCase typedValueCases[] {
    {"list hidden",  false, false},
    {"list posted",  false, true},
    {"stage hidden", true,  false},
    {"stage posted", true,  true},
};
// clang-format on

class EditorKnobTypedValue : public ::testing::TestWithParam<TypedValueCase>
{
};

TEST_P(EditorKnobTypedValue, LandsOnTheTrackItWasTypedFor)
{
    const auto& c = GetParam();
    auto tracks = processorsInGroups({9.0f, 9.0f});
    setFromHost(*tracks[0], index::x, -0.5f);
    setFromHost(*tracks[1], index::x, 0.5f);
    const auto editor = openEditor(*tracks[0]);
    QuendaEditorTestAccess view(*editor);
    const int remote = rowOf(view, *tracks[1]);
    const int own = rowOf(view, *tracks[0]);
    view.trackList().selectRow(remote);

    // Decay seconds, knob 3 of the mix page.
    auto& knob = view.knob(3);
    knob.showTextBox();
    auto* box = valueBoxOf(knob);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->getCurrentTextEditor(), nullptr);
    box->getCurrentTextEditor()->setText("4.5", true);

    selectToken(*editor, own, c.selectOnTheStage);
    ASSERT_EQ(view.selectedIndex(), own);

    if (c.postedCommit)
        dispatchPendingMessages();
    else
        knob.hideTextBox(false);
    editor->timerCallback();

    EXPECT_EQ(rawValue(*tracks[1], index::decay), 4.5f);
    EXPECT_EQ(rawValue(*tracks[0], index::decay), 2.2f);
    EXPECT_EQ(static_cast<float>(knob.getValue()), 2.2f);
}

INSTANTIATE_TEST_SUITE_P(EditorKnobs, EditorKnobTypedValue, ::testing::ValuesIn(typedValueCases),
                         quenda::testing::AlphanumericName {});

//==============================================================================
TEST(EditorKnobs, ClosingTheEditorMidTurnInLayoutModeEndsThatKnobsGesture)
{
    // The mix page: gain, wet, width, decay, absorption, room scale.
    const int parameters[] {index::gain, index::wet, index::width, index::decay, index::damping, index::size};
    for (int knob = 0; knob < 6; ++knob)
    {
        SCOPED_TRACE(knob);
        QuendaProcessor processor;
        storeLiveView(processor, false);
        auto editor = openEditor(processor);
        QuendaEditorTestAccess view(*editor);
        ListeningHost host(processor);

        auto& slider = view.knob(knob);
        const juce::Point<float> centre {65.0f, 30.0f};
        slider.mouseDown(mouseEvent(slider, centre, leftButton, centre));
        slider.mouseDrag(mouseEvent(slider, centre.translated(0.0f, -40.0f), leftButton, centre, 1, true));
        EXPECT_EQ(host.gestures(parameters[knob]), std::make_pair(1, 0));

        editor.reset();
        EXPECT_EQ(host.gestures(parameters[knob]), std::make_pair(1, 1));
        EXPECT_EQ(host.events.back().kind, 'e');
    }
}

TEST(EditorKnobs, ATurnReleasedBeforeClosingEndsItsGestureOnce)
{
    QuendaProcessor processor;
    storeLiveView(processor, false);
    auto editor = openEditor(processor);
    QuendaEditorTestAccess view(*editor);
    ListeningHost host(processor);

    auto& slider = view.knob(3);
    const juce::Point<float> centre {65.0f, 30.0f};
    slider.mouseDown(mouseEvent(slider, centre, leftButton, centre));
    slider.mouseDrag(mouseEvent(slider, centre.translated(0.0f, -40.0f), leftButton, centre, 1, true));
    slider.mouseUp(mouseEvent(slider, centre.translated(0.0f, -40.0f), {}, centre, 1, true));
    EXPECT_GT(rawValue(processor, index::decay), 2.2f);
    editor.reset();

    EXPECT_EQ(host.gestures(index::decay), std::make_pair(1, 1));
}

//==============================================================================
/** A knob's text for a value, and the value typed text gives it. */
struct TextCase
{
    const char* name;
    int page;
    int knob;
    double value;
    const char* text;
    const char* typed;
    double parsed;
};

// clang-format off
const TextCase textCases[] {
    {"channel dB two decimals", 0, 0, 0.0,    "0.00",    "-6.5 dB",  -6.5},
    {"source yaw limited",      1, 3, -180.0, "-180.00", "200",      180.0},
    {"profile by name",         2, 0, 4.0,    "Generic", "focused",  3.0},
    {"auto aim on",             2, 1, 1.0,    "On",      "off",      0.0},
    {"microphone X metres",     3, 0, -2.5,   "-2.50",   "  7 ",     7.0},
    {"group without decimals",  4, 4, 16.0,   "16",      "3",        3.0},
    {"mute off",                4, 0, 0.0,    "Off",     "ON",       1.0},
    {"mix mode by name",        5, 0, 2.0,    "Pop",     "Scoring",  1.0},
    {"imported room switch",    5, 5, 1.0,    "On",      "nonsense", 0.0},
    {"LFE send limited",        6, 2, -60.0,  "-60.00",  "-80",      -60.0},
};
// clang-format on

class EditorKnobText : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(EditorKnobText, IsTheParametersOwnInBothModes)
{
    const auto& c = GetParam();
    for (const bool liveView : {true, false})
    {
        SCOPED_TRACE(liveView ? "live view" : "layout mode");
        QuendaProcessor processor;
        storeLiveView(processor, liveView);
        const auto editor = openEditor(processor);
        QuendaEditorTestAccess view(*editor);
        showPage(view, c.page);

        auto& knob = view.knob(c.knob);
        EXPECT_EQ(view.hasKnobAttachment(c.knob), ! liveView);
        EXPECT_EQ(knob.getTextFromValue(c.value), c.text);
        knob.setValue(knob.getValueFromText(c.typed), juce::dontSendNotification);
        EXPECT_EQ(knob.getValue(), c.parsed);
    }
}

INSTANTIATE_TEST_SUITE_P(EditorKnobs, EditorKnobText, ::testing::ValuesIn(textCases),
                         quenda::testing::AlphanumericName {});

} // namespace
