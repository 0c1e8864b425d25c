#pragma once

// The stage view's geometry and mouse rules without a window: where a token or the microphone
// appears on screen and back, which token or marker a press picks, zoom about the mouse, pan,
// arrow nudges, bring-into-view, and which tokens a drag moves and where to. Painting and the
// editor's mouse and key handlers share these functions; tests call them directly.

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <optional>
#include <vector>

namespace quenda::editor
{

/** Screen distance below which a press or the hover picks a token. */
inline constexpr float tokenHitRadius = 36.0f;

/** Screen distance below which a press or a double-click picks the microphone marker. */
inline constexpr float microphoneHitRadius = 20.0f;

/** Zoom range kept by the wheel. */
inline constexpr float minimumZoom = 0.6f;
inline constexpr float maximumZoom = 3.0f;

/** Arrow-key steps in screen pixels, without and with shift. */
inline constexpr float arrowStep = 2.0f;
inline constexpr float arrowStepWithShift = 10.0f;

/** Inset of the frame a newly selected token must lie in to stay where it is on screen. */
inline constexpr float viewMargin = 30.0f;

/** One token as the stage view sees it: normalised position (x from -1 stage left to 1 stage
    right, depth from 0 front to 1 back), whether it is hidden, and its section family (compared
    as a var, void when the model has none). Defaults are those of a child without properties. */
struct StageToken
{
    float x = 0.0f;
    float depth = 0.5f;
    bool hidden = false;
    juce::var family;
};

/** Reads the tokens of a stage model ("LiveScene" or "StageLayout"), one per child in child order:
    "x" (default 0), "depth" (default 0.5), "hidden" (default false) and "family". */
std::vector<StageToken> stageTokens(const juce::ValueTree& model);

/** Clamps a stage position (x, depth) to the stage: x to [-1, 1], depth to [0, 1]. */
juce::Point<float> clampToStage(juce::Point<float> stage) noexcept;

/** The stage rectangle on screen with its zoom and pan: the mapping between normalised stage
    positions and screen pixels, in perspective (the back row is 28 % narrower than the front),
    with 46 pixels free at each side and 40 at top and bottom of the rectangle. */
struct StageView
{
    /** The stage rectangle in editor pixels. */
    juce::Rectangle<float> area {226.0f, 184.0f, 666.0f, 430.0f};

    /** Magnification about the rectangle's centre, within [minimumZoom, maximumZoom]. */
    float zoom = 1.0f;

    /** Screen offset in pixels applied after the zoom. */
    juce::Point<float> pan;

    /** Centre of the stage rectangle, the fixed point of the zoom. */
    juce::Point<float> stageCentre() const noexcept;

    /** True when a screen point lies in the stage rectangle (left and top inclusive, right and
        bottom exclusive): only there do presses, double-clicks and the wheel act. */
    bool contains(juce::Point<float> screen) const noexcept;

    /** Screen position of a token at normalised x and depth. */
    juce::Point<float> centre(float x, float depth) const noexcept;

    /** Screen position of a stage position given as (x, depth). */
    juce::Point<float> centre(juce::Point<float> stage) const noexcept;

    /** Screen position of a token. */
    juce::Point<float> centre(const StageToken& token) const noexcept;

    /** The inverse of centre: the stage position (x, depth) shown at a screen point. Depth comes
        from the height alone, x uses the perspective of that depth (its narrowing factor floored
        at 0.2). Not clamped. */
    juce::Point<float> toStage(juce::Point<float> screen) const noexcept;

    /** Wheel zoom: multiplies the zoom by e^deltaY, clamped to [minimumZoom, maximumZoom], and
        moves the pan so that the stage point under the mouse stays under it. Does nothing and
        returns false when the mouse is outside the stage rectangle. */
    bool zoomAbout(juce::Point<float> mouse, float deltaY) noexcept;

    /** "Fit stage": zoom 1 and no pan. */
    void fit() noexcept;

    /** The anchor a pan keeps while the middle button is held: mouse minus pan at the press. */
    juce::Point<float> panAnchor(juce::Point<float> mouse) const noexcept;

    /** Moves the pan during a middle-button drag: pan = mouse minus the anchor from the press. */
    void panTo(juce::Point<float> mouse, juce::Point<float> anchor) noexcept;

    /** The frame a selected token should lie in: the stage rectangle inset by viewMargin. */
    juce::Rectangle<float> innerFrame() const noexcept;

    /** When a newly selected token's screen centre lies outside the inner frame, pans so that it
        comes to the stage centre and returns true; otherwise changes nothing and returns false. */
    bool bringIntoView(juce::Point<float> tokenCentre) noexcept;
};

/** True when a hovering mouse points at a visible token (less than tokenHitRadius from its
    centre), wherever the mouse is: the editor shows the pointing hand then. */
bool pointsAtToken(const StageView& view, juce::Point<float> mouse, const std::vector<StageToken>& tokens);

/** The token a press at a screen point grabs, or -1: the selected token first (when it is a valid
    index), then the others from the last to the first; hidden tokens are skipped; a token is hit
    less than tokenHitRadius from its centre. The stage rectangle is not tested here. */
int tokenAt(const StageView& view, juce::Point<float> mouse, const std::vector<StageToken>& tokens,
            int selectedIndex);

/** True when a press or double-click at a screen point picks the microphone marker: inside the
    stage rectangle and less than microphoneHitRadius from the marker's screen centre. */
bool hitsMicrophone(const StageView& view, juce::Point<float> mouse, juce::Point<float> microphoneCentre);

/** What a press on the stage starts. */
enum class PressAction
{
    nothing,
    pan,
    microphone,
    token
};

/** The outcome of a press: its action, and for a token press the token's index. */
struct StagePress
{
    PressAction action = PressAction::nothing;
    int token = -1;
};

/** Decides what a press starts, in this order: nothing outside the stage rectangle; a pan for the
    middle button; the microphone when it is picked; the token tokenAt finds; else nothing. */
StagePress pressAt(const StageView& view, juce::Point<float> mouse, bool middleButton,
                   juce::Point<float> microphoneCentre, const std::vector<StageToken>& tokens,
                   int selectedIndex);

/** Stage position (x, depth) of the microphone marker for the parameters micX and micY (metres)
    at room scale size: where a source would stand on the same floor point. Not clamped. */
juce::Point<float> microphoneStagePosition(float micX, float micY, float size) noexcept;

/** The inverse for a microphone drag: micX and micY (metres, returned as x and y) for a stage
    position at room scale size, each clamped to its parameter's range. */
juce::Point<float> microphoneFromStage(juce::Point<float> stage, float size) noexcept;

/** One parameter write: parameter index (row of the parameter table) and value. */
struct ParameterWrite
{
    int index;
    float value;
};

/** The writes of the microphone reset on a double-click, in order: micX 0, micY 0, micZ 1.5,
    micYaw 0. */
std::array<ParameterWrite, 4> microphoneReset() noexcept;

/** The stage position an arrow key moves a token at stage position (x, depth) to, clamped to the
    stage: the token's screen centre moves by arrowStep pixels (arrowStepWithShift with shift),
    left/right in x, up towards the back, down towards the front. Empty for any other key. */
std::optional<juce::Point<float>> nudge(const StageView& view, juce::Point<float> stage,
                                        const juce::KeyPress& key);

/** One token moved by a drag: its index and its stage position (x, depth). */
struct DragEntry
{
    int index;
    juce::Point<float> position;
};

/** The tokens a drag of token `grabbed` moves, in index order, each with its position at the
    press. Without sectionDrag only the grabbed one; with it, in live view every token (hidden ones
    too), in layout mode every token whose family equals the grabbed one's. Empty when grabbed is
    not a valid index. */
std::vector<DragEntry> dragSet(const std::vector<StageToken>& tokens, int grabbed, bool sectionDrag,
                               bool liveView);

/** Where a drag moves its tokens: the grabbed token's centre goes from grabCentre to mouse minus
    grabOffset; both are mapped to the stage and their differences in x and depth are added to
    every entry's position at the press, each then clamped to the stage on its own. */
std::vector<DragEntry> draggedPositions(const StageView& view, const std::vector<DragEntry>& atPress,
                                        juce::Point<float> grabCentre, juce::Point<float> grabOffset,
                                        juce::Point<float> mouse);

} // namespace quenda::editor
