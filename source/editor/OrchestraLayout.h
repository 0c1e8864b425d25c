#pragma once

// The orchestra seating plan without a window: the "StageLayout" tree kept in the processor's state,
// its default plan, adding, removing and assigning symbols, the stored selection, and the assigned
// symbol following this track's position parameters. Symbols make no sound; only the assigned one
// is tied to the track's "x" and "depth". The editor calls these on the message thread and does
// the list, inspector and repaint work around them.

#include "editor/LiveScene.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <optional>

namespace quenda::editor
{

/** Names of the layout tree and its own properties (its symbols use the token names). */
namespace layout
{
inline const juce::Identifier type {"StageLayout"};
inline const juce::Identifier assigned {"assigned"};
inline const juce::Identifier selected {"selected"};

/** Most symbols the editor lets a plan grow to. */
constexpr int maxSymbols = 32;

/** One symbol of the default plan. */
struct Section
{
    const char* name;
    float x;
    float depth;
    int family;
};

/** The plan created on first use, in list order; symbol 0 is assigned to the track. */
inline constexpr std::array<Section, 12> defaultPlan {{
    {"Violins I", -0.65f, 0.22f, families::strings},
    {"Violins II", -0.27f, 0.28f, families::strings},
    {"Violas", 0.18f, 0.27f, families::strings},
    {"Cellos", 0.61f, 0.22f, families::strings},
    {"Double basses", 0.76f, 0.49f, families::strings},
    {"Flutes", -0.34f, 0.54f, families::woodwinds},
    {"Oboes", 0.02f, 0.55f, families::woodwinds},
    {"Clarinets", 0.34f, 0.56f, families::woodwinds},
    {"Horns", -0.6f, 0.74f, families::brass},
    {"Trumpets", -0.05f, 0.76f, families::brass},
    {"Trombones", 0.46f, 0.76f, families::brass},
    {"Percussion", 0.0f, 0.94f, families::percussion},
}};

/** One item of the "add layout instrument" box: its text (also the new symbol's name) and family. */
struct AddItem
{
    const char* name;
    int family;
};

/** The add box's items; item id k (1 .. 6) is entry k - 1. */
inline constexpr std::array<AddItem, 6> addItems {{
    {"Strings", families::strings},
    {"Woodwinds", families::woodwinds},
    {"Brass", families::brass},
    {"Percussion", families::percussion},
    {"Choir", families::other},
    {"Custom source", families::other},
}};

/** Where a symbol added from the box is placed. */
constexpr float addedX = 0.0f;
constexpr float addedDepth = 0.4f;
} // namespace layout

/** The plan stored in a state tree: its "StageLayout" child, or an invalid tree when there is none. */
juce::ValueTree findLayout(const juce::ValueTree& state);

/** Whether a model is still the plan stored in the state; false once the host or a track preset
    has replaced the state (the editor then opens the layout again). */
bool isStoredLayout(const juce::ValueTree& model, const juce::ValueTree& state);

/** The plan of a state, created on first use: when the state has no "StageLayout" child, appends
    one holding the twelve default sections, assigns the first to the track and places it at the
    track's current position (x, depth). A stored plan, even an empty one, is returned as it is. */
juce::ValueTree openLayout(juce::ValueTree state, float trackX, float trackDepth);

/** Appends a symbol with a fresh id (a new Uuid's 32 hex digits), the name, position and family,
    set in that order; positions are stored as the doubles of the floats. Returns the new symbol. */
juce::ValueTree addToken(juce::ValueTree layout, const juce::String& name, float x, float depth, int family);

/** Adds the symbol chosen in the add box (item ids 1 .. 6) at x 0, depth 0.4 and selects it (stores
    "selected"). Returns its index, or -1 when nothing was added: item 0 (the box was reset), an
    unknown item, or a plan that already holds 32 symbols. Whatever it returns, the editor resets
    the box for any item other than 0. */
int addFromBox(juce::ValueTree layout, int itemId);

/** The stored selection clamped to the plan: "selected" (0 when missing) limited to
    0 .. max(number of symbols - 1, 0). */
int storedSelection(const juce::ValueTree& layout);

/** Stores the selected row as the plan's "selected" property. */
void storeSelection(juce::ValueTree layout, int row);

/** Index of the symbol assigned to the track (whose id is the plan's "assigned"), or -1. */
int assignedIndex(const juce::ValueTree& layout);

/** A symbol's position as (x, depth), read back as floats. */
juce::Point<float> tokenPosition(const juce::ValueTree& symbol);

/** Assigns a symbol to the track: "assigned" becomes its id. Returns the position the track's
    "x" and "depth" must take, or nothing for an index that is not a symbol. */
std::optional<juce::Point<float>> assignToken(juce::ValueTree layout, int index);

/** What removing the selected symbol did. */
struct Removal
{
    bool removed = false; ///< false when the plan had fewer than two symbols or nothing was selected
    int selected = 0;     ///< the selection afterwards, also stored as "selected"
    /** When the assigned symbol was removed and the selection took its place: the position the
        track's "x" and "depth" must take. */
    std::optional<juce::Point<float>> trackPosition;
};

/** Removes the selected symbol, keeping at least one. The selection moves to the symbol that
    followed it, or to the new last one; when the removed symbol was the assigned one, the newly
    selected symbol becomes assigned. The selection is stored. */
Removal removeToken(juce::ValueTree layout, int selectedIndex);

/** Moves the assigned symbol to the track's current parameter values, x and depth each only when it
    differs by more than 0.0001, and never while a token is being dragged. Returns whether anything
    moved. */
bool followTrack(juce::ValueTree layout, float trackX, float trackDepth, bool dragging);

/** Writes the track's "x" and "depth" parameters (real units) as one host gesture: begin both, set
    both, end both. Used after assigning, and after removing the assigned symbol. */
void writeTrackPosition(juce::AudioProcessorValueTreeState& parameters, juce::Point<float> position);

} // namespace quenda::editor
