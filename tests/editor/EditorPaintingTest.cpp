// The editor's picture, painted into an image without a window and probed pixel by pixel where
// the drawing fixes a colour or a size: the window gradient, the output meter, the track-list rows,
// the accent dots, the metre grid at three room scales, hidden tokens and the field labels.
// Colours are compared with a small tolerance; no test compares a whole picture with a stored one.

#include "support/EditorHarness.h"
#include "support/EditorTestAccess.h"
#include "support/ProcessorHarness.h"

#include "editor/StageMapping.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace
{
using namespace quenda::harness;
namespace index = quenda::index;

constexpr juce::uint32 accent = 0xffd6bc86;

/** A processor with its editor open in live view or layout mode; the editor's timer is stopped, so
    it refreshes only when a test calls timerCallback. */
struct OpenEditor
{
    explicit OpenEditor(bool liveView)
    {
        processor.getValueTreeState().state.setProperty("liveView", liveView, nullptr);
        editor.reset(dynamic_cast<QuendaEditor*>(processor.createEditor()));
        editor->stopTimer();
    }

    QuendaEditorTestAccess view() { return QuendaEditorTestAccess(*editor); }

    /** Shows a model of its own in place of the editor's and selects a row of it. */
    void show(const juce::ValueTree& model, int selectedRow)
    {
        auto access = view();
        access.stageModel() = model;
        access.trackList().updateContent();
        access.trackList().selectRow(selectedRow);
    }

    /** The editor's own painting, without its child controls, on a cleared image. */
    juce::Image paint()
    {
        juce::Image image(juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g(image);
        editor->paint(g);
        return image;
    }

    QuendaProcessor processor;
    std::unique_ptr<QuendaEditor> editor;
};

/** A layout token: id, name, stage position and colour; optionally hidden. */
juce::ValueTree token(const juce::String& id, const juce::String& name, double x, double depth,
                      juce::uint32 colour, bool hidden = false)
{
    juce::ValueTree child("Instrument");
    child.setProperty("id", id, nullptr);
    child.setProperty("name", name, nullptr);
    child.setProperty("x", x, nullptr);
    child.setProperty("depth", depth, nullptr);
    child.setProperty("colour", juce::Colour(colour).toString(), nullptr);
    if (hidden)
        child.setProperty("hidden", true, nullptr);
    return child;
}

/** A seating plan of the given tokens, the one with id `assigned` standing for this track. */
juce::ValueTree layout(std::initializer_list<juce::ValueTree> tokens, const juce::String& assigned)
{
    juce::ValueTree plan("StageLayout");
    plan.setProperty("assigned", assigned, nullptr);
    for (const auto& child : tokens)
        plan.appendChild(child, nullptr);
    return plan;
}

::testing::AssertionResult coloursNear(juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    const int differences[] {
        std::abs(actual.getRed() - expected.getRed()), std::abs(actual.getGreen() - expected.getGreen()),
        std::abs(actual.getBlue() - expected.getBlue()), std::abs(actual.getAlpha() - expected.getAlpha())};
    for (const int difference : differences)
        if (difference > tolerance)
            return ::testing::AssertionFailure() << actual.toDisplayString(true) << " is not within "
                                                 << tolerance << " of " << expected.toDisplayString(true);
    return ::testing::AssertionSuccess();
}

/** The stage view as the editor opens: zoom 1, no pan. */
quenda::editor::StageView openingView()
{
    return {};
}

bool differs(juce::Colour a, juce::Colour b)
{
    return ! coloursNear(a, b, 1);
}

/** Number of runs of neighbouring sample points at which two pictures differ. */
int differingRuns(const juce::Image& a, const juce::Image& b, const std::vector<juce::Point<int>>& points)
{
    int runs = 0;
    bool inRun = false;
    for (const auto& point : points)
    {
        const bool different = differs(a.getPixelAt(point.x, point.y), b.getPixelAt(point.x, point.y));
        if (different && ! inRun)
            ++runs;
        inRun = different;
    }
    return runs;
}

//==============================================================================
TEST(EditorPainting, ARefreshPaintsOnlyWhenWhatItShowsHasChanged)
{
    // A stopped transport and an idle session leave the picture as it is: no repaint at 30 Hz.
    QuendaProcessor processor;
    QuendaProcessor other;
    prepare(processor, 48000.0, 512);
    setFromHost(processor, quenda::index::bypass, 1.0f); // the input reaches the output at once
    auto editor = quenda::harness::openEditor(processor);
    QuendaEditorTestAccess view(*editor);

    // Each tick reads levels the scene has taken; readers within its share time see the same.
    const auto repaintsAfterTick = [&]
    {
        const int before = view.refreshRepaints();
        std::this_thread::sleep_for(quenda::SharedScene::peakShareTime + std::chrono::milliseconds(5));
        editor->timerCallback();
        return view.refreshRepaints() - before;
    };

    repaintsAfterTick();
    EXPECT_EQ(repaintsAfterTick(), 0) << "nothing moved";

    // A track moved from elsewhere, the microphone, or a level: the next refresh paints, once.
    setFromHost(other, quenda::index::x, 0.3f);
    EXPECT_EQ(repaintsAfterTick(), 1) << "a track moved";
    EXPECT_EQ(repaintsAfterTick(), 0);

    setFromHost(processor, quenda::index::micX, 2.0f);
    EXPECT_EQ(repaintsAfterTick(), 1) << "the microphone moved";

    Buffer block(2, 512);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            block.setSample(c, i, 0.5f);
    process(processor, block);
    EXPECT_EQ(repaintsAfterTick(), 1) << "a level";
    EXPECT_EQ(repaintsAfterTick(), 1) << "the level falls back";
    EXPECT_EQ(repaintsAfterTick(), 0);
}

TEST(EditorPainting, WindowBackgroundRunsFromItsTopColourToItsBottomColour)
{
    OpenEditor open(false);
    const auto image = open.paint();

    // The vertical gradient 0xff1a232b at y = 0 to 0xff0c1218 at y = 780, read at the window's
    // left and right edges where nothing is drawn over it; halfway down it is the mean of the two.
    struct Probe
    {
        int x, y;
        juce::uint32 colour;
    };
    const Probe probes[] {
        {0, 0, 0xff1a232b},      {1219, 0, 0xff1a232b}, {0, 779, 0xff0c1218},
        {1219, 779, 0xff0c1218}, {0, 390, 0xff131a21}, // (0x1a + 0x0c) / 2, (0x23 + 0x12) / 2, (0x2b + 0x18)
                                                       // / 2
    };
    for (const auto& probe : probes)
        EXPECT_TRUE(coloursNear(image.getPixelAt(probe.x, probe.y), juce::Colour(probe.colour)))
            << "at " << probe.x << ", " << probe.y;
}

//==============================================================================
// The meter: a bar from x = 1140 on the row y = 733 … 737, 50 pixels at full scale.

/** The bar's length on its middle row y = 735, from x = 1130 to 1209: the sum over its pixels of
    how much of each the bar covers, read as where the pixel lies between the background (taken
    from the row y = 730 above the bar) and the bar colour. Pixels off that line, such as those of a
    bar of another colour, count nothing. */
float meterLength(const juce::Image& image, juce::Colour colour)
{
    float length = 0.0f;
    for (int x = 1130; x < 1210; ++x)
    {
        const auto pixel = image.getPixelAt(x, 735);
        const auto background = image.getPixelAt(x, 730);
        const float along[] {static_cast<float>(colour.getRed() - background.getRed()),
                             static_cast<float>(colour.getGreen() - background.getGreen()),
                             static_cast<float>(colour.getBlue() - background.getBlue())};
        const float offset[] {static_cast<float>(pixel.getRed() - background.getRed()),
                              static_cast<float>(pixel.getGreen() - background.getGreen()),
                              static_cast<float>(pixel.getBlue() - background.getBlue())};
        float dot = 0.0f;
        float squared = 0.0f;
        for (int c = 0; c < 3; ++c)
        {
            dot += along[c] * offset[c];
            squared += along[c] * along[c];
        }
        const float coverage = juce::jlimit(0.0f, 1.0f, dot / squared);
        bool onTheLine = true;
        for (int c = 0; c < 3; ++c)
            onTheLine = onTheLine && std::abs(offset[c] - coverage * along[c]) <= 6.0f;
        if (onTheLine)
            length += coverage;
    }
    return length;
}

/** A block of a constant level on both channels through a bypassed processor: the output is the
    input, so its peak is the level. */
void playLevel(QuendaProcessor& processor, float level)
{
    Buffer buffer(2, 512);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(c), level, 512);
    process(processor, buffer);
}

/** An editor whose processor passes its input through; the settling output is taken by one tick. */
struct MeteredEditor : OpenEditor
{
    MeteredEditor()
        : OpenEditor(false)
    {
        prepare(processor, 48000.0, 512);
        setFromHost(processor, index::bypass, 1.0f);
        for (int block = 0; block < 20; ++block)
            playLevel(processor, 0.0f);
        editor->timerCallback();
    }
};

TEST(EditorPainting, MeterLengthAndColourFollowThePeakOfTheOutput)
{
    const juce::Colour green {0xff8ab9a6};
    struct Case
    {
        float level;
        float length; // 50 × level, at most 50
        juce::Colour colour;
    };
    const Case cases[] {{0.5f, 25.0f, green}, {1.0f, 50.0f, green}, {1.2f, 50.0f, juce::Colours::orangered}};

    for (const auto& testCase : cases)
    {
        MeteredEditor open;
        playLevel(open.processor, testCase.level);
        open.editor->timerCallback();
        const auto image = open.paint();
        EXPECT_NEAR(meterLength(image, testCase.colour), testCase.length, 1.0f) << "level " << testCase.level;
        EXPECT_TRUE(coloursNear(image.getPixelAt(1141, 735), testCase.colour)) << "level " << testCase.level;
        EXPECT_FALSE(coloursNear(image.getPixelAt(1141, 735),
                                 testCase.colour == green ? juce::Colours::orangered : green, 12));
    }
}

TEST(EditorPainting, MeterShowsThePeakHeldSinceTheLastTickAndNothingNewerBeforeTheNext)
{
    const juce::Colour green {0xff8ab9a6};
    MeteredEditor open;

    // A loud block and then a quieter one before the tick: the tick shows the loud one.
    playLevel(open.processor, 1.2f);
    playLevel(open.processor, 0.5f);
    open.editor->timerCallback();
    EXPECT_NEAR(meterLength(open.paint(), juce::Colours::orangered), 50.0f, 1.0f);

    // The next tick shows what came after the previous one.
    playLevel(open.processor, 0.5f);
    open.editor->timerCallback();
    EXPECT_NEAR(meterLength(open.paint(), green), 25.0f, 1.0f);

    // Audio processed after a tick is not shown until the next tick.
    playLevel(open.processor, 1.2f);
    EXPECT_NEAR(meterLength(open.paint(), green), 25.0f, 1.0f);
    EXPECT_LT(meterLength(open.paint(), juce::Colours::orangered), 1.0f);

    // A tick with no output since the last one draws no bar.
    open.editor->timerCallback();
    open.editor->timerCallback();
    const auto silent = open.paint();
    EXPECT_LT(meterLength(silent, green), 1.0f);
    EXPECT_LT(meterLength(silent, juce::Colours::orangered), 1.0f);
}

//==============================================================================
// Track-list rows, 190 × 32 as the list lays them out.

constexpr int rowWidth = 190;
constexpr int rowHeight = 32;

juce::Image paintRow(QuendaEditor& editor, int row, bool selected)
{
    juce::Image image(juce::Image::ARGB, rowWidth, rowHeight, true);
    juce::Graphics g(image);
    editor.paintListBoxItem(row, g, rowWidth, rowHeight, selected);
    return image;
}

juce::ValueTree threeTokens()
{
    return layout({token("a", "Violins I", -0.5, 0.2, 0xff3366cc), token("b", "Harp", 0.0, 0.5, 0xff22aa44),
                   token("c", "Timpani", 0.5, 0.8, 0xffcc5533)},
                  "b");
}

TEST(EditorPainting, SelectedRowHasItsBackgroundAccentBarAndWhiteName)
{
    OpenEditor open(false);
    open.show(threeTokens(), 0);

    const auto selected = paintRow(*open.editor, 0, true);
    const auto plain = paintRow(*open.editor, 0, false);

    // Background (5, 2, 180, 28), corner 5, beside and below the name.
    for (const auto& at : {juce::Point<int>(175, 4), juce::Point<int>(100, 28), juce::Point<int>(10, 27)})
    {
        EXPECT_TRUE(coloursNear(selected.getPixelAt(at.x, at.y), juce::Colour(0xff273036))) << at.toString();
        EXPECT_EQ(plain.getPixelAt(at.x, at.y).getAlpha(), 0) << at.toString();
    }

    // Accent bar (5, 8, 2, 16).
    for (const int y : {9, 16, 22})
        for (const int x : {5, 6})
            EXPECT_TRUE(coloursNear(selected.getPixelAt(x, y), juce::Colour(accent))) << x << ", " << y;
    EXPECT_EQ(plain.getPixelAt(5, 16).getAlpha(), 0);

    // Colour dot (15, 13, 6, 6) in the token's colour, on either row.
    EXPECT_TRUE(coloursNear(selected.getPixelAt(17, 15), juce::Colour(0xff3366cc)));
    EXPECT_TRUE(coloursNear(plain.getPixelAt(18, 16), juce::Colour(0xff3366cc)));

    // The name (29, 0, 138, 32): white on the selected row, so brighter than the grey 0xffaeb8ba of
    // the others could make it anywhere; on a plain row the well-covered glyph pixels are that grey.
    int brightestRed = 0;
    int greyGlyphPixels = 0;
    for (int y = 0; y < rowHeight; ++y)
        for (int x = 29; x < 167; ++x)
        {
            brightestRed = std::max(brightestRed, static_cast<int>(selected.getPixelAt(x, y).getRed()));
            const auto pixel = plain.getPixelAt(x, y);
            if (pixel.getAlpha() >= 200)
            {
                ++greyGlyphPixels;
                EXPECT_TRUE(coloursNear(pixel.withAlpha(1.0f), juce::Colour(0xffaeb8ba), 3))
                    << x << ", " << y;
            }
        }
    EXPECT_GT(brightestRed, 0xc0);
    EXPECT_GT(greyGlyphPixels, 10);
}

TEST(EditorPainting, OnlyTheRowOfThisTrackHasTheAccentDot)
{
    OpenEditor open(false);
    open.show(threeTokens(), 0);

    // Dot (w - 19, 13, 5, 5): its middle pixel at (173, 15).
    for (const bool selected : {false, true})
        for (int row = 0; row < 3; ++row)
        {
            const auto pixel = paintRow(*open.editor, row, selected).getPixelAt(173, 15);
            EXPECT_EQ(coloursNear(pixel, juce::Colour(accent)), row == 1)
                << "row " << row << (selected ? " selected" : "");
        }
}

TEST(EditorPainting, RowsPastTheEndOfTheListPaintNothing)
{
    OpenEditor open(false);
    open.show(threeTokens(), 2);

    for (const int row : {3, 4, 40, -1})
        for (const bool selected : {false, true})
        {
            const auto image = paintRow(*open.editor, row, selected);
            int painted = 0;
            for (int y = 0; y < rowHeight; ++y)
                for (int x = 0; x < rowWidth; ++x)
                    painted += image.getPixelAt(x, y).getAlpha() > 0 ? 1 : 0;
            EXPECT_EQ(painted, 0) << "row " << row << (selected ? " selected" : "");
        }

    // The last real row does paint.
    EXPECT_TRUE(coloursNear(paintRow(*open.editor, 2, false).getPixelAt(17, 15), juce::Colour(0xffcc5533)));
}

//==============================================================================
TEST(EditorPainting, AccentDotsMarkThisTracksTokenAndTheLegend)
{
    const auto view = openingView();
    // Tokens named so that they draw the audio-source icon in their own blue: nothing accent-like.
    const auto left = view.centre(-0.5f, 0.3f);
    const auto right = view.centre(0.5f, 0.3f);

    for (const bool fields : {false, true})
        for (const juce::String assigned : {"left", "right"})
        {
            OpenEditor open(false);
            open.view().fieldsToggle().setToggleState(fields, juce::dontSendNotification);
            open.show(layout({token("left", "Source A", -0.5, 0.3, 0xff2040ff),
                              token("right", "Source B", 0.5, 0.3, 0xff2040ff)},
                             assigned),
                      0);
            const auto image = open.paint();

            // The marker (p.x + 13, p.y - 23, 8, 8) has its middle at (p.x + 17, p.y - 19).
            const auto marked = assigned == "left" ? left : right;
            const auto other = assigned == "left" ? right : left;
            const auto pixelAt = [&image](juce::Point<float> p)
            { return image.getPixelAt(juce::roundToInt(p.x + 17.0f), juce::roundToInt(p.y - 19.0f)); };
            EXPECT_TRUE(coloursNear(pixelAt(marked), juce::Colour(accent)))
                << assigned << " fields " << fields;
            EXPECT_FALSE(coloursNear(pixelAt(other), juce::Colour(accent), 12))
                << assigned << " fields " << fields;

            // The legend's two dots, (S.cx - 18, 636, 7, 7) and (S.cx + 11, 636, 7, 7), S.cx = 559.
            EXPECT_TRUE(coloursNear(image.getPixelAt(544, 639), juce::Colour(accent)));
            EXPECT_TRUE(coloursNear(image.getPixelAt(573, 639), juce::Colour(accent)));
        }
}

//==============================================================================
TEST(EditorPainting, HiddenTokensAreNotDrawnEvenWhenSelectedOrThisTracks)
{
    const auto stage = openingView().area.toNearestInt();

    // Two plans that differ only in their first token, which is selected and stands for this track:
    // hidden, the stage looks the same whatever that token is; shown, it does not.
    const auto paintStage =
        [](bool fields, bool hidden, double x, const juce::String& name, juce::uint32 colour)
    {
        OpenEditor open(false);
        open.view().fieldsToggle().setToggleState(fields, juce::dontSendNotification);
        open.show(layout({token("first", name, x, 0.4, colour, hidden),
                          token("second", "Oboes", 0.6, 0.6, 0xff8ab9a6)},
                         "first"),
                  0);
        return open.paint();
    };

    for (const bool fields : {false, true})
    {
        const auto hiddenLeft = paintStage(fields, true, -0.6, "Violins I", 0xffd6bc86);
        const auto hiddenRight = paintStage(fields, true, 0.2, "Trumpets", 0xff2040ff);
        const auto shownLeft = paintStage(fields, false, -0.6, "Violins I", 0xffd6bc86);
        const auto shownRight = paintStage(fields, false, 0.2, "Trumpets", 0xff2040ff);

        int hiddenDifferences = 0;
        int shownDifferences = 0;
        for (int y = stage.getY(); y < stage.getBottom(); ++y)
            for (int x = stage.getX(); x < stage.getRight(); ++x)
            {
                hiddenDifferences += hiddenLeft.getPixelAt(x, y) != hiddenRight.getPixelAt(x, y) ? 1 : 0;
                shownDifferences += shownLeft.getPixelAt(x, y) != shownRight.getPixelAt(x, y) ? 1 : 0;
            }
        EXPECT_EQ(hiddenDifferences, 0) << "fields " << fields;
        EXPECT_GT(shownDifferences, 500) << "fields " << fields;
    }
}

//==============================================================================
TEST(EditorPainting, FieldLabelIsWideEnoughForItsNameWithinLimits)
{
    // A token at x = 0 straight behind the microphone (micX 0) aims at it without turning, so its
    // label stays level. At depth 0.5 and width 0.65 the field's vertical radius is
    // (9 · 0.65 + 8) · (1 - 0.15 · 0.5) = 12.81, so the label spans y = 399 - 12.81 - 21 = 365.19
    // to 381.19; its row y = 366 lies above the name's letters.
    struct Case
    {
        int characters;
        float width; // 5.4 · characters + 14, raised to 64, limited to 150
    };
    const Case cases[] {{0, 64.0f},   {4, 64.0f},   {9, 64.0f},   {10, 68.0f}, {15, 95.0f},
                        {20, 122.0f}, {25, 149.0f}, {26, 150.0f}, {40, 150.0f}};

    const auto p = openingView().centre(0.0f, 0.5f);
    ASSERT_EQ(p, juce::Point<float>(559.0f, 399.0f));

    for (const auto& testCase : cases)
    {
        OpenEditor open(false);
        open.view().fieldsToggle().setToggleState(true, juce::dontSendNotification);
        open.show(layout({token("solo", juce::String::repeatedString("m", testCase.characters), 0.0, 0.5,
                                0xff2040ff)},
                         "none"),
                  0);
        const auto image = open.paint();

        // The label is (0xff2040ff darker 0.55) at alpha 0.92, blue above all; the floor is brown.
        int labelPixels = 0;
        for (int x = 226; x < 892; ++x)
        {
            const auto pixel = image.getPixelAt(x, 366);
            if (pixel.getBlue() > pixel.getRed() + 60)
                ++labelPixels;
        }
        EXPECT_NEAR(static_cast<float>(labelPixels), testCase.width, 1.5f)
            << testCase.characters << " characters";
        EXPECT_TRUE(coloursNear(image.getPixelAt(559, 366), juce::Colour(0xff2040ff).darker(0.55f), 16));
    }
}

//==============================================================================
TEST(EditorPainting, MetreGridHasALineForEveryMetreOfTheFloorThatLiesOnTheStage)
{
    // With W = 18 × scale and D = 25 × scale, lines across stand at x = (m / W - 0.5) / 0.42 for
    // m = 0 … W and lines in depth at depth = (m - 2) / (D - 6) for m = 0 … D; the floor's outline
    // clips them, so only those inside it show. On a row in the band where the outline reaches
    // x = ±1.14 (depth 0.16 … 0.65), lines across show for |x| < 1.14; along a line near the
    // centre, lines in depth show for -0.06 < depth < 1.08.
    //   scale 0.6: W = 10.8, m = 1 … 10 across (x0 = -1.19 is outside): 10; D = 15,
    //              depth = (m - 2) / 9, m = 2 … 11: 10.
    //   scale 1.0: W = 18, m = 1 … 17 (x0 and x18 = ±1.19 outside): 17; D = 25,
    //              depth = (m - 2) / 19, m = 1 … 22: 22.
    //   scale 1.8: W = 32.4, m = 1 … 31 (x32 = 1.161 outside): 31; D = 45,
    //              depth = (m - 2) / 39, m = 0 … 44: 45.
    // The row lies halfway between two lines in depth; the line scanned in depth halfway between
    // two lines across, at a stage x that keeps clear of both.
    struct Case
    {
        float scale;
        float rowDepth; // (m + 0.5 - 2) / (D - 6) for a middle m
        float columnX;  // between x(m) and x(m + 1) around the centre
        int across;
        int inDepth;
    };
    const Case cases[] {
        {0.6f, 3.5f / 9.0f, 0.022f, 10, 10},   // between m = 5 and 6 both ways
        {1.0f, 7.5f / 19.0f, 0.066f, 17, 22},  // between m = 9 and 10 both ways
        {1.8f, 15.5f / 39.0f, 0.022f, 31, 45}, // depth between m = 17 and 18; across between 16 and 17
    };

    const auto view = openingView();
    for (const auto& testCase : cases)
    {
        OpenEditor open(false);
        auto access = open.view();
        // An empty plan, plain looks and the microphone off to the side: nothing covers the floor.
        access.fieldsToggle().setToggleState(false, juce::dontSendNotification);
        open.show(layout({}, "none"), 0);
        setFromHost(open.processor, index::size, testCase.scale);
        setFromHost(open.processor, index::micX, 10.0f);

        access.gridToggle().setToggleState(true, juce::dontSendNotification);
        const auto withGrid = open.paint();
        access.gridToggle().setToggleState(false, juce::dontSendNotification);
        const auto without = open.paint();

        std::vector<juce::Point<int>> row;
        const int y = juce::roundToInt(view.centre(0.0f, testCase.rowDepth).y);
        for (int x = 226; x < 892; ++x)
            row.push_back({x, y});

        std::vector<juce::Point<int>> column;
        for (int rowY = 185; rowY < 613; ++rowY)
        {
            const auto stage = view.toStage({559.0f, static_cast<float>(rowY) + 0.5f});
            column.push_back({juce::roundToInt(view.centre(testCase.columnX, stage.y).x - 0.5f), rowY});
        }

        EXPECT_EQ(differingRuns(withGrid, without, row), testCase.across) << "scale " << testCase.scale;
        EXPECT_EQ(differingRuns(withGrid, without, column), testCase.inDepth) << "scale " << testCase.scale;
    }
}

} // namespace
