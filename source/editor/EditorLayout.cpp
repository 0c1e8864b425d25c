// The orchestra seating plan of layout mode: opening it, adding, assigning and removing symbols,
// and the assigned symbol following this track's position. The tree work is OrchestraLayout's.

#include "editor/PluginEditor.h"

#include "editor/OrchestraLayout.h"
#include "parameters/Parameters.h"
#include "processor/PluginProcessor.h"

namespace
{
namespace index = quenda::index;
using namespace quenda::editor;
} // namespace

// Keeps the layout-mode seating plan in stageModel in step with this track: it opens the layout
// from the value tree state and the current x and depth, adds, assigns and removes symbols, and
// moves the assigned symbol as those parameters change. The tree edits themselves are
// OrchestraLayout functions. After each edit the editor refreshes the track list, the selection
// and the inspector. Assigning and removing do nothing in live view, and they write a track
// position back to the parameter state only when the layout function returns one.
void QuendaEditor::loadScene()
{
    const auto& raw = processor.getRawParameters();
    stageModel =
        openLayout(processor.getValueTreeState().state, raw[index::x]->load(), raw[index::depth]->load());
    selectedIndex = storedSelection(stageModel);
    trackList.updateContent();
    trackList.selectRow(selectedIndex, false, true);
    updateInspector();
}

void QuendaEditor::addToken(const juce::String& name, float x, float depth, int family)
{
    quenda::editor::addToken(stageModel, name, x, depth, family);
}

void QuendaEditor::addFromBox()
{
    const int item = layoutAddBox.getSelectedId();
    // An id of 0 means no choice is shown; the box is reset to 0 after every add, so each pick
    // adds once.
    if (item == 0)
        return;

    const int row = quenda::editor::addFromBox(stageModel, item);
    // A negative row means nothing was added, so the list and the selection stay as they were.
    if (row >= 0)
    {
        trackList.updateContent();
        selectIndex(row);
    }
    layoutAddBox.setSelectedId(0, juce::dontSendNotification);
}

void QuendaEditor::assignSelected()
{
    if (liveView)
        return;
    if (const auto position = assignToken(stageModel, selectedIndex))
        writeTrackPosition(processor.getValueTreeState(), *position);
    updateInspector();
    trackList.repaint();
}

void QuendaEditor::removeSelected()
{
    if (liveView)
        return;
    const auto removal = removeToken(stageModel, selectedIndex);
    if (! removal.removed)
        return;
    if (removal.trackPosition.has_value())
        writeTrackPosition(processor.getValueTreeState(), *removal.trackPosition);

    selectedIndex = removal.selected;
    trackList.updateContent();
    trackList.selectRow(selectedIndex, false, true);
    updateInspector();
}

void QuendaEditor::followParameters()
{
    const auto& raw = processor.getRawParameters();
    // Repaints only when followTrack reports a change.
    if (followTrack(stageModel, raw[index::x]->load(), raw[index::depth]->load(), draggingToken))
        repaint();
}
