// The stage of the open editor, worked with made-up mouse and key events: token drags and what the
// host is told about them, section drags in both modes, drags of remote tracks through the shared
// scene, the microphone's double-click reset, the wheel zoom, "Fit stage", arrow nudges and
// bringing a selected token into view.
//
// Screen positions are worked out by hand from the stage mapping at zoom 1 and no pan: the stage
// rectangle (226, 184, 666, 430) gives the half width hw = (666 - 92) / 2 = 287 and the usable
// depth D = 430 - 80 = 350, and a token at (x, depth) sits at
// (559 + 287 x (1 - 0.28 depth), 224 + 350 (1 - depth)). A horizontal drag of dx pixels therefore
// changes x by dx / (287 (1 - 0.28 depth)).

#include "support/EditorHarness.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace quenda::harness;
namespace index = quenda::index;

constexpr float tolerance = 1.0e-4f;

/** Pixels per unit of x at a depth, at zoom 1. */
float pixelsPerX(float depth)
{
    return 287.0f * (1.0f - 0.28f * depth);
}

float propertyOf(const juce::ValueTree& token, const char* name)
{
    return static_cast<float>(static_cast<double>(token.getProperty(name)));
}

//==============================================================================
/** How a layout drag of the assigned token ends. */
struct DragEndCase
{
    const char* name;
    bool closeTheEditor;
};

class EditorLayoutDrag : public ::testing::TestWithParam<DragEndCase>
{
};

TEST_P(EditorLayoutDrag, OfTheAssignedTokenIsExactlyOneGestureOnXAndDepth)
{
    QuendaProcessor processor;
    setFromHost(processor, index::x, -0.5f);
    setFromHost(processor, index::depth, 0.1f);
    storeLiveView(processor, false);
    auto editor = openEditor(processor);
    QuendaEditorTestAccess view(*editor);
    ListeningHost host(processor);

    // The assigned "Violins I" sits at (559 - 287 * 0.5 * 0.972, 224 + 350 * 0.9) = (419.518, 539).
    const auto grab = editor->centre(0);
    ASSERT_NEAR(grab.x, 419.518f, 1.0e-3f);
    ASSERT_NEAR(grab.y, 539.0f, 1.0e-3f);

    const float dx = 0.1f * pixelsPerX(0.1f);
    dragOn(*editor, grab, {grab + juce::Point<float>(10.0f, 0.0f), grab + juce::Point<float>(dx, 0.0f)},
           leftButton, false);
    EXPECT_TRUE(view.gestureOpen());
    EXPECT_NEAR(rawValue(processor, index::x), -0.4f, tolerance);
    EXPECT_NEAR(rawValue(processor, index::depth), 0.1f, tolerance);
    EXPECT_NEAR(propertyOf(view.stageModel().getChild(0), "x"), -0.4f, tolerance);

    if (GetParam().closeTheEditor)
        editor.reset();
    else
        editor->mouseUp(mouseEvent(*editor, grab + juce::Point<float>(dx, 0.0f), {}, grab, 1, true));

    EXPECT_EQ(host.gestures(index::x), std::make_pair(1, 1));
    EXPECT_EQ(host.gestures(index::depth), std::make_pair(1, 1));

    // Every change the host heard lies inside the gestures.
    ASSERT_FALSE(host.events.empty());
    EXPECT_EQ(host.events.front().kind, 'b');
    EXPECT_EQ(host.events.back().kind, 'e');
    EXPECT_GE(countOf(host, 'v', index::x), 2);
}

const DragEndCase dragEndCases[] {
    {"released by the mouse", false},
    {"ended by closing the editor", true},
};

INSTANTIATE_TEST_SUITE_P(EditorStage, EditorLayoutDrag, ::testing::ValuesIn(dragEndCases),
                         quenda::testing::AlphanumericName {});

TEST(EditorStage, ALayoutDragOfAnotherSymbolTellsTheHostNothing)
{
    QuendaProcessor processor;
    storeLiveView(processor, false);
    auto editor = openEditor(processor);
    QuendaEditorTestAccess view(*editor);
    ListeningHost host(processor);

    // "Flutes" (-0.34, 0.54), not assigned.
    const auto grab = editor->centre(5);
    dragOn(*editor, grab, {grab + juce::Point<float>(0.1f * pixelsPerX(0.54f), 0.0f)}, leftButton, false);
    EXPECT_FALSE(view.gestureOpen());
    editor.reset();

    EXPECT_TRUE(host.events.empty());
    EXPECT_NEAR(rawValue(processor, index::x), -0.65f, tolerance);
    EXPECT_NEAR(
        propertyOf(processor.getValueTreeState().state.getChildWithName("StageLayout").getChild(5), "x"),
        -0.24f, tolerance);
}

//==============================================================================
/** A shift-drag in layout mode: which symbol is grabbed and how far x moves. */
struct SectionCase
{
    const char* name;
    int grabbed;
    float depth; ///< the grabbed symbol's depth
    float dx;    ///< change of x
    float strings[5];
};

// The five strings of the default plan start at -0.65, -0.27, 0.18, 0.61 and 0.76; each moves by the
// same change of x, limited to the stage on its own.
// clang-format off
const SectionCase sectionCases[] {
    {"violins I by a tenth",     0, 0.22f, 0.1f, {-0.55f, -0.17f, 0.28f, 0.71f, 0.86f}},
    {"violins II past the edge", 1, 0.28f, 0.3f, {-0.35f,  0.03f, 0.48f, 0.91f, 1.0f}},
};
// clang-format on

class EditorSectionDrag : public ::testing::TestWithParam<SectionCase>
{
};

TEST_P(EditorSectionDrag, InLayoutModeMovesTheGrabbedSymbolsFamilyRigidly)
{
    const auto& c = GetParam();
    QuendaProcessor processor; // at x -0.65, depth 0.22: where "Violins I" stands by default
    storeLiveView(processor, false);
    const auto editor = openEditor(processor);
    QuendaEditorTestAccess view(*editor);
    ListeningHost host(processor);

    const auto before = view.stageModel().createCopy();
    const auto grab = editor->centre(c.grabbed);
    dragOn(*editor, grab, {grab + juce::Point<float>(c.dx * pixelsPerX(c.depth), 0.0f)}, shiftLeftButton);

    for (int i = 0; i < 12; ++i)
    {
        const auto token = view.stageModel().getChild(i);
        const float depthBefore = propertyOf(before.getChild(i), "depth");
        EXPECT_NEAR(propertyOf(token, "depth"), depthBefore, tolerance) << i;
        const float expected = i < 5 ? c.strings[i] : propertyOf(before.getChild(i), "x");
        EXPECT_NEAR(propertyOf(token, "x"), expected, tolerance) << i;
    }

    // "Violins I" is assigned, so the track moved with it, in one gesture.
    EXPECT_NEAR(rawValue(processor, index::x), c.strings[0], tolerance);
    EXPECT_EQ(host.gestures(index::x), std::make_pair(1, 1));
    EXPECT_EQ(host.gestures(index::depth), std::make_pair(1, 1));
}

INSTANTIATE_TEST_SUITE_P(EditorStage, EditorSectionDrag, ::testing::ValuesIn(sectionCases),
                         quenda::testing::AlphanumericName {});

TEST(EditorStage, ALiveShiftDragMovesEveryTrackOfTheGroupHiddenOnesToo)
{
    // Group 9: this track, two others and a hidden one; a track of group 10 stays where it is.
    auto tracks = processorsInGroups({9.0f, 9.0f, 9.0f, 9.0f, 10.0f});
    const float xs[] {-0.5f, 0.0f, 0.5f, 0.2f, 0.0f};
    const float depths[] {0.5f, 0.5f, 0.5f, 0.8f, 0.5f};
    for (std::size_t i = 0; i < tracks.size(); ++i)
    {
        setFromHost(*tracks[i], index::x, xs[i]);
        setFromHost(*tracks[i], index::depth, depths[i]);
    }
    setFromHost(*tracks[3], index::hidden, 1.0f);

    const auto editor = openEditor(*tracks[0]);
    QuendaEditorTestAccess view(*editor);
    ASSERT_EQ(view.stageModel().getNumChildren(), 4);

    // The second track, at (559, 399); a change of x of 0.1 at depth 0.5 is 24.682 pixels.
    const auto grab = editor->centre(rowOf(view, *tracks[1]));
    ASSERT_NEAR(grab.x, 559.0f, 1.0e-3f);
    ASSERT_NEAR(grab.y, 399.0f, 1.0e-3f);
    dragOn(*editor, grab, {grab + juce::Point<float>(24.682f, 0.0f)}, shiftLeftButton);

    const float expected[] {-0.4f, 0.1f, 0.6f, 0.3f, 0.0f};
    for (std::size_t i = 0; i < tracks.size(); ++i)
    {
        EXPECT_NEAR(rawValue(*tracks[i], index::x), expected[i], tolerance) << i;
        EXPECT_NEAR(rawValue(*tracks[i], index::depth), depths[i], tolerance) << i;
    }
}

TEST(EditorStage, ALiveDragMovesARemoteTrackThroughTheSceneAndNoOtherTrack)
{
    auto tracks = processorsInGroups({9.0f, 9.0f, 9.0f});
    const float xs[] {-0.5f, 0.0f, 0.5f};
    for (std::size_t i = 0; i < tracks.size(); ++i)
    {
        setFromHost(*tracks[i], index::x, xs[i]);
        setFromHost(*tracks[i], index::depth, 0.5f);
    }
    const auto editor = openEditor(*tracks[0]);
    QuendaEditorTestAccess view(*editor);
    ListeningHost thisTrack(*tracks[0]);

    // Up by 35 pixels is a tenth deeper (depth 0.6), where x changes by dx / (287 * 0.832).
    const auto grab = editor->centre(rowOf(view, *tracks[1]));
    const auto target = grab + juce::Point<float>(0.1f * 287.0f * 0.832f, -35.0f);
    dragOn(*editor, grab, {target}, leftButton, false);
    EXPECT_NEAR(rawValue(*tracks[1], index::x), 0.1f, tolerance);
    EXPECT_NEAR(rawValue(*tracks[1], index::depth), 0.6f, tolerance);

    // A tick during the drag does not rebuild the scene under the mouse.
    const auto dragged = view.stageModel();
    editor->timerCallback();
    EXPECT_EQ(view.stageModel(), dragged);
    editor->mouseUp(mouseEvent(*editor, target, {}, grab, 1, true));
    editor->timerCallback();
    EXPECT_NE(view.stageModel(), dragged);
    EXPECT_NEAR(propertyOf(view.stageModel().getChild(rowOf(view, *tracks[1])), "x"), 0.1f, tolerance);

    EXPECT_NEAR(rawValue(*tracks[0], index::x), -0.5f, tolerance);
    EXPECT_NEAR(rawValue(*tracks[2], index::x), 0.5f, tolerance);
    EXPECT_NEAR(rawValue(*tracks[2], index::depth), 0.5f, tolerance);
    EXPECT_TRUE(thisTrack.events.empty());
    EXPECT_FALSE(view.gestureOpen());
}

//==============================================================================
/** Where the microphone marker stands when it is double-clicked. */
struct MarkerCase
{
    const char* name;
    float micY;
    float panDown; ///< pixels the stage is panned down before the double-click
    float markerY; ///< 224 + 350 (1 - (micY - 1) / 19) + panDown
    bool resets;
};

// clang-format off
const MarkerCase markerCases[] {
    {"inside the stage",        5.0f,   0.0f,   500.316f, true},
    {"below the stage",       -10.0f,   0.0f,   776.632f, false},
    {"panned out of the stage", 5.0f, 150.0f,   650.316f, false},
};
// clang-format on

class EditorMicrophone : public ::testing::TestWithParam<MarkerCase>
{
};

TEST_P(EditorMicrophone, DoubleClickResetsOnlyInsideTheStageArea)
{
    const auto& c = GetParam();
    QuendaProcessor processor;
    setFromHost(processor, index::micX, 2.0f);
    setFromHost(processor, index::micY, c.micY);
    setFromHost(processor, index::micZ, 3.0f);
    setFromHost(processor, index::micYaw, 45.0f);
    storeLiveView(processor, false);
    const auto editor = openEditor(processor);
    QuendaEditorTestAccess view(*editor);

    if (c.panDown > 0.0f)
        dragOn(*editor, {300.0f, 300.0f}, {{300.0f, 300.0f + c.panDown}}, middleButton);

    const auto marker = view.microphoneCentre();
    ASSERT_NEAR(marker.y, c.markerY, 1.0e-2f);
    doubleClickOn(*editor, marker);

    EXPECT_EQ(rawValue(processor, index::micX), c.resets ? 0.0f : 2.0f);
    EXPECT_EQ(rawValue(processor, index::micY), c.resets ? 0.0f : c.micY);
    EXPECT_EQ(rawValue(processor, index::micZ), c.resets ? 1.5f : 3.0f);
    EXPECT_EQ(rawValue(processor, index::micYaw), c.resets ? 0.0f : 45.0f);
}

INSTANTIATE_TEST_SUITE_P(EditorStage, EditorMicrophone, ::testing::ValuesIn(markerCases),
                         quenda::testing::AlphanumericName {});

/** A microphone drag from its default place to a point far off the stage. */
struct MicrophoneDragCase
{
    const char* name;
    juce::Point<float> to;
    float micX;
    float micY;
};

// The default marker (micX 0, micY 0) sits at depth -1 / 19: (559, 224 + 350 * 20 / 19). Far to the
// right and below, x and depth map beyond the stage; far to the left and above, depth is large and
// the narrowing factor is held at 0.2, so x is still far to the left.
const MicrophoneDragCase microphoneDragCases[] {
    {"right and below", {2000.0f, 2000.0f}, 15.0f, -10.0f},
    {"left and above", {-1000.0f, -1000.0f}, -15.0f, 20.0f},
};

class EditorMicrophoneDrag : public ::testing::TestWithParam<MicrophoneDragCase>
{
};

TEST_P(EditorMicrophoneDrag, StopsAtTheParameterLimitsEachWriteItsOwnGesture)
{
    const auto& c = GetParam();
    QuendaProcessor processor;
    storeLiveView(processor, false);
    const auto editor = openEditor(processor);
    QuendaEditorTestAccess view(*editor);
    ListeningHost host(processor);

    const auto marker = view.microphoneCentre();
    ASSERT_NEAR(marker.x, 559.0f, 1.0e-3f);
    ASSERT_NEAR(marker.y, 224.0f + 350.0f * 20.0f / 19.0f, 1.0e-3f);
    dragOn(*editor, marker, {marker.translated(5.0f, 5.0f), c.to});

    EXPECT_EQ(rawValue(processor, index::micX), c.micX);
    EXPECT_EQ(rawValue(processor, index::micY), c.micY);
    EXPECT_EQ(host.gestures(index::micX), std::make_pair(2, 2));
    EXPECT_EQ(host.gestures(index::micY), std::make_pair(2, 2));
    EXPECT_FALSE(view.draggingMic());
}

INSTANTIATE_TEST_SUITE_P(EditorStage, EditorMicrophoneDrag, ::testing::ValuesIn(microphoneDragCases),
                         quenda::testing::AlphanumericName {});

/** What is done to the microphone in live view, and where it leaves the microphone (x, y and
    height in metres) of the tracks it reaches. */
struct LiveMicrophoneCase
{
    const char* name;
    bool dragFarAway; ///< else a double-click on the marker
    float micX;
    float micY;
    float micZ;
};

class EditorLiveMicrophone : public ::testing::TestWithParam<LiveMicrophoneCase>
{
};

TEST_P(EditorLiveMicrophone, ReachesTheSelectedTracksWholeGroup)
{
    const auto& c = GetParam();
    auto tracks = processorsInGroups({9.0f, 9.0f, 10.0f});
    for (auto& track : tracks)
    {
        setFromHost(*track, index::micY, 5.0f);
        setFromHost(*track, index::micZ, 3.0f);
    }
    const auto editor = openEditor(*tracks[0]);
    QuendaEditorTestAccess view(*editor);
    view.trackList().selectRow(rowOf(view, *tracks[1]));

    const auto marker = view.microphoneCentre();
    if (c.dragFarAway)
        dragOn(*editor, marker, {{2000.0f, 2000.0f}});
    else
        doubleClickOn(*editor, marker);

    for (std::size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(rawValue(*tracks[i], index::micX), c.micX) << i;
        EXPECT_EQ(rawValue(*tracks[i], index::micY), c.micY) << i;
        EXPECT_EQ(rawValue(*tracks[i], index::micZ), c.micZ) << i;
    }
    EXPECT_EQ(rawValue(*tracks[2], index::micX), 0.0f);
    EXPECT_EQ(rawValue(*tracks[2], index::micY), 5.0f);
    EXPECT_EQ(rawValue(*tracks[2], index::micZ), 3.0f);
}

// clang-format off
const LiveMicrophoneCase liveMicrophoneCases[] {
    {"double click resets", false, 0.0f,  0.0f,   1.5f},
    {"drag far away",       true,  15.0f, -10.0f, 3.0f},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(EditorStage, EditorLiveMicrophone, ::testing::ValuesIn(liveMicrophoneCases),
                         quenda::testing::AlphanumericName {});

/** The mouse hovering near the only token, at (559, 399). */
struct HoverCase
{
    const char* name;
    juce::Point<float> at;
    bool hidden;
    bool pointing;
};

// clang-format off
const HoverCase hoverCases[] {
    {"35 pixels right",        {594.0f, 399.0f}, false, true},
    {"36 pixels right",        {595.0f, 399.0f}, false, false},
    {"21 and 28 pixels off",   {580.0f, 427.0f}, false, true},
    {"on a hidden token",      {559.0f, 399.0f}, true,  false},
};
// clang-format on

class EditorHover : public ::testing::TestWithParam<HoverCase>
{
};

TEST_P(EditorHover, PointsOnlyWithin36PixelsOfAVisibleToken)
{
    const auto& c = GetParam();
    QuendaProcessor processor;
    setFromHost(processor, index::x, 0.0f);
    setFromHost(processor, index::depth, 0.5f);
    setFromHost(processor, index::group, 15.0f);
    setFromHost(processor, index::hidden, c.hidden ? 1.0f : 0.0f);
    const auto editor = openEditor(processor);

    editor->mouseMove(mouseEvent(*editor, c.at, {}, c.at));
    EXPECT_EQ(editor->getMouseCursor() == juce::MouseCursor::PointingHandCursor, c.pointing);
}

INSTANTIATE_TEST_SUITE_P(EditorStage, EditorHover, ::testing::ValuesIn(hoverCases),
                         quenda::testing::AlphanumericName {});

//==============================================================================
TEST(EditorStage, WheelZoomsAboutTheMouseUpToTheLimitAndFitStageUndoesIt)
{
    QuendaProcessor processor;
    const auto editor = openEditor(processor);
    QuendaEditorTestAccess view(*editor);
    const juce::MouseWheelDetails up {0.0f, 1.0f, false, false, false};

    // 100 right of and 50 below the stage centre (559, 399): pan = offset (1 - e) for zoom e.
    const juce::Point<float> mouse {659.0f, 449.0f};
    editor->mouseWheelMove(mouseEvent(*editor, mouse, {}, mouse), up);
    EXPECT_NEAR(view.zoom(), 2.718282f, 1.0e-5f);
    EXPECT_NEAR(view.pan().x, -171.8282f, 1.0e-3f);
    EXPECT_NEAR(view.pan().y, -85.9141f, 1.0e-3f);

    // Once more: held at 3, pan = offset - 3 (offset - pan) / e = (100, 50) - (300, 150).
    editor->mouseWheelMove(mouseEvent(*editor, mouse, {}, mouse), up);
    EXPECT_EQ(view.zoom(), 3.0f);
    EXPECT_NEAR(view.pan().x, -200.0f, 1.0e-3f);
    EXPECT_NEAR(view.pan().y, -100.0f, 1.0e-3f);

    // Outside the stage the wheel does nothing.
    editor->mouseWheelMove(mouseEvent(*editor, {100.0f, 100.0f}, {}, {100.0f, 100.0f}), up);
    EXPECT_EQ(view.zoom(), 3.0f);

    view.fitButton().onClick();
    EXPECT_EQ(view.zoom(), 1.0f);
    EXPECT_EQ(view.pan(), juce::Point<float>());
}

TEST(EditorStage, SelectingATokenOutsideTheInnerFrameBringsItToTheStageCentre)
{
    QuendaProcessor processor;
    storeLiveView(processor, false);
    const auto editor = openEditor(processor);
    QuendaEditorTestAccess view(*editor);

    // Zoomed in twofold about the stage centre, "Percussion" (0, 0.94) lies at y = 399 - 2 * 154.
    editor->mouseWheelMove(mouseEvent(*editor, {559.0f, 399.0f}, {}, {559.0f, 399.0f}),
                           {0.0f, std::log(2.0f), false, false, false});
    ASSERT_NEAR(view.zoom(), 2.0f, 1.0e-5f);
    ASSERT_NEAR(editor->centre(11).y, 91.0f, 1.0e-3f);

    view.trackList().selectRow(11);
    EXPECT_NEAR(editor->centre(11).x, 559.0f, 1.0e-3f);
    EXPECT_NEAR(editor->centre(11).y, 399.0f, 1.0e-3f);
    EXPECT_NEAR(view.pan().y, 308.0f, 1.0e-3f);

    // "Trumpets" (-0.05, 0.76) now lies inside the frame (256, 214, 606, 370): the pan stays.
    const auto pan = view.pan();
    view.trackList().selectRow(9);
    EXPECT_NEAR(editor->centre(9).y, 525.0f, 1.0e-3f);
    EXPECT_EQ(view.pan(), pan);
}

//==============================================================================
TEST(EditorStage, ArrowKeysNudgeTheAssignedTokenInOneGesturePerKey)
{
    QuendaProcessor processor;
    setFromHost(processor, index::x, -0.5f);
    setFromHost(processor, index::depth, 0.1f);
    storeLiveView(processor, false);
    const auto editor = openEditor(processor);
    QuendaEditorTestAccess view(*editor);
    ListeningHost host(processor);

    // Right by 2 pixels: x + 2 / (287 * 0.972).
    EXPECT_TRUE(editor->keyPressed(juce::KeyPress(juce::KeyPress::rightKey)));
    const float right = -0.5f + 2.0f / 278.964f;
    EXPECT_NEAR(rawValue(processor, index::x), right, tolerance);
    EXPECT_NEAR(rawValue(processor, index::depth), 0.1f, tolerance);

    // Up by 10 pixels with shift: depth + 10 / 350; x keeps its screen place, so it scales by the
    // ratio of the narrowing factors 0.972 / 0.964.
    EXPECT_TRUE(
        editor->keyPressed(juce::KeyPress(juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_NEAR(rawValue(processor, index::depth), 0.1f + 10.0f / 350.0f, tolerance);
    EXPECT_NEAR(rawValue(processor, index::x), right * 0.972f / 0.964f, tolerance);

    EXPECT_FALSE(editor->keyPressed(juce::KeyPress('a')));
    EXPECT_EQ(host.gestures(index::x), std::make_pair(2, 2));
    EXPECT_EQ(host.gestures(index::depth), std::make_pair(2, 2));

    // Another symbol moves alone, and the host hears nothing of it.
    host.events.clear();
    view.trackList().selectRow(5);
    EXPECT_TRUE(editor->keyPressed(juce::KeyPress(juce::KeyPress::leftKey)));
    EXPECT_NEAR(propertyOf(view.stageModel().getChild(5), "x"), -0.34f - 2.0f / pixelsPerX(0.54f), tolerance);
    EXPECT_TRUE(host.events.empty());
}

} // namespace
