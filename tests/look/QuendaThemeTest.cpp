// The theme's own numbers: its font heights, its colour table, and what its buttons, toggles and
// knobs put on screen at a few probed pixels (colours compared with a small tolerance).

#include "look/QuendaTheme.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

/** Whether two colours agree within a few steps per channel. */
bool near(juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance
           && std::abs(a.getGreen() - b.getGreen()) <= tolerance
           && std::abs(a.getBlue() - b.getBlue()) <= tolerance;
}

TEST(QuendaTheme, SetsItsColourTableOnTopOfTheDefaults)
{
    QuendaTheme theme;
    const std::pair<int, juce::uint32> table[] {
        {juce::Label::textColourId, 0xffdeded5},
        {juce::Slider::textBoxTextColourId, 0xffe9e4d7},
        {juce::Slider::textBoxBackgroundColourId, 0x00000000},
        {juce::ComboBox::textColourId, 0xffcbcfcf},
        {juce::PopupMenu::backgroundColourId, 0xff161e24},
        {juce::PopupMenu::highlightedBackgroundColourId, 0xff3c3830},
        {juce::TextButton::textColourOffId, 0xffc8ced0},
    };
    for (const auto& [id, argb] : table)
        EXPECT_EQ(theme.findColour(id).getARGB(), argb) << std::hex << id;
}

TEST(QuendaTheme, ButtonFontIsFortyTwoHundredthsOfTheHeightUpToTwelve)
{
    QuendaTheme theme;
    juce::TextButton button;
    const std::pair<int, float> heights[] {{24, 10.08f}, {20, 8.4f}, {28, 11.76f}, {29, 12.0f}, {34, 12.0f}};
    for (const auto& [buttonHeight, fontHeight] : heights)
        EXPECT_NEAR(theme.getTextButtonFont(button, buttonHeight).getHeight(), fontHeight, 1.0e-4f)
            << buttonHeight;

    juce::ComboBox box;
    EXPECT_FLOAT_EQ(theme.getComboBoxFont(box).getHeight(), 12.0f);
}

/** Paints a component with the theme into an image over black. */
juce::Image render(juce::Component& component)
{
    juce::Image image(juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g(image);
    g.fillAll(juce::Colours::black);
    component.paintEntireComponent(g, true);
    return image;
}

TEST(QuendaTheme, ADisabledButtonIsDrawnAtThirtyEightPercent)
{
    QuendaTheme theme;
    juce::TextButton button;
    button.setLookAndFeel(&theme);
    button.setSize(100, 34);

    // Mid-height of the fill: the vertical gradient from 0xff242d33 to 0xff182127 is half way.
    const auto enabled = render(button).getPixelAt(50, 17);
    button.setEnabled(false);
    const auto disabled = render(button).getPixelAt(50, 17);
    const auto halfWay = juce::Colour(0xff242d33).interpolatedWith(juce::Colour(0xff182127), 0.5f);

    EXPECT_TRUE(near(enabled, halfWay)) << enabled.toString();
    // Over black, a fill at alpha 0.38 keeps 38 % of each channel.
    EXPECT_TRUE(near(disabled, juce::Colours::black.interpolatedWith(halfWay, 0.38f))) << disabled.toString();
    EXPECT_LT(disabled.getBrightness(), enabled.getBrightness());
    button.setLookAndFeel(nullptr);
}

TEST(QuendaTheme, AToggleShowsItsBoxAndATickOnlyWhileOn)
{
    QuendaTheme theme;
    juce::ToggleButton toggle("Fields");
    toggle.setLookAndFeel(&theme);
    toggle.setSize(90, 26);

    // The 14 x 14 box at (3, 6): its fill colour by state; the tick passes through (9, 16).
    const auto off = render(toggle);
    EXPECT_TRUE(near(off.getPixelAt(10, 9), juce::Colour(0xff192229)));
    EXPECT_TRUE(near(off.getPixelAt(9, 16), juce::Colour(0xff192229)));

    toggle.setToggleState(true, juce::dontSendNotification);
    const auto on = render(toggle);
    EXPECT_TRUE(near(on.getPixelAt(15, 16), juce::Colour(0xff9c8455)));
    EXPECT_GT(on.getPixelAt(9, 16).getBrightness(), 0.7f) << "the tick";
    toggle.setLookAndFeel(nullptr);
}

TEST(QuendaTheme, TheKnobPointerFollowsTheValue)
{
    QuendaTheme theme;
    juce::Slider knob(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob.setLookAndFeel(&theme);
    knob.setSize(130, 84);
    knob.setRange(0.0, 1.0);

    // Area 130 x 84 reduced by 8: centre (65, 42), arc radius 31, knob radius 25, pointer from 12.5
    // to 21 along the value angle (1.2 pi at the start, 2.8 pi at the end: seven and five o'clock).
    const auto pointerAt = [&](double value, float angle)
    {
        knob.setValue(value, juce::dontSendNotification);
        const auto image = render(knob);
        const float d = 17.0f;
        const int x = juce::roundToInt(65.0f + d * std::sin(angle));
        const int y = juce::roundToInt(42.0f - d * std::cos(angle));
        // The brightest pixel of the 3 x 3 around the point: the 2 px line covers some fully.
        auto brightest = image.getPixelAt(x, y);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (image.getPixelAt(x + dx, y + dy).getBrightness() > brightest.getBrightness())
                    brightest = image.getPixelAt(x + dx, y + dy);
        return brightest;
    };
    const auto pi = juce::MathConstants<float>::pi;
    const auto atStart = pointerAt(0.0, 1.2f * pi);
    const auto atEnd = pointerAt(1.0, 2.8f * pi);
    EXPECT_TRUE(near(atStart, juce::Colour(0xffebd2a0), 40)) << atStart.toString();
    EXPECT_TRUE(near(atEnd, juce::Colour(0xffebd2a0), 40)) << atEnd.toString();
    EXPECT_FALSE(near(pointerAt(1.0, 1.2f * pi), juce::Colour(0xffebd2a0), 40))
        << "moved away from the start";

    knob.setEnabled(false);
    const auto dimmed = pointerAt(0.0, 1.2f * pi);
    EXPECT_TRUE(near(dimmed, juce::Colour(0xff61666a), 40)) << dimmed.toString();
    knob.setLookAndFeel(nullptr);
}

} // namespace
