#pragma once

// The inspector's knob bank, apart from its window: which parameter each of the six knobs shows on
// each of the seven pages, the caption, range, text and parse function a knob takes from that
// parameter, where a double-click returns it to, and whether a knob turned in live view writes to
// the selected track alone or to its whole scene group. What a knob shows for a live track and
// whether it is enabled for an output are the live scene's (LiveScene.h).

#include "parameters/Parameters.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace quenda::editor
{

/** Number of knob pages. */
constexpr int numKnobPages = 7;

/** Number of knobs in the bank. */
constexpr int knobsPerPage = 6;

/** The parameter indices of one page, knob by knob. */
using KnobRow = std::array<int, knobsPerPage>;

/** The page table: the parameter on each knob of each page. Knobs 0 and 1 sit in the top row, 2
    and 3 in the middle row, 4 and 5 in the bottom row, left before right. */
inline constexpr std::array<KnobRow, numKnobPages> knobPages {{
    {index::gain, index::wet, index::width, index::decay, index::damping, index::size},
    {index::x, index::depth, index::height, index::yaw, index::pitch, index::roll},
    {index::profile, index::autoaim, index::air, index::distance, index::directivity, index::invertWet},
    {index::micX, index::micY, index::micZ, index::micYaw, index::predelay, index::globalWet},
    {index::mute, index::solo, index::bypass, index::hidden, index::group, index::groupLink},
    {index::mode, index::wetLow, index::wetHigh, index::decay, index::damping, index::useIR},
    {index::hoaStereo, index::maxRE, index::lfeGain, index::fieldYaw, index::gain, index::wet},
}};

/** The page names in page order; the page box's item id of a page is the page plus one. */
inline constexpr std::array<const char*, numKnobPages> knobPageNames {
    "Mix controls",          "Position / rotation", "Direct sound",  "Microphone",
    "Channel / scene group", "Room / wet EQ",       "Spatial output"};

/** The page chosen by an item id of the page box (id 1 is page 0). An id that names no page, such
    as the 0 of an empty selection, keeps the current page. */
int knobPageForItemId(int itemId, int currentPage) noexcept;

/** Caption of a knob showing parameter parameterIndex (0 .. 37): the parameter's name in upper
    case, so "Channel dB" reads CHANNEL DB. */
juce::String knobCaption(int parameterIndex);

/** The knob's range for a parameter: the parameter's minimum, maximum and step (0 continuous,
    1 whole numbers), linear (skew 1). */
juce::NormalisableRange<double> knobRange(int parameterIndex);

/** Where a double-click returns a knob showing this parameter: the parameter's own default. */
double knobResetValue(int parameterIndex) noexcept;

/** The text a knob shows for value v of a parameter: the mix mode and radiation profile by name
    (v rounded to the nearest choice, halves away from zero, limited to the list); any other
    stepped switch of range 0 .. 1 as "On" above 0.5, else "Off"; any other stepped parameter in
    the framework's default number text (whole values without a decimal point); a continuous
    parameter with exactly two decimals. */
juce::String knobText(int parameterIndex, double value);

/** The value a knob takes from a typed text, ignoring case and surrounding spaces: a radiation
    profile or mix mode name on the knob of that parameter, "On" (1) or "Off" (0) on any knob,
    otherwise the text's leading number (0 when it has none). The knob limits the result to its
    range. */
double knobValueFromText(int parameterIndex, const juce::String& text);

/** Everything a knob takes from the parameter it shows. */
struct KnobBinding
{
    int parameterIndex = 0;
    juce::String caption;
    juce::NormalisableRange<double> range;
    double resetValue = 0.0;
    std::function<juce::String(double)> textFromValue;
    std::function<double(const juce::String&)> valueFromText;
};

/** The binding of a knob to parameter parameterIndex (0 .. 37). */
KnobBinding knobBinding(int parameterIndex);

/** Gives a knob the range, double-click value, text and parse functions of its binding, and
    refreshes its text; the knob's value is only limited to the new range, without notification.
    The double-click value is always the bound parameter's own default, whatever an earlier binding
    or attachment set. With a parameter attachment (layout mode), call it after creating the
    attachment, so that the binding's texts replace the attachment's. The caption and the knob's
    value-change callback are left to the caller. */
void applyKnobBinding(juce::Slider& knob, const KnobBinding& binding);

/** Whether a knob change of parameter parameterIndex, made in live view, is written to every track
    of the selected track's scene group (true) or to the selected track alone (false). The
    microphone, the room balance offset and the mix mode always reach the group; decay, absorption
    and room scale do so while this instance's own "Link room controls" value is above 0.5;
    everything else stays with the one track. */
bool isLinkedWrite(int parameterIndex, float thisInstanceGroupLink) noexcept;

/** One knob change in live view, as it is handed to SharedScene::set. */
struct LiveKnobWrite
{
    juce::String trackId;
    int parameterIndex = 0;
    float value = 0.0f;
    bool link = false;
};

/** The scene write for a knob change in live view: the knob's value as a float, sent to the track
    with id trackId (the track that was selected when the edit began), with the link flag of
    isLinkedWrite. An empty id reaches no track. */
LiveKnobWrite liveKnobWrite(const juce::String& trackId, int parameterIndex, double knobValue,
                            float thisInstanceGroupLink);

/** The "id" of child selectedIndex of the stage model, or an empty string when there is no such
    child (an empty group). */
juce::String selectedTrackId(const juce::ValueTree& stageModel, int selectedIndex);

} // namespace quenda::editor
