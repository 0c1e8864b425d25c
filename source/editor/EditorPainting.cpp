// The editor's picture: window, header, panels, the perspective stage with its plank floor, props
// and optional metre grid, the tokens in their plain or field look, the microphone, the legend,
// the footer lines and the output meter; and the rows of the track list. Painting only reads the
// view state, the shown model and a few processor values; every saved graphics state is restored
// within the same call.

#include "editor/PluginEditor.h"

#include "editor/StageMapping.h"
#include "look/Artwork.h"
#include "look/Fonts.h"
#include "parameters/Parameters.h"
#include "processor/PluginProcessor.h"

#include <array>
#include <cmath>

namespace
{
namespace index = quenda::index;
using quenda::editor::StageView;

// Fixed window geometry: the two side panels and the window height.
const juce::Rectangle<float> leftPanel {12.0f, 119.0f, 194.0f, 581.0f};
const juce::Rectangle<float> rightPanel {916.0f, 119.0f, 292.0f, 581.0f};
constexpr float windowHeight = 780.0f;

// The output meter's bar: where it starts and how long it is at full scale.
constexpr float meterX = 1140.0f;
constexpr float meterY = 733.0f;
constexpr float meterLength = 50.0f;

// Spacing of the background grid behind the stage, in pixels.
constexpr int backgroundGridStep = 28;

// Floor planks: how many, their pitch and height, and the butt joints of each.
constexpr int numPlanks = 22;
constexpr float plankPitch = 21.0f;
constexpr float plankHeight = 20.0f;
constexpr int jointsPerPlank = 5;

// The metre grid spans the floor's 18 × 25 metres at room scale 1.
constexpr float floorWidthMetres = 18.0f;
constexpr float floorDepthMetres = 25.0f;

// The playing area's outline as stage points (x, depth), clockwise from the back left corner:
// the back edge, the right wing, the apron at the front and the left wing.
constexpr std::array<std::array<float, 2>, 12> outlinePoints {{{-0.93f, 1.08f},
                                                               {0.93f, 1.08f},
                                                               {1.0f, 0.65f},
                                                               {1.14f, 0.65f},
                                                               {1.14f, 0.16f},
                                                               {1.05f, 0.16f},
                                                               {1.05f, -0.06f},
                                                               {-1.05f, -0.06f},
                                                               {-1.05f, 0.16f},
                                                               {-1.14f, 0.16f},
                                                               {-1.14f, 0.65f},
                                                               {-1.0f, 0.65f}}};

/** The icon a token shows: its stored artwork (limited to the last type), or, when that is
    negative, the type its name suggests. */
quenda::art::Type iconType(const juce::ValueTree& token)
{
    const int artwork = static_cast<int>(token.getProperty("artwork", -1));
    if (artwork >= 0)
        return static_cast<quenda::art::Type>(juce::jmin(artwork, quenda::art::numTypes - 1));
    return quenda::art::infer(token.getProperty("name").toString());
}

float floatProperty(const juce::ValueTree& token, const char* name, double fallback)
{
    return static_cast<float>(static_cast<double>(token.getProperty(name, fallback)));
}

/** One side panel: drop shadow, vertical gradient body and a faint outline. */
void paintPanel(juce::Graphics& g, juce::Rectangle<float> panel)
{
    g.setColour(juce::Colours::black.withAlpha(0.25f));
    g.fillRoundedRectangle(panel.translated(0.0f, 3.0f), 9.0f);

    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff1b252d), panel.getX(), panel.getY(),
                                           juce::Colour(0xff141d25), panel.getX(), panel.getBottom(), false));
    g.fillRoundedRectangle(panel, 9.0f);

    g.setColour(juce::Colour(0xff35414b).withAlpha(0.6f));
    g.drawRoundedRectangle(panel, 9.0f, 0.7f);
}

/** The faint square grid over the whole stage rectangle, behind the floor. */
void paintBackgroundGrid(juce::Graphics& g, juce::Rectangle<float> s)
{
    g.setColour(juce::Colours::white.withAlpha(0.045f));
    const int left = static_cast<int>(std::floor(s.getX()));
    const int top = static_cast<int>(std::floor(s.getY()));
    const int right = static_cast<int>(std::floor(s.getRight()));
    const int bottom = static_cast<int>(std::floor(s.getBottom()));
    for (int x = left; x < right; x += backgroundGridStep)
        g.drawLine(static_cast<float>(x), s.getY(), static_cast<float>(x), s.getBottom(), 0.5f);
    for (int y = top; y < bottom; y += backgroundGridStep)
        g.drawLine(s.getX(), static_cast<float>(y), s.getRight(), static_cast<float>(y), 0.5f);
}

/** The plank floor, its light pool and vignette, in window pixels relative to the stage rectangle:
    it stays put while the view zooms or pans. */
void paintFloor(juce::Graphics& g, juce::Rectangle<float> s)
{
    const float cx = s.getCentreX();
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff8c7356), cx, s.getY(), juce::Colour(0xffbc9c73),
                                           cx, s.getBottom(), false));
    g.fillRoundedRectangle(s, 12.0f);

    for (int i = 0; i < numPlanks; ++i)
    {
        const float y = s.getY() + plankPitch * static_cast<float>(i);
        g.setColour(i % 3 == 0 ? juce::Colour(0xff271e18).withAlpha(0.11f)
                               : juce::Colour(0xffc9a97b).withAlpha(0.035f));
        g.fillRect(juce::Rectangle<float>(s.getX(), y, s.getWidth(), plankHeight));

        g.setColour(juce::Colours::black.withAlpha(0.22f));
        g.drawLine(s.getX(), y, s.getRight(), y, 0.7f);
        g.setColour(juce::Colours::white.withAlpha(0.035f));
        g.drawLine(s.getX(), y + 1.0f, s.getRight(), y + 1.0f, 0.6f);

        // Butt joints, staggered from plank to plank.
        g.setColour(juce::Colours::black.withAlpha(0.16f));
        const float offset = static_cast<float>((43 * i) % 137);
        for (int k = 0; k < jointsPerPlank; ++k)
        {
            const float x = s.getX() + offset + 157.0f * static_cast<float>(k);
            g.drawLine(x, y, x, y + plankHeight, 0.6f);
        }

        // Grain.
        g.setColour(juce::Colours::black.withAlpha(0.025f));
        for (const float dy : {3.0f, 7.0f, 11.0f, 15.0f})
        {
            const float grainY = y + dy;
            juce::Path grain;
            grain.startNewSubPath(s.getX(), grainY);
            grain.cubicTo(s.getX() + 200.0f, grainY + 2.0f, s.getX() + 400.0f, grainY - 2.0f, s.getRight(),
                          grainY);
            g.strokePath(grain, juce::PathStrokeType(0.5f));
        }
    }

    g.setGradientFill(juce::ColourGradient(juce::Colour(0xffe7cd98).withAlpha(0.15f), cx, s.getY() + 170.0f,
                                           juce::Colours::transparentBlack, s.getRight() + 40.0f,
                                           s.getBottom() + 90.0f, true));
    g.fillRect(s);

    g.setGradientFill(juce::ColourGradient(juce::Colours::transparentBlack, cx, s.getCentreY(),
                                           juce::Colours::black.withAlpha(0.55f), s.getX() - 40.0f,
                                           s.getY() - 60.0f, true));
    g.fillRect(s);
}

/** The one-metre grid over the floor for a room scale: lines across and in depth, mapped from the
    stage so that they follow zoom, pan and perspective. */
void paintMetreGrid(juce::Graphics& g, const StageView& view, float roomScale)
{
    // The scale is a float parameter; a whole number of metres must not be lost to its rounding.
    constexpr float tolerance = 1.0e-4f;
    const float across = floorWidthMetres * roomScale;
    const float deep = floorDepthMetres * roomScale;

    g.setColour(juce::Colours::white.withAlpha(0.18f));
    for (int m = 0; static_cast<float>(m) <= across + tolerance; ++m)
    {
        const float x = (static_cast<float>(m) / across - 0.5f) / 0.42f;
        g.drawLine(juce::Line<float>(view.centre(x, -0.06f), view.centre(x, 1.08f)), 0.6f);
    }
    for (int m = 0; static_cast<float>(m) <= deep + tolerance; ++m)
    {
        const float depth = (static_cast<float>(m) - 2.0f) / (deep - 6.0f);
        g.drawLine(juce::Line<float>(view.centre(-1.3f, depth), view.centre(1.3f, depth)), 0.6f);
    }
}

/** The two red side posts with their highlights. */
void paintPosts(juce::Graphics& g, const StageView& view)
{
    for (const float side : {-1.0f, 1.0f})
    {
        const auto a = view.centre(1.1f * side, 0.08f);
        const auto b = view.centre(1.1f * side, 0.55f);
        g.setGradientFill(
            juce::ColourGradient(juce::Colour(0xff6d1918), a, juce::Colour(0xffb74428), b, false));
        g.drawLine(juce::Line<float>(a, b), 6.0f);

        const juce::Point<float> outwards {3.0f * side, 0.0f};
        g.setColour(juce::Colour(0xffefb36c).withAlpha(0.3f));
        g.drawLine(juce::Line<float>(a + outwards, b + outwards), 1.0f);
    }
}

/** The five boxes on each side of the front edge. */
void paintFrontBoxes(juce::Graphics& g, const StageView& view)
{
    for (const float side : {-1.0f, 1.0f})
        for (int i = 0; i < 5; ++i)
        {
            const auto p = view.centre(side * (0.28f + 0.115f * static_cast<float>(i)), -0.095f);
            const juce::Rectangle<float> box {p.x - 11.0f, p.y - 5.0f, 20.0f, 11.0f};
            g.setColour(juce::Colour(0xff25201e));
            g.fillRoundedRectangle(box, 3.0f);
            g.setColour(juce::Colour(0xff69503a));
            g.drawRoundedRectangle(box, 3.0f, 0.5f);
        }
}

/** Width of a field's name label for a name of this many characters. */
float labelWidth(int characters)
{
    return juce::jlimit(64.0f, 150.0f, 5.4f * static_cast<float>(characters) + 14.0f);
}
} // namespace

//==============================================================================
void QuendaEditor::paintChrome(juce::Graphics& g) const
{
    auto font = quenda::look::fontOfHeight(31.0f);

    // 1. Window background.
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff1a232b), 0.0f, 0.0f, juce::Colour(0xff0c1218),
                                           0.0f, windowHeight, false));
    g.fillAll();

    // 2. Side panels.
    paintPanel(g, leftPanel);
    paintPanel(g, rightPanel);

    // 3. Header rule.
    g.setColour(juce::Colours::white.withAlpha(0.05f));
    g.drawLine(24.0f, 109.0f, 1197.0f, 109.0f, 1.0f);

    // 4. Logo: three arcs.
    {
        juce::Path logo;
        for (const float radius : {12.0f, 17.0f, 22.0f})
            logo.addCentredArc(43.0f, 48.0f, radius, radius, 0.0f, -1.15f, 1.15f, true);
        g.setColour(accentColour);
        g.strokePath(logo, juce::PathStrokeType(0.9f));
    }

    // 5, 6. Title and subtitle.
    g.setColour(juce::Colour(0xffefebe0));
    g.setFont(font);
    g.drawText("QUENDA", juce::Rectangle<float>(74.0f, 25.0f, 300.0f, 43.0f),
               juce::Justification::centredLeft, true);
    g.setColour(juce::Colour(0xff82929f));
    g.setFont(font.withHeight(9.0f));
    g.drawText("O S T R E L    /    O R C H E S T R A L   S P A C E",
               juce::Rectangle<float>(77.0f, 73.0f, 650.0f, 20.0f), juce::Justification::centredLeft, true);

    // 7. Section captions.
    g.setColour(accentColour.withAlpha(0.9f));
    g.setFont(font.withHeight(10.0f));
    g.drawText("ORCHESTRA", juce::Rectangle<float>(27.0f, 133.0f, 165.0f, 23.0f),
               juce::Justification::centredLeft, true);
    g.drawText("VENUE / PERSPECTIVE", juce::Rectangle<float>(239.0f, 133.0f, 200.0f, 23.0f),
               juce::Justification::centredLeft, true);
    g.drawText("SOURCE INSPECTOR", juce::Rectangle<float>(933.0f, 133.0f, 240.0f, 23.0f),
               juce::Justification::centredLeft, true);

    // 19. Legend under the stage.
    g.setColour(accentColour);
    g.fillEllipse(stageArea.getCentreX() - 18.0f, 636.0f, 7.0f, 7.0f);
    g.fillEllipse(stageArea.getCentreX() + 11.0f, 636.0f, 7.0f, 7.0f);
    g.setColour(captionColour);
    g.setFont(font.withHeight(10.0f));
    g.drawText("LISTENER / MICROPHONE PAIR", juce::Rectangle<float>(396.0f, 653.0f, 330.0f, 21.0f),
               juce::Justification::centred, true);

    // 20. Footer rule.
    g.setColour(juce::Colour(0xff273238));
    g.drawLine(24.0f, 708.0f, 1195.0f, 708.0f, 1.0f);
}

void QuendaEditor::paintStageLayer(juce::Graphics& g) const
{
    const auto s = stageArea;
    const auto view = stageView();
    const auto& raw = processor.getRawParameters();

    // 9. Stage frame and its shadow.
    g.setColour(juce::Colours::black.withAlpha(0.5f));
    g.fillRoundedRectangle(s.getX() - 5.0f, s.getY() + 2.0f, s.getWidth() + 10.0f, s.getHeight() + 10.0f,
                           16.0f);
    g.setColour(juce::Colour(0xff090e13));
    g.fillRoundedRectangle(s.getX() - 5.0f, s.getY() - 5.0f, s.getWidth() + 10.0f, s.getHeight() + 10.0f,
                           16.0f);

    // 10 to 16: the stage, clipped to its rectangle.
    {
        juce::Graphics::ScopedSaveState stageClip(g);
        g.reduceClipRegion(s.toNearestInt());
        g.setColour(juce::Colour(0xff0a1016));
        g.fillRect(s);
        paintBackgroundGrid(g, s);

        // 11. Outline of the playing area and its drop shadow.
        juce::Path outline;
        for (std::size_t i = 0; i < outlinePoints.size(); ++i)
        {
            const auto point = view.centre(outlinePoints[i][0], outlinePoints[i][1]);
            if (i == 0)
                outline.startNewSubPath(point);
            else
                outline.lineTo(point);
        }
        outline.closeSubPath();
        g.setColour(juce::Colours::black.withAlpha(0.8f));
        g.fillPath(outline, juce::AffineTransform::translation(0.0f, 7.0f));

        // 12. The floor inside the outline.
        {
            juce::Graphics::ScopedSaveState floorClip(g);
            g.reduceClipRegion(outline);
            paintFloor(g, s);
            if (gridToggle.getToggleState())
                paintMetreGrid(g, view, raw[index::size]->load());
        }

        // 13 to 15 (16, the drag highlight, is drawn over the cached layer).
        g.setColour(juce::Colour(0xffd2b487).withAlpha(0.45f));
        g.strokePath(outline, juce::PathStrokeType(1.0f));
        paintPosts(g, view);
        paintFrontBoxes(g, view);
    }

    // 17. Stage border.
    g.setColour(juce::Colour(0xff9e8b6b).withAlpha(0.45f));
    g.drawRoundedRectangle(s, 12.0f, 0.8f);
}

juce::Rectangle<float> QuendaEditor::stageLayerBounds() const
{
    // The frame reaches 5 px around the stage and its shadow 12 px below it.
    return {stageArea.getX() - 5.0f, stageArea.getY() - 5.0f, stageArea.getWidth() + 10.0f,
            stageArea.getHeight() + 17.0f};
}

std::array<juce::Rectangle<int>, 3> QuendaEditor::changingParts() const
{
    // Each refresh changes the stage (tokens, levels, microphone), the inspector's icon, the footer
    // lines and the meter; the rest of the window, and the child controls on it, stay as they are.
    return {stageLayerBounds().getSmallestIntegerContainer(), juce::Rectangle<int>(931, 165, 54, 52),
            juce::Rectangle<int>(0, 712, getWidth(), getHeight() - 712)};
}

void QuendaEditor::repaintChangingParts()
{
    for (const auto& area : changingParts())
        repaint(area);
}

void QuendaEditor::refreshLayers(float scale)
{
    // The static parts of the picture are painted once into images at the context's pixel scale,
    // and again only when what they show changes: the window chrome never, the stage floor and
    // its props when the view, the grid switch or the room scale move. Both are opaque (the stage
    // layer holds the chrome beneath its frame), so drawing them is a plain copy.
    const auto render = [scale](juce::Rectangle<float> area, const auto& paintInto)
    {
        juce::Image image(juce::Image::RGB, juce::jmax(1, juce::roundToInt(area.getWidth() * scale)),
                          juce::jmax(1, juce::roundToInt(area.getHeight() * scale)), true);
        juce::Graphics layer(image);
        layer.addTransform(juce::AffineTransform::translation(-area.getX(), -area.getY()).scaled(scale));
        paintInto(layer);
        return image;
    };

    if (chromeLayer.image.isNull() || chromeLayer.scale != scale)
    {
        chromeLayer.image =
            render(getLocalBounds().toFloat(), [this](juce::Graphics& layer) { paintChrome(layer); });
        chromeLayer.scale = scale;
    }

    const StageLayerKey key {scale, zoom, pan, gridToggle.getToggleState(),
                             processor.getRawParameters()[index::size]->load()};
    if (stageLayer.image.isNull() || ! (stageLayerKey == key))
    {
        stageLayer.image = render(stageLayerBounds(),
                                  [this](juce::Graphics& layer)
                                  {
                                      drawLayer(layer, chromeLayer, getLocalBounds().toFloat());
                                      paintStageLayer(layer);
                                  });
        stageLayer.scale = scale;
        stageLayerKey = key;
    }
}

void QuendaEditor::drawLayer(juce::Graphics& g, const Layer& layer, juce::Rectangle<float> area)
{
    // At one image pixel per editor pixel (the layer areas are whole pixels) a plain copy, the
    // renderer's fast path; otherwise scaled into place.
    if (layer.scale == 1.0f)
        g.drawImageAt(layer.image, juce::roundToInt(area.getX()), juce::roundToInt(area.getY()));
    else
        g.drawImage(layer.image, area);
}

void QuendaEditor::paint(juce::Graphics& g)
{
    const auto s = stageArea;
    const auto view = stageView();
    const auto& raw = processor.getRawParameters();
    auto font = quenda::look::fontOfHeight(31.0f);

    refreshLayers(g.getInternalContext().getPhysicalPixelScaleFactor());

    // 1 to 7, 19 and 20: the window chrome.
    drawLayer(g, chromeLayer, getLocalBounds().toFloat());

    // 8. Inspector icon of the selected token (an empty token when nothing is selected).
    {
        const auto selected = stageModel.getChild(selectedIndex);
        quenda::art::draw(g, iconType(selected), juce::Rectangle<float>(931.0f, 165.0f, 54.0f, 52.0f),
                          tokenColour(selected));
    }

    // 9 to 15 and 17: the stage, its floor and props.
    drawLayer(g, stageLayer, stageLayerBounds());

    // 16. The drag highlight.
    if (draggingToken)
    {
        g.setColour(accentColour.withAlpha(0.08f));
        g.fillRoundedRectangle(s.reduced(10.0f), 12.0f);
    }

    // 18. Tokens, then the microphone, clipped to the stage.
    {
        juce::Graphics::ScopedSaveState stageClip(g);
        g.reduceClipRegion(s.toNearestInt());

        const auto microphone = microphoneCentre();
        const bool fields = fieldsToggle.getToggleState();
        const int active = activeIndex();
        const auto tokens = quenda::editor::stageTokens(stageModel);

        for (int i = 0; i < stageModel.getNumChildren(); ++i)
        {
            const auto token = stageModel.getChild(i);
            const auto& placed = tokens[static_cast<std::size_t>(i)];
            if (placed.hidden)
                continue;

            const auto p = view.centre(placed);
            const auto c = tokenColour(token);
            const auto type = iconType(token);
            const bool selected = i == selectedIndex;

            if (! fields)
            {
                if (selected)
                {
                    g.setGradientFill(juce::ColourGradient(c.withAlpha(0.2f), p.x, p.y,
                                                           juce::Colours::transparentBlack, p.x + 51.0f, p.y,
                                                           true));
                    g.fillEllipse(p.x - 52.0f, p.y - 42.0f, 104.0f, 84.0f);
                    g.setColour(c.withAlpha(0.65f));
                    g.drawEllipse(p.x - 37.0f, p.y + 22.0f, 74.0f, 18.0f, 1.0f);
                }

                g.setColour(juce::Colours::black.withAlpha(0.055f));
                for (int k = 4; k >= 1; --k)
                {
                    const auto kf = static_cast<float>(k);
                    g.fillEllipse(p.x - 27.0f - 2.0f * kf, p.y + 23.0f - kf, 57.0f + 4.0f * kf,
                                  16.0f + 2.0f * kf);
                }
                g.setColour(juce::Colour(0xff060b0e).withAlpha(0.45f));
                g.fillEllipse(p.x - 23.0f, p.y + 21.0f, 49.0f, 14.0f);

                if (liveView)
                {
                    const float level = juce::jlimit(0.0f, 0.8f, 3.0f * floatProperty(token, "peak", 0.0));
                    if (level > 0.0f)
                    {
                        g.setColour(c.withAlpha(level));
                        g.drawEllipse(p.x - 30.0f, p.y - 30.0f, 60.0f, 60.0f, 2.0f);
                    }
                }

                const bool slim = type == quenda::art::Type::flute || type == quenda::art::Type::oboe
                                  || type == quenda::art::Type::clarinet;
                const bool tall = type == quenda::art::Type::cello || type == quenda::art::Type::doubleBass;
                const float width = slim ? 70.0f : 76.0f;
                const float height = tall ? 86.0f : 80.0f;
                quenda::art::draw(g, type, {p.x - width / 2.0f, p.y - height / 2.0f, width, height}, c);
            }
            else
            {
                // The field's inputs: in layout mode only the token of this track has its own.
                const float d = floatProperty(token, "depth", 0.5);
                float w = 0.65f;
                bool aiming = true;
                float yaw = 0.0f;
                if (liveView)
                {
                    w = floatProperty(token, "width", 0.65);
                    aiming = static_cast<double>(token.getProperty("autoaim", true)) > 0.5;
                    yaw = floatProperty(token, "yaw", 0.0);
                }
                else if (i == active)
                {
                    w = raw[index::width]->load();
                    aiming = quenda::isSwitchOn(raw[index::autoaim]->load());
                    yaw = raw[index::yaw]->load();
                }

                const float rx = (66.0f * w + 32.0f) * (1.0f - 0.28f * d) * zoom;
                const float ry = (9.0f * w + 8.0f) * (1.0f - 0.15f * d) * zoom;
                const float angle = aiming ? -0.55f * std::atan2(microphone.x - p.x, microphone.y - p.y)
                                           : -yaw * juce::MathConstants<float>::pi / 180.0f;

                {
                    juce::Graphics::ScopedSaveState rotation(g);
                    g.addTransform(juce::AffineTransform::rotation(angle, p.x, p.y));

                    g.setColour(juce::Colours::black.withAlpha(0.12f));
                    g.fillEllipse(p.x - rx, p.y + 3.0f - ry, 2.0f * rx, 2.0f * ry);

                    g.setGradientFill(juce::ColourGradient(c.withAlpha(selected ? 0.32f : 0.13f), p.x,
                                                           p.y - ry, c.withAlpha(0.015f), p.x, p.y + ry,
                                                           false));
                    g.fillEllipse(p.x - rx, p.y - ry, 2.0f * rx, 2.0f * ry);
                    g.setColour(c.withAlpha(selected ? 0.95f : 0.6f));
                    g.drawEllipse(p.x - rx, p.y - ry, 2.0f * rx, 2.0f * ry, selected ? 1.3f : 0.8f);

                    g.setColour(juce::Colours::white.withAlpha(0.6f));
                    g.fillEllipse(p.x - rx - 1.5f, p.y - 1.5f, 3.0f, 3.0f);
                    g.fillEllipse(p.x + rx - 1.5f, p.y - 1.5f, 3.0f, 3.0f);

                    const auto name = token.getProperty("name").toString();
                    const float labelW = labelWidth(name.length());
                    const juce::Rectangle<float> label {p.x - labelW / 2.0f, p.y - ry - 21.0f, labelW, 16.0f};
                    g.setColour(c.darker(0.55f).withAlpha(0.92f));
                    g.fillRoundedRectangle(label, 2.0f);
                    g.setColour(juce::Colour(0xfff3ead8));
                    g.setFont(font.withHeight(10.0f));
                    g.drawText(name, label, juce::Justification::centred, true);
                }

                g.setColour(juce::Colours::white.withAlpha(0.35f));
                g.drawLine(p.x, p.y + 7.0f, p.x, p.y + 27.0f, 0.8f);
                g.fillEllipse(p.x - 1.5f, p.y + 25.0f, 3.0f, 3.0f);

                g.setGradientFill(juce::ColourGradient(juce::Colour(0xfffff9e9).withAlpha(0.75f), p.x - 4.0f,
                                                       p.y - 7.0f, c.darker(0.65f).withAlpha(0.8f),
                                                       p.x + 7.0f, p.y + 8.0f, false));
                g.fillEllipse(p.x - 10.0f, p.y - 10.0f, 20.0f, 20.0f);
                g.setColour(juce::Colours::white.withAlpha(0.8f));
                g.drawEllipse(p.x - 10.0f, p.y - 10.0f, 20.0f, 20.0f, 0.7f);

                quenda::art::draw(g, type, {p.x - 7.0f, p.y - 9.0f, 14.0f, 18.0f}, c);
            }

            if (i == active)
            {
                g.setColour(accentColour);
                g.fillEllipse(p.x + 13.0f, p.y - 23.0f, 8.0f, 8.0f);
            }
        }

        // The microphone pair: pickup figure, marker and label.
        const auto m = microphone;
        if (fields)
        {
            const float quarter = juce::MathConstants<float>::halfPi;
            for (int lobe = 0; lobe < 4; ++lobe)
            {
                juce::Path shape;
                shape.addEllipse(m.x - 11.0f, m.y - 22.0f, 22.0f, 30.0f);
                shape.applyTransform(
                    juce::AffineTransform::rotation(quarter * static_cast<float>(lobe), m.x, m.y));
                g.setGradientFill(juce::ColourGradient(juce::Colours::white.withAlpha(0.3f), m.x, m.y - 25.0f,
                                                       juce::Colours::white.withAlpha(0.04f), m.x,
                                                       m.y + 10.0f, false));
                g.fillPath(shape);
                g.setColour(juce::Colours::white.withAlpha(0.65f));
                g.strokePath(shape, juce::PathStrokeType(0.7f));
            }
        }
        g.setColour(accentColour);
        g.drawEllipse(m.x - 7.0f, m.y - 7.0f, 14.0f, 14.0f, 1.3f);
        g.fillEllipse(m.x - 2.0f, m.y - 2.0f, 4.0f, 4.0f);

        float labelY = m.y - 36.0f;
        if (labelY < s.getY() + 3.0f)
            labelY = s.getY() + 3.0f;
        else
            labelY = juce::jmin(labelY, s.getBottom() - 17.0f);
        g.setFont(font.withHeight(8.0f));
        g.drawText("MAIN ARRAY",
                   juce::Rectangle<float>(std::floor(m.x) - 60.0f, std::floor(labelY), 120.0f, 15.0f),
                   juce::Justification::centred, true);
    }

    // 21. Which track this is.
    const auto activeToken = stageModel.getChild(activeIndex());
    const auto trackName = activeToken.hasProperty("name") ? activeToken.getProperty("name").toString()
                                                           : juce::String("Unassigned");
    g.setColour(accentColour);
    g.setFont(font.withHeight(11.0f));
    g.drawText("AUDIO TRACK  /  " + trackName, juce::Rectangle<float>(26.0f, 722.0f, 420.0f, 25.0f),
               juce::Justification::centredLeft, true);

    // 22. The mode.
    const auto mode =
        liveView ? "Live orchestra  /  Scene " + juce::String(static_cast<int>(raw[index::group]->load()))
                 : juce::String("Orchestra layout  /  Shift-drag to move a section");
    g.setColour(captionColour);
    g.drawText(mode, juce::Rectangle<float>(415.0f, 722.0f, 720.0f, 25.0f), juce::Justification::centredLeft,
               true);

    // 23. Output meter: the loudest output since the last refresh, orange-red above full scale.
    const float length = meterLength * juce::jlimit(0.0f, 1.0f, meterPeak);
    if (length > 0.0f)
    {
        g.setColour(meterPeak > 1.0f ? juce::Colours::orangered : juce::Colour(0xff8ab9a6));
        g.fillRoundedRectangle(meterX, meterY, length, 4.0f, 2.0f);
    }
}

void QuendaEditor::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected)
{
    // The list asks for rows past its end to fill its height; those stay empty.
    const auto token = stageModel.getChild(row);
    if (! token.isValid())
        return;

    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    if (selected)
    {
        g.setColour(juce::Colour(0xff273036));
        g.fillRoundedRectangle(5.0f, 2.0f, w - 10.0f, h - 4.0f, 5.0f);
        g.setColour(accentColour);
        g.fillRoundedRectangle(5.0f, 8.0f, 2.0f, h - 16.0f, 1.0f);
    }

    g.setColour(tokenColour(token));
    g.fillEllipse(15.0f, 13.0f, 6.0f, 6.0f);

    g.setColour(selected ? juce::Colours::white : juce::Colour(0xffaeb8ba));
    g.setFont(quenda::look::fontOfHeight(13.0f));
    g.drawText(token.getProperty("name").toString(), juce::Rectangle<float>(29.0f, 0.0f, w - 52.0f, h),
               juce::Justification::centredLeft, true);

    if (row == activeIndex())
    {
        g.setColour(accentColour);
        g.fillEllipse(w - 19.0f, 13.0f, 5.0f, 5.0f);
    }
}
