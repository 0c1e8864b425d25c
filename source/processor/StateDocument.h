#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** The saved form of a track: property names of the state tree, the reading of host state blobs
    and preset files, and the checks that make any bytes safe to restore. */
namespace quenda::state
{

/** Track properties kept on the state tree. */
inline const juce::Identifier trackName {"trackName"};
inline const juce::Identifier trackColour {"trackColour"};
inline const juce::Identifier instrumentArtwork {"instrumentArtwork"};
inline const juce::Identifier impulsePath {"impulsePath"};

/** The extension of track preset files. */
inline const juce::String presetExtension {".quenda"};

/** Deepest element nesting a state document may have; real documents are a few levels deep. */
constexpr int maxNesting = 64;

/** Largest preset file that is read. */
constexpr juce::int64 maxPresetBytes = 16 * 1024 * 1024;

/** Whether bytes are well-formed UTF-8 up to the length or the first zero byte. The framework's
    text classes trust their input, so bytes from outside are checked before they become text. */
bool isValidUtf8(const char* data, std::size_t length);

/** Parses UTF-8 bytes as a state document; null for bytes that are not well-formed UTF-8, not
    XML of the plug-in's kind, or nest too deeply. */
std::unique_ptr<juce::XmlElement> parseUtf8(const char* data, std::size_t length);

/** Parses XML text into an element; null for text that is not XML or nests too deeply. */
std::unique_ptr<juce::XmlElement> parseText(const juce::String& text);

/** Decodes a host state blob (the framework's binary XML wrapper); null when it holds no usable
    XML. Accepts any bytes. */
std::unique_ptr<juce::XmlElement> parseStateBlob(const void* data, int sizeInBytes);

/** Rewrites every stored parameter value as a plain number: the number its text starts with (0
    when none), or the parameter's default when that is not finite in single precision. So a
    damaged document cannot put NaN or infinity into the engine; out-of-range finite values are
    left for the parameters' own ranges to clamp. */
void sanitise(juce::XmlElement& state);

/** The artwork stored on a state tree: -1 when absent, otherwise clamped to -1 .. 15. */
int artworkOf(const juce::ValueTree& state);

/** The track colour stored on a state tree (hexadecimal ARGB, as the colour writes itself), or
    the fallback when there is none. */
juce::Colour colourOf(const juce::ValueTree& state, juce::Colour fallback);

/** The file a preset is written to: the chosen file with its extension replaced by ".quenda". */
juce::File presetFileFor(const juce::File& chosen);

} // namespace quenda::state
