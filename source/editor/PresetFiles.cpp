/*
 * Works out which file a chosen track preset is written to and whether saving there would replace
 * a file the save dialog never warned about. The naming rule itself comes from
 * state::presetFileFor.
 */
#include "editor/PresetFiles.h"

#include "processor/StateDocument.h"

namespace quenda::editor
{

juce::File presetTarget(const juce::File& chosen)
{
    return state::presetFileFor(chosen);
}

bool replacesUnwarnedFile(const juce::File& chosen)
{
    const auto target = presetTarget(chosen);
    // A target equal to the chosen file was already offered to the dialog, so only a renamed
    // target that already exists counts.
    return target != chosen && target.exists();
}

juce::String replaceQuestion(const juce::File& target)
{
    return "\"" + target.getFileName() + "\" already exists in \"" + target.getParentDirectory().getFileName()
           + "\". Replace it?";
}

} // namespace quenda::editor
