#pragma once

#include <juce_graphics/juce_graphics.h>

/** The instrument icons that stand for tracks and layout symbols: vector drawings in a 100 × 100
    design box, made of paths, ellipses, rectangles and lines, so they need no image files. */
namespace quenda::art
{

/** The sixteen icon types. The values are stored as plain integers in a token's "artwork" property
    (-1 there means "guess from the name"), so their order is fixed. */
enum class Type : int
{
    violin = 0,
    viola,
    cello,
    doubleBass,
    flute,
    oboe,
    clarinet,
    bassoon,
    frenchHorn,
    trumpet,
    trombone,
    percussion,
    harp,
    grandPiano,
    choir,
    audioSource
};

/** How many icon types there are: valid stored values are 0 … numTypes - 1. */
constexpr int numTypes = 16;

/** The type's label as the artwork choice shows it ("Double bass", "French horn", …); "Audio source"
    for a value outside the enumeration. */
juce::String label(Type type);

/** Guesses the icon type from a track or symbol name in English or Russian, ignoring case. The first
    keyword found anywhere in the name decides, in a fixed order that settles overlaps (a
    contrabassoon is a double bass, a violoncello a cello, an English horn a French horn); a name
    with no keyword is an audio source. */
Type infer(const juce::String& name);

/** Paints the icon of `type` so that its 100 × 100 design box fills `box`, stretched unevenly when
    the box is not square, with strokes scaling with it. Only the choir and the audio source use
    `colour`; the other icons have fixed colours. A value beyond the enumeration draws the audio
    source. The graphics context's transform, clip and fill are as they were on return. */
void draw(juce::Graphics& g, Type type, juce::Rectangle<float> box, juce::Colour colour);

} // namespace quenda::art
