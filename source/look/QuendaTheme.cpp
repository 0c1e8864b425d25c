/*
 * Paints the editor's widgets in one dark style with gold accents. The constructor registers text
 * and menu colours under the framework's colour ids. The drawing methods render button
 * backgrounds, check boxes, combo boxes and rotary knobs in each widget's local coordinates with
 * fixed colours, and the two font methods size text through fontOfHeight. Of these widgets, only
 * buttons and the knob's pointer change when disabled.
 */
#include "look/QuendaTheme.h"

#include "engine/DspMath.h"
#include "look/Fonts.h"

#include <cmath>

QuendaTheme::QuendaTheme()
{
    setColour(juce::Label::textColourId, juce::Colour(0xffdeded5));
    setColour(juce::Slider::textBoxTextColourId, juce::Colour(0xffe9e4d7));
    setColour(juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    setColour(juce::ComboBox::textColourId, juce::Colour(0xffcbcfcf));
    setColour(juce::PopupMenu::backgroundColourId, juce::Colour(0xff161e24));
    setColour(juce::PopupMenu::highlightedBackgroundColourId, juce::Colour(0xff3c3830));
    setColour(juce::TextButton::textColourOffId, juce::Colour(0xffc8ced0));
}

void QuendaTheme::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                       bool highlighted, bool down)
{
    const auto bounds = button.getLocalBounds().toFloat();
    // The half-pixel inset keeps the 0.8-pixel outline, which is centred on the edge, inside the
    // button. The max keeps the size non-negative for buttons under one pixel.
    const juce::Rectangle<float> r(bounds.getX() + 0.5f, bounds.getY() + 0.5f,
                                   std::max(0.0f, bounds.getWidth() - 1.0f),
                                   std::max(0.0f, bounds.getHeight() - 1.0f));
    // For disabled buttons every colour below, including the top highlight, is scaled by this
    // alpha.
    const float alpha = button.isEnabled() ? 1.0f : 0.38f;

    // The caller's background colour is ignored. The top colour turns lighter while hovered and
    // the bottom darker while pressed, blended vertically over the height.
    g.setGradientFill(juce::ColourGradient(
        juce::Colour(highlighted ? 0xff343c40 : 0xff242d33).withAlpha(alpha), 0.0f, 0.0f,
        juce::Colour(down ? 0xff11191f : 0xff182127).withAlpha(alpha), 0.0f, r.getBottom(), false));
    g.fillRoundedRectangle(r, 5.0f);

    g.setColour(juce::Colour(highlighted ? 0xff9f8a60 : 0xff414c52).withAlpha(alpha));
    g.drawRoundedRectangle(r, 5.0f, 0.8f);

    g.setColour(juce::Colours::white.withAlpha(0.04f * alpha));
    // A faint highlight line one pixel from the top, 5 pixels in from the left and right.
    g.drawLine(5.0f, 1.0f, r.getRight() - 5.0f, 1.0f, 0.8f);
}

juce::Font QuendaTheme::getTextButtonFont(juce::TextButton&, int buttonHeight)
{
    // The font is 42 % of the button height, capped at 12: a 24-pixel button gets 10.08, a
    // 30-pixel one 12.
    return quenda::look::fontOfHeight(std::min(0.42f * static_cast<float>(buttonHeight), 12.0f));
}

void QuendaTheme::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool)
{
    const float h = static_cast<float>(button.getHeight());
    // t is the top of the 14-pixel box that centres it vertically: for a 24-pixel button t is 5,
    // so the box spans 5 to 19. The tick points are offsets from t so they move with it.
    const float t = h / 2.0f - 7.0f;
    const juce::Rectangle<float> box(3.0f, t, 14.0f, 14.0f);
    const bool on = button.getToggleState();

    g.setColour(juce::Colour(on ? 0xff9c8455 : 0xff192229));
    g.fillRoundedRectangle(box, 3.0f);
    g.setColour(juce::Colour(highlighted ? 0xffc6ad7b : 0xff58646a));
    g.drawRoundedRectangle(box, 3.0f, 0.8f);

    if (on)
    {
        juce::Path tick;
        tick.startNewSubPath(6.0f, t + 7.0f);
        tick.lineTo(9.0f, t + 10.0f);
        tick.lineTo(14.0f, t + 4.0f);
        g.setColour(juce::Colour(0xfff0e7d3));
        g.strokePath(tick, juce::PathStrokeType(1.5f));
    }

    g.setFont(quenda::look::fontOfHeight(11.0f));
    g.setColour(juce::Colour(0xffb5c0c4));
    // The label starts 23 pixels in, 6 past the box's right edge, and gets an ellipsis when it
    // does not fit.
    g.drawText(button.getButtonText(),
               juce::Rectangle<float>(23.0f, 0.0f, static_cast<float>(button.getWidth()) - 24.0f, h),
               juce::Justification::centredLeft, true);
}

void QuendaTheme::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int, int, int,
                               juce::ComboBox& box)
{
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    const juce::Rectangle<float> r(0.5f, 0.5f, w - 1.0f, h - 1.0f);

    g.setColour(juce::Colour(0xff111a20));
    g.fillRoundedRectangle(r, 5.0f);
    // The outline turns gold while the box or one of its children has keyboard focus.
    g.setColour(juce::Colour(box.hasKeyboardFocus(true) ? 0xff9f8a60 : 0xff354149));
    g.drawRoundedRectangle(r, 5.0f, 0.8f);

    juce::Path arrow;
    // A chevron between 10 and 18 pixels from the right edge, reaching from 43 % to 58 % of the
    // height: y 10.32 to 13.92 for a 24-pixel box.
    arrow.startNewSubPath(w - 18.0f, 0.43f * h);
    arrow.lineTo(w - 14.0f, 0.58f * h);
    arrow.lineTo(w - 10.0f, 0.43f * h);
    g.setColour(juce::Colour(0xffb6a382));
    g.strokePath(arrow, juce::PathStrokeType(1.3f));
}

juce::Font QuendaTheme::getComboBoxFont(juce::ComboBox&)
{
    return quenda::look::fontOfHeight(12.0f);
}

void QuendaTheme::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float position,
                                   float startAngle, float endAngle, juce::Slider& slider)
{
    // The area is the slider bounds shrunk by 8 pixels on each side. r is the track radius, 3
    // inside half the smaller side, and k the knob radius, 6 inside r. For an 80 × 80 slider the
    // area is 64 square, r = 29 and k = 23.
    const auto area = juce::Rectangle<float>(static_cast<float>(x), static_cast<float>(y),
                                             static_cast<float>(width), static_cast<float>(height))
                          .reduced(8.0f);
    const float cx = area.getCentreX();
    const float cy = area.getCentreY();
    const float r = std::min(area.getWidth(), area.getHeight()) / 2.0f - 3.0f;
    const float k = r - 6.0f;
    // Position 0 … 1 maps linearly onto the arc. With a start of -2.4 rad and an end of 2.4 rad,
    // position 0.5 gives 0, which points straight up.
    const float theta = startAngle + position * (endAngle - startAngle);
    // Angles run clockwise from twelve o'clock with y pointing down, the same convention
    // addCentredArc uses, so the pointer meets the end of the value arc.
    const auto pointAt = [cx, cy](float angle, float distance)
    { return juce::Point<float>(cx + distance * std::sin(angle), cy - distance * std::cos(angle)); };

    juce::Path track;
    // The full track is drawn first; the value arc goes over it.
    track.addCentredArc(cx, cy, r, r, 0.0f, startAngle, endAngle, true);
    g.setColour(juce::Colour(0xff090e13));
    g.strokePath(track, juce::PathStrokeType(3.0f));

    juce::Path value;
    value.addCentredArc(cx, cy, r, r, 0.0f, startAngle, theta, true);
    // The gold gradient runs from the left of the ring to its right, so the value arc brightens
    // towards the right whatever its length.
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff8e6e3a), cx - r, cy, juce::Colour(0xffefd5a1),
                                           cx + r, cy, false));
    g.strokePath(value,
                 juce::PathStrokeType(2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // Drop shadow: the knob disc shifted 3 pixels down, drawn before the face.
    g.setColour(juce::Colours::black.withAlpha(0.35f));
    g.fillEllipse(cx - k, cy - k + 3.0f, 2.0f * k, 2.0f * k);

    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff50575b), cx - k, cy - k, juce::Colour(0xff141b22),
                                           cx + k, cy + k, false));
    g.fillEllipse(cx - k, cy - k, 2.0f * k, 2.0f * k);
    g.setColour(juce::Colour(0xff697074).withAlpha(0.55f));
    g.drawEllipse(cx - k, cy - k, 2.0f * k, 2.0f * k, 0.7f);

    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff343c42), cx, cy - k, juce::Colour(0xff1c242b), cx,
                                           cy + k, false));
    // An inner cap, inset 3 pixels, with a top-to-bottom gradient.
    g.fillEllipse(cx - k + 3.0f, cy - k + 3.0f, 2.0f * (k - 3.0f), 2.0f * (k - 3.0f));

    g.setColour(juce::Colours::white.withAlpha(0.025f));
    // Twenty-two faint ticks round the whole circle, each 2 pixels long, just inside the knob's
    // rim.
    for (int i = 0; i < 22; ++i)
    {
        const float angle = static_cast<float>(quenda::twoPi) * static_cast<float>(i) / 22.0f;
        g.drawLine(juce::Line<float>(pointAt(angle, k - 2.0f), pointAt(angle, k)), 0.7f);
    }

    // The pointer runs from half the knob radius to 4 pixels short of the rim, and turns grey when
    // the slider is disabled.
    g.setColour(juce::Colour(slider.isEnabled() ? 0xffebd2a0 : 0xff61666a));
    g.drawLine(juce::Line<float>(pointAt(theta, k / 2.0f), pointAt(theta, k - 4.0f)), 2.0f);
}
