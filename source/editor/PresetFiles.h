#pragma once

#include <juce_core/juce_core.h>

/** The editor's track-preset file rules, apart from any dialog. */
namespace quenda::editor
{

/** The file a preset chosen under this name is written to: the name with ".quenda" as its
    extension. */
juce::File presetTarget(const juce::File& chosen);

/** Whether saving under the chosen name would replace a file the save dialog did not warn about:
    the target differs from the chosen file (its extension was replaced) and exists. */
bool replacesUnwarnedFile(const juce::File& chosen);

/** The question asked before replacing such a file. */
juce::String replaceQuestion(const juce::File& target);

} // namespace quenda::editor
