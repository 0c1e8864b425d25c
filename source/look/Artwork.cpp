/*
 * Turns track and symbol names into icon types and paints those icons as vector art. infer folds
 * the name to lower case with a locale-independent table, then returns the type of the first
 * fragment from the fixed keyword list that the name contains. label maps a type to its display
 * text. draw maps the 100 × 100 design box onto the target rectangle with one transform, picks a
 * drawing routine by type and restores the graphics state afterwards, so each routine draws in
 * design units and may add its own rotation without undoing it. Gradients are fixed in design
 * coordinates too, so they stretch with the icon.
 */
#include "look/Artwork.h"

#include <array>
#include <vector>

namespace quenda::art
{
namespace
{
//==============================================================================
// Name inference.

/** Lower case for one character. ASCII, Latin-1 and Cyrillic capitals map by a fixed table, since
    the C library's mapping depends on the locale: in the "C" locale a host starts in, towlower
    leaves "СКРИПКИ" as it is. Anything else goes to the platform. */
juce::juce_wchar lowerCaseOf(juce::juce_wchar c)
{
    // Each branch shifts a whole block of capitals by a constant offset to its small letters: 'Q'
    // (0x51) becomes 'q' (0x71), 'Ä' (0xc4) becomes 'ä' (0xe4) and 'Ё' (0x401) becomes 'ё'
    // (0x451).
    if (c >= 'A' && c <= 'Z')
        return c + ('a' - 'A');
    if (c >= 0xc0 && c <= 0xde && c != 0xd7) // À … Þ except the multiplication sign
        return c + 0x20;
    if (c >= 0x410 && c <= 0x42f) // А … Я
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40f) // Ѐ … Џ, Ё among them
        return c + 0x50;
    // Digits, punctuation and small ASCII letters stay as they are. Only code points from 0x80 up
    // that no branch took, such as 'ß' (0xdf), reach the platform call.
    if (c < 0x80)
        return c;
    return juce::CharacterFunctions::toLowerCase(c);
}

// Folds a whole string through lowerCaseOf, one character at a time, and rebuilds it as UTF-32. An
// empty input yields an empty string.
juce::String lowerCase(const juce::String& text)
{
    std::vector<juce::juce_wchar> folded;
    // One slot per character plus the terminator, so the push_backs below never reallocate. length
    // counts characters, not bytes.
    folded.reserve(static_cast<size_t>(text.length()) + 1);
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        folded.push_back(lowerCaseOf(p.getAndAdvance()));
    // The zero terminator is needed because the String is built by reading the UTF-32 pointer up
    // to its first zero.
    folded.push_back(0);
    return juce::String(juce::CharPointer_UTF32(folded.data()));
}

// One entry of the keyword table: a lower-case fragment and the icon type it selects.
struct Keyword
{
    juce::String text; ///< lower case
    Type type;
};

// Decodes the bytes as UTF-8, so the escaped keywords compare as the characters they spell.
juce::String utf8(const char* bytes)
{
    return juce::String(juce::CharPointer_UTF8(bytes));
}

/** The keywords in the order they are tried. Russian ones are UTF-8 bytes, the word in the comment. */
const std::array<Keyword, 38>& keywords()
{
    // Built once, on the first call, as a function-local static. infer stops at the first fragment
    // it finds, so the order settles overlaps. 'Piano strings' yields violin because 'strings'
    // comes before 'piano'. 'Brass and trumpets' yields trumpet because 'trumpet' comes before
    // 'brass'. 'Bass guitar' matches nothing, since no entry is plain 'bass'. Stems such as
    // 'flut', 'trombon' and 'timp' also catch 'Flutes', 'Trombones' and 'Timpani'.
    static const std::array<Keyword, 38> table {{
        {"double bass", Type::doubleBass},
        {"contrabass", Type::doubleBass},
        // контрабас
        {utf8("\xd0\xba\xd0\xbe\xd0\xbd\xd1\x82\xd1\x80\xd0\xb0\xd0\xb1\xd0\xb0\xd1\x81"), Type::doubleBass},
        {"bassoon", Type::bassoon},
        {utf8("\xd1\x84\xd0\xb0\xd0\xb3\xd0\xbe\xd1\x82"), Type::bassoon}, // фагот
        {"cello", Type::cello},
        {utf8("\xd0\xb2\xd0\xb8\xd0\xbe\xd0\xbb\xd0\xbe\xd0\xbd\xd1\x87"), Type::cello}, // виолонч
        {"viola", Type::viola},
        {utf8("\xd0\xb0\xd0\xbb\xd1\x8c\xd1\x82"), Type::viola}, // альт
        {"violin", Type::violin},
        {"strings", Type::violin},
        {utf8("\xd1\x81\xd0\xba\xd1\x80\xd0\xb8\xd0\xbf"), Type::violin}, // скрип
        {"flut", Type::flute},
        {utf8("\xd1\x84\xd0\xbb\xd0\xb5\xd0\xb9\xd1\x82"), Type::flute}, // флейт
        {"oboe", Type::oboe},
        {utf8("\xd0\xb3\xd0\xbe\xd0\xb1\xd0\xbe\xd0\xb9"), Type::oboe}, // гобой
        {"clarinet", Type::clarinet},
        {"woodwind", Type::clarinet},
        {utf8("\xd0\xba\xd0\xbb\xd0\xb0\xd1\x80\xd0\xbd\xd0\xb5\xd1\x82"), Type::clarinet}, // кларнет
        {"trombon", Type::trombone},
        {utf8("\xd1\x82\xd1\x80\xd0\xbe\xd0\xbc\xd0\xb1\xd0\xbe\xd0\xbd"), Type::trombone}, // тромбон
        {"trumpet", Type::trumpet},
        {utf8("\xd1\x82\xd1\x80\xd1\x83\xd0\xb1"), Type::trumpet}, // труб
        {"horn", Type::frenchHorn},
        {"brass", Type::frenchHorn},
        {utf8("\xd0\xb2\xd0\xb0\xd0\xbb\xd1\x82\xd0\xbe\xd1\x80\xd0\xbd"), Type::frenchHorn}, // валторн
        {"percussion", Type::percussion},
        {"timp", Type::percussion},
        {"drum", Type::percussion},
        {utf8("\xd1\x83\xd0\xb4\xd0\xb0\xd1\x80\xd0\xbd"), Type::percussion}, // ударн
        {"harp", Type::harp},
        {utf8("\xd0\xb0\xd1\x80\xd1\x84"), Type::harp}, // арф
        {"piano", Type::grandPiano},
        {utf8("\xd1\x80\xd0\xbe\xd1\x8f\xd0\xbb\xd1\x8c"), Type::grandPiano},         // рояль
        {utf8("\xd1\x84\xd0\xbe\xd1\x80\xd1\x82\xd0\xb5\xd0\xbf"), Type::grandPiano}, // фортеп
        {"choir", Type::choir},
        {"vocal", Type::choir},
        {utf8("\xd1\x85\xd0\xbe\xd1\x80"), Type::choir}, // хор
    }};
    return table;
}

//==============================================================================
// Drawing.

const juce::Colour dark {0xff10171b};
// Together with dark above, this is the fixed palette of every icon. Only the choir and the audio
// source take the caller's colour instead.
const juce::Colour silver {0xffc4d2d1};
const juce::Colour gold {0xffd6b56d};
const juce::Colour wood {0xffb5743c};

// Wraps a triangle in a Path so it can be filled in one call. It is used for the tailpiece and the
// singers' bodies.
juce::Path triangle(float x1, float y1, float x2, float y2, float x3, float y3)
{
    juce::Path p;
    p.addTriangle(x1, y1, x2, y2, x3, y3);
    return p;
}

/** A brass-like tube: lit from the upper right, round joints and caps. */
void strokeTube(juce::Graphics& g, const juce::Path& path, juce::Colour c, float thickness)
{
    // The gradient runs from dark at design point (15, 75) to bright at (65, 25). It is fixed in
    // design space rather than following the path, so every tube shares one light direction
    // wherever it lies. Callers stroke twice, wide and then narrow and brighter, so the tube looks
    // rounded.
    g.setGradientFill(
        juce::ColourGradient(c.darker(0.65f), 15.0f, 75.0f, c.brighter(0.35f), 65.0f, 25.0f, false));
    g.strokePath(
        path, juce::PathStrokeType(thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

/** A gold bell: shaded fill and a bright rim. */
void fillBell(juce::Graphics& g, const juce::Path& bell)
{
    // Light at the upper left (20, 20), dark at the lower right (80, 90). The rim is stroked after
    // the fill so it stays visible along the whole edge.
    g.setGradientFill(
        juce::ColourGradient(gold.brighter(0.3f), 20.0f, 20.0f, gold.darker(0.45f), 80.0f, 90.0f, false));
    g.fillPath(bell);
    g.setColour(gold.brighter(0.3f));
    g.strokePath(bell, juce::PathStrokeType(1.0f));
}

void rotateAboutCentre(juce::Graphics& g, float radians)
{
    // Rotates about the design-box centre (50, 50), on top of draw's scaling. Nothing here undoes
    // it, so call it only inside draw's saved state and before the routine paints anything.
    g.addTransform(juce::AffineTransform::rotation(radians, 50.0f, 50.0f));
}

/** Violin, viola, cello and double bass: one body shape, shaded and narrowed per type. */
void drawStringInstrument(juce::Graphics& g, Type type)
{
    // The viola body is 13 % darker than the wood colour and the double bass 25 % darker; violin
    // and cello use the plain wood colour.
    const bool bass = type == Type::doubleBass;
    const juce::Colour body = type == Type::viola ? wood.darker(0.13f) : bass ? wood.darker(0.25f) : wood;
    // The waist value sets the control points of the two middle curves: 32 and 68 normally, 38 and
    // 62 for the double bass. The bass's middle bouts therefore curve further in towards the
    // centre line x = 50.
    const float waist = bass ? 5.0f : 11.0f;

    juce::Path outline;
    outline.startNewSubPath(40.0f, 30.0f);
    outline.cubicTo(17.0f, 27.0f, 19.0f, 43.0f, 33.0f, 49.0f);
    outline.quadraticTo(43.0f - waist, 53.0f, 29.0f, 60.0f);
    outline.cubicTo(12.0f, 78.0f, 28.0f, 94.0f, 49.0f, 91.0f);
    outline.cubicTo(72.0f, 94.0f, 87.0f, 76.0f, 71.0f, 60.0f);
    outline.quadraticTo(57.0f + waist, 53.0f, 67.0f, 49.0f);
    outline.cubicTo(82.0f, 42.0f, 81.0f, 26.0f, 59.0f, 30.0f);
    outline.closeSubPath();

    // Drop shadow, then the body lit from the left of centre.
    g.setColour(body.darker(0.7f));
    // The shadow is the same outline shifted 2.7 units down and drawn first. The body then covers
    // all of it except a dark band along the lower edge.
    g.fillPath(outline, juce::AffineTransform::translation(0.0f, 2.7f));

    // Both ends of the gradient use the same dark shade, so the sides of the body stay dark. The
    // added stops put a bright band a quarter of the way across and a softer one at 72 %.
    juce::ColourGradient shading(body.darker(0.55f), 20.0f, 60.0f, body.darker(0.55f), 80.0f, 65.0f, false);
    shading.addColour(0.25, body.brighter(0.25f));
    shading.addColour(0.5, body);
    shading.addColour(0.72, body.brighter(0.12f));
    g.setGradientFill(shading);
    g.fillPath(outline);

    // Wood grain, kept inside the body.
    g.saveState();
    // Clipping to the outline keeps the grain strokes, which span y 24 to 95, inside the body.
    // restoreState then removes only this clip and keeps draw's transform.
    g.reduceClipRegion(outline);
    // Twenty-six curved lines from x = 20 to x = 80 in steps of 2.4. Every third one (i = 0, 3, 6,
    // …) is drawn darker.
    for (int i = 0; i < 26; ++i)
    {
        const float x = 20.0f + 2.4f * static_cast<float>(i);
        juce::Path grain;
        grain.startNewSubPath(x, 24.0f);
        grain.cubicTo(x - 4.0f, 48.0f, x + 4.0f, 70.0f, x, 95.0f);
        g.setColour(juce::Colour(0xff4b230d).withAlpha(i % 3 == 0 ? 0.19f : 0.08f));
        g.strokePath(grain, juce::PathStrokeType(0.4f));
    }
    g.restoreState();

    // Edge and purfling.
    g.setColour(juce::Colour(0xfff0c888).withAlpha(0.8f));
    g.strokePath(outline, juce::PathStrokeType(0.8f));
    // The purfling is the outline again, scaled to 94 % of the width and 97 % of the height about
    // (50, 60), so it runs just inside the bright edge.
    g.setColour(body.darker(0.65f));
    g.strokePath(outline, juce::PathStrokeType(0.55f),
                 juce::AffineTransform::scale(0.94f, 0.97f, 50.0f, 60.0f));

    // Highlights on the upper and lower bouts.
    juce::Path upperGlint;
    upperGlint.startNewSubPath(32.0f, 33.0f);
    upperGlint.cubicTo(24.0f, 38.0f, 31.0f, 43.0f, 37.0f, 46.0f);
    juce::Path lowerGlint;
    lowerGlint.startNewSubPath(27.0f, 67.0f);
    lowerGlint.cubicTo(20.0f, 81.0f, 32.0f, 87.0f, 40.0f, 87.0f);
    g.setColour(juce::Colours::white.withAlpha(0.18f));
    g.strokePath(upperGlint, juce::PathStrokeType(1.3f));
    g.strokePath(lowerGlint, juce::PathStrokeType(1.3f));

    // Fingerboard and scroll, pegs, strings, bridge.
    g.setColour(dark);
    // The fingerboard is drawn after the body so it lies on top; the rounded rectangle above it is
    // the scroll.
    g.fillRoundedRectangle(45.0f, 12.0f, 10.0f, 61.0f, 1.5f);
    g.fillRoundedRectangle(43.0f, 4.0f, 14.0f, 16.0f, 4.0f);

    g.setColour(gold);
    g.drawLine(41.0f, 10.0f, 59.0f, 10.0f, 2.0f);
    g.drawLine(40.0f, 16.0f, 60.0f, 16.0f, 2.0f);

    // Four strings run from the scroll past the tailpiece. They are drawn before the bridge, so
    // the bridge crosses over them.
    g.setColour(silver.withAlpha(0.65f));
    for (const float x : {47.0f, 49.0f, 51.0f, 53.0f})
        g.drawLine(x, 9.0f, x, 84.0f, 0.65f);

    g.setColour(gold);
    g.drawLine(39.0f, 66.0f, 61.0f, 66.0f, 2.0f);

    // f-holes, mirrored about the centre line.
    juce::Path leftHole;
    leftHole.startNewSubPath(35.0f, 52.0f);
    leftHole.cubicTo(30.0f, 50.0f, 32.0f, 56.0f, 36.0f, 57.0f);
    leftHole.cubicTo(39.0f, 60.0f, 32.0f, 61.0f, 35.0f, 64.0f);
    juce::Path rightHole;
    rightHole.startNewSubPath(64.0f, 52.0f);
    rightHole.cubicTo(69.0f, 50.0f, 67.0f, 56.0f, 63.0f, 57.0f);
    rightHole.cubicTo(60.0f, 60.0f, 67.0f, 61.0f, 64.0f, 64.0f);
    g.setColour(dark);
    g.strokePath(leftHole, juce::PathStrokeType(1.2f));
    g.strokePath(rightHole, juce::PathStrokeType(1.2f));

    g.fillPath(triangle(44.0f, 80.0f, 56.0f, 80.0f, 50.0f, 90.0f)); // tailpiece

    // Only the cello and the double bass get an endpin, which reaches from below the body to the
    // box edge at y = 100.
    if (type == Type::cello || bass)
    {
        g.setColour(silver);
        g.drawLine(50.0f, 91.0f, 50.0f, 100.0f, 1.5f); // endpin
    }

    // Bow beside the body: stick, then hair.
    g.setColour(wood.brighter(0.4f));
    g.drawLine(84.0f, 14.0f, 76.0f, 93.0f, 2.0f);
    g.setColour(silver.withAlpha(0.65f));
    g.drawLine(86.0f, 14.0f, 78.0f, 93.0f, 0.7f);
}

void drawFlute(juce::Graphics& g)
{
    // The flute is tilted by 0.55 rad about the centre so the straight tube lies diagonally.
    // Everything below is drawn in this rotated frame.
    rotateAboutCentre(g, -0.55f);

    // The gradient runs across the tube's width, from x 42 to 55, so the shading reads as a
    // cylinder.
    g.setGradientFill(
        juce::ColourGradient(silver.brighter(0.4f), 42.0f, 10.0f, silver.darker(0.5f), 55.0f, 15.0f, false));
    g.fillRoundedRectangle(44.0f, 8.0f, 12.0f, 84.0f, 4.0f);

    // Eight keys at y = 22, 30, …, 78. Each is a pad left of the tube joined to it by a short
    // silver lever.
    for (int i = 0; i < 8; ++i)
    {
        const float y = 22.0f + 8.0f * static_cast<float>(i);
        g.setColour(silver.brighter(0.25f));
        g.fillEllipse(38.0f, y, 8.0f, 6.0f);
        g.setColour(silver);
        g.drawLine(42.0f, y + 3.0f, 51.0f, y + 3.0f, 1.0f);
    }

    g.setColour(dark);
    g.fillEllipse(47.0f, 13.0f, 6.0f, 4.0f); // mouth hole

    g.setColour(juce::Colours::white.withAlpha(0.5f));
    g.drawLine(49.0f, 24.0f, 49.0f, 87.0f, 1.0f);
}

/** Oboe and clarinet (drawn alike) and bassoon, which adds a second bore and a bocal. */
void drawReedInstrument(juce::Graphics& g, Type type)
{
    const bool bassoon = type == Type::bassoon;
    // A slight tilt of 0.2 rad about the centre, which also applies to the bassoon's extra parts.
    rotateAboutCentre(g, 0.2f);

    // The bassoon is dark wood; the oboe and the clarinet share one blackish grey.
    const juce::Colour tube = bassoon ? wood.darker(0.25f) : juce::Colour(0xff303c3f);
    g.setGradientFill(
        juce::ColourGradient(tube.darker(0.7f), 43.0f, 22.0f, tube.brighter(0.7f), 54.0f, 22.0f, false));
    g.fillRoundedRectangle(43.0f, 18.0f, 14.0f, 62.0f, 3.0f);

    juce::Path bell;
    bell.startNewSubPath(43.0f, 73.0f);
    bell.lineTo(37.0f, 91.0f);
    bell.quadraticTo(50.0f, 98.0f, 63.0f, 91.0f);
    bell.lineTo(57.0f, 73.0f);
    bell.closeSubPath();
    // The bell reuses the tube's gradient, which is still the current fill, so body and bell are
    // shaded alike.
    g.fillPath(bell);

    g.setColour(silver);
    g.drawEllipse(37.0f, 87.0f, 26.0f, 9.0f, 1.5f); // bell rim

    g.setColour(gold);
    g.drawLine(49.0f, 7.0f, 49.0f, 20.0f, 3.0f); // reed

    // Seven keys at y = 25, 32, …, 67. Each is a darker copy one unit lower as a shadow, the key
    // itself, a white glint, and a lever at the right side.
    for (int i = 0; i < 7; ++i)
    {
        const float y = 25.0f + 7.0f * static_cast<float>(i);
        g.setColour(silver.darker(0.5f));
        g.fillEllipse(44.0f, y + 1.0f, 6.0f, 5.0f);
        g.setColour(silver);
        g.fillEllipse(44.0f, y, 6.0f, 5.0f);
        g.setColour(juce::Colours::white.withAlpha(0.7f));
        g.fillEllipse(45.0f, y + 0.4f, 2.5f, 1.5f);
        g.setColour(silver);
        g.drawLine(54.0f, y - 1.0f, 57.0f, y + 4.0f, 1.0f);
    }

    g.setColour(silver.withAlpha(0.7f));
    g.drawLine(55.0f, 22.0f, 55.0f, 75.0f, 1.0f); // key rod

    // The bassoon's second bore is a thick wooden line left of the main tube, from y 29 to 88. The
    // bocal curves from its top towards the reed and is drawn last, so it lies over everything
    // else.
    if (bassoon)
    {
        g.setColour(wood);
        g.drawLine(38.0f, 29.0f, 38.0f, 88.0f, 6.0f);

        juce::Path bocal;
        bocal.startNewSubPath(38.0f, 29.0f);
        bocal.cubicTo(25.0f, 25.0f, 34.0f, 13.0f, 42.0f, 16.0f);
        strokeTube(g, bocal, silver, 2.0f);
    }
}

void drawFrenchHorn(juce::Graphics& g)
{
    juce::Path coil;
    // One path of four cubic segments spirals inwards to form the coil. The bell is drawn after it
    // and covers the coil's outer end.
    coil.startNewSubPath(67.0f, 68.0f);
    coil.cubicTo(20.0f, 94.0f, 7.0f, 39.0f, 43.0f, 31.0f);
    coil.cubicTo(78.0f, 20.0f, 85.0f, 71.0f, 48.0f, 75.0f);
    coil.cubicTo(20.0f, 78.0f, 26.0f, 44.0f, 48.0f, 45.0f);
    coil.cubicTo(68.0f, 47.0f, 64.0f, 68.0f, 46.0f, 64.0f);
    // A wide stroke and then a thin, brighter core along the same path give the tube its rounded
    // look.
    strokeTube(g, coil, gold, 7.0f);
    strokeTube(g, coil, gold.brighter(0.35f), 2.0f);

    juce::Path bell;
    bell.startNewSubPath(61.0f, 56.0f);
    bell.quadraticTo(77.0f, 44.0f, 85.0f, 22.0f);
    bell.lineTo(99.0f, 51.0f);
    bell.quadraticTo(76.0f, 52.0f, 68.0f, 65.0f);
    bell.closeSubPath();
    fillBell(g, bell);
    g.setColour(gold.darker(0.7f));
    g.fillEllipse(83.0f, 22.0f, 14.0f, 30.0f); // bell mouth

    // Three valves at x = 40, 47 and 54, each a silver stem under a gold cap.
    for (const float x : {40.0f, 47.0f, 54.0f})
    {
        g.setColour(silver);
        g.drawLine(x, 37.0f, x, 57.0f, 2.0f);
        g.setColour(gold);
        g.fillEllipse(x - 3.0f, 34.0f, 7.0f, 5.0f);
    }

    g.setColour(gold);
    g.drawLine(26.0f, 43.0f, 17.0f, 31.0f, 3.0f); // mouthpiece
}

void drawTrumpet(juce::Graphics& g)
{
    // One path draws the whole loop: along the top from the mouthpiece, round the right bend, back
    // along the bottom, round the left bend and out again through the middle to the valves.
    juce::Path tube;
    tube.startNewSubPath(13.0f, 40.0f);
    tube.lineTo(66.0f, 40.0f);
    tube.cubicTo(86.0f, 40.0f, 80.0f, 70.0f, 61.0f, 70.0f);
    tube.lineTo(28.0f, 70.0f);
    tube.cubicTo(10.0f, 70.0f, 13.0f, 53.0f, 28.0f, 53.0f);
    tube.lineTo(66.0f, 53.0f);
    strokeTube(g, tube, gold, 6.0f);
    strokeTube(g, tube, gold.brighter(0.3f), 1.5f);

    juce::Path bell;
    bell.startNewSubPath(64.0f, 36.0f);
    bell.quadraticTo(79.0f, 35.0f, 91.0f, 20.0f);
    bell.lineTo(91.0f, 60.0f);
    bell.quadraticTo(76.0f, 45.0f, 64.0f, 46.0f);
    bell.closeSubPath();
    fillBell(g, bell);
    g.setColour(gold.darker(0.7f));
    g.fillEllipse(86.0f, 20.0f, 10.0f, 40.0f); // bell mouth

    // Three pistons at x = 34, 44 and 54 cross both runs of tubing, each with a gold crossbar at
    // the top.
    for (const float x : {34.0f, 44.0f, 54.0f})
    {
        g.setColour(silver);
        g.drawLine(x, 30.0f, x, 60.0f, 3.0f);
        g.setColour(gold);
        g.drawLine(x - 3.0f, 29.0f, x + 3.0f, 29.0f, 3.0f);
    }

    g.setColour(silver);
    g.drawLine(4.0f, 40.0f, 15.0f, 40.0f, 3.0f); // mouthpiece
}

void drawTrombone(juce::Graphics& g)
{
    // A tilt of 0.28 rad about the centre lays the slide at an angle.
    rotateAboutCentre(g, -0.28f);

    // One path draws both slide tubes and the U-bend that joins them at the bottom. The right tube
    // stops at y = 36, below the bell neck.
    juce::Path slide;
    slide.startNewSubPath(26.0f, 19.0f);
    slide.lineTo(26.0f, 86.0f);
    slide.cubicTo(26.0f, 98.0f, 51.0f, 98.0f, 51.0f, 86.0f);
    slide.lineTo(51.0f, 36.0f);
    strokeTube(g, slide, gold, 4.0f);
    strokeTube(g, slide, gold.brighter(0.3f), 1.0f);

    g.setColour(silver);
    g.drawLine(23.0f, 48.0f, 55.0f, 48.0f, 2.0f); // braces
    g.drawLine(23.0f, 79.0f, 54.0f, 79.0f, 2.0f);

    g.setColour(gold);
    g.drawLine(48.0f, 21.0f, 72.0f, 21.0f, 5.0f); // bell neck

    juce::Path bell;
    bell.startNewSubPath(68.0f, 18.0f);
    bell.lineTo(86.0f, 6.0f);
    bell.lineTo(86.0f, 43.0f);
    bell.lineTo(68.0f, 25.0f);
    bell.closeSubPath();
    fillBell(g, bell);

    g.setColour(silver);
    g.drawLine(25.0f, 18.0f, 16.0f, 12.0f, 2.0f); // mouthpiece
}

void drawPercussion(juce::Graphics& g)
{
    // The shell is the darker ellipse underneath, and the head a shorter ellipse six units higher.
    struct Drum
    {
        juce::Rectangle<float> shell, head;
        juce::Point<float> headLight, headShade; ///< ends of the head's gradient
    };
    // The drums are listed back to front: the front drum comes last so it overlaps the two behind
    // it.
    const Drum drums[] {
        {{12.0f, 27.0f, 36.0f, 32.0f}, {12.0f, 21.0f, 36.0f, 26.0f}, {12.0f, 21.0f}, {48.0f, 46.0f}}, // left
        {{51.0f, 27.0f, 36.0f, 32.0f}, {51.0f, 21.0f, 36.0f, 26.0f}, {51.0f, 21.0f}, {87.0f, 46.0f}}, // right
        {{33.0f, 60.0f, 38.0f, 32.0f}, {33.0f, 54.0f, 38.0f, 26.0f}, {33.0f, 54.0f}, {71.0f, 79.0f}}, // front
    };
    for (const auto& drum : drums)
    {
        g.setColour(wood.darker(0.35f));
        g.fillEllipse(drum.shell);
        g.setColour(gold);
        g.drawEllipse(drum.shell, 2.0f);

        // Each head's gradient runs from the top-left corner of its rectangle to the bottom-right
        // corner; these points are stored in the drum entry.
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xffe5d8b8), drum.headLight,
                                               juce::Colour(0xffa79f89), drum.headShade, false));
        g.fillEllipse(drum.head);
        g.setColour(silver);
        g.drawEllipse(drum.head, 1.5f);
    }

    // Two crossing sticks are drawn over the drums, with silver tips at their upper ends.
    g.setColour(wood.brighter(0.5f));
    g.drawLine(14.0f, 9.0f, 68.0f, 84.0f, 2.0f);
    g.drawLine(85.0f, 10.0f, 28.0f, 88.0f, 2.0f);
    g.setColour(silver);
    g.fillEllipse(7.0f, 3.0f, 11.0f, 11.0f);
    g.fillEllipse(79.0f, 4.0f, 11.0f, 11.0f);
}

void drawHarp(juce::Graphics& g)
{
    juce::Path frame;
    frame.startNewSubPath(23.0f, 89.0f);
    frame.lineTo(32.0f, 13.0f);
    frame.cubicTo(41.0f, 5.0f, 60.0f, 34.0f, 83.0f, 19.0f);
    frame.lineTo(75.0f, 91.0f);
    frame.closeSubPath();
    // A faint translucent fill goes behind the strings, then the frame is stroked as a tube.
    g.setColour(gold.withAlpha(0.15f));
    g.fillPath(frame);
    strokeTube(g, frame, gold, 5.0f);

    g.setColour(silver);
    // Eight strings, each 5 units right of the one before. The tops drop 0.7 units per string,
    // from (35, 25) to (70, 29.9). All end at y = 86: the first at x 30, the last at 65.
    for (int k = 0; k < 8; ++k)
    {
        const float step = static_cast<float>(k);
        g.drawLine(35.0f + 5.0f * step, 25.0f + 0.7f * step, 30.0f + 5.0f * step, 86.0f, 0.8f);
    }

    g.setColour(wood);
    g.drawLine(18.0f, 94.0f, 83.0f, 94.0f, 6.0f); // base
}

void drawGrandPiano(juce::Graphics& g)
{
    juce::Path body;
    body.startNewSubPath(22.0f, 87.0f);
    body.lineTo(22.0f, 20.0f);
    body.cubicTo(30.0f, -3.0f, 83.0f, 4.0f, 83.0f, 31.0f);
    body.cubicTo(83.0f, 54.0f, 52.0f, 44.0f, 77.0f, 86.0f);
    body.closeSubPath();
    g.setColour(juce::Colour(0xff090e12));
    g.fillPath(body);
    g.setColour(silver.withAlpha(0.6f));
    g.strokePath(body, juce::PathStrokeType(1.5f));

    // White and black keys interleaved, so each white key covers the right edge of the black key
    // before it. No black key after the third, seventh and tenth white key.
    for (int i = 0; i < 10; ++i)
    {
        // The white keys sit 5 units apart, from x 24 to 69, each 4.5 wide. A black key spans x +
        // 27 to x + 30, and the next white key, starting at x + 29, overlaps its last unit.
        const float x = 5.0f * static_cast<float>(i);
        g.setColour(juce::Colour(0xffe1ded1));
        g.fillRect(24.0f + x, 71.0f, 4.5f, 17.0f);
        if (i != 2 && i != 6 && i != 9)
        {
            g.setColour(dark);
            g.fillRect(27.0f + x, 71.0f, 3.0f, 10.0f);
        }
    }

    // Two faint gold diagonals across the body, the second one dimmer.
    g.setColour(gold.withAlpha(0.6f));
    g.drawLine(32.0f, 23.0f, 69.0f, 62.0f, 1.0f);
    g.setColour(gold.withAlpha(0.4f));
    g.drawLine(37.0f, 19.0f, 72.0f, 53.0f, 1.0f);
}

void drawChoir(juce::Graphics& g, juce::Colour c)
{
    // Three singers of one shape, drawn left to right; the middle one stands 11 units higher.
    const juce::Point<float> offsets[] {{0.0f, 0.0f}, {27.0f, -11.0f}, {54.0f, 0.0f}};
    // The singers are drawn in array order, so each robe, 28 units wide at 27-unit spacing, covers
    // one unit of the robe before it.
    for (const auto o : offsets)
    {
        g.setColour(c);
        g.fillEllipse(16.0f + o.x, 27.0f + o.y, 18.0f, 19.0f);
        g.setColour(c.darker(0.3f));
        // The body is a triangle from the head's lower middle down to a base at y 85, in a darker
        // shade than the head.
        g.fillPath(triangle(25.0f + o.x, 44.0f + o.y, 11.0f + o.x, 85.0f + o.y, 39.0f + o.x, 85.0f + o.y));
        g.setColour(silver);
        g.drawLine(19.0f + o.x, 57.0f + o.y, 31.0f + o.x, 57.0f + o.y, 1.0f);
    }
}

void drawAudioSource(juce::Graphics& g, juce::Colour c)
{
    // A quarter-alpha fill of the caller's colour, then the outline and both circles in the full
    // colour.
    g.setColour(c.withAlpha(0.25f));
    g.fillRoundedRectangle(24.0f, 12.0f, 52.0f, 76.0f, 7.0f);
    g.setColour(c);
    g.drawRoundedRectangle(24.0f, 12.0f, 52.0f, 76.0f, 7.0f, 2.0f);
    g.drawEllipse(33.0f, 43.0f, 34.0f, 34.0f, 2.0f); // woofer
    g.fillEllipse(43.0f, 23.0f, 14.0f, 14.0f);       // tweeter
}

} // namespace

//==============================================================================
juce::String label(Type type)
{
    // Indexed by the enumeration value, so the entries must stay in the enumeration's order and
    // there must be numTypes of them.
    static const char* const labels[numTypes] {"Violin",      "Viola",       "Cello",    "Double bass",
                                               "Flute",       "Oboe",        "Clarinet", "Bassoon",
                                               "French horn", "Trumpet",     "Trombone", "Percussion",
                                               "Harp",        "Grand piano", "Choir",    "Audio source"};
    const int index = static_cast<int>(type);
    // Any value outside 0 … 15, such as -1 or 16, falls back to index 15, 'Audio source'.
    return labels[index >= 0 && index < numTypes ? index : static_cast<int>(Type::audioSource)];
}

Type infer(const juce::String& name)
{
    // Folding once up front lets every keyword, already stored in lower case, match with a plain
    // contains. For example, 'VIOLONCELLO' becomes 'violoncello' and matches 'cello' before viola
    // or violin are tried.
    const auto lower = lowerCase(name);
    for (const auto& keyword : keywords())
        if (lower.contains(keyword.text))
            return keyword.type;
    // An empty name ends here as well, since no keyword is empty.
    return Type::audioSource;
}

void draw(juce::Graphics& g, Type type, juce::Rectangle<float> box, juce::Colour colour)
{
    // An empty box would mean a zero scale. Returning early also skips the save and the restore.
    if (box.isEmpty())
        return;

    // The state is saved before the transform, so restoreState undoes it together with any
    // rotation, clip or fill the routines leave set.
    g.saveState();
    // Scaling comes first, then translation, so a design point (px, py) lands at (box.x +
    // px·w/100, box.y + py·h/100). For a 40 × 60 box at (10, 20), the centre (50, 50) lands at
    // (30, 50) and the corner (100, 100) at (50, 80).
    g.addTransform(juce::AffineTransform::scale(box.getWidth() / 100.0f, box.getHeight() / 100.0f)
                       .translated(box.getX(), box.getY()));

    // Types that share a routine pass their type on so it can vary colours or parts. Only the
    // choir and the audio source receive the caller's colour.
    switch (type)
    {
        case Type::violin:
        case Type::viola:
        case Type::cello:
        case Type::doubleBass:
            drawStringInstrument(g, type);
            break;
        case Type::flute:
            drawFlute(g);
            break;
        case Type::oboe:
        case Type::clarinet:
        case Type::bassoon:
            drawReedInstrument(g, type);
            break;
        case Type::frenchHorn:
            drawFrenchHorn(g);
            break;
        case Type::trumpet:
            drawTrumpet(g);
            break;
        case Type::trombone:
            drawTrombone(g);
            break;
        case Type::percussion:
            drawPercussion(g);
            break;
        case Type::harp:
            drawHarp(g);
            break;
        case Type::grandPiano:
            drawGrandPiano(g);
            break;
        case Type::choir:
            drawChoir(g, colour);
            break;
        case Type::audioSource:
        // default catches values outside the enumeration and draws the audio source for them.
        default:
            drawAudioSource(g, colour);
            break;
    }

    g.restoreState();
}

} // namespace quenda::art
