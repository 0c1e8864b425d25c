#pragma once

#include "editor/PluginEditor.h"

/** The tests' way into the editor's controls and view state, to press, type and read what a person
    would, without a window. */
struct QuendaEditorTestAccess
{
    explicit QuendaEditorTestAccess(QuendaEditor& editorIn)
        : editor(editorIn)
    {
    }

    juce::ValueTree& stageModel() { return editor.stageModel; }
    juce::ListBox& trackList() { return editor.trackList; }
    juce::ComboBox& layoutAddBox() { return editor.layoutAddBox; }
    juce::ComboBox& roomPresetBox() { return editor.roomPresetBox; }
    juce::ComboBox& pageBox() { return editor.pageBox; }
    juce::ComboBox& artworkBox() { return editor.artworkBox; }
    juce::Label& outputLabel() { return editor.outputLabel; }
    juce::ToggleButton& liveToggle() { return editor.liveToggle; }
    juce::ToggleButton& gridToggle() { return editor.gridToggle; }
    juce::ToggleButton& fieldsToggle() { return editor.fieldsToggle; }
    juce::TextButton& fitButton() { return editor.fitButton; }
    juce::TextButton& saveButton() { return editor.saveButton; }
    juce::TextButton& loadButton() { return editor.loadButton; }
    juce::TextButton& irButton() { return editor.irButton; }
    juce::TextButton& colourButton() { return editor.colourButton; }
    juce::TextButton& assignButton() { return editor.assignButton; }
    juce::TextButton& removeButton() { return editor.removeButton; }
    juce::Label& nameLabel() { return editor.nameLabel; }
    juce::Slider& knob(int i) { return editor.knobs[static_cast<std::size_t>(i)]; }
    juce::Label& knobCaption(int i) { return editor.knobCaptions[static_cast<std::size_t>(i)]; }
    bool hasKnobAttachment(int i) const
    {
        return editor.knobAttachments[static_cast<std::size_t>(i)] != nullptr;
    }
    const std::array<int, 6>& knobParams() const { return editor.knobParams; }
    bool liveView() const { return editor.liveView; }
    int selectedIndex() const { return editor.selectedIndex; }
    float zoom() const { return editor.zoom; }
    juce::Point<float> pan() const { return editor.pan; }
    bool gestureOpen() const { return editor.gestureOpen; }
    bool draggingToken() const { return editor.draggingToken; }
    int inspectorPage() const { return editor.inspectorPage; }
    juce::Point<float> microphoneCentre() const { return editor.microphoneCentre(); }
    juce::Rectangle<float> stageArea() const { return editor.stageArea; }
    bool panning() const { return editor.panning; }
    bool draggingMic() const { return editor.draggingMic; }

    /** Starts an import of a chosen file as the open dialog's completion does. */
    void importImpulse(const juce::File& file) { editor.importImpulse(file); }
    /** How many refreshes have repainted the picture. */
    int refreshRepaints() const { return editor.refreshRepaints; }

    /** Runs the import's completion as the worker would hand it back. */
    void finishImport(quenda::editor::ImportOutcome& outcome) { editor.finishImport(outcome); }
    /** Saves to a chosen file as the save dialog's completion does. */
    void saveTrackTo(const juce::File& chosen) { editor.saveTrackTo(chosen); }
    /** Loads a chosen file as the load dialog's completion does. */
    void loadTrackFrom(const juce::File& file) { editor.loadTrackFrom(file); }

    QuendaEditor& editor;
};
