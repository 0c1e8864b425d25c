// The stage view's mouse and keyboard handling: selecting, dragging tokens, sections and the
// microphone, panning, zooming and nudging. The geometry and the rules are StageMapping's; this
// file writes the results through to the tracks.

#include "editor/PluginEditor.h"

#include "editor/StageMapping.h"
#include "parameters/Parameters.h"
#include "processor/PluginProcessor.h"

namespace
{
namespace index = quenda::index;
using namespace quenda::editor;
} // namespace

// Pointer and key events are turned into stage positions through a StageView value that copies the
// editor's area, zoom and pan, so any change made on that copy has to be written back to zoom and
// pan. A press sets exactly one of panning, draggingMic or draggingToken, mouseDrag acts on
// whichever is set, and mouseUp clears all of them. Token moves go into stageModel and then either
// to the shared scene in live view or to the host's x and depth parameters when the moved token is
// the active one. Host change gestures are opened and closed in pairs, and gestureOpen keeps track
// of whether one is open.
StageView QuendaEditor::stageView() const
{
    StageView view;
    view.area = stageArea;
    view.zoom = zoom;
    view.pan = pan;
    return view;
}

juce::Point<float> QuendaEditor::centre(int index) const
{
    // An index outside the token list does not fail; it falls back to the centre of a
    // default-constructed StageToken.
    const auto tokens = stageTokens(stageModel);
    if (index >= 0 && index < static_cast<int>(tokens.size()))
        return stageView().centre(tokens[static_cast<std::size_t>(index)]);
    return stageView().centre(StageToken {});
}

juce::Point<float> QuendaEditor::microphoneCentre() const
{
    return stageView().centre(
        microphoneStagePosition(displayed("micX"), displayed("micY"), displayed("size")));
}

float QuendaEditor::displayed(const char* parameterId) const
{
    // Starts from the plugin's own parameter value, which is 0 for an unknown id. In live view the
    // selected token's property of the same name replaces it when that property exists.
    float own = 0.0f;
    if (auto* raw = processor.getValueTreeState().getRawParameterValue(parameterId))
        own = raw->load();
    if (! liveView)
        return own;

    const auto token = selectedToken();
    const juce::Identifier property(parameterId);
    if (! token.isValid() || ! token.hasProperty(property))
        return own;
    return static_cast<float>(static_cast<double>(token.getProperty(property)));
}

void QuendaEditor::setTokenPosition(int index, float x, float depth)
{
    // The position is clamped once, so the model, the scene and the host parameters all receive
    // the same value.
    const auto clamped = clampToStage({x, depth});
    auto token = stageModel.getChild(index);
    if (token.isValid())
    {
        token.setProperty("x", static_cast<double>(clamped.x), nullptr);
        token.setProperty("depth", static_cast<double>(clamped.y), nullptr);
    }

    if (liveView)
    {
        const auto id = token.getProperty("id").toString();
        auto& scene = quenda::SharedScene::instance();
        scene.set(id, index::x, clamped.x, false);
        scene.set(id, index::depth, clamped.y, false);
    }
    else if (index == activeIndex())
    {
        // Outside live view, only the token the host parameters belong to is mirrored there, and
        // convertTo0to1 maps the stage value into the parameter's normalised range.
        auto& state = processor.getValueTreeState();
        for (const auto& [id, value] : {std::pair<const char*, float> {"x", clamped.x}, {"depth", clamped.y}})
            if (auto* parameter = state.getParameter(id))
                parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    }
    repaint();
}

void QuendaEditor::writeMicrophone(int parameterIndex, float value)
{
    // In live view the write goes to the selected token's entry in the shared scene, keyed by its
    // id; otherwise it goes to this plugin's own parameter.
    if (liveView)
        quenda::SharedScene::instance().set(selectedToken().getProperty("id").toString(), parameterIndex,
                                            value, true);
    else
        writeOwnParameter(parameterIndex, value);
}

void QuendaEditor::mouseMove(const juce::MouseEvent& event)
{
    setMouseCursor(pointsAtToken(stageView(), event.position, stageTokens(stageModel))
                       ? juce::MouseCursor::PointingHandCursor
                       : juce::MouseCursor::NormalCursor);
}

void QuendaEditor::openDragGestures()
{
    auto& state = processor.getValueTreeState();
    for (const auto* id : {"x", "depth"})
        if (auto* parameter = state.getParameter(id))
            parameter->beginChangeGesture();
    // Recording this lets endDragGestures send the matching end exactly once, and lets keyPressed
    // avoid nesting gestures.
    gestureOpen = true;
}

void QuendaEditor::endDragGestures()
{
    // Safe to call from mouseUp after a pan or microphone drag, because nothing happens when no
    // gesture was opened.
    if (! gestureOpen)
        return;
    auto& state = processor.getValueTreeState();
    for (const auto* id : {"x", "depth"})
        if (auto* parameter = state.getParameter(id))
            parameter->endChangeGesture();
    gestureOpen = false;
}

void QuendaEditor::mouseDown(const juce::MouseEvent& event)
{
    const auto view = stageView();
    const auto press = pressAt(view, event.position, event.mods.isMiddleButtonDown(), microphoneCentre(),
                               stageTokens(stageModel), selectedIndex);

    switch (press.action)
    {
        case PressAction::nothing:
            return;
        case PressAction::pan:
            panning = true;
            panAnchor = view.panAnchor(event.position);
            return;
        case PressAction::microphone:
            draggingMic = true;
            return;
        case PressAction::token:
            break;
    }

    // The offset keeps the grab point fixed under the cursor: a press at (110, 60) on a token
    // centred at (100, 50) stores an offset of (10, 10).
    selectIndex(press.token);
    draggingToken = true;
    grabCentre = centre(press.token);
    grabOffset = event.position - grabCentre;
    sectionDrag = event.mods.isShiftDown();

    // Holds each dragged token's index and its position at the moment of the press; with Shift
    // held, the set may cover a whole section.
    dragSet.clear();
    for (const auto& entry :
         quenda::editor::dragSet(stageTokens(stageModel), press.token, sectionDrag, liveView))
        dragSet.emplace_back(entry.index, entry.position);

    gestureOpen = false;
    // Host gestures open only outside live view, and only when the dragged set contains the token
    // that the parameters belong to.
    if (! liveView)
    {
        const int assigned = activeIndex();
        for (const auto& entry : dragSet)
            if (entry.first == assigned)
            {
                openDragGestures();
                break;
            }
    }

    // Taking focus sends later arrow-key nudges to keyPressed.
    grabKeyboardFocus();
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
}

void QuendaEditor::mouseDrag(const juce::MouseEvent& event)
{
    if (panning)
    {
        auto view = stageView();
        view.panTo(event.position, panAnchor);
        pan = view.pan;
        repaint();
        return;
    }

    if (draggingMic)
    {
        const auto microphone = microphoneFromStage(stageView().toStage(event.position), displayed("size"));
        writeMicrophone(index::micX, microphone.x);
        writeMicrophone(index::micY, microphone.y);
        repaint();
        return;
    }

    if (! draggingToken || dragSet.empty())
        return;

    // Every drag event starts again from the positions saved at the press, so moves are measured
    // from the press and never add up step by step.
    std::vector<DragEntry> atPress;
    for (const auto& [i, position] : dragSet)
        atPress.push_back({i, position});
    for (const auto& moved : draggedPositions(stageView(), atPress, grabCentre, grabOffset, event.position))
        setTokenPosition(moved.index, moved.position.x, moved.position.y);
}

void QuendaEditor::mouseUp(const juce::MouseEvent&)
{
    // Every mode ends on release, whichever one the press started.
    endDragGestures();
    draggingMic = false;
    draggingToken = false;
    panning = false;
    dragSet.clear();
    setMouseCursor(juce::MouseCursor::NormalCursor);
}

void QuendaEditor::mouseDoubleClick(const juce::MouseEvent& event)
{
    // A double-click resets the microphone only when it lands on the microphone.
    if (! hitsMicrophone(stageView(), event.position, microphoneCentre()))
        return;
    for (const auto& write : microphoneReset())
        writeMicrophone(write.index, write.value);
    repaint();
}

void QuendaEditor::mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    auto view = stageView();
    // Returns false when the wheel changes nothing, and then zoom and pan stay as they are.
    if (! view.zoomAbout(event.position, wheel.deltaY))
        return;
    zoom = view.zoom;
    pan = view.pan;
    repaint();
}

bool QuendaEditor::keyPressed(const juce::KeyPress& key)
{
    const auto token = stageModel.getChild(selectedIndex);
    // If no token is selected, the child is invalid and the defaults of 0 and 0.5 apply.
    const juce::Point<float> stage(static_cast<float>(static_cast<double>(token.getProperty("x", 0.0))),
                                   static_cast<float>(static_cast<double>(token.getProperty("depth", 0.5))));
    const auto target = nudge(stageView(), stage, key);
    // Returning false passes keys that nudge does not handle on to other components.
    if (! target.has_value())
        return false;

    // A nudge made while a drag gesture is open reuses that gesture instead of closing it early.
    const bool gestures = ! liveView && selectedIndex == activeIndex() && ! gestureOpen;
    if (gestures)
        openDragGestures();
    setTokenPosition(selectedIndex, target->x, target->y);
    if (gestures)
        endDragGestures();
    return true;
}

void QuendaEditor::bringIntoView(int index)
{
    auto view = stageView();
    // Pan changes only when the token's centre had to be scrolled into view.
    if (view.bringIntoView(centre(index)))
        pan = view.pan;
}
