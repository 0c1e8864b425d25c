/*
 * Turns one processor's state into preset text and back. savePreset writes that text to the chosen
 * path with the preset extension. loadPreset checks the file's kind and size, parses its bytes
 * with the strict reader and optionally drops the impulse path. It then wraps the document in the
 * framework's binary form, so the processor restores it through setStateInformation, just as it
 * would a host's state.
 */
#include "processor/TrackPreset.h"

#include "processor/PluginProcessor.h"
#include "processor/StateDocument.h"

#include <filesystem>

namespace quenda::state
{

juce::String presetText(QuendaProcessor& processor)
{
    const auto xml = processor.createStateXml();
    return xml != nullptr ? xml->toString() : juce::String();
}

juce::Result savePreset(QuendaProcessor& processor, const juce::File& chosen, juce::File* writtenFile)
{
    const auto text = presetText(processor);
    // A default File means nothing was chosen, which counts as success and writes nothing.
    if (chosen == juce::File())
        return juce::Result::ok();
    if (text.isEmpty())
        return juce::Result::fail("Could not save the track preset");

    const auto target = presetFileFor(chosen);
    // Written as plain UTF-8 without a byte-order mark, with line-feed endings.
    if (! target.replaceWithText(text, false, false, "\n"))
        return juce::Result::fail("Could not write the track preset " + target.getFullPathName());

    if (writtenFile != nullptr)
        *writtenFile = target;
    return juce::Result::ok();
}

juce::Result loadPreset(QuendaProcessor& processor, const juce::File& file, bool withImpulse)
{
    std::error_code error;
    // The filesystem check also turns away special files such as pipes, and it reports failure
    // through error instead of throwing.
    if (! file.existsAsFile()
        || ! std::filesystem::is_regular_file(file.getFullPathName().toStdString(), error))
        return juce::Result::fail("Preset file is missing: " + file.getFullPathName());
    // Checked before reading, so an oversized file is never loaded into memory.
    if (file.getSize() > maxPresetBytes)
        return juce::Result::fail("Not a Quenda track preset: " + file.getFullPathName());

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData(bytes))
        return juce::Result::fail("Could not read the preset file " + file.getFullPathName());

    const auto xml = parseUtf8(static_cast<const char*>(bytes.getData()), bytes.getSize());
    if (xml == nullptr || ! xml->hasTagName("QuendaState"))
        return juce::Result::fail("Not a Quenda track preset: " + file.getFullPathName());

    if (! withImpulse)
        xml->removeAttribute(impulsePath);

    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary(*xml, blob);
    processor.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
    return juce::Result::ok();
}

} // namespace quenda::state
