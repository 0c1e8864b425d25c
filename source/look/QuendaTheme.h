#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's look-and-feel: a dark, warm-accented style for text buttons, toggles, combo boxes
    and rotary knobs, over the framework's default look for everything else. Stateless apart from
    the colour table it sets up. */
class QuendaTheme : public juce::LookAndFeel_V4
{
public:
    /** Sets the label, slider text, combo box, popup menu and button text colours. */
    QuendaTheme();

    /** A rounded gradient panel with a thin outline and a faint top sheen; dimmed when disabled. */
    void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                              bool highlighted, bool down) override;

    /** A font of height min(0.42 × button height, 12). */
    juce::Font getTextButtonFont(juce::TextButton& button, int buttonHeight) override;

    /** A 14 × 14 check box with a tick while on, and the text to its right. */
    void drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool highlighted,
                          bool down) override;

    /** A dark rounded field, outlined in the accent while focused, with an open chevron. */
    void drawComboBox(juce::Graphics& g, int width, int height, bool buttonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox& box) override;

    /** A font of height 12. */
    juce::Font getComboBoxFont(juce::ComboBox& box) override;

    /** A track arc, a gold value arc, a shaded knob with knurling and a pointer. */
    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float position,
                          float startAngle, float endAngle, juce::Slider& slider) override;
};
