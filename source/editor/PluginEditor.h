#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class QuendaProcessor;

/** The plug-in's editor window. For now it shows the track's parameters as generic controls. */
class QuendaEditor : public juce::AudioProcessorEditor
{
public:
    /** Creates the editor for a processor; the processor outlives it. */
    explicit QuendaEditor(QuendaProcessor& owner);
    ~QuendaEditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    juce::GenericAudioProcessorEditor controls;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QuendaEditor)
};
