// The instrument icons: the types and their labels, the name guess in English and Russian, and what
// drawing an icon does to the pixels and to the graphics context. Pixels are probed on images made
// here and compared with a small tolerance; there is no stored reference picture. A contact sheet of
// all sixteen icons is written on request (QUENDA_ARTWORK_SNAPSHOT=file.png).

#include "look/Artwork.h"
#include "look/Fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace
{
using quenda::art::Type;

juce::String utf8(const char* bytes)
{
    return juce::String(juce::CharPointer_UTF8(bytes));
}

std::vector<Type> allTypes()
{
    std::vector<Type> types;
    for (int i = 0; i < quenda::art::numTypes; ++i)
        types.push_back(static_cast<Type>(i));
    return types;
}

//==============================================================================
TEST(Artwork, TypesHaveTheirValuesAndLabels)
{
    const struct
    {
        Type type;
        int value;
        const char* label;
    } cases[] {
        {Type::violin, 0, "Violin"},
        {Type::viola, 1, "Viola"},
        {Type::cello, 2, "Cello"},
        {Type::doubleBass, 3, "Double bass"},
        {Type::flute, 4, "Flute"},
        {Type::oboe, 5, "Oboe"},
        {Type::clarinet, 6, "Clarinet"},
        {Type::bassoon, 7, "Bassoon"},
        {Type::frenchHorn, 8, "French horn"},
        {Type::trumpet, 9, "Trumpet"},
        {Type::trombone, 10, "Trombone"},
        {Type::percussion, 11, "Percussion"},
        {Type::harp, 12, "Harp"},
        {Type::grandPiano, 13, "Grand piano"},
        {Type::choir, 14, "Choir"},
        {Type::audioSource, 15, "Audio source"},
    };
    static_assert(std::size(cases) == quenda::art::numTypes);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(static_cast<int>(c.type), c.value);
        EXPECT_EQ(quenda::art::label(c.type), c.label);
    }
    EXPECT_EQ(quenda::art::label(static_cast<Type>(16)), "Audio source");
    EXPECT_EQ(quenda::art::label(static_cast<Type>(-1)), "Audio source");
}

//==============================================================================
// Every keyword appears at least once; the Russian names are UTF-8 bytes, the word in the comment.
TEST(Artwork, InferGuessesTheTypeFromTheName)
{
    const struct
    {
        const char* why;
        juce::String name;
        Type expected;
    } cases[] {
        // English, one keyword each
        {"violin", "Violins I", Type::violin},
        {"violin in capitals", "VIOLIN 2", Type::violin},
        {"strings", "Strings", Type::violin},
        {"viola", "Violas", Type::viola},
        {"cello", "Cellos", Type::cello},
        {"double bass", "Double basses", Type::doubleBass},
        {"double bass in capitals", "DOUBLE BASS", Type::doubleBass},
        {"contrabass", "contrabass", Type::doubleBass},
        {"bassoon", "Bassoon 1", Type::bassoon},
        {"flut", "Flutes", Type::flute},
        {"flut inside a word", "Piccolo flute", Type::flute},
        {"oboe", "Oboe", Type::oboe},
        {"clarinet", "Clarinet in Bb", Type::clarinet},
        {"woodwind", "Woodwinds", Type::clarinet},
        {"trombon", "Trombones", Type::trombone},
        {"trumpet", "Trumpet in C", Type::trumpet},
        {"horn", "Horns", Type::frenchHorn},
        {"brass", "Brass", Type::frenchHorn},
        {"percussion", "Percussion", Type::percussion},
        {"timp", "Timpani", Type::percussion},
        {"drum", "Snare Drum", Type::percussion},
        {"harp", "Harp", Type::harp},
        {"piano", "Piano", Type::grandPiano},
        {"choir", "Choir", Type::choir},
        {"vocal", "Lead Vocal", Type::choir},
        // English, the order decides
        {"contrabassoon: contrabass before bassoon", "Contrabassoon", Type::doubleBass},
        {"violoncello: cello before viola and violin", "Violoncello", Type::cello},
        {"violoncello in capitals", "VIOLONCELLO", Type::cello},
        {"English horn: horn", "English Horn", Type::frenchHorn},
        {"trombon before trumpet", "Trumpet and trombone", Type::trombone},
        {"trumpet before horn", "Horn & Trumpet", Type::trumpet},
        {"strings before piano", "Piano and strings", Type::violin},
        {"viola before violin", "Violin, viola", Type::viola},
        // Russian, one keyword each
        // скрипки
        {"skrip: violins", utf8("\xd1\x81\xd0\xba\xd1\x80\xd0\xb8\xd0\xbf\xd0\xba\xd0\xb8"), Type::violin},
        // Скрипки I
        {"skrip: Violins I", utf8("\xd0\xa1\xd0\xba\xd1\x80\xd0\xb8\xd0\xbf\xd0\xba\xd0\xb8 I"),
         Type::violin},
        // СКРИПКИ
        {"skrip: violins in capitals", utf8("\xd0\xa1\xd0\x9a\xd0\xa0\xd0\x98\xd0\x9f\xd0\x9a\xd0\x98"),
         Type::violin},
        // Альты
        {"alt: violas", utf8("\xd0\x90\xd0\xbb\xd1\x8c\xd1\x82\xd1\x8b"), Type::viola},
        // АЛЬТ
        {"alt in capitals", utf8("\xd0\x90\xd0\x9b\xd0\xac\xd0\xa2"), Type::viola},
        // Виолончели
        {"violonch: cellos",
         utf8("\xd0\x92\xd0\xb8\xd0\xbe\xd0\xbb\xd0\xbe\xd0\xbd\xd1\x87\xd0\xb5\xd0\xbb\xd0\xb8"),
         Type::cello},
        // Контрабасы
        {"kontrabas: double basses",
         utf8("\xd0\x9a\xd0\xbe\xd0\xbd\xd1\x82\xd1\x80\xd0\xb0\xd0\xb1\xd0\xb0\xd1\x81\xd1\x8b"),
         Type::doubleBass},
        // КОНТРАБАС
        {"kontrabas in capitals",
         utf8("\xd0\x9a\xd0\x9e\xd0\x9d\xd0\xa2\xd0\xa0\xd0\x90\xd0\x91\xd0\x90\xd0\xa1"), Type::doubleBass},
        // Фаготы
        {"fagot: bassoons", utf8("\xd0\xa4\xd0\xb0\xd0\xb3\xd0\xbe\xd1\x82\xd1\x8b"), Type::bassoon},
        // Контрафагот
        {"fagot: a contrabassoon is no double bass in Russian",
         utf8("\xd0\x9a\xd0\xbe\xd0\xbd\xd1\x82\xd1\x80\xd0\xb0\xd1\x84\xd0\xb0\xd0\xb3\xd0\xbe\xd1\x82"),
         Type::bassoon},
        // Флейта
        {"fleyt: flute", utf8("\xd0\xa4\xd0\xbb\xd0\xb5\xd0\xb9\xd1\x82\xd0\xb0"), Type::flute},
        // Гобой
        {"goboy: oboe", utf8("\xd0\x93\xd0\xbe\xd0\xb1\xd0\xbe\xd0\xb9"), Type::oboe},
        // Кларнеты
        {"klarnet: clarinets", utf8("\xd0\x9a\xd0\xbb\xd0\xb0\xd1\x80\xd0\xbd\xd0\xb5\xd1\x82\xd1\x8b"),
         Type::clarinet},
        // Тромбоны
        {"trombon: trombones", utf8("\xd0\xa2\xd1\x80\xd0\xbe\xd0\xbc\xd0\xb1\xd0\xbe\xd0\xbd\xd1\x8b"),
         Type::trombone},
        // Трубы
        {"trub: trumpets", utf8("\xd0\xa2\xd1\x80\xd1\x83\xd0\xb1\xd1\x8b"), Type::trumpet},
        // Тромбон и труба
        {"trombon before trub",
         utf8("\xd0\xa2\xd1\x80\xd0\xbe\xd0\xbc\xd0\xb1\xd0\xbe\xd0\xbd \xd0\xb8 "
              "\xd1\x82\xd1\x80\xd1\x83\xd0\xb1\xd0\xb0"),
         Type::trombone},
        // валторны
        {"valtorn: horns", utf8("\xd0\xb2\xd0\xb0\xd0\xbb\xd1\x82\xd0\xbe\xd1\x80\xd0\xbd\xd1\x8b"),
         Type::frenchHorn},
        // ВАЛТОРНЫ
        {"valtorn in capitals", utf8("\xd0\x92\xd0\x90\xd0\x9b\xd0\xa2\xd0\x9e\xd0\xa0\xd0\x9d\xd0\xab"),
         Type::frenchHorn},
        // Ударные
        {"udarn: percussion", utf8("\xd0\xa3\xd0\xb4\xd0\xb0\xd1\x80\xd0\xbd\xd1\x8b\xd0\xb5"),
         Type::percussion},
        // Арфа
        {"arf: harp", utf8("\xd0\x90\xd1\x80\xd1\x84\xd0\xb0"), Type::harp},
        // Рояль
        {"royal: grand piano", utf8("\xd0\xa0\xd0\xbe\xd1\x8f\xd0\xbb\xd1\x8c"), Type::grandPiano},
        // Фортепиано
        {"fortep: piano",
         utf8("\xd0\xa4\xd0\xbe\xd1\x80\xd1\x82\xd0\xb5\xd0\xbf\xd0\xb8\xd0\xb0\xd0\xbd\xd0\xbe"),
         Type::grandPiano},
        // хор
        {"khor: choir", utf8("\xd1\x85\xd0\xbe\xd1\x80"), Type::choir},
        // Хор
        {"khor capitalised", utf8("\xd0\xa5\xd0\xbe\xd1\x80"), Type::choir},
        // ХОР
        {"khor in capitals", utf8("\xd0\xa5\xd0\x9e\xd0\xa0"), Type::choir},
        // No keyword
        {"empty name", "", Type::audioSource},
        {"synth", "Synth", Type::audioSource},
        {"bass alone is no keyword", "Bass", Type::audioSource},
        // Синтезатор
        {"Russian synthesiser",
         utf8("\xd0\xa1\xd0\xb8\xd0\xbd\xd1\x82\xd0\xb5\xd0\xb7\xd0\xb0\xd1\x82\xd0\xbe\xd1\x80"),
         Type::audioSource},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(quenda::art::infer(c.name), c.expected) << c.name;
    }
}

//==============================================================================
// Pixels.

const juce::Colour callerColour {0xff3f8fd0};

juce::Image blankImage(int width, int height)
{
    return juce::Image(juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
}

juce::Image render(Type type, juce::Rectangle<float> box, int width, int height,
                   juce::Colour colour = callerColour)
{
    auto image = blankImage(width, height);
    juce::Graphics g(image);
    quenda::art::draw(g, type, box, colour);
    return image;
}

bool sameColour(juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance
           && std::abs(a.getGreen() - b.getGreen()) <= tolerance
           && std::abs(a.getBlue() - b.getBlue()) <= tolerance
           && std::abs(a.getAlpha() - b.getAlpha()) <= tolerance;
}

bool samePixels(const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

/** The smallest pixel rectangle holding every pixel that passes `inked`; empty when none does. */
template <typename Predicate>
juce::Rectangle<int> inkBounds(const juce::Image& image, Predicate inked)
{
    int left = image.getWidth(), top = image.getHeight(), right = 0, bottom = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (inked(image.getPixelAt(x, y)))
            {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x + 1);
                bottom = std::max(bottom, y + 1);
            }
    return right > left ? juce::Rectangle<int>(left, top, right - left, bottom - top)
                        : juce::Rectangle<int>();
}

bool anyInk(juce::Colour c)
{
    return c.getAlpha() > 0;
}

//==============================================================================
/** Every icon in boxes of the sizes the editor uses and in a large one, square and stretched. */
struct BoxCase
{
    const char* name;
    juce::Rectangle<float> box;
    int imageWidth, imageHeight;
};

const BoxCase boxCases[] {
    {"large square", {40.0f, 40.0f, 200.0f, 200.0f}, 280, 280},
    {"stage token 54 x 52", {23.0f, 17.0f, 54.0f, 52.0f}, 100, 90},
    {"inspector 76 x 86", {20.0f, 20.0f, 76.0f, 86.0f}, 116, 126},
    {"list row 14 x 18", {10.0f, 10.0f, 14.0f, 18.0f}, 34, 38},
    {"wide and low 160 x 60", {30.0f, 30.0f, 160.0f, 60.0f}, 220, 120},
};

/** How far, in design units, the drawing may reach past the design box. Every icon but one stays
    inside it; half a unit allows for joints and rounding. The trombone is turned by -0.28 rad about
    the centre, which lifts the top corner of its bell, (86, 6), to (72.4, -2.2), and the bell's rim
    stroke, mitred at that sharp corner, reaches up to 1.5 units further. */
double allowedOverreach(Type type)
{
    return type == Type::trombone ? 3.8 : 0.5;
}

TEST(Artwork, EveryIconDrawsInsideItsBoxAndNothingOutside)
{
    for (const auto& boxCase : boxCases)
        for (const auto type : allTypes())
        {
            SCOPED_TRACE(juce::String(boxCase.name) + ", " + quenda::art::label(type));
            const auto box = boxCase.box;
            const auto image = render(type, box, boxCase.imageWidth, boxCase.imageHeight);

            const auto ink = inkBounds(image, anyInk);
            ASSERT_FALSE(ink.isEmpty());

            // Something inside, over at least 30 % of the box each way (the narrowest, the oboe turned
            // by 0.2 rad, spans about 32 units across): the design box is stretched onto the box.
            EXPECT_GE(ink.getWidth(), 0.3 * box.getWidth());
            EXPECT_GE(ink.getHeight(), 0.3 * box.getHeight());

            // Nothing outside, allowing for the overreach (in units of the box) and a pixel of
            // antialiasing.
            const double reach = allowedOverreach(type);
            const double slackX = reach * box.getWidth() / 100.0 + 1.0;
            const double slackY = reach * box.getHeight() / 100.0 + 1.0;
            EXPECT_GE(ink.getX(), box.getX() - slackX);
            EXPECT_GE(ink.getY(), box.getY() - slackY);
            EXPECT_LE(ink.getRight(), box.getRight() + slackX);
            EXPECT_LE(ink.getBottom(), box.getBottom() + slackY);
        }
}

TEST(Artwork, AudioSourceCabinetSpansItsShareOfTheBox)
{
    // The cabinet's outline is the rectangle (24, 12) - (76, 88) stroked 2 wide: ink from 23 to 77
    // across and from 11 to 89 down, in hundredths of the box, whatever the box's proportions.
    for (const auto& boxCase : boxCases)
    {
        SCOPED_TRACE(boxCase.name);
        const auto box = boxCase.box;
        const auto ink =
            inkBounds(render(Type::audioSource, box, boxCase.imageWidth, boxCase.imageHeight), anyInk);
        const auto atX = [box](double u) { return box.getX() + u * box.getWidth() / 100.0; };
        const auto atY = [box](double v) { return box.getY() + v * box.getHeight() / 100.0; };
        EXPECT_NEAR(ink.getX(), atX(23.0), 1.0);
        EXPECT_NEAR(ink.getRight(), atX(77.0), 1.0);
        EXPECT_NEAR(ink.getY(), atY(11.0), 1.0);
        EXPECT_NEAR(ink.getBottom(), atY(89.0), 1.0);
    }
}

//==============================================================================
TEST(Artwork, GraphicsStateIsAsTheCallerLeftIt)
{
    // The caller moves the origin, narrows the clip and picks a colour; after the icon, a probe
    // filled with the same Graphics must land where the caller's own state puts it, in its colour.
    const juce::Colour probeColour {0xffff0000};
    const juce::Rectangle<float> box {10.0f, 10.0f, 60.0f, 60.0f}; // caller's coordinates
    const juce::Rectangle<int> probe {80, 76, 12, 9};              // caller's coordinates
    const juce::Point<int> origin {7, 3};                          // caller's origin in the image
    const juce::Rectangle<int> callerClip {0, 0, 110, 110};        // caller's coordinates
    const juce::Rectangle<int> probeInImage = probe + origin;      // (87, 79, 12, 9)

    for (const auto type : allTypes())
    {
        SCOPED_TRACE(quenda::art::label(type));
        auto image = blankImage(130, 130);
        {
            juce::Graphics g(image);
            g.setOrigin(origin);
            g.reduceClipRegion(callerClip);
            g.setColour(probeColour);
            quenda::art::draw(g, type, box, callerColour);
            EXPECT_EQ(g.getClipBounds().toString(), callerClip.toString());
            g.fillRect(probe);
        }

        // The probe's pixels, looked for only right of and below the icon's box so the icon
        // itself cannot be mistaken for them.
        const auto probePixels =
            inkBounds(image.getClippedImage({80, 75, 50, 55}),
                      [probeColour](juce::Colour c) { return sameColour(c, probeColour, 0); });
        EXPECT_EQ((probePixels + juce::Point<int>(80, 75)).toString(), probeInImage.toString());

        // The icon itself was drawn under the caller's origin: its box in the image is (17, 13, 60, 60),
        // give or take a pixel of antialiasing and, above, the trombone's bell.
        const auto ink = inkBounds(image.getClippedImage({0, 0, 86, 78}), anyInk);
        EXPECT_GE(ink.getX(), 17 - 2);
        EXPECT_GE(ink.getY(), 13 - 3);
        EXPECT_LE(ink.getRight(), 77 + 2);
        EXPECT_LE(ink.getBottom(), 73 + 2);
    }
}

//==============================================================================
TEST(Artwork, FixedColoursSitWhereTheConstructionPutsThem)
{
    // Design points well inside one shape, away from every other; a 200 × 200 box at the image's
    // origin, so the pixel holding design point (u, v) is (2u, 2v).
    const juce::Colour dark {0xff10171b}, silver {0xffc4d2d1}, wood {0xffb5743c};
    const struct
    {
        const char* what;
        Type type;
        float u, v;
        juce::Colour expected;
    } cases[] {
        {"violin fingerboard between the middle strings", Type::violin, 50.1f, 40.0f, dark},
        {"double bass fingerboard", Type::doubleBass, 50.1f, 30.0f, dark},
        {"no endpin below a violin", Type::violin, 50.0f, 97.0f, juce::Colours::transparentBlack},
        {"no endpin below a viola", Type::viola, 50.0f, 97.0f, juce::Colours::transparentBlack},
        {"cello endpin", Type::cello, 50.0f, 97.0f, silver},
        {"double bass endpin", Type::doubleBass, 50.0f, 97.0f, silver},
        {"piano white key below the black keys", Type::grandPiano, 26.0f, 85.0f, juce::Colour(0xffe1ded1)},
        {"piano first black key", Type::grandPiano, 28.0f, 75.0f, dark},
        {"piano: no black key after the third white key", Type::grandPiano, 38.0f, 75.0f,
         juce::Colour(0xffe1ded1)},
        {"trumpet mouthpiece", Type::trumpet, 8.0f, 40.0f, silver},
        {"harp base", Type::harp, 50.0f, 95.5f, wood},
        {"front drum shell below its head", Type::percussion, 52.0f, 88.0f, wood.darker(0.35f)},
        {"choir: middle head", Type::choir, 52.0f, 25.5f, callerColour},
        {"choir: middle robe", Type::choir, 52.0f, 62.0f, callerColour.darker(0.3f)},
        {"audio source tweeter", Type::audioSource, 50.0f, 30.0f, callerColour},
        {"audio source cabinet", Type::audioSource, 30.0f, 80.0f, callerColour.withAlpha(0.25f)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto image = render(c.type, {0.0f, 0.0f, 200.0f, 200.0f}, 200, 200);
        const auto pixel = image.getPixelAt(static_cast<int>(2.0f * c.u), static_cast<int>(2.0f * c.v));
        EXPECT_TRUE(sameColour(pixel, c.expected, 2))
            << "pixel " << pixel.toDisplayString(true) << ", expected " << c.expected.toDisplayString(true);
    }
}

TEST(Artwork, OnlyChoirAndAudioSourceTakeTheCallersColour)
{
    const juce::Rectangle<float> box {0.0f, 0.0f, 80.0f, 80.0f};
    for (const auto type : allTypes())
    {
        SCOPED_TRACE(quenda::art::label(type));
        const bool usesColour = type == Type::choir || type == Type::audioSource;
        EXPECT_EQ(samePixels(render(type, box, 80, 80, juce::Colour(0xffd04040)),
                             render(type, box, 80, 80, juce::Colour(0xff40d040))),
                  ! usesColour);
    }
}

TEST(Artwork, OboeAndClarinetAreAlikeAndEveryOtherPairDiffers)
{
    const juce::Rectangle<float> box {0.0f, 0.0f, 64.0f, 64.0f};
    std::vector<juce::Image> images;
    for (const auto type : allTypes())
        images.push_back(render(type, box, 64, 64));

    for (size_t a = 0; a < images.size(); ++a)
        for (size_t b = a + 1; b < images.size(); ++b)
        {
            const auto first = static_cast<Type>(a), second = static_cast<Type>(b);
            SCOPED_TRACE(quenda::art::label(first) + " and " + quenda::art::label(second));
            const bool alike = first == Type::oboe && second == Type::clarinet;
            EXPECT_EQ(samePixels(images[a], images[b]), alike);
        }
}

TEST(Artwork, ValuesBeyondTheEnumerationDrawTheAudioSource)
{
    const juce::Rectangle<float> box {4.0f, 4.0f, 50.0f, 50.0f};
    const auto audioSource = render(Type::audioSource, box, 60, 60);
    for (const int value : {16, 17, 255})
    {
        SCOPED_TRACE(value);
        EXPECT_TRUE(samePixels(render(static_cast<Type>(value), box, 60, 60), audioSource));
    }
}

TEST(Artwork, EmptyBoxDrawsNothing)
{
    for (const auto type : allTypes())
    {
        const auto image = render(type, {10.0f, 10.0f, 0.0f, 20.0f}, 40, 40);
        EXPECT_TRUE(inkBounds(image, anyInk).isEmpty()) << quenda::art::label(type);
    }
}

//==============================================================================
TEST(Artwork, ContactSheetOnRequest)
{
    const auto* path = std::getenv("QUENDA_ARTWORK_SNAPSHOT");
    if (path == nullptr)
        GTEST_SKIP() << "set QUENDA_ARTWORK_SNAPSHOT=file.png for a picture of every icon";

    // Four rows of four large icons with their labels, then every icon at the stage token's size
    // (54 x 52) with the track list's (14 x 18) beside it, in two rows of eight.
    constexpr int cell = 180, columns = 4;
    const juce::Colour accent {0xffd6bc86};
    auto sheet = juce::Image(juce::Image::ARGB, columns * cell, 4 * cell + 148, true);
    {
        juce::Graphics g(sheet);
        g.fillAll(juce::Colour(0xff1a2227));
        g.setFont(quenda::look::fontOfHeight(14.0f));
        for (const auto type : allTypes())
        {
            const int index = static_cast<int>(type);
            juce::Rectangle<int> area {(index % columns) * cell, (index / columns) * cell, cell, cell};
            quenda::art::draw(g, type, area.reduced(25, 10).withTrimmedBottom(12).toFloat(), accent);
            g.setColour(juce::Colour(0xff8c9a9e));
            g.drawText(quenda::art::label(type), area.removeFromBottom(22), juce::Justification::centred);

            const float x = 10.0f + 88.0f * static_cast<float>(index % 8);
            const float y = 4.0f * cell + 10.0f + 64.0f * static_cast<float>(index / 8);
            quenda::art::draw(g, type, {x, y, 54.0f, 52.0f}, accent);
            quenda::art::draw(g, type, {x + 62.0f, y + 17.0f, 14.0f, 18.0f}, accent);
        }
    }
    const juce::File target {juce::String(path)};
    target.deleteFile();
    juce::FileOutputStream stream(target);
    ASSERT_TRUE(stream.openedOk());
    EXPECT_TRUE(juce::PNGImageFormat().writeImageToStream(sheet, stream));
}

} // namespace
