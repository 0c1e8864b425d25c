// The live scene, the track list and the source inspector: rebuilding the model from the shared
// scene, selection, and the edits of name, artwork and colour. The decisions are LiveScene's.

#include "editor/PluginEditor.h"

#include "editor/LiveScene.h"
#include "editor/OrchestraLayout.h"
#include "parameters/Parameters.h"
#include "processor/PluginProcessor.h"

namespace
{
namespace index = quenda::index;
using namespace quenda::editor;
} // namespace

void QuendaEditor::refreshLiveScene()
{
    const auto previous = stageModel;
    const int group = quenda::groupNumber(processor.getRawParameters()[index::group]->load());
    stageModel = buildLiveScene(quenda::SharedScene::instance().snapshot(group), knobParams);
    selectedIndex = carrySelection(previous, selectedIndex, stageModel);

    trackList.updateContent();
    trackList.selectRow(selectedIndex, false, true);

    showKnobValues();
    updateInspectorControls();
}

void QuendaEditor::updateInspector()
{
    updateInspectorControls();
    repaintChangingParts();
}

void QuendaEditor::updateInspectorControls()
{
    InspectorContext context;
    context.liveView = liveView;
    context.selectedIndex = selectedIndex;
    context.activeIndex = activeIndex();
    context.processorOutput = processor.outputDescription();
    context.numOutputChannels = processor.getTotalNumOutputChannels();
    context.knobParams = knobParams;
    const auto view = describeInspector(stageModel, context);

    outputLabel.setText(view.outputLine, juce::dontSendNotification);
    for (std::size_t i = 0; i < knobs.size(); ++i)
        knobs[i].setEnabled(view.knobEnabled[i]);
    if (! nameLabel.isBeingEdited())
        nameLabel.setText(view.name, juce::dontSendNotification);
    assignButton.setButtonText(view.assignText);
    assignButton.setEnabled(view.assignEnabled);

    // The artwork box is set only when the selected token or its artwork changed, so a choice the
    // user makes between two refreshes is not overwritten by the value it replaces.
    const auto token = selectedToken();
    const auto tokenId = token.getProperty("id").toString();
    if (tokenId != shownArtworkToken || view.artworkItemId != shownArtworkItem)
    {
        artworkBox.setSelectedId(view.artworkItemId, juce::dontSendNotification);
        shownArtworkToken = tokenId;
        shownArtworkItem = view.artworkItemId;
    }

    nameLabel.setEditable(false, view.tokenEditsEnabled, false);
    artworkBox.setEnabled(view.tokenEditsEnabled);
    colourButton.setEnabled(view.tokenEditsEnabled);
    removeButton.setEnabled(view.removeEnabled);
    saveButton.setEnabled(view.saveLoadEnabled);
    loadButton.setEnabled(view.saveLoadEnabled);
    irButton.setEnabled(view.irEnabled);
}

juce::Colour QuendaEditor::tokenColour(const juce::ValueTree& token) const
{
    return quenda::editor::tokenColour(token);
}

int QuendaEditor::getNumRows()
{
    return stageModel.getNumChildren();
}

void QuendaEditor::settlePendingEdits()
{
    // A text typed into the name or a knob box is committed by the framework after the focus has
    // gone, which may be after the selection changed; committing it now keeps it on its token.
    if (nameLabel.isBeingEdited())
        nameLabel.hideEditor(false);
    for (auto& knob : knobs)
        knob.hideTextBox(false);
}

void QuendaEditor::selectIndex(int index)
{
    settlePendingEdits();
    trackList.selectRow(index, false, true);
}

void QuendaEditor::selectedRowsChanged(int row)
{
    if (! isTokenRow(stageModel, row))
        return;

    settlePendingEdits();
    selectedIndex = row;
    bringIntoView(row);
    if (liveView)
        showKnobValues();
    else
        quenda::editor::storeSelection(stageModel, row);
    updateInspector();
}

void QuendaEditor::showKnobValues()
{
    // The selected track's values, at once rather than at the next refresh, so a knob turned
    // right after selecting starts from that track's value.
    const auto token = selectedToken();
    for (int i = 0; i < numKnobs; ++i)
        if (! knobs[static_cast<std::size_t>(i)].isMouseButtonDown())
            knobs[static_cast<std::size_t>(i)].setValue(knobValue(token, i), juce::dontSendNotification);
}

void QuendaEditor::changeArtwork()
{
    auto token = selectedToken();
    const auto artwork = setTokenArtwork(token, artworkBox.getSelectedId());
    if (! artwork.has_value())
        return;

    shownArtworkToken = token.getProperty("id").toString();
    shownArtworkItem = artworkBox.getSelectedId();
    if (liveView)
        quenda::SharedScene::instance().setArtwork(token.getProperty("id").toString(), *artwork);
    repaint();
}

void QuendaEditor::commitName(const juce::String& targetId, int targetIndex, const juce::String& text)
{
    // The token the edit started on: by id in the live scene (rebuilt every tick), by position in
    // the layout.
    auto token =
        liveView ? stageModel.getChild(indexOfId(stageModel, targetId)) : stageModel.getChild(targetIndex);
    if (! token.isValid() || token.getProperty("id").toString() != targetId)
        return;

    const auto name = renameToken(token, text);
    if (! name.has_value())
        return;
    if (liveView)
        quenda::SharedScene::instance().metadata(targetId, *name, tokenColour(token));
    trackList.repaint();
    repaint();
}

void QuendaEditor::cycleColour()
{
    auto token = selectedToken();
    const auto colour = cycleTokenColour(token);
    if (! colour.has_value())
        return;
    if (liveView)
        quenda::SharedScene::instance().metadata(token.getProperty("id").toString(),
                                                 token.getProperty("name").toString(), *colour);
    trackList.repaint();
    repaint();
}
