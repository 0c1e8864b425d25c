#pragma once

// The editor's token model without a window: the "LiveScene" tree built from the shared scene's
// snapshots, the properties a token carries in either tree, its colour, and what the source
// inspector shows and allows for the selected token. The editor owns the tree and the controls;
// everything here is a plain function of the tree and a few values it passes in.

#include "scene/SharedScene.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <optional>
#include <vector>

namespace quenda::editor
{

/** Number of knobs in the inspector. */
constexpr int numKnobs = 6;

/** The parameter index (into quenda::specs) on each inspector knob. */
using KnobParameters = std::array<int, numKnobs>;

/** Names of the trees and properties a token uses, in the live scene and in the layout alike. */
namespace token
{
inline const juce::Identifier liveScene {"LiveScene"};
inline const juce::Identifier type {"Instrument"};

inline const juce::Identifier id {"id"};
inline const juce::Identifier name {"name"};
inline const juce::Identifier output {"output"};
inline const juce::Identifier artwork {"artwork"};
inline const juce::Identifier x {"x"};
inline const juce::Identifier depth {"depth"};
inline const juce::Identifier colour {"colour"};
inline const juce::Identifier hidden {"hidden"};
inline const juce::Identifier peak {"peak"};
inline const juce::Identifier width {"width"};
inline const juce::Identifier size {"size"};
inline const juce::Identifier height {"height"};
inline const juce::Identifier yaw {"yaw"};
inline const juce::Identifier autoaim {"autoaim"};
inline const juce::Identifier micX {"micX"};
inline const juce::Identifier micY {"micY"};
inline const juce::Identifier micZ {"micZ"};
inline const juce::Identifier micYaw {"micYaw"};
inline const juce::Identifier family {"family"};
inline const juce::Identifier colourIndex {"colourIndex"};

/** The property holding a track's value of the parameter on knob 0 .. 5: "control0" .. "control5". */
juce::Identifier control(int knob);
} // namespace token

/** Orchestra section families; a layout token's "family" picks its default colour. */
namespace families
{
constexpr int strings = 0;
constexpr int woodwinds = 1;
constexpr int brass = 2;
constexpr int percussion = 3;
constexpr int other = 4; ///< choir, custom sources and anything else
} // namespace families

/** Colours of the families, and the cycle the "Colour" button steps through (ARGB). */
inline constexpr std::array<juce::uint32, 5> familyPalette {0xffd6bc86, 0xff8ab9a6, 0xffb1a0ce, 0xffb78875,
                                                            0xff92b4d0};

/** The name shown for a token that has none. */
inline const juce::String defaultTokenName {"Instrument"};

/** Longest token name the inspector stores. */
constexpr int maxNameLength = 32;

//==============================================================================
/** Builds a fresh "LiveScene" tree with one "Instrument" child per snapshot, in snapshot order. The
    properties are set in a fixed order: id, name, output, artwork, x, depth, colour, hidden, peak,
    width, size, height, yaw, autoaim, micX, micY, micZ, micYaw, then control0 .. control5 holding
    the track's value of the parameter on each knob. Parameter values are stored as doubles of the
    snapshot's floats; "hidden" is true when the hidden switch is on. */
juce::ValueTree buildLiveScene(const std::vector<TrackSnapshot>& tracks, const KnobParameters& knobs);

/** Index of the first child whose "id" equals the key, or -1 when none does (the lookup behind the
    token that stands for this track). */
int indexOfId(const juce::ValueTree& model, const juce::String& key);

/** The selection after the model was rebuilt: the last child of the new model with the id of the
    child that was selected in the old one, or 0 when that track is gone (or nothing was selected). */
int carrySelection(const juce::ValueTree& oldModel, int oldSelected, const juce::ValueTree& newModel);

/** Whether a row the track list reports is a token of the model (rows below 0 or past the end,
    such as the -1 of an emptied selection, are ignored by the editor). */
bool isTokenRow(const juce::ValueTree& model, int row);

/** The value a knob shows for a token: its "control" property of that knob, 0 when missing. */
double knobValue(const juce::ValueTree& tokenTree, int knob);

/** The colour a token is drawn in: its "colour" property when it has one, otherwise the palette
    colour of its "family" (0 when missing, clamped to the palette). */
juce::Colour tokenColour(const juce::ValueTree& tokenTree);

/** A palette colour by index, the index clamped to the palette. */
juce::Colour paletteColour(int index);

//==============================================================================
/** What the inspector needs to know besides the model. */
struct InspectorContext
{
    bool liveView = true;         ///< live view ("DAW tracks") or the orchestra layout
    int selectedIndex = 0;        ///< the selected token and list row
    int activeIndex = -1;         ///< the token that stands for this track, -1 when none
    juce::String processorOutput; ///< this processor's own output description
    int numOutputChannels = 2;    ///< this processor's output channel count
    KnobParameters knobParams {}; ///< the parameter on each knob
};

/** What the inspector shows and which of its controls are enabled, for the selected token. */
struct InspectorView
{
    juce::String outputText;                   ///< the output description shown
    juce::String outputLine;                   ///< "OUTPUT  /  " followed by the description
    std::array<bool, numKnobs> knobEnabled {}; ///< per knob, by the output format
    juce::String name;                         ///< the token's name, "Instrument" when none
    juce::String assignText;                   ///< text of the assign button
    bool assignEnabled = false;
    int artworkItemId = 0;          ///< item to select in the artwork box; 0 selects none
    bool tokenEditsEnabled = false; ///< name, artwork and colour: only with a token selected
    bool removeEnabled = false;
    bool saveLoadEnabled = false; ///< "Save track" and "Load track"
    bool irEnabled = false;       ///< "Load IR"
};

/** The inspector's state for the selected token (child selectedIndex of the model, possibly none). */
InspectorView describeInspector(const juce::ValueTree& model, const InspectorContext& context);

/** Whether a knob showing a parameter is usable with an output: "HOA stereo decode" only for
    stereo, "Max rE decoder" for everything but AmbiX, "LFE send" for neither AmbiX nor stereo,
    every other parameter always. The tests are case-sensitive prefixes of the output text. */
bool knobEnabledForOutput(int parameterIndex, const juce::String& outputText);

/** Whether "Load IR" is enabled: a stereo output and, in live view, this track selected. */
bool canLoadImpulse(int numOutputChannels, bool liveView, int selectedIndex, int activeIndex);

/** The artwork box item for an artwork type: the type + 2 ("Auto / track name" is 1 for -1, the
    sixteen instruments follow), or 0 (no item) for a type beyond the list. */
int artworkItemId(int artwork);

//==============================================================================
/** A typed name as stored: its first 32 characters. */
juce::String cutTokenName(const juce::String& typed);

/** Renames a token to the cut name and returns that name, which is also what the scene is told in
    live view. Does nothing and returns nothing when no token is selected (an invalid tree). */
std::optional<juce::String> renameToken(juce::ValueTree tokenTree, const juce::String& typed);

/** Sets a token's "artwork" from the artwork box's item id (id - 2, so -1 is "Auto / track name") and
    returns the type to send to the scene, clamped to -1 .. 15. Does nothing and returns nothing for
    an invalid tree. */
std::optional<int> setTokenArtwork(juce::ValueTree tokenTree, int itemId);

/** The palette index after a token's colour: the next one after its current colour's place in the
    palette (4 wraps to 0), or 0 for a colour that is not in the palette. */
int nextColourIndex(juce::Colour current);

/** Steps a token to the next palette colour, storing "colourIndex" and "colour", and returns the new
    colour. Does nothing and returns nothing for an invalid tree. */
std::optional<juce::Colour> cycleTokenColour(juce::ValueTree tokenTree);

} // namespace quenda::editor
