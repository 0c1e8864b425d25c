#pragma once

// Working the editor without a window: opening it with its 30 Hz timer stopped (each test runs the
// ticks it wants), mouse events made up as the framework would deliver them, the message queue
// run by hand for what the framework posts, the message boxes the editor opens, and counting what
// the host is told about gestures.

#include "support/EditorTestAccess.h"
#include "support/ProcessorHarness.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace juce
{
// The framework's own step of its message loop (its plug-in wrappers declare it the same way):
// dispatches one pending message, or returns false at once when there is none.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace quenda::harness
{

/** Gives the framework one screen of 1920 x 1080 when it found none (no display server), so that a
    message box can be laid out; nothing is drawn. */
inline void provideScreen()
{
    auto& displays = const_cast<juce::Displays&>(juce::Desktop::getInstance().getDisplays());
    if (! displays.displays.isEmpty())
        return;
    juce::Displays::Display screen;
    screen.totalArea = screen.userArea = {0, 0, 1920, 1080};
    screen.isMain = true;
    screen.scale = 1.0;
    screen.dpi = 96.0;
    displays.displays.add(screen);
}

/** Opens the editor of a processor as a host does, and stops its timer, so that the refresh runs
    only when a test calls timerCallback(). A screen is provided first, so that a message box the
    editor opens can be laid out. */
inline std::unique_ptr<QuendaEditor> openEditor(QuendaProcessor& processor)
{
    provideScreen();
    std::unique_ptr<QuendaEditor> editor(dynamic_cast<QuendaEditor*>(processor.createEditor()));
    if (editor != nullptr)
        editor->stopTimer();
    return editor;
}

/** Stores the mode an editor opens in, as the "DAW tracks" toggle of an earlier editor did. */
inline void storeLiveView(QuendaProcessor& processor, bool liveView)
{
    processor.getValueTreeState().state.setProperty("liveView", liveView, nullptr);
}

/** Processors made one after another, so the shared scene lists them in this order, each put in
    the scene group given for it. */
inline std::vector<std::unique_ptr<QuendaProcessor>> processorsInGroups(std::initializer_list<float> groups)
{
    std::vector<std::unique_ptr<QuendaProcessor>> processors;
    for (const float group : groups)
    {
        processors.push_back(std::make_unique<QuendaProcessor>());
        setFromHost(*processors.back(), index::group, group);
    }
    return processors;
}

/** The row of the editor's track list (and child of its stage model) that stands for a track. */
inline int rowOf(QuendaEditorTestAccess& view, const QuendaProcessor& processor)
{
    for (int i = 0; i < view.stageModel().getNumChildren(); ++i)
        if (view.stageModel().getChild(i).getProperty("id").toString() == processor.getInstanceId())
            return i;
    return -1;
}

/** Runs every message the framework has posted so far (asynchronous commits, change messages,
    completions handed back from other threads, message boxes closing). */
inline void dispatchPendingMessages()
{
    for (int i = 0; i < 10000 && juce::dispatchNextMessageOnSystemQueue(true); ++i)
    {
    }
}

/** Mouse buttons and keys held during an event. */
inline const juce::ModifierKeys leftButton {juce::ModifierKeys::leftButtonModifier};
inline const juce::ModifierKeys middleButton {juce::ModifierKeys::middleButtonModifier};
inline const juce::ModifierKeys shiftLeftButton {juce::ModifierKeys::leftButtonModifier
                                                 | juce::ModifierKeys::shiftModifier};

/** A mouse event on a component at a position in its own pixels, as the framework makes one. */
inline juce::MouseEvent mouseEvent(juce::Component& component, juce::Point<float> position,
                                   juce::ModifierKeys modifiers, juce::Point<float> downPosition,
                                   int clicks = 1, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                            juce::MouseInputSource::defaultPressure,
                            juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &component, &component, now, downPosition,
                            now, clicks, dragged);
}

/** A press, drags through the given points and, unless release is false, the release at the last
    one, all with the same buttons and keys. */
inline void dragOn(juce::Component& component, juce::Point<float> from,
                   const std::vector<juce::Point<float>>& to, juce::ModifierKeys modifiers = leftButton,
                   bool release = true)
{
    component.mouseDown(mouseEvent(component, from, modifiers, from));
    auto last = from;
    for (const auto& point : to)
    {
        component.mouseDrag(mouseEvent(component, point, modifiers, from, 1, true));
        last = point;
    }
    if (release)
        component.mouseUp(
            mouseEvent(component, last, modifiers.withoutMouseButtons(), from, 1, last != from));
}

/** A double-click at a point: the framework's second press, its double-click and its release. */
inline void doubleClickOn(juce::Component& component, juce::Point<float> at)
{
    component.mouseDown(mouseEvent(component, at, leftButton, at, 2));
    component.mouseDoubleClick(mouseEvent(component, at, leftButton, at, 2));
    component.mouseUp(mouseEvent(component, at, juce::ModifierKeys(), at, 2));
}

/** Selects a token as a person does: by a click on it on the stage, or by its row in the list. */
inline void selectToken(QuendaEditor& editor, int row, bool onTheStage)
{
    if (onTheStage)
    {
        const auto at = editor.centre(row);
        editor.mouseDown(mouseEvent(editor, at, leftButton, at));
        editor.mouseUp(mouseEvent(editor, at, {}, at));
    }
    else
    {
        QuendaEditorTestAccess(editor).trackList().selectRow(row);
    }
}

/** The message boxes open now, newest last. */
inline std::vector<juce::AlertWindow*> openMessageBoxes()
{
    std::vector<juce::AlertWindow*> boxes;
    auto* manager = juce::ModalComponentManager::getInstance();
    for (int i = manager->getNumModalComponents(); --i >= 0;)
        if (auto* box = dynamic_cast<juce::AlertWindow*>(manager->getModalComponent(i)))
            boxes.push_back(box);
    return boxes;
}

/** What the open message boxes say, each as its title, a full stop and its message, newest last. */
inline juce::StringArray messageBoxTexts()
{
    juce::StringArray texts;
    for (auto* box : openMessageBoxes())
        texts.add(box->getDescription());
    return texts;
}

/** Presses the button of that name on every open message box that has one, as a click does, and
    runs what the answer triggers. */
inline void pressMessageBoxButton(const juce::String& name)
{
    for (auto* box : openMessageBoxes())
        box->triggerButtonClick(name);
    dispatchPendingMessages();
}

/** How many gesture begins ('b'), changes ('v') or ends ('e') the host was told of for a
    parameter. */
inline int countOf(const HostRecorder& recorder, char kind, int index)
{
    int count = 0;
    for (const auto& event : recorder.events)
        if (event.kind == kind && event.index == index)
            ++count;
    return count;
}

/** A host listener on a processor for the lifetime of the object. */
class ListeningHost : public HostRecorder
{
public:
    explicit ListeningHost(juce::AudioProcessor& processorIn)
        : processor(processorIn)
    {
        processor.addListener(this);
    }
    ~ListeningHost() override { processor.removeListener(this); }

    /** Gesture begins and ends the host was told of for a parameter, as (begins, ends). */
    std::pair<int, int> gestures(int index) const
    {
        return {countOf(*this, 'b', index), countOf(*this, 'e', index)};
    }

private:
    juce::AudioProcessor& processor;
};

} // namespace quenda::harness
