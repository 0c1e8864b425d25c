#include "editor/PluginEditor.h"

#include "processor/PluginProcessor.h"

QuendaEditor::QuendaEditor(QuendaProcessor& owner)
    : juce::AudioProcessorEditor(owner)
    , controls(owner)
{
    addAndMakeVisible(controls);
    setSize(520, 640);
}

QuendaEditor::~QuendaEditor() = default;

void QuendaEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff1b2024));
}

void QuendaEditor::resized()
{
    controls.setBounds(getLocalBounds());
}
