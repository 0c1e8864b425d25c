#include "processor/StateDocument.h"

#include "parameters/Parameters.h"
#include "processor/XmlReader.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace quenda::state
{

bool isValidUtf8(const char* data, std::size_t length)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    std::size_t i = 0;
    while (i < length && bytes[i] != 0)
    {
        const unsigned char lead = bytes[i];
        std::size_t extra = 0;
        unsigned char low = 0x80, high = 0xbf; // allowed range of the first continuation byte

        if (lead < 0x80)
            extra = 0;
        else if (lead >= 0xc2 && lead <= 0xdf)
            extra = 1;
        else if (lead == 0xe0)
            extra = 2, low = 0xa0;
        else if ((lead >= 0xe1 && lead <= 0xec) || lead == 0xee || lead == 0xef)
            extra = 2;
        else if (lead == 0xed)
            extra = 2, high = 0x9f;
        else if (lead == 0xf0)
            extra = 3, low = 0x90;
        else if (lead >= 0xf1 && lead <= 0xf3)
            extra = 3;
        else if (lead == 0xf4)
            extra = 3, high = 0x8f;
        else
            return false;

        if (i + extra >= length && extra > 0)
            return false;

        for (std::size_t k = 1; k <= extra; ++k)
        {
            const unsigned char c = bytes[i + k];
            const unsigned char lo = k == 1 ? low : 0x80;
            const unsigned char hi = k == 1 ? high : 0xbf;
            if (c < lo || c > hi)
                return false;
        }
        i += extra + 1;
    }
    return true;
}

std::unique_ptr<juce::XmlElement> parseUtf8(const char* data, std::size_t length)
{
    if (data == nullptr || ! isValidUtf8(data, length))
        return nullptr;

    std::size_t end = 0;
    while (end < length && data[end] != 0)
        ++end;
    return readXml(data, end, maxNesting);
}

std::unique_ptr<juce::XmlElement> parseText(const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    return readXml(utf8, std::strlen(utf8), maxNesting);
}

std::unique_ptr<juce::XmlElement> parseStateBlob(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return nullptr;

    // The framework's wrapper: a magic number, the text length, then the UTF-8 text.
    constexpr juce::uint32 magic = 0x21324356;
    if (juce::ByteOrder::littleEndianInt(data) != magic)
        return nullptr;

    const auto storedLength =
        static_cast<int>(juce::ByteOrder::littleEndianInt(juce::addBytesToPointer(data, 4)));
    const int length = juce::jmin(sizeInBytes - 8, storedLength);
    if (length <= 0)
        return nullptr;

    return parseUtf8(static_cast<const char*>(data) + 8, static_cast<std::size_t>(length));
}

namespace
{
/** The number a text starts with, as the C library reads it (0 when it starts with none). The
    framework's own readers overflow on absurd exponents and digit runs; this one cannot. */
double leadingNumber(const juce::String& text)
{
    const auto utf8 = text.trimStart().toStdString();
    return std::strtod(utf8.c_str(), nullptr);
}
} // namespace

void sanitise(juce::XmlElement& state)
{
    for (auto* child : state.getChildIterator())
    {
        // Every child that names a parameter is read as one, whatever its tag.
        if (! child->hasAttribute("value"))
            continue;

        const auto id = child->getStringAttribute("id");
        for (const auto& row : specs)
        {
            if (id != row.id)
                continue;

            // Rewritten as a plain number, so that what reads it next sees nothing unusual.
            const auto value = leadingNumber(child->getStringAttribute("value"));
            const bool usable = std::isfinite(value) && std::isfinite(static_cast<float>(value));
            child->setAttribute("value", usable ? value : static_cast<double>(row.defaultValue));
            break;
        }
    }
}

int artworkOf(const juce::ValueTree& state)
{
    if (! state.hasProperty(instrumentArtwork))
        return -1;
    const auto value = leadingNumber(state.getProperty(instrumentArtwork).toString());
    if (! (value >= 0.0))
        return -1; // negative, or not a number at all
    return value > 15.0 ? 15 : static_cast<int>(value);
}

juce::Colour colourOf(const juce::ValueTree& state, juce::Colour fallback)
{
    if (! state.hasProperty(trackColour))
        return fallback;

    // Hexadecimal ARGB; other characters are skipped and the last eight digits count.
    juce::uint32 argb = 0;
    for (auto p = state.getProperty(trackColour).toString().getCharPointer(); ! p.isEmpty();)
    {
        const int digit = juce::CharacterFunctions::getHexDigitValue(p.getAndAdvance());
        if (digit >= 0)
            argb = (argb << 4) | static_cast<juce::uint32>(digit);
    }
    return juce::Colour(argb);
}

juce::File presetFileFor(const juce::File& chosen)
{
    return chosen.withFileExtension(presetExtension);
}

} // namespace quenda::state
