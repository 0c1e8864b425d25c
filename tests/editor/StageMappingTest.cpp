// The stage view's geometry and mouse rules: mapping and inverse, hit tests, zoom, pan, arrow
// nudges, the microphone marker, bring-into-view and the tokens a drag moves.
//
// Expected values are worked by hand from the stage rectangle (226, 184, 666, 430): centre
// (559, 399), half width (666 - 92) / 2 = 287, usable depth 430 - 80 = 350, so at zoom 1 a token
// sits at x = 559 + 287 x (1 - 0.28 depth), y = 574 - 350 depth.

#include "editor/StageMapping.h"
#include "parameters/Parameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <vector>

namespace
{
using namespace quenda::editor;
using Point = juce::Point<float>;

// Screen positions are compared to a thousandth of a pixel, which is tight enough to catch a wrong
// constant in the hand-worked stage values.
constexpr float pixelTolerance = 1.0e-3f;
// Stage positions use a tighter tolerance because x spans only -1 to 1 and depth only 0 to 1, so
// one pixel is about 1/287 of x or 1/350 of depth.
constexpr float stageTolerance = 1.0e-5f;

// Each axis is checked on its own rather than by distance, so a failure reports which of x and y
// is off.
void expectNear(Point actual, Point expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

// Only zoom and pan are set; everything else stays at StageView's defaults, which the worked
// numbers assume gives the stage rectangle (226, 184, 666, 430).
StageView viewWith(float zoom, Point pan)
{
    StageView view;
    view.zoom = zoom;
    view.pan = pan;
    return view;
}

// Fields go in StageToken's aggregate order: x, depth, hidden, family. A void family is what the
// model reader gives a track that has none.
StageToken token(float x, float depth, bool hidden = false, juce::var family = {})
{
    return {x, depth, hidden, family};
}

//==============================================================================
struct MappingCase
{
    const char* name;
    float zoom;
    Point pan;
    // Stage points reuse Point, with depth in y: 0 is the front row and 1 the back.
    Point stage;  // x, depth
    Point screen; // worked by hand
};

// Example for "middle right half": x 0.5 at depth 0.5 narrows by 1 - 0.14 = 0.86, so 559 + 287 x
// 0.5 x 0.86 = 682.41, and y = 574 - 175 = 399. In the zoomed rows, each offset from (559, 399) is
// scaled by 2.5 before the pan is added: front centre is (0, 175) x 2.5 + centre + pan = (519,
// 861.5).
const MappingCase mappingCases[] {
    {"front centre", 1.0f, {}, {0.0f, 0.0f}, {559.0f, 574.0f}},
    {"back stage left", 1.0f, {}, {-1.0f, 1.0f}, {352.36f, 224.0f}},
    {"front stage right", 1.0f, {}, {1.0f, 0.0f}, {846.0f, 574.0f}},
    {"front stage left", 1.0f, {}, {-1.0f, 0.0f}, {272.0f, 574.0f}},
    {"back stage right", 1.0f, {}, {1.0f, 1.0f}, {765.64f, 224.0f}},
    {"middle centre", 1.0f, {}, {0.0f, 0.5f}, {559.0f, 399.0f}},
    {"middle right half", 1.0f, {}, {0.5f, 0.5f}, {682.41f, 399.0f}},
    // zoom 2.5 about (559, 399), then pan (-40, 25)
    {"zoomed front centre", 2.5f, {-40.0f, 25.0f}, {0.0f, 0.0f}, {519.0f, 861.5f}},
    {"zoomed front right", 2.5f, {-40.0f, 25.0f}, {1.0f, 0.0f}, {1236.5f, 861.5f}},
    {"zoomed back left", 2.5f, {-40.0f, 25.0f}, {-1.0f, 1.0f}, {2.4f, -13.5f}},
};

// centre maps stage to screen and toStage maps back, so every row checks both directions at once.
TEST(StageMapping, WorkedPointsMapBothWays)
{
    for (const auto& c : mappingCases)
    {
        SCOPED_TRACE(c.name);
        const auto view = viewWith(c.zoom, c.pan);
        expectNear(view.centre(c.stage), c.screen, pixelTolerance);
        expectNear(view.toStage(c.screen), c.stage, stageTolerance);
    }
}

// The 5 x 5 grid covers the edges, the centre and off-grid values, at a zoom and pan that match
// none of the worked cases.
TEST(StageMapping, RoundTripAtZoomWithPan)
{
    const auto view = viewWith(2.5f, {-73.0f, 41.5f});
    for (const float x : {-1.0f, -0.3f, 0.0f, 0.55f, 1.0f})
        for (const float depth : {0.0f, 0.22f, 0.5f, 0.9f, 1.0f})
        {
            SCOPED_TRACE(juce::String(x) + ", " + juce::String(depth));
            expectNear(view.toStage(view.centre(x, depth)), {x, depth}, stageTolerance);
        }
}

TEST(StageMapping, InverseIsNotClampedAndFloorsThePerspective)
{
    const StageView view;
    // 35 px in front of the front row and 57.4 px right of the centre line
    expectNear(view.toStage({616.4f, 609.0f}), {57.4f / (287.0f * 1.028f), -0.1f}, stageTolerance);
    // depth 4 lies behind the point where the row would vanish: the narrowing 1 - 1.12 is floored
    // to 0.2, so 57.4 px from the centre line read as x = 57.4 / (0.2 * 287) = 1
    expectNear(view.toStage({616.4f, 574.0f - 1400.0f}), {1.0f, 4.0f}, stageTolerance);
}

// x and depth are clamped separately, x to [-1, 1] and depth to [0, 1]. Values already inside pass
// through unchanged, so an exact match is expected.
TEST(StageMapping, ClampToStage)
{
    expectNear(clampToStage({1.4f, -0.2f}), {1.0f, 0.0f}, 0.0f);
    expectNear(clampToStage({-3.0f, 1.5f}), {-1.0f, 1.0f}, 0.0f);
    expectNear(clampToStage({0.25f, 0.75f}), {0.25f, 0.75f}, 0.0f);
}

// Token order follows child order. A child with no properties reads as x 0, depth 0.5, shown, no
// family.
TEST(StageMapping, TokensReadFromAModelWithDefaults)
{
    juce::ValueTree model("StageLayout");
    model.appendChild(juce::ValueTree("Instrument"), nullptr);
    model.appendChild(
        juce::ValueTree("Instrument", {{"x", -0.65}, {"depth", 0.22}, {"hidden", true}, {"family", 2}}),
        nullptr);

    const auto tokens = stageTokens(model);
    ASSERT_EQ(tokens.size(), 2u);
    // The defaults are exact float literals, so plain equality holds; the second child's values
    // are stored as doubles and only match after conversion to float, hence EXPECT_FLOAT_EQ below.
    EXPECT_EQ(tokens[0].x, 0.0f);
    EXPECT_EQ(tokens[0].depth, 0.5f);
    EXPECT_FALSE(tokens[0].hidden);
    EXPECT_TRUE(tokens[0].family.isVoid());
    EXPECT_FLOAT_EQ(tokens[1].x, -0.65f);
    EXPECT_FLOAT_EQ(tokens[1].depth, 0.22f);
    EXPECT_TRUE(tokens[1].hidden);
    EXPECT_TRUE(tokens[1].family == juce::var(2));
}

//==============================================================================
struct HitCase
{
    const char* name;
    std::vector<StageToken> tokens;
    // The selected index may be -1 or past the end; both mean no selection.
    int selected;
    Point mouse;
    // -1 means no token is under the mouse.
    int expected;
};

// A token at (0, 0) sits at (559, 574); one at (0.02, 0) at (564.74, 574).
const HitCase hitCases[] {
    {"35 px right", {token(0, 0)}, 0, {594.0f, 574.0f}, 0},
    {"36 px right", {token(0, 0)}, 0, {595.0f, 574.0f}, -1},
    {"35 px below", {token(0, 0)}, 0, {559.0f, 609.0f}, 0},
    {"36 px above", {token(0, 0)}, 0, {559.0f, 538.0f}, -1},
    {"35 px diagonal", {token(0, 0)}, 0, {580.0f, 602.0f}, 0},
    {"overlap, first selected", {token(0, 0), token(0.02f, 0)}, 0, {562.0f, 574.0f}, 0},
    {"overlap, second selected", {token(0, 0), token(0.02f, 0)}, 1, {562.0f, 574.0f}, 1},
    {"overlap, none selected", {token(0, 0), token(0.02f, 0)}, -1, {562.0f, 574.0f}, 1},
    {"overlap, selection out of range", {token(0, 0), token(0.02f, 0)}, 7, {562.0f, 574.0f}, 1},
    {"selected out of reach", {token(0, 0), token(0, 1)}, 1, {559.0f, 574.0f}, 0},
    {"selected hidden", {token(0, 0, true), token(0.02f, 0)}, 0, {562.0f, 574.0f}, 1},
    {"later one hidden", {token(0, 0), token(0.02f, 0, true)}, -1, {562.0f, 574.0f}, 0},
    {"all hidden", {token(0, 0, true), token(0.02f, 0, true)}, 0, {562.0f, 574.0f}, -1},
    {"empty model", {}, 0, {559.0f, 574.0f}, -1},
};

// From the cases: a token is hit within 35 px inclusive, measured as a distance ((21, 28) is
// exactly 35). Hidden tokens are never hit, even when selected. When several tokens are in reach,
// a visible selected token in reach wins. Otherwise another one is taken; in these cases that is
// token 1, which is both the later and the nearer token (2.74 px against 3 px). pointsAtToken
// agrees with whether tokenAt finds any token.
TEST(StageHitTest, TokenUnderTheMouse)
{
    const StageView view;
    for (const auto& c : hitCases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tokenAt(view, c.mouse, c.tokens, c.selected), c.expected);
        EXPECT_EQ(pointsAtToken(view, c.mouse, c.tokens), c.expected >= 0);
    }
}

// Hovering uses only the 35 px reach, but a press is first limited to the stage rectangle, so a
// token panned past the left edge at x 226 can show hover yet not be grabbed.
TEST(StageHitTest, HoverCountsOutsideTheStageButAPressDoesNot)
{
    // panned 100 px left, the token at x = -1, depth 0 sits at (172, 574), left of the stage
    const auto view = viewWith(1.0f, {-100.0f, 0.0f});
    const std::vector<StageToken> tokens {token(-1, 0)};
    const Point mouse {180.0f, 574.0f};
    expectNear(view.centre(tokens[0]), {172.0f, 574.0f}, pixelTolerance);
    EXPECT_TRUE(pointsAtToken(view, mouse, tokens));
    // The arguments after the mouse are: middle button, the microphone's screen position, the
    // tokens and the selected index. The microphone is placed far away here so that only the stage
    // edge decides.
    EXPECT_EQ(pressAt(view, mouse, false, {0.0f, 0.0f}, tokens, 0).action, PressAction::nothing);
    EXPECT_FALSE(pointsAtToken(view, mouse, {token(-1, 0, true)}));
}

//==============================================================================
// The microphone at micX 0, micY 0 and room scale 1 stands 1 m behind the front row, 2 m from
// the front edge, that is depth -1 / 19, 350 / 19 = 18.4211 px in front of the front row.
const Point defaultMicrophone {559.0f, 574.0f + 350.0f / 19.0f};

// Token is -1 whenever the action is not a token grab.
struct PressCase
{
    const char* name;
    Point mouse;
    bool middle;
    PressAction action;
    int token;
};

// Rules borne out by these rows: a middle press pans anywhere inside the stage, even over a token
// or the microphone. A left press within about 19 px of the microphone takes the microphone before
// any token; the first row lies 0.58 px from the token and still picks the microphone. The stage
// is half-open, so x 226 is inside and x 892 is outside.
const PressCase pressCases[] {
    {"19 px from the microphone over a token",
     {559.0f, 574.0f + 350.0f / 19.0f - 19.0f},
     false,
     PressAction::microphone,
     -1},
    {"20.5 px from the microphone over a token",
     {559.0f, 574.0f + 350.0f / 19.0f - 20.5f},
     false,
     PressAction::token,
     0},
    {"on the microphone", defaultMicrophone, false, PressAction::microphone, -1},
    {"middle button over a token", {559.0f, 574.0f}, true, PressAction::pan, -1},
    {"middle button over the microphone", defaultMicrophone, true, PressAction::pan, -1},
    {"middle button outside the stage", {100.0f, 100.0f}, true, PressAction::nothing, -1},
    {"empty stage", {400.0f, 300.0f}, false, PressAction::nothing, -1},
    {"right edge is outside", {892.0f, 400.0f}, true, PressAction::nothing, -1},
    {"left edge is inside", {226.0f, 400.0f}, true, PressAction::pan, -1},
};

TEST(StageHitTest, PressOrder)
{
    const StageView view;
    const std::vector<StageToken> tokens {token(0, 0)};
    // The marker's screen position is derived through the same mapping the editor uses and checked
    // against the hand value before the cases rely on it.
    const auto microphone = view.centre(microphoneStagePosition(0.0f, 0.0f, 1.0f));
    expectNear(microphone, defaultMicrophone, pixelTolerance);

    for (const auto& c : pressCases)
    {
        SCOPED_TRACE(c.name);
        const auto press = pressAt(view, c.mouse, c.middle, microphone, tokens, 0);
        EXPECT_EQ(press.action, c.action);
        EXPECT_EQ(press.token, c.token);
    }
}

//==============================================================================
struct MarkerCase
{
    const char* name;
    // size is the room scale. micX and micY are in metres, and micY grows towards the back of the
    // stage.
    float micX, micY, size;
    Point stage;
};

// x = micX / (0.42 * 18 size), depth = (micY - 1) / (25 size - 6)
const MarkerCase markerCases[] {
    {"default", 0.0f, 0.0f, 1.0f, {0.0f, -1.0f / 19.0f}},
    {"front centre", 0.0f, 1.0f, 1.0f, {0.0f, 0.0f}},
    {"half way", 3.78f, 10.5f, 1.0f, {0.5f, 0.5f}},
    {"grand hall half way", 6.237f, 18.625f, 1.65f, {0.5f, 0.5f}},
    {"small room back left", -4.536f, 10.0f, 0.6f, {-1.0f, 1.0f}},
    {"off the stage", 15.0f, -10.0f, 1.0f, {15.0f / 7.56f, -11.0f / 19.0f}},
};

// Worked example for "grand hall half way": 0.42 x 18 x 1.65 = 12.474 and 6.237 / 12.474 = 0.5; 25
// x 1.65 - 6 = 35.25 and (18.625 - 1) / 35.25 = 0.5. The "off the stage" row shows that the
// forward mapping does not clamp.
TEST(StageMicrophone, MarkerPositionAndItsInverse)
{
    for (const auto& c : markerCases)
    {
        SCOPED_TRACE(c.name);
        expectNear(microphoneStagePosition(c.micX, c.micY, c.size), c.stage, stageTolerance);
        // The inverse returns exactly the inputs here, because every input lies inside the
        // parameter ranges that microphoneFromStage clamps to.
        expectNear(microphoneFromStage(c.stage, c.size), {c.micX, c.micY}, 1.0e-4f);
    }
}

// Each case maps a dragged stage position back to metres and clamps the result.
struct MicrophoneClampCase
{
    const char* name;
    Point stage;
    float size;
    Point metres; // micX, micY
};

// micX = 0.42 * 18 size x within [-15, 15], micY = (25 size - 6) depth + 1 within [-10, 20]
const MicrophoneClampCase microphoneClampCases[] {
    {"far right", {3.0f, 0.0f}, 1.0f, {15.0f, 1.0f}},
    {"far left", {-3.0f, 0.0f}, 1.0f, {-15.0f, 1.0f}},
    {"far back", {0.0f, 2.0f}, 1.0f, {0.0f, 20.0f}},
    {"far front", {0.0f, -1.0f}, 1.0f, {0.0f, -10.0f}},
    {"just inside at the back", {0.0f, 1.0f}, 1.0f, {0.0f, 20.0f}},
    {"large room right back", {1.0f, 1.0f}, 1.8f, {13.608f, 20.0f}},
};

// Example for "large room right back": x 1 gives 7.56 x 1.8 = 13.608 m, which is in range; depth 1
// gives 39 + 1 = 40 m, which is clamped to 20.
TEST(StageMicrophone, DragIsClampedToTheParameterRanges)
{
    for (const auto& c : microphoneClampCases)
    {
        SCOPED_TRACE(c.name);
        expectNear(microphoneFromStage(c.stage, c.size), c.metres, 1.0e-4f);
    }

    // dragged far outside the stage in both directions
    const StageView view;
    // The top left lies behind the back row and to the left, so both coordinates land on their
    // clamp limits, -15 and 20. The bottom right gives the opposite ends, 15 and -10. Clamped
    // values are exact, so the tolerance is zero.
    expectNear(microphoneFromStage(view.toStage({-5000.0f, -5000.0f}), 1.0f), {-15.0f, 20.0f}, 0.0f);
    expectNear(microphoneFromStage(view.toStage({5000.0f, 5000.0f}), 1.0f), {15.0f, -10.0f}, 0.0f);
}

// Unlike the press rule, a double click hits the marker only inside the stage rectangle, and the
// reach lies between 19 and 20 px.
TEST(StageMicrophone, DoubleClickResetsOnlyNearTheMarkerInsideTheStage)
{
    const StageView view;
    // micY = -1: depth -2 / 19, 36.84 px in front of the front row, at y = 610.84
    const auto marker = view.centre(microphoneStagePosition(0.0f, -1.0f, 1.0f));
    expectNear(marker, {559.0f, 574.0f + 700.0f / 19.0f}, pixelTolerance);

    // The mouse is 2.16 px below the marker at y 610.84, and still above the bottom edge at 614.
    EXPECT_TRUE(hitsMicrophone(view, {559.0f, 613.0f}, marker));
    EXPECT_TRUE(hitsMicrophone(view, {559.0f + 19.0f, marker.y}, marker));
    EXPECT_FALSE(hitsMicrophone(view, {559.0f + 20.0f, marker.y}, marker));
    // 3.2 px from the marker but on the bottom edge, outside the half-open stage rectangle
    EXPECT_FALSE(hitsMicrophone(view, {559.0f, 614.0f}, marker));

    // The reset is an ordered list of parameter writes, and both the order and the exact values
    // are checked.
    const auto reset = microphoneReset();
    const ParameterWrite expected[] {{quenda::index::micX, 0.0f},
                                     {quenda::index::micY, 0.0f},
                                     {quenda::index::micZ, 1.5f},
                                     {quenda::index::micYaw, 0.0f}};
    ASSERT_EQ(reset.size(), std::size(expected));
    for (size_t i = 0; i < reset.size(); ++i)
    {
        EXPECT_EQ(reset[i].index, expected[i].index);
        EXPECT_EQ(reset[i].value, expected[i].value);
    }
    // Pinning the raw indices makes any reordering of the parameter list fail here, not only in
    // code that stores them.
    EXPECT_EQ(quenda::index::micX, 23);
    EXPECT_EQ(quenda::index::micY, 24);
    EXPECT_EQ(quenda::index::micZ, 25);
    EXPECT_EQ(quenda::index::micYaw, 31);
}

//==============================================================================
struct WheelCase
{
    const char* name;
    float zoom;
    Point pan;
    Point mouse;
    // Zoom is multiplied by exp(deltaY) and then clamped to [0.6, 3].
    float deltaY;
    float expectedZoom;
};

// Examples: 1.5 x e is about 4.08, which is clamped to 3; e^-1 is about 0.37, which is clamped to
// 0.6. The top left corner counts as inside because the stage's left and top edges are inclusive.
const WheelCase wheelCases[] {
    {"doubling at zoom 1", 1.0f, {}, {659.0f, 449.0f}, std::log(2.0f), 2.0f},
    {"one unit up", 1.0f, {}, {300.0f, 250.0f}, 1.0f, 2.7182818f},
    {"one unit up from 1.5 stops at 3", 1.5f, {12.0f, -30.0f}, {800.0f, 600.0f}, 1.0f, 3.0f},
    {"one unit down stops at 0.6", 1.0f, {}, {500.0f, 300.0f}, -1.0f, 0.6f},
    {"halving from 2.5 with a pan", 2.5f, {-40.0f, 25.0f}, {240.0f, 190.0f}, -std::log(2.0f), 1.25f},
    {"at the top left corner", 2.0f, {33.0f, 44.0f}, {226.0f, 184.0f}, 0.3f, 2.0f * std::exp(0.3f)},
};

// Keeping the mouse point fixed means, with o = mouse - (559, 399), that the new pan = o -
// (newZoom / oldZoom)(o - oldPan). This holds even when the zoom was clamped.
TEST(StageZoom, WheelKeepsThePointUnderTheMouse)
{
    for (const auto& c : wheelCases)
    {
        SCOPED_TRACE(c.name);
        auto view = viewWith(c.zoom, c.pan);
        const auto before = view.toStage(c.mouse);
        ASSERT_TRUE(view.zoomAbout(c.mouse, c.deltaY));
        EXPECT_NEAR(view.zoom, c.expectedZoom, 1.0e-5f);
        expectNear(view.toStage(c.mouse), before, 1.0e-4f);
        expectNear(view.centre(before), c.mouse, 2.0e-3f);
    }
}

TEST(StageZoom, WorkedPanAfterDoubling)
{
    // mouse 100 px right of and 50 px below the centre: pan' = o - 2 o = (-100, -50)
    StageView view;
    ASSERT_TRUE(view.zoomAbout({659.0f, 449.0f}, std::log(2.0f)));
    expectNear(view.pan, {-100.0f, -50.0f}, pixelTolerance);
}

// The four points lie left of the stage, on the excluded right edge, on the excluded bottom edge
// and just above the top. zoomAbout returns false and leaves zoom and pan exactly as they were.
TEST(StageZoom, WheelOutsideTheStageChangesNothing)
{
    for (const Point mouse :
         {Point {100.0f, 400.0f}, Point {892.0f, 400.0f}, Point {500.0f, 614.0f}, Point {500.0f, 183.0f}})
    {
        auto view = viewWith(1.5f, {10.0f, 20.0f});
        EXPECT_FALSE(view.zoomAbout(mouse, 1.0f));
        EXPECT_EQ(view.zoom, 1.5f);
        EXPECT_EQ(view.pan, (Point {10.0f, 20.0f}));
    }
}

TEST(StageZoom, FitAndPan)
{
    auto view = viewWith(2.5f, {-40.0f, 25.0f});
    // The anchor is the mouse minus the current pan: (300, 300) - (-40, 25) = (340, 275).
    const auto anchor = view.panAnchor({300.0f, 300.0f});
    expectNear(anchor, {340.0f, 275.0f}, 0.0f);
    // panTo sets the pan to the mouse minus the anchor, (310 - 340, 280 - 275) = (-30, 5), so the
    // view follows the drag one to one.
    view.panTo({310.0f, 280.0f}, anchor);
    expectNear(view.pan, {-30.0f, 5.0f}, 0.0f);

    view.fit();
    EXPECT_EQ(view.zoom, 1.0f);
    EXPECT_EQ(view.pan, (Point {}));
}

//==============================================================================
struct NudgeCase
{
    const char* name;
    float zoom;
    Point start;
    int key;
    bool shift;
    // The expected stage position after a single key press.
    Point expected;
};

// A plain arrow moves 2 screen px and shift moves 10. Sideways steps are divided by 287 times the
// narrowing at the token's depth: at depth 0.5 that is 287 x 0.86 = 246.82. Depth steps are
// divided by 350. Zoom scales the pixels too, so at zoom 2 a 2 px step is 1 px of the unzoomed
// stage. The result is clamped to the stage.
const NudgeCase nudgeCases[] {
    {"left", 1.0f, {0.0f, 0.0f}, juce::KeyPress::leftKey, false, {-2.0f / 287.0f, 0.0f}},
    {"right with shift, middle row",
     1.0f,
     {0.0f, 0.5f},
     juce::KeyPress::rightKey,
     true,
     {10.0f / 246.82f, 0.5f}},
    {"up with shift goes back", 1.0f, {0.0f, 0.0f}, juce::KeyPress::upKey, true, {0.0f, 10.0f / 350.0f}},
    {"down comes forward", 1.0f, {0.0f, 0.5f}, juce::KeyPress::downKey, false, {0.0f, 173.0f / 350.0f}},
    {"down at the front is clamped", 1.0f, {0.0f, 0.0f}, juce::KeyPress::downKey, false, {0.0f, 0.0f}},
    {"right at the edge is clamped", 1.0f, {1.0f, 0.3f}, juce::KeyPress::rightKey, true, {1.0f, 0.3f}},
    // 2 px up to depth 2 / 350; 143.5 px right at that depth's narrowing 1 - 0.0016
    {"up off centre keeps its screen x",
     1.0f,
     {0.5f, 0.0f},
     juce::KeyPress::upKey,
     false,
     {0.5f / 0.9984f, 2.0f / 350.0f}},
    {"left at zoom 2 is half as far",
     2.0f,
     {0.0f, 0.0f},
     juce::KeyPress::leftKey,
     false,
     {-1.0f / 287.0f, 0.0f}},
};

TEST(StageNudge, ArrowKeysMoveByScreenPixels)
{
    for (const auto& c : nudgeCases)
    {
        SCOPED_TRACE(c.name);
        const auto view = viewWith(c.zoom, {});
        // The key is built with the arrow's key code, the shift modifier when the case asks for
        // it, and no text character.
        const juce::KeyPress key(c.key, c.shift ? juce::ModifierKeys::shiftModifier : 0, 0);
        const auto moved = nudge(view, c.start, key);
        ASSERT_TRUE(moved.has_value());
        expectNear(*moved, c.expected, stageTolerance);
    }
}

// For keys nudge does not handle it returns an empty optional rather than the unchanged position,
// so the caller can pass the key on.
TEST(StageNudge, OtherKeysAreNotTaken)
{
    const StageView view;
    for (const auto& key : {juce::KeyPress('a'), juce::KeyPress(juce::KeyPress::returnKey),
                            juce::KeyPress(juce::KeyPress::pageUpKey, juce::ModifierKeys::shiftModifier, 0)})
        EXPECT_FALSE(nudge(view, {0.0f, 0.5f}, key).has_value());
}

//==============================================================================
struct BringCase
{
    const char* name;
    float zoom;
    Point pan;
    Point stage;
    bool moves;
    Point panAfter;
};

// The inner frame is (256, 214) to (862, 584), right and bottom exclusive; a token at (0, 0) sits
// at (559, 574) at zoom 1 without pan.
const BringCase bringCases[] {
    {"inside", 1.0f, {}, {1.0f, 0.0f}, false, {}},
    {"zoomed below the frame", 2.0f, {}, {0.0f, 0.0f}, true, {0.0f, -350.0f}},
    {"on the left edge", 1.0f, {-303.0f, 0.0f}, {0.0f, 0.0f}, false, {-303.0f, 0.0f}},
    {"on the right edge", 1.0f, {303.0f, 0.0f}, {0.0f, 0.0f}, true, {0.0f, -175.0f}},
    {"just above the bottom edge", 1.0f, {0.0f, 9.5f}, {0.0f, 0.0f}, false, {0.0f, 9.5f}},
    {"on the bottom edge", 1.0f, {0.0f, 10.0f}, {0.0f, 0.0f}, true, {0.0f, -175.0f}},
    {"above the top", 1.0f, {0.0f, -10.5f}, {0.0f, 1.0f}, true, {0.0f, 175.0f}},
};

// From the cases: the inner frame is the stage rectangle inset by 30 px, with left and top edges
// inclusive. A token outside it is panned so that it lands on the stage centre, with the zoom
// untouched. Example for "above the top": depth 1 sits at y 224, and a pan of -10.5 puts it at
// 213.5, above 214. It is then panned by 175 to y 399.
TEST(StageBringIntoView, PansAnOutlyingTokenToTheCentre)
{
    for (const auto& c : bringCases)
    {
        SCOPED_TRACE(c.name);
        auto view = viewWith(c.zoom, c.pan);
        // bringIntoView takes the token's screen position and returns whether it changed the pan.
        EXPECT_EQ(view.bringIntoView(view.centre(c.stage)), c.moves);
        expectNear(view.pan, c.panAfter, pixelTolerance);
        EXPECT_EQ(view.zoom, c.zoom);
        if (c.moves)
            expectNear(view.centre(c.stage), view.stageCentre(), pixelTolerance);
    }
}

//==============================================================================
// Families of the default orchestra plan: five strings, three woodwinds, three brass, percussion.
std::vector<StageToken> defaultPlan()
{
    // Families are assigned by index: 0 to 4 are family 0, 5 to 7 family 1, 8 to 10 family 2 and
    // 11 family 3.
    const struct
    {
        float x, depth;
        int family;
    } rows[] {{-0.65f, 0.22f, 0}, {-0.27f, 0.28f, 0}, {0.18f, 0.27f, 0}, {0.61f, 0.22f, 0},
              {0.76f, 0.49f, 0},  {-0.34f, 0.54f, 1}, {0.02f, 0.55f, 1}, {0.34f, 0.56f, 1},
              {-0.6f, 0.74f, 2},  {-0.05f, 0.76f, 2}, {0.46f, 0.76f, 2}, {0.0f, 0.94f, 3}};
    std::vector<StageToken> tokens;
    for (const auto& row : rows)
        tokens.push_back(token(row.x, row.depth, false, row.family));
    return tokens;
}

struct SelectionCase
{
    const char* name;
    int grabbed;
    bool shift;
    bool live;
    // The indices are expected in ascending order, each paired with its token's position at the
    // press.
    std::vector<int> indices;
};

// Without shift only the grabbed token moves. With shift the grabbed token's whole family moves,
// or every track when live is set. Hidden tokens are included either way. An invalid grabbed index
// gives an empty set, even with shift.
const SelectionCase selectionCases[] {
    {"violins I alone", 0, false, false, {0}},
    {"violins I section, hidden violas too", 0, true, false, {0, 1, 2, 3, 4}},
    {"trumpets section", 9, true, false, {8, 9, 10}},
    {"percussion section", 11, true, false, {11}},
    {"live single track", 5, false, true, {5}},
    {"live shift moves every track, hidden too", 5, true, true, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    {"nothing grabbed", -1, true, false, {}},
    {"grabbed index past the end", 12, true, true, {}},
};

TEST(StageDrag, SectionDragSelection)
{
    auto tokens = defaultPlan();
    // Hiding one woodwind and one string shows that hidden members of the grabbed family still
    // join the drag.
    tokens[7].hidden = true;
    tokens[2].hidden = true;

    for (const auto& c : selectionCases)
    {
        SCOPED_TRACE(c.name);
        const auto entries = dragSet(tokens, c.grabbed, c.shift, c.live);
        ASSERT_EQ(entries.size(), c.indices.size());
        for (size_t i = 0; i < entries.size(); ++i)
        {
            EXPECT_EQ(entries[i].index, c.indices[i]);
            const auto& t = tokens[static_cast<size_t>(c.indices[i])];
            EXPECT_EQ(entries[i].position, (Point {t.x, t.depth}));
        }
    }
}

struct MoveCase
{
    const char* name;
    Point grabbedAt; // stage position of the grabbed token at the press
    // The mouse movement is given in screen pixels, and the press itself is grabOffset away from
    // the grabbed token's centre.
    Point mouseMove; // screen pixels from the press
    std::vector<DragEntry> atPress;
    std::vector<DragEntry> expected;
};

// Each entry is shifted by the same stage offset that the grabbed token gets, and each is clamped
// afterwards. In "backwards off centre", entry 2 keeps the full x shift of 0.029661 while its
// depth of 1.1 is clamped to 1. In "far in front", y 1399 reads as depth about -2.36, so both
// entries end up on the front row.
const MoveCase moveCases[] {
    // 57.4 px right at the front row is x + 0.2; the token at x 0.9 stops at the edge
    {"sideways at the front",
     {0.0f, 0.0f},
     {57.4f, 0.0f},
     {{0, {0.0f, 0.0f}}, {3, {0.9f, 0.5f}}, {4, {-0.65f, 0.22f}}},
     {{0, {0.2f, 0.0f}}, {3, {1.0f, 0.5f}}, {4, {-0.45f, 0.22f}}}},
    // from (702.5, 574) 70 px up: depth 0.2, x = 143.5 / (287 * 0.944) = 0.529661
    {"backwards off centre",
     {0.5f, 0.0f},
     {0.0f, -70.0f},
     {{1, {0.5f, 0.0f}}, {2, {-0.65f, 0.9f}}},
     {{1, {0.529661f, 0.2f}}, {2, {-0.620339f, 1.0f}}}},
    {"far in front",
     {0.0f, 0.5f},
     {0.0f, 1000.0f},
     {{0, {0.0f, 0.5f}}, {1, {-0.3f, 0.1f}}},
     {{0, {0.0f, 0.0f}}, {1, {-0.3f, 0.0f}}}},
};

TEST(StageDrag, SectionMovesRigidlyAndEachTokenIsClamped)
{
    const StageView view;
    const Point grabOffset {5.0f, -3.0f};
    for (const auto& c : moveCases)
    {
        SCOPED_TRACE(c.name);
        const auto grabCentre = view.centre(c.grabbedAt);
        const auto mouse = grabCentre + grabOffset + c.mouseMove;
        // Subtracting the grab offset from the mouse gives the screen point where the grabbed
        // token's centre should go, so the token does not jump by the offset at the start of the
        // drag.
        const auto moved = draggedPositions(view, c.atPress, grabCentre, grabOffset, mouse);
        ASSERT_EQ(moved.size(), c.expected.size());
        for (size_t i = 0; i < moved.size(); ++i)
        {
            EXPECT_EQ(moved[i].index, c.expected[i].index);
            expectNear(moved[i].position, c.expected[i].position, 1.0e-5f);
        }
    }
}

TEST(StageDrag, NoMouseMoveLeavesEveryTokenInPlace)
{
    const auto view = viewWith(2.5f, {-40.0f, 25.0f});
    // With live and shift every token is selected in index order, so entries[6] is token 6.
    const auto entries = dragSet(defaultPlan(), 6, true, true);
    const auto grabCentre = view.centre(entries[6].position);
    const Point grabOffset {-7.0f, 12.0f};
    const auto moved = draggedPositions(view, entries, grabCentre, grabOffset, grabCentre + grabOffset);
    ASSERT_EQ(moved.size(), entries.size());
    for (size_t i = 0; i < moved.size(); ++i)
        expectNear(moved[i].position, entries[i].position, stageTolerance);
}

} // namespace
