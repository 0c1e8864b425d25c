// A plain picture of the editor: the window, the stage rectangle, one dot per token with its
// name, the microphone and the track list rows. Enough to see and use every interaction.

#include "editor/PluginEditor.h"

#include "look/Fonts.h"

namespace
{
using quenda::look::fontOfHeight;
} // namespace

void QuendaEditor::paint(juce::Graphics& g)
{
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff1a232b), 0.0f, 0.0f, juce::Colour(0xff0c1218),
                                           0.0f, 780.0f, false));
    g.fillAll();

    g.setColour(juce::Colour(0xffefebe0));
    g.setFont(fontOfHeight(31.0f));
    g.drawText("QUENDA", juce::Rectangle<float>(74.0f, 25.0f, 300.0f, 43.0f),
               juce::Justification::centredLeft, true);

    g.setColour(juce::Colour(0xff0a1016));
    g.fillRect(stageArea);

    {
        juce::Graphics::ScopedSaveState clip(g);
        g.reduceClipRegion(stageArea.toNearestInt());

        // The playing area's corners.
        const auto view = stageView();
        juce::Path outline;
        outline.startNewSubPath(view.centre(-1.0f, 0.0f));
        outline.lineTo(view.centre(1.0f, 0.0f));
        outline.lineTo(view.centre(1.0f, 1.0f));
        outline.lineTo(view.centre(-1.0f, 1.0f));
        outline.closeSubPath();
        g.setColour(juce::Colour(0xff8c7356));
        g.fillPath(outline);

        g.setFont(fontOfHeight(11.0f));
        for (int i = 0; i < stageModel.getNumChildren(); ++i)
        {
            const auto token = stageModel.getChild(i);
            if (static_cast<bool>(token.getProperty("hidden", false)))
                continue;
            const auto at = centre(i);
            g.setColour(tokenColour(token));
            g.fillEllipse(at.x - 12.0f, at.y - 12.0f, 24.0f, 24.0f);
            if (i == selectedIndex)
            {
                g.setColour(juce::Colours::white);
                g.drawEllipse(at.x - 15.0f, at.y - 15.0f, 30.0f, 30.0f, 1.5f);
            }
            g.setColour(juce::Colour(0xffefebe0));
            g.drawText(token.getProperty("name").toString(),
                       juce::Rectangle<float>(at.x - 60.0f, at.y + 14.0f, 120.0f, 14.0f),
                       juce::Justification::centred, true);
        }

        const auto microphone = microphoneCentre();
        g.setColour(accentColour);
        g.fillEllipse(microphone.x - 14.0f, microphone.y - 4.0f, 8.0f, 8.0f);
        g.fillEllipse(microphone.x + 6.0f, microphone.y - 4.0f, 8.0f, 8.0f);
    }

    g.setColour(juce::Colour(0xff9e8b6b).withAlpha(0.45f));
    g.drawRoundedRectangle(stageArea, 12.0f, 0.8f);
}

void QuendaEditor::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected)
{
    // The list may ask for rows past its end; they stay empty.
    const auto token = stageModel.getChild(row);
    if (! token.isValid())
        return;

    if (selected)
    {
        g.setColour(accentColour.withAlpha(0.15f));
        g.fillRoundedRectangle(2.0f, 2.0f, static_cast<float>(width) - 4.0f,
                               static_cast<float>(height) - 4.0f, 6.0f);
    }
    g.setColour(tokenColour(token));
    g.fillEllipse(10.0f, static_cast<float>(height) / 2.0f - 4.0f, 8.0f, 8.0f);
    g.setColour(juce::Colour(0xffdeded5));
    g.setFont(fontOfHeight(12.0f));
    g.drawText(token.getProperty("name").toString(), 26, 0, width - 30, height,
               juce::Justification::centredLeft, true);
}
