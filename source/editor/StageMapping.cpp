/*
 * Maps normalised stage positions to editor pixels and back. StageView first applies a perspective
 * that narrows x with depth, then zooms about the centre of the rectangle, then adds the pan.
 * StageView holds the only state here: area, zoom and pan. The free functions read it to decide
 * hover, presses, arrow nudges and drags. tokenAt prefers the selected token, and pressAt checks
 * pan, then the microphone, then tokens. dragSet records positions at the press, and
 * draggedPositions adds one stage-space delta to each of them. The microphone conversions go
 * through the engine's stage geometry, at a room scale clamped to its parameter range.
 */
#include "editor/StageMapping.h"

#include "engine/StageGeometry.h"
#include "parameters/Parameters.h"

#include <cmath>

namespace quenda::editor
{
namespace
{
// The plan inside the stage rectangle: free pixels at each side and at top and bottom, and how much
// narrower the back row is than the front row.
constexpr float sideMargin = 46.0f;
constexpr float endMargin = 40.0f;
// At depth 1 x is scaled by 1 - 0.28 = 0.72. With the default width of 666 the half width is (666
// - 92) / 2 = 287, so the back row spans ±206.64 px and the front row ±287 px.
constexpr float perspective = 0.28f;

// Smallest narrowing factor the inverse divides by, for points far behind the stage.
constexpr float minimumNarrowing = 0.2f;

float halfWidth(const juce::Rectangle<float>& area) noexcept
{
    // Floored at zero, so a rectangle narrower than both side margins gives a zero half width
    // instead of a negative one.
    return juce::jmax(area.getWidth() - 2.0f * sideMargin, 0.0f) / 2.0f;
}

float usableDepth(const juce::Rectangle<float>& area) noexcept
{
    // For the default height of 430 this is 430 - 80 = 350 px between the front row (y 574) and
    // the back row (y 224).
    return juce::jmax(area.getHeight() - 2.0f * endMargin, 0.0f);
}

// Screen x of the plan's centre line before zoom and pan.
float middleX(const juce::Rectangle<float>& area) noexcept
{
    return area.getX() + sideMargin + halfWidth(area);
}

// Screen y of the front row (depth 0) before zoom and pan.
float frontY(const juce::Rectangle<float>& area) noexcept
{
    return area.getY() + endMargin + usableDepth(area);
}

float parameterClamp(int index, float value) noexcept
{
    // index is not range-checked, so it must be a row of specs.
    const auto& row = specs[static_cast<size_t>(index)];
    return juce::jlimit(row.minimum, row.maximum, value);
}

// The room scale within its parameter's range, so that the floor never degenerates.
float roomScale(float size) noexcept
{
    return parameterClamp(index::size, size);
}
} // namespace

std::vector<StageToken> stageTokens(const juce::ValueTree& model)
{
    std::vector<StageToken> tokens;
    tokens.reserve(static_cast<size_t>(model.getNumChildren()));
    for (const auto& child : model)
    {
        StageToken token;
        // A missing property gives the default shown. The var is read as a double and then
        // narrowed to float.
        token.x = static_cast<float>(static_cast<double>(child.getProperty("x", 0.0)));
        token.depth = static_cast<float>(static_cast<double>(child.getProperty("depth", 0.5)));
        token.hidden = static_cast<bool>(child.getProperty("hidden", false));
        // Kept as a var, so a model without families leaves it void and dragSet compares it as it
        // stands.
        token.family = child.getProperty("family");
        tokens.push_back(token);
    }
    return tokens;
}

juce::Point<float> clampToStage(juce::Point<float> stage) noexcept
{
    // Each axis is clamped on its own, so a point off a corner keeps its in-range coordinate.
    return {juce::jlimit(-1.0f, 1.0f, stage.x), juce::jlimit(0.0f, 1.0f, stage.y)};
}

juce::Point<float> StageView::stageCentre() const noexcept
{
    return area.getCentre();
}

bool StageView::contains(juce::Point<float> screen) const noexcept
{
    return area.contains(screen);
}

juce::Point<float> StageView::centre(float x, float depth) const noexcept
{
    const auto hw = halfWidth(area);
    // Worked example with the default area, zoom 1 and no pan: x 0.5 at depth 0.5 gives 559 + 0.5
    // * 287 * 0.86 ≈ 682.4 and y 574 - 175 = 399.
    const juce::Point<float> plan {middleX(area) + x * hw * (1.0f - perspective * depth),
                                   frontY(area) - usableDepth(area) * depth};
    const auto c = stageCentre();
    // The zoom scales the offset from the rectangle centre (559, 399 by default), and the pan is
    // added afterwards in plain pixels. toStage undoes these steps in reverse order.
    return pan + c + (plan - c) * zoom;
}

juce::Point<float> StageView::centre(juce::Point<float> stage) const noexcept
{
    return centre(stage.x, stage.y);
}

juce::Point<float> StageView::centre(const StageToken& token) const noexcept
{
    return centre(token.x, token.depth);
}

juce::Point<float> StageView::toStage(juce::Point<float> screen) const noexcept
{
    const auto c = stageCentre();
    // Undoes the pan, then the zoom, to get back to unzoomed plan pixels. zoomAbout keeps zoom at
    // or above minimumZoom.
    const auto plan = (screen - c - pan) / zoom + c;
    const auto depth = (frontY(area) - plan.y) / usableDepth(area);
    // Past depth 2.857 the raw factor would drop below 0.2, and at about 3.57 it would reach zero.
    // The floor keeps x finite for points dragged far behind the stage.
    const auto narrowing = juce::jmax(1.0f - perspective * depth, minimumNarrowing);
    const auto x = (plan.x - middleX(area)) / (narrowing * halfWidth(area));
    return {x, depth};
}

bool StageView::zoomAbout(juce::Point<float> mouse, float deltaY) noexcept
{
    if (! contains(mouse))
        return false;

    // Using e^deltaY makes the wheel multiplicative: deltaY 0.1 multiplies by about 1.105, and
    // -0.1 returns to the same zoom unless the clamp intervened.
    const auto newZoom = juce::jlimit(minimumZoom, maximumZoom, zoom * std::exp(deltaY));
    const auto offset = mouse - stageCentre();
    // A screen offset equals pan + planOffset * zoom, so solving with the same plan offset at
    // newZoom gives this pan. Example: mouse 100 px right of centre, pan 0, zoom 1 → 2 gives a pan
    // of 100 - 200 = -100, and the point still shows at 100.
    pan = offset - (offset - pan) * (newZoom / zoom);
    zoom = newZoom;
    return true;
}

void StageView::fit() noexcept
{
    zoom = 1.0f;
    pan = {};
}

juce::Point<float> StageView::panAnchor(juce::Point<float> mouse) const noexcept
{
    // The anchor is fixed at the press, so panTo moves the view exactly as far as the mouse has
    // moved since then.
    return mouse - pan;
}

void StageView::panTo(juce::Point<float> mouse, juce::Point<float> anchor) noexcept
{
    pan = mouse - anchor;
}

juce::Rectangle<float> StageView::innerFrame() const noexcept
{
    return area.reduced(viewMargin);
}

bool StageView::bringIntoView(juce::Point<float> tokenCentre) noexcept
{
    if (innerFrame().contains(tokenCentre))
        return false;

    // Shifts by the token's offset from the stage centre with the zoom unchanged, so the token
    // lands exactly on the centre.
    pan += stageCentre() - tokenCentre;
    return true;
}

bool pointsAtToken(const StageView& view, juce::Point<float> mouse, const std::vector<StageToken>& tokens)
{
    // Scans every token; only whether any visible token is within reach matters, not which one.
    for (const auto& token : tokens)
        if (! token.hidden && mouse.getDistanceFrom(view.centre(token)) < tokenHitRadius)
            return true;
    return false;
}

int tokenAt(const StageView& view, juce::Point<float> mouse, const std::vector<StageToken>& tokens,
            int selectedIndex)
{
    const auto count = static_cast<int>(tokens.size());
    const auto hits = [&](int i)
    {
        const auto& token = tokens[static_cast<size_t>(i)];
        return ! token.hidden && mouse.getDistanceFrom(view.centre(token)) < tokenHitRadius;
    };

    // The selected token wins first so that, where tokens overlap, a press keeps grabbing the one
    // already selected.
    const bool selectedValid = selectedIndex >= 0 && selectedIndex < count;
    if (selectedValid && hits(selectedIndex))
        return selectedIndex;

    // The others are scanned from the highest index down, so among overlapping tokens the last in
    // the model wins.
    for (int i = count - 1; i >= 0; --i)
        if (i != selectedIndex && hits(i))
            return i;
    return -1;
}

bool hitsMicrophone(const StageView& view, juce::Point<float> mouse, juce::Point<float> microphoneCentre)
{
    // The rectangle test stops a marker panned near the edge from catching presses that fall
    // outside the stage.
    return view.contains(mouse) && mouse.getDistanceFrom(microphoneCentre) < microphoneHitRadius;
}

StagePress pressAt(const StageView& view, juce::Point<float> mouse, bool middleButton,
                   juce::Point<float> microphoneCentre, const std::vector<StageToken>& tokens,
                   int selectedIndex)
{
    if (! view.contains(mouse))
        return {};
    // The middle button pans even over a token or the marker, because this test comes before both
    // hit tests.
    if (middleButton)
        return {PressAction::pan, -1};
    if (hitsMicrophone(view, mouse, microphoneCentre))
        return {PressAction::microphone, -1};

    const auto hit = tokenAt(view, mouse, tokens, selectedIndex);
    if (hit < 0)
        return {};
    return {PressAction::token, hit};
}

// The marker stands where a source would stand on the microphone's floor point: both mappings are
// linear in the normalised coordinates, so each is solved from its values at 0 and 1.
juce::Point<float> microphoneStagePosition(float micX, float micY, float size) noexcept
{
    const auto k = roomScale(size);
    const auto leftOfCentre = stage::sourceX(0.0f, k);
    const auto metresPerX = stage::sourceX(1.0f, k) - leftOfCentre;
    const auto front = stage::sourceY(0.0f, k);
    const auto metresPerDepth = stage::sourceY(1.0f, k) - front;
    return {(stage::microphoneX(micX, k) - leftOfCentre) / metresPerX,
            (stage::microphoneY(micY) - front) / metresPerDepth};
}

juce::Point<float> microphoneFromStage(juce::Point<float> stagePosition, float size) noexcept
{
    const auto k = roomScale(size);
    // The microphone position at parameter 0 is subtracted from the floor point, so the result is
    // the parameter offset from that base in metres.
    const auto micX = stage::sourceX(stagePosition.x, k) - stage::microphoneX(0.0f, k);
    const auto micY = stage::sourceY(stagePosition.y, k) - stage::microphoneY(0.0f);
    // Clamped here because the stage position may lie past the floor area the parameters can
    // reach.
    return {parameterClamp(index::micX, micX), parameterClamp(index::micY, micY)};
}

std::array<ParameterWrite, 4> microphoneReset() noexcept
{
    return {{{index::micX, 0.0f}, {index::micY, 0.0f}, {index::micZ, 1.5f}, {index::micYaw, 0.0f}}};
}

std::optional<juce::Point<float>> nudge(const StageView& view, juce::Point<float> stagePosition,
                                        const juce::KeyPress& key)
{
    // The step is in screen pixels, so at zoom 2 it covers half the stage distance it covers at
    // zoom 1.
    const auto step = key.getModifiers().isShiftDown() ? arrowStepWithShift : arrowStep;
    const auto code = key.getKeyCode();

    juce::Point<float> move;
    if (code == juce::KeyPress::leftKey)
        move = {-step, 0.0f};
    else if (code == juce::KeyPress::rightKey)
        move = {step, 0.0f};
    else if (code == juce::KeyPress::upKey)
        move = {0.0f, -step};
    else if (code == juce::KeyPress::downKey)
        move = {0.0f, step};
    else
        return std::nullopt;

    // Moves the screen centre and maps it back. Up lowers screen y and therefore raises depth, and
    // near the back the same pixel step covers more normalised x because the row is narrower.
    return clampToStage(view.toStage(view.centre(stagePosition) + move));
}

std::vector<DragEntry> dragSet(const std::vector<StageToken>& tokens, int grabbed, bool sectionDrag,
                               bool liveView)
{
    std::vector<DragEntry> entries;
    const auto count = static_cast<int>(tokens.size());
    // An out-of-range grabbed index, including -1 from a missed press, moves nothing.
    if (grabbed < 0 || grabbed >= count)
        return entries;

    const auto& family = tokens[static_cast<size_t>(grabbed)].family;
    for (int i = 0; i < count; ++i)
    {
        const auto& token = tokens[static_cast<size_t>(i)];
        // In live view a section drag takes every token, hidden ones included. In layout mode it
        // takes the tokens whose family var equals the grabbed token's.
        const bool moves = i == grabbed || (sectionDrag && (liveView || token.family == family));
        if (moves)
            entries.push_back({i, {token.x, token.depth}});
    }
    return entries;
}

std::vector<DragEntry> draggedPositions(const StageView& view, const std::vector<DragEntry>& atPress,
                                        juce::Point<float> grabCentre, juce::Point<float> grabOffset,
                                        juce::Point<float> mouse)
{
    // One delta serves all entries: it runs from the grabbed token's press centre to its current
    // centre, and both ends go through toStage, so zoom, pan and perspective are folded in. Tokens
    // keep their spacing in stage units, not in pixels.
    const auto delta = view.toStage(mouse - grabOffset) - view.toStage(grabCentre);

    std::vector<DragEntry> moved;
    moved.reserve(atPress.size());
    for (const auto& entry : atPress)
        moved.push_back({entry.index, clampToStage(entry.position + delta)});
    return moved;
}

} // namespace quenda::editor
