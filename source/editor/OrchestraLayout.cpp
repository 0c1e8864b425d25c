/*
 * Keeps the orchestra seating plan as a "StageLayout" child of the processor's state tree, with
 * symbols as its children and the plan's "assigned" and "selected" properties stored beside them.
 * openLayout creates or finds the plan. addToken and addFromBox grow it, removeToken shrinks it,
 * and assignToken ties one symbol to the track. followTrack copies the track's parameter values
 * onto the assigned symbol, while assignToken and removeToken return a position that
 * writeTrackPosition sends back to the host. No undo manager is passed to any ValueTree change
 * here.
 */
#include "editor/OrchestraLayout.h"

#include <algorithm>
#include <cmath>

namespace quenda::editor
{

namespace
{
/** How far the assigned symbol may be from the track's parameter before it follows. */
constexpr double followTolerance = 0.0001;

// Both coordinates are stored as doubles, and tokenPosition reads them back through double before
// narrowing to float.
void setPosition(juce::ValueTree symbol, float x, float depth)
{
    symbol.setProperty(token::x, static_cast<double>(x), nullptr);
    symbol.setProperty(token::depth, static_cast<double>(depth), nullptr);
}
} // namespace

juce::ValueTree findLayout(const juce::ValueTree& state)
{
    // The plan is found by type alone, so if a state somehow held several "StageLayout" children,
    // the first one would be used.
    return state.getChildWithName(layout::type);
}

bool isStoredLayout(const juce::ValueTree& model, const juce::ValueTree& state)
{
    const auto stored = findLayout(state);
    // ValueTree equality compares the shared underlying object, not the contents, so an identical
    // copy loaded by the host still counts as replaced.
    return stored.isValid() && stored == model;
}

juce::ValueTree openLayout(juce::ValueTree state, float trackX, float trackDepth)
{
    if (auto stored = findLayout(state); stored.isValid())
        return stored;

    // The plan is appended to the state before its symbols are added, so the symbols land in the
    // stored tree itself.
    juce::ValueTree plan(layout::type);
    state.appendChild(plan, nullptr);
    for (const auto& section : layout::defaultPlan)
        addToken(plan, section.name, section.x, section.depth, section.family);

    // The default plan always has twelve entries, so child 0 exists here. It takes the track's
    // current position in place of its default -0.65, 0.22.
    auto first = plan.getChild(0);
    plan.setProperty(layout::assigned, first.getProperty(token::id), nullptr);
    setPosition(first, trackX, trackDepth);
    return plan;
}

juce::ValueTree addToken(juce::ValueTree layout, const juce::String& name, float x, float depth, int family)
{
    juce::ValueTree symbol(token::type);
    symbol.setProperty(token::id, juce::Uuid().toString(), nullptr);
    symbol.setProperty(token::name, name, nullptr);
    setPosition(symbol, x, depth);
    symbol.setProperty(token::family, family, nullptr);
    layout.appendChild(symbol, nullptr);
    return symbol;
}

int addFromBox(juce::ValueTree layout, int itemId)
{
    // Item ids run from 1 to 6 (0 means the box was reset). A plan that already has 32 children
    // gets nothing added.
    if (! layout.isValid() || itemId < 1 || itemId > static_cast<int>(layout::addItems.size())
        || layout.getNumChildren() >= layout::maxSymbols)
        return -1;

    // For example, item id 3 reads addItems[2], "Brass".
    const auto& item = layout::addItems[static_cast<std::size_t>(itemId - 1)];
    addToken(layout, item.name, layout::addedX, layout::addedDepth, item.family);
    // The new symbol was appended last, so its row is the last index.
    const int row = layout.getNumChildren() - 1;
    storeSelection(layout, row);
    return row;
}

int storedSelection(const juce::ValueTree& layout)
{
    const int stored = static_cast<int>(layout.getProperty(layout::selected, 0));
    // For example, a stored 7 with three symbols gives 2, and an empty plan gives 0.
    return std::clamp(stored, 0, std::max(layout.getNumChildren() - 1, 0));
}

void storeSelection(juce::ValueTree layout, int row)
{
    layout.setProperty(layout::selected, row, nullptr);
}

int assignedIndex(const juce::ValueTree& layout)
{
    return indexOfId(layout, layout.getProperty(layout::assigned).toString());
}

juce::Point<float> tokenPosition(const juce::ValueTree& symbol)
{
    return {static_cast<float>(static_cast<double>(symbol.getProperty(token::x))),
            static_cast<float>(static_cast<double>(symbol.getProperty(token::depth)))};
}

std::optional<juce::Point<float>> assignToken(juce::ValueTree layout, int index)
{
    const auto symbol = layout.getChild(index);
    if (! symbol.isValid())
        return std::nullopt;

    layout.setProperty(layout::assigned, symbol.getProperty(token::id), nullptr);
    return tokenPosition(symbol);
}

Removal removeToken(juce::ValueTree layout, int selectedIndex)
{
    Removal result;
    result.selected = selectedIndex;
    // The last remaining symbol is never removed, and an out-of-range selection leaves the plan
    // unchanged.
    if (layout.getNumChildren() < 2 || ! isTokenRow(layout, selectedIndex))
        return result;

    // This is checked before removal, because removal shifts the indices of the later rows.
    const bool wasAssigned = selectedIndex == assignedIndex(layout);
    layout.removeChild(selectedIndex, nullptr);
    result.removed = true;
    // For example, removing row 4 of five leaves four symbols and selects row 3, while removing
    // row 1 selects the symbol that moved up into row 1.
    result.selected = std::min(selectedIndex, layout.getNumChildren() - 1);

    if (wasAssigned)
        result.trackPosition = assignToken(layout, result.selected);

    storeSelection(layout, result.selected);
    return result;
}

bool followTrack(juce::ValueTree layout, float trackX, float trackDepth, bool dragging)
{
    const int active = assignedIndex(layout);
    if (active < 0 || dragging)
        return false;

    auto symbol = layout.getChild(active);
    const auto follow = [&symbol](const juce::Identifier& property, float value)
    {
        const double shown = static_cast<double>(symbol.getProperty(property));
        // If the difference is NaN, it is not greater than the tolerance, so nothing is written.
        if (! (std::abs(shown - static_cast<double>(value)) > followTolerance))
            return false;
        symbol.setProperty(property, static_cast<double>(value), nullptr);
        return true;
    };
    // Both calls run (no short-circuit), so x and depth can each move in the same call.
    const bool movedX = follow(token::x, trackX);
    const bool movedDepth = follow(token::depth, trackDepth);
    return movedX || movedDepth;
}

void writeTrackPosition(juce::AudioProcessorValueTreeState& parameters, juce::Point<float> position)
{
    auto* x = parameters.getParameter(specs[index::x].id);
    auto* depth = parameters.getParameter(specs[index::depth].id);
    // If either parameter is missing, neither one is written.
    if (x == nullptr || depth == nullptr)
        return;

    // Both gestures open before either value is set, so the host sees x and depth change within
    // one gesture.
    x->beginChangeGesture();
    depth->beginChangeGesture();
    x->setValueNotifyingHost(x->convertTo0to1(position.x));
    depth->setValueNotifyingHost(depth->convertTo0to1(position.y));
    x->endChangeGesture();
    depth->endChangeGesture();
}

} // namespace quenda::editor
