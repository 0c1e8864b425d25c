/*
 * Turns the shared scene's track snapshots into a "LiveScene" tree with one Instrument child per
 * track, and answers the inspector's questions about that tree. knobValue, tokenColour and
 * describeInspector read the properties back, falling back to defaults for missing ones or an
 * out-of-range selection. indexOfId and carrySelection find a track again by "id". The edit
 * helpers change a token handle and return what the scene should be told, or nothing without a
 * token.
 */
#include "editor/LiveScene.h"

#include <algorithm>

namespace quenda::editor
{

juce::Identifier token::control(int knob)
{
    // Knob 3 gives "control3"; instrumentFor writes this same name and knobValue reads it.
    return juce::Identifier("control" + juce::String(knob));
}

namespace
{
/** The stored form of a parameter value: the double of the snapshot's float. */
double parameterValue(const TrackSnapshot& track, int index)
{
    // The index is not bounds-checked; callers here pass fixed parameter indices or ones already
    // checked against numParameters.
    return static_cast<double>(track.values[static_cast<std::size_t>(index)]);
}

juce::ValueTree instrumentFor(const TrackSnapshot& track, const KnobParameters& knobs)
{
    juce::ValueTree child(token::type);
    child.setProperty(token::id, track.id, nullptr);
    child.setProperty(token::name, track.name, nullptr);
    child.setProperty(token::output, track.output, nullptr);
    child.setProperty(token::artwork, track.artwork, nullptr);
    child.setProperty(token::x, parameterValue(track, index::x), nullptr);
    child.setProperty(token::depth, parameterValue(track, index::depth), nullptr);
    child.setProperty(token::colour, track.colour.toString(), nullptr);
    child.setProperty(token::hidden, isSwitchOn(track.values[index::hidden]), nullptr);
    child.setProperty(token::peak, static_cast<double>(track.peak), nullptr);
    child.setProperty(token::width, parameterValue(track, index::width), nullptr);
    child.setProperty(token::size, parameterValue(track, index::size), nullptr);
    child.setProperty(token::height, parameterValue(track, index::height), nullptr);
    child.setProperty(token::yaw, parameterValue(track, index::yaw), nullptr);
    child.setProperty(token::autoaim, parameterValue(track, index::autoaim), nullptr);
    child.setProperty(token::micX, parameterValue(track, index::micX), nullptr);
    child.setProperty(token::micY, parameterValue(track, index::micY), nullptr);
    child.setProperty(token::micZ, parameterValue(track, index::micZ), nullptr);
    child.setProperty(token::micYaw, parameterValue(track, index::micYaw), nullptr);

    for (int knob = 0; knob < numKnobs; ++knob)
    {
        const int parameter = knobs[static_cast<std::size_t>(knob)];
        // A knob whose parameter index is out of range gets no control property, so knobValue
        // later reads 0 for it.
        if (parameter >= 0 && parameter < numParameters)
            child.setProperty(token::control(knob), parameterValue(track, parameter), nullptr);
    }
    return child;
}
} // namespace

juce::ValueTree buildLiveScene(const std::vector<TrackSnapshot>& tracks, const KnobParameters& knobs)
{
    juce::ValueTree scene(token::liveScene);
    for (const auto& track : tracks)
        scene.appendChild(instrumentFor(track, knobs), nullptr);
    return scene;
}

int indexOfId(const juce::ValueTree& model, const juce::String& key)
{
    for (int i = 0; i < model.getNumChildren(); ++i)
        if (model.getChild(i).getProperty(token::id).toString() == key)
            return i;
    return -1;
}

int carrySelection(const juce::ValueTree& oldModel, int oldSelected, const juce::ValueTree& newModel)
{
    const auto previous = oldModel.getChild(oldSelected);
    if (! previous.isValid())
        return 0;

    const auto key = previous.getProperty(token::id).toString();
    int selected = 0;
    for (int i = 0; i < newModel.getNumChildren(); ++i)
        if (newModel.getChild(i).getProperty(token::id).toString() == key)
            selected = i;
    return selected;
}

bool isTokenRow(const juce::ValueTree& model, int row)
{
    return row >= 0 && row < model.getNumChildren();
}

double knobValue(const juce::ValueTree& tokenTree, int knob)
{
    return static_cast<double>(tokenTree.getProperty(token::control(knob), 0.0));
}

juce::Colour paletteColour(int index)
{
    const int clamped = std::clamp(index, 0, static_cast<int>(familyPalette.size()) - 1);
    return juce::Colour(familyPalette[static_cast<std::size_t>(clamped)]);
}

juce::Colour tokenColour(const juce::ValueTree& tokenTree)
{
    // A stored colour string wins over the family, so once cycleTokenColour has run, the family no
    // longer decides.
    if (tokenTree.hasProperty(token::colour))
        return juce::Colour::fromString(tokenTree.getProperty(token::colour).toString());
    return paletteColour(static_cast<int>(tokenTree.getProperty(token::family, 0)));
}

//==============================================================================
bool knobEnabledForOutput(int parameterIndex, const juce::String& outputText)
{
    // The prefix tests are case-sensitive. A "Stereo" output enables hoaStereo and maxRE but not
    // lfeGain; an "AmbiX" output disables all three; any other text enables maxRE and lfeGain
    // only.
    const bool stereo = outputText.startsWith("Stereo");
    const bool ambiX = outputText.startsWith("AmbiX");
    switch (parameterIndex)
    {
        case index::hoaStereo:
            return stereo;
        case index::maxRE:
            return ! ambiX;
        case index::lfeGain:
            return ! ambiX && ! stereo;
        default:
            return true;
    }
}

bool canLoadImpulse(int numOutputChannels, bool liveView, int selectedIndex, int activeIndex)
{
    // Only exactly two output channels qualify, and in the layout view the selection does not
    // matter.
    return numOutputChannels == 2 && (! liveView || selectedIndex == activeIndex);
}

int artworkItemId(int artwork)
{
    const int id = artwork + 2;
    // Artwork -1 maps to item 1 and 15 to item 17; 16 or -2 fall outside 1 .. 17 and select no
    // item.
    return id >= 1 && id <= 17 ? id : 0;
}

InspectorView describeInspector(const juce::ValueTree& model, const InspectorContext& context)
{
    // An out-of-range selectedIndex gives an invalid tree whose property reads return the given
    // defaults, so the view still fills in.
    const auto selected = model.getChild(context.selectedIndex);
    const bool isThisTrack = context.selectedIndex == context.activeIndex;
    InspectorView view;

    // In live view each track carries its own output, falling back to this processor's when the
    // token lacks one; the layout always shows this processor's.
    view.outputText = context.liveView
                          ? selected.getProperty(token::output, context.processorOutput).toString()
                          : context.processorOutput;
    view.outputLine = "OUTPUT  /  " + view.outputText;

    for (std::size_t knob = 0; knob < view.knobEnabled.size(); ++knob)
        view.knobEnabled[knob] = knobEnabledForOutput(context.knobParams[knob], view.outputText);

    view.name = selected.getProperty(token::name, defaultTokenName).toString();

    if (context.liveView)
        view.assignText = isThisTrack ? "This DAW track" : "Remote DAW track";
    else
        view.assignText = isThisTrack ? "Assigned to this track" : "Assign this track";
    // Assigning is possible only in the layout, and only for a real token that is not already this
    // track.
    view.assignEnabled = ! context.liveView && ! isThisTrack && selected.isValid();

    // A token without artwork reads as -1, which selects item 1, "Auto / track name".
    view.artworkItemId = artworkItemId(static_cast<int>(selected.getProperty(token::artwork, -1)));
    view.tokenEditsEnabled = selected.isValid();
    view.removeEnabled = ! context.liveView && model.getNumChildren() > 1;
    view.saveLoadEnabled = ! context.liveView || isThisTrack;
    view.irEnabled = canLoadImpulse(context.numOutputChannels, context.liveView, context.selectedIndex,
                                    context.activeIndex);
    return view;
}

//==============================================================================
juce::String cutTokenName(const juce::String& typed)
{
    return typed.substring(0, maxNameLength);
}

std::optional<juce::String> renameToken(juce::ValueTree tokenTree, const juce::String& typed)
{
    if (! tokenTree.isValid())
        return std::nullopt;

    const auto name = cutTokenName(typed);
    // ValueTree is a shared handle, so setting the property here changes the caller's tree.
    tokenTree.setProperty(token::name, name, nullptr);
    return name;
}

std::optional<int> setTokenArtwork(juce::ValueTree tokenTree, int itemId)
{
    if (! tokenTree.isValid())
        return std::nullopt;

    const int artwork = itemId - 2;
    // The unclamped value is stored while the clamped one is returned: item 0 stores -2 but
    // returns -1, and item 20 stores 18 but returns 15.
    tokenTree.setProperty(token::artwork, artwork, nullptr);
    return std::clamp(artwork, -1, 15);
}

int nextColourIndex(juce::Colour current)
{
    const int count = static_cast<int>(familyPalette.size());
    for (int i = 0; i < count; ++i)
        if (current.getARGB() == familyPalette[static_cast<std::size_t>(i)])
            return (i + 1) % count;
    return 0;
}

std::optional<juce::Colour> cycleTokenColour(juce::ValueTree tokenTree)
{
    if (! tokenTree.isValid())
        return std::nullopt;

    const int next = nextColourIndex(tokenColour(tokenTree));
    const auto colour = paletteColour(next);
    // Both the index and the colour string are stored, and tokenColour then reads the string.
    tokenTree.setProperty(token::colourIndex, next, nullptr);
    tokenTree.setProperty(token::colour, colour.toString(), nullptr);
    return colour;
}

} // namespace quenda::editor
