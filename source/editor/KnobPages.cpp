/*
 * Derives each knob's caption, linear range, reset value and text conversions from the parameter
 * spec table. knobBinding bundles these and applyKnobBinding installs them on a slider. The mode
 * and profile parameters show and parse as choice names, and other stepped 0 to 1 switches as On
 * or Off. For live view, isLinkedWrite decides whether a change reaches the selected track's scene
 * group, and selectedTrackId finds that track's id.
 */
#include "editor/KnobPages.h"

#include <cmath>

namespace quenda::editor
{

namespace
{
constexpr std::array<const char*, 5> profileNames {"Omni", "Soft", "Medium", "Focused", "Generic"};
constexpr std::array<const char*, 3> modeNames {"Classical", "Scoring", "Pop"};

const ParameterSpec& rowOf(int parameterIndex) noexcept
{
    jassert(parameterIndex >= 0 && parameterIndex < numParameters);
    return specs[static_cast<std::size_t>(parameterIndex)];
}

/** The choice nearest to value, halves going away from zero, limited to 0 .. last (0 for a value
    that is not a number). */
std::size_t nearestChoice(double value, std::size_t last) noexcept
{
    // std::round sends halves away from zero, so 1.5 picks choice 2 and 0.4 picks 0. The negated
    // comparison also sends NaN to 0, because every comparison with NaN is false.
    const double rounded = std::round(value);
    if (! (rounded > 0.0))
        return 0;
    if (rounded >= static_cast<double>(last))
        return last;
    return static_cast<std::size_t>(rounded);
}

/** Index of the name equal to text ignoring case, or -1. */
template <std::size_t size>
int indexOfName(const std::array<const char*, size>& names, const juce::String& text)
{
    for (std::size_t i = 0; i < size; ++i)
        if (text.equalsIgnoreCase(names[i]))
            return static_cast<int>(i);
    return -1;
}
} // namespace

int knobPageForItemId(int itemId, int currentPage) noexcept
{
    // Item ids start at 1, so id 3 opens page 2, while id 0 or 8 leaves currentPage unchanged.
    return (itemId >= 1 && itemId <= numKnobPages) ? itemId - 1 : currentPage;
}

juce::String knobCaption(int parameterIndex)
{
    return juce::String(rowOf(parameterIndex).name).toUpperCase();
}

juce::NormalisableRange<double> knobRange(int parameterIndex)
{
    const auto& row = rowOf(parameterIndex);
    return {static_cast<double>(row.minimum), static_cast<double>(row.maximum), static_cast<double>(row.step),
            1.0};
}

double knobResetValue(int parameterIndex) noexcept
{
    return static_cast<double>(rowOf(parameterIndex).defaultValue);
}

juce::String knobText(int parameterIndex, double value)
{
    // The two named parameters are handled before the spec row is read, so no number or On/Off
    // text ever applies to them.
    if (parameterIndex == index::mode)
        return modeNames[nearestChoice(value, modeNames.size() - 1)];
    if (parameterIndex == index::profile)
        return profileNames[nearestChoice(value, profileNames.size() - 1)];

    const auto& row = rowOf(parameterIndex);
    if (row.step > 0.0f)
    {
        // Exactly 0.5 shows "Off", since the test is strictly greater.
        if (row.minimum == 0.0f && row.maximum == 1.0f)
            return value > 0.5 ? "On" : "Off";
        return juce::String(value);
    }
    return juce::String(value, 2);
}

double knobValueFromText(int parameterIndex, const juce::String& text)
{
    const auto typed = text.trim();

    // A name is tried only on its own parameter and a miss falls through, so typing "2" on the
    // mode knob still parses as the number 2.
    if (parameterIndex == index::profile)
        if (const int choice = indexOfName(profileNames, typed); choice >= 0)
            return choice;
    if (parameterIndex == index::mode)
        if (const int choice = indexOfName(modeNames, typed); choice >= 0)
            return choice;

    if (typed.equalsIgnoreCase("On"))
        return 1.0;
    if (typed.equalsIgnoreCase("Off"))
        return 0.0;
    // Text with no leading number, such as "Classical" typed on any knob other than mode, yields
    // 0.
    return typed.getDoubleValue();
}

KnobBinding knobBinding(int parameterIndex)
{
    KnobBinding binding;
    binding.parameterIndex = parameterIndex;
    binding.caption = knobCaption(parameterIndex);
    binding.range = knobRange(parameterIndex);
    binding.resetValue = knobResetValue(parameterIndex);
    binding.textFromValue = [parameterIndex](double value) { return knobText(parameterIndex, value); };
    binding.valueFromText = [parameterIndex](const juce::String& text)
    { return knobValueFromText(parameterIndex, text); };
    return binding;
}

void applyKnobBinding(juce::Slider& knob, const KnobBinding& binding)
{
    // A whole new range also drops any mapping functions a parameter attachment installed.
    knob.setNormalisableRange(binding.range);
    knob.setDoubleClickReturnValue(true, binding.resetValue);
    knob.textFromValueFunction = binding.textFromValue;
    knob.valueFromTextFunction = binding.valueFromText;
    knob.updateText();
}

bool isLinkedWrite(int parameterIndex, float thisInstanceGroupLink) noexcept
{
    switch (parameterIndex)
    {
        case index::micX:
        case index::micY:
        case index::micZ:
        case index::globalWet:
        case index::mode:
        case index::micYaw:
            return true;
        case index::decay:
        case index::damping:
        case index::size:
            // Room controls follow the group only while this instance's link switch is on; the
            // other cases ignore that value.
            return isSwitchOn(thisInstanceGroupLink);
        default:
            return false;
    }
}

LiveKnobWrite liveKnobWrite(const juce::String& trackId, int parameterIndex, double knobValue,
                            float thisInstanceGroupLink)
{
    return {trackId, parameterIndex, static_cast<float>(knobValue),
            isLinkedWrite(parameterIndex, thisInstanceGroupLink)};
}

juce::String selectedTrackId(const juce::ValueTree& stageModel, int selectedIndex)
{
    // An out-of-range index gives an invalid child, whose missing "id" converts to an empty
    // string.
    return stageModel.getChild(selectedIndex).getProperty("id").toString();
}

} // namespace quenda::editor
