#include "processor/StateDocument.h"

#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <filesystem>

namespace quenda::state
{

bool nestingWithin(const juce::String& text, int maxDepth)
{
    int depth = 0;
    bool inTag = false;
    juce::juce_wchar quote = 0;

    auto p = text.getCharPointer();
    juce::juce_wchar previous = 0;
    while (! p.isEmpty())
    {
        const auto c = p.getAndAdvance();
        if (inTag)
        {
            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
                quote = c;
            else if (c == '>')
            {
                inTag = false;
                if (previous == '/')
                    --depth;
            }
        }
        else if (c == '<')
        {
            const auto next = *p;
            if (next == '/')
                --depth;
            else if (next != '!' && next != '?')
            {
                inTag = true;
                if (++depth > maxDepth)
                    return false;
            }
        }
        previous = c;
    }
    return true;
}

std::unique_ptr<juce::XmlElement> parseText(const juce::String& text)
{
    if (! nestingWithin(text, maxNesting))
        return nullptr;
    return juce::parseXML(text);
}

std::unique_ptr<juce::XmlElement> parseStateBlob(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return nullptr;

    // The framework's wrapper: a magic number, the text length, then the UTF-8 text.
    constexpr juce::uint32 magic = 0x21324356;
    if (juce::ByteOrder::littleEndianInt(data) != magic)
        return nullptr;

    const auto storedLength = static_cast<int>(juce::ByteOrder::littleEndianInt(juce::addBytesToPointer(data, 4)));
    const int length = juce::jmin(sizeInBytes - 8, storedLength);
    if (length <= 0)
        return nullptr;

    const auto* text = static_cast<const char*>(data) + 8;
    return parseText(juce::String::fromUTF8(text, length));
}

void sanitise(juce::XmlElement& state)
{
    for (auto* child : state.getChildIterator())
    {
        if (! child->hasTagName("PARAM"))
            continue;

        const auto id = child->getStringAttribute("id");
        for (const auto& spec : specs)
        {
            if (id != spec.id)
                continue;
            if (! child->hasAttribute("value"))
                break;

            const auto value = child->getDoubleAttribute("value");
            if (! std::isfinite(value) || ! std::isfinite(static_cast<float>(value)))
                child->setAttribute("value", static_cast<double>(spec.defaultValue));
            break;
        }
    }
}

int artworkOf(const juce::ValueTree& state)
{
    if (! state.hasProperty(instrumentArtwork))
        return -1;
    const auto value = static_cast<int>(state.getProperty(instrumentArtwork));
    return value < 0 ? -1 : juce::jmin(value, 15);
}

juce::File presetFileFor(const juce::File& chosen)
{
    return chosen.withFileExtension(presetExtension);
}

juce::Result savePreset(QuendaProcessor& processor, const juce::File& chosen, juce::File* writtenFile)
{
    // Refreshes the track name, colour and artwork on the tree from the scene.
    juce::MemoryBlock refreshed;
    processor.getStateInformation(refreshed);

    if (chosen == juce::File())
        return juce::Result::ok();

    auto xml = processor.getValueTreeState().copyState().createXml();
    if (xml == nullptr)
        return juce::Result::fail("Could not save the track preset");

    const auto target = presetFileFor(chosen);
    if (! xml->writeTo(target))
        return juce::Result::fail("Could not write the track preset " + target.getFullPathName());

    if (writtenFile != nullptr)
        *writtenFile = target;
    return juce::Result::ok();
}

juce::Result loadPreset(QuendaProcessor& processor, const juce::File& file)
{
    std::error_code error;
    if (! file.existsAsFile() || ! std::filesystem::is_regular_file(file.getFullPathName().toStdString(), error))
        return juce::Result::fail("Preset file is missing: " + file.getFullPathName());
    if (file.getSize() > maxPresetBytes)
        return juce::Result::fail("Not a Quenda track preset: " + file.getFullPathName());

    const auto xml = parseText(file.loadFileAsString());
    if (xml == nullptr || ! xml->hasTagName("QuendaState"))
        return juce::Result::fail("Not a Quenda track preset: " + file.getFullPathName());

    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary(*xml, blob);
    processor.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
    return juce::Result::ok();
}

} // namespace quenda::state
