// The orchestra seating plan kept in the processor state: the default twelve sections created on
// first use, adding each kind of symbol, removing (the assigned one, the last one, never the only
// one), assigning, the stored selection, and the assigned symbol following the track's x and depth
// only while nothing is dragged. Parameter writes are checked against what the host is told.

#include "editor/OrchestraLayout.h"
#include "support/ProcessorHarness.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using namespace quenda::editor;
using quenda::harness::HostRecorder;
using quenda::harness::rawValue;
using quenda::harness::setFromHost;
namespace index = quenda::index;

double number(const juce::ValueTree& tree, const char* name)
{
    // Reads a property as a double; positions are stored as doubles.
    return static_cast<double>(tree.getProperty(juce::Identifier(name)));
}

juce::String text(const juce::ValueTree& tree, const char* name)
{
    // Reads a property as text, for ids, names and the "assigned" id.
    return tree.getProperty(juce::Identifier(name)).toString();
}

/** An instance whose state holds the default plan, opened with the track at (x, depth). */
struct LayoutFixture : ::testing::Test
{
    // The plan is opened with the processor's raw parameter values, not with the arguments, so it
    // starts from x and depth as the parameters hold them after the host write.
    void openWithTrackAt(float x, float depth)
    {
        setFromHost(processor, index::x, x);
        setFromHost(processor, index::depth, depth);
        plan = openLayout(state(), rawValue(processor, index::x), rawValue(processor, index::depth));
    }

    // A juce::ValueTree copy refers to the same shared data, so edits made through this handle
    // change the processor's state.
    juce::ValueTree state() { return processor.getValueTreeState().state; }

    // The id text of a plan row, used to follow a symbol as rows shift.
    juce::String idOf(int row) const { return text(plan.getChild(row), "id"); }

    QuendaProcessor processor;
    // The plan returned by the last open; tests edit it directly.
    juce::ValueTree plan;
};

//==============================================================================
struct Expected
{
    const char* name;
    float x;
    float depth;
    // Family index 0 strings, 1 woodwinds, 2 brass, 3 percussion, as the colours below pair them.
    int family;
    juce::uint32 colour;
};

// The default plan as written down for the seating, with each family's colour.
// clang-format off
const Expected defaultSections[] = {
    {"Violins I",     -0.65f, 0.22f, 0, 0xffd6bc86},
    {"Violins II",    -0.27f, 0.28f, 0, 0xffd6bc86},
    {"Violas",         0.18f, 0.27f, 0, 0xffd6bc86},
    {"Cellos",         0.61f, 0.22f, 0, 0xffd6bc86},
    {"Double basses",  0.76f, 0.49f, 0, 0xffd6bc86},
    {"Flutes",        -0.34f, 0.54f, 1, 0xff8ab9a6},
    {"Oboes",          0.02f, 0.55f, 1, 0xff8ab9a6},
    {"Clarinets",      0.34f, 0.56f, 1, 0xff8ab9a6},
    {"Horns",         -0.6f,  0.74f, 2, 0xffb1a0ce},
    {"Trumpets",      -0.05f, 0.76f, 2, 0xffb1a0ce},
    {"Trombones",      0.46f, 0.76f, 2, 0xffb1a0ce},
    {"Percussion",     0.0f,  0.94f, 3, 0xffb78875},
};
// clang-format on

using OrchestraLayout = LayoutFixture;

TEST_F(OrchestraLayout, FreshInstanceGetsTheTwelveDefaultSections)
{
    openWithTrackAt(0.1f, 0.3f);

    ASSERT_TRUE(plan.isValid());
    EXPECT_EQ(plan.getType().toString(), "StageLayout");
    // Being a child of the processor state is what lets the plan be saved and loaded with it.
    EXPECT_EQ(plan.getParent(), state());
    ASSERT_EQ(plan.getNumChildren(), 12);

    for (int row = 0; row < 12; ++row)
    {
        const auto& expected = defaultSections[row];
        const auto symbol = plan.getChild(row);
        SCOPED_TRACE(expected.name);
        EXPECT_EQ(symbol.getType().toString(), "Instrument");
        EXPECT_EQ(text(symbol, "name"), expected.name);
        EXPECT_EQ(static_cast<int>(symbol.getProperty("family")), expected.family);
        // No symbol has a colour text, so each colour comes from its family.
        EXPECT_EQ(tokenColour(symbol).getARGB(), expected.colour);
        if (row > 0) // symbol 0 stands where the track is
        {
            // Exact comparisons: defaults are stored as the doubles of these floats.
            EXPECT_EQ(number(symbol, "x"), static_cast<double>(expected.x));
            EXPECT_EQ(number(symbol, "depth"), static_cast<double>(expected.depth));
        }
    }

    // "Violins I" is assigned and placed at the track's position: the parameters' own values
    // (x travels through its -1 .. 1 range, so it is 0.1 within a float's rounding).
    EXPECT_EQ(text(plan, "assigned"), idOf(0));
    EXPECT_EQ(assignedIndex(plan), 0);
    // x equals the parameter's raw value exactly; the next line then shows that this is 0.1 within
    // float rounding.
    EXPECT_EQ(number(plan.getChild(0), "x"), static_cast<double>(rawValue(processor, index::x)));
    EXPECT_NEAR(number(plan.getChild(0), "x"), 0.1, 1.0e-7);
    // Depth comes back as exactly 0.3f, with no range conversion drift.
    EXPECT_EQ(number(plan.getChild(0), "depth"), static_cast<double>(0.3f));
}

TEST_F(OrchestraLayout, SymbolIdsAreUniqueUuidTexts)
{
    openWithTrackAt(0.0f, 0.5f);
    std::set<juce::String> ids;
    for (const auto& symbol : plan)
    {
        const auto id = text(symbol, "id");
        // Each id is 32 lowercase hexadecimal characters with no dashes.
        EXPECT_EQ(id.length(), 32);
        EXPECT_TRUE(id.containsOnly("0123456789abcdef")) << id;
        ids.insert(id);
    }
    // Twelve distinct entries in the set mean that no two symbols share an id.
    EXPECT_EQ(ids.size(), 12u);
}

TEST_F(OrchestraLayout, SymbolPropertiesAreSetInOrderWithFloatPositions)
{
    // A scratch plan that is not attached to the processor; addToken works on any tree.
    juce::ValueTree scratch("StageLayout");
    const auto symbol = addToken(scratch, "Harp", -0.65f, 0.4f, 4);

    EXPECT_EQ(scratch.getNumChildren(), 1);
    // ValueTree equality compares the shared object, so the returned handle is the appended child
    // itself.
    EXPECT_EQ(scratch.getChild(0), symbol);
    const char* order[] = {"id", "name", "x", "depth", "family"};
    ASSERT_EQ(symbol.getNumProperties(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(symbol.getPropertyName(i).toString(), order[i]);

    // Stored as the doubles of the floats: -0.65f is -0.64999997615814208984375.
    EXPECT_EQ(number(symbol, "x"), -0.6499999761581421);
    EXPECT_TRUE(symbol.getProperty("x").isDouble());
    EXPECT_EQ(number(symbol, "depth"), static_cast<double>(0.4f));
    EXPECT_TRUE(symbol.getProperty("family").isInt());
}

TEST_F(OrchestraLayout, AStoredPlanIsKeptAndNotDuplicated)
{
    openWithTrackAt(0.1f, 0.3f);
    const double firstX = number(plan.getChild(0), "x");
    // A second open with another track position, to show that a stored plan is reused and not
    // moved.
    const auto again = openLayout(state(), 0.9f, 0.9f);

    // The same shared tree is returned, not a copy or a new default plan.
    EXPECT_EQ(again, plan);
    EXPECT_EQ(number(plan.getChild(0), "x"), firstX); // not moved by the second open
    int layouts = 0;
    for (const auto& child : state())
        layouts += child.hasType("StageLayout") ? 1 : 0;
    EXPECT_EQ(layouts, 1);
    EXPECT_TRUE(isStoredLayout(plan, state()));
}

TEST_F(OrchestraLayout, AnEmptyStoredPlanStaysEmpty)
{
    // An empty plan already stored in the state must be kept as it is, not filled with defaults.
    state().appendChild(juce::ValueTree("StageLayout"), nullptr);
    plan = openLayout(state(), 0.0f, 0.5f);
    EXPECT_EQ(plan.getNumChildren(), 0);
    // With no rows there is no assignment (-1), and the selection reads 0.
    EXPECT_EQ(assignedIndex(plan), -1);
    EXPECT_EQ(storedSelection(plan), 0);

    EXPECT_EQ(addFromBox(plan, 1), 0); // symbols can still be added
    EXPECT_EQ(plan.getNumChildren(), 1);
}

TEST_F(OrchestraLayout, PlanIsSavedWithTheStateAndReplacedByALoadedOne)
{
    openWithTrackAt(0.1f, 0.3f);
    // Item 5 appends "Choir" as row 12.
    addFromBox(plan, 5);

    const auto saved = processor.createStateXml();
    ASSERT_NE(saved, nullptr);
    const auto* stored = saved->getChildByName("StageLayout");
    ASSERT_NE(stored, nullptr);
    // The saved state holds all 13 symbols, the added "Choir" last.
    EXPECT_EQ(stored->getNumChildElements(), 13);
    EXPECT_EQ(stored->getChildElement(12)->getStringAttribute("name"), "Choir");

    // Another instance's plan, loaded as host state: the open model is no longer the stored one,
    // and opening again shows the loaded plan instead of making a default one.
    QuendaProcessor other;
    // The other instance gets its default plan. Removing row 0 drops its assigned "Violins I".
    auto otherPlan = openLayout(other.getValueTreeState().state, 0.0f, 0.5f);
    otherPlan.removeChild(0, nullptr);
    juce::MemoryBlock block;
    other.getStateInformation(block);
    // Loading replaces the whole state, so the handle held in plan now belongs to no stored tree.
    processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));

    EXPECT_FALSE(isStoredLayout(plan, state()));
    const auto loaded = openLayout(state(), 0.0f, 0.5f);
    EXPECT_TRUE(isStoredLayout(loaded, state()));
    // Eleven rows: the loaded plan is used instead of a new default.
    ASSERT_EQ(loaded.getNumChildren(), 11);
    EXPECT_EQ(text(loaded.getChild(0), "name"), "Violins II");
    EXPECT_EQ(assignedIndex(loaded), -1); // its assigned "Violins I" was removed
}

//==============================================================================
struct AddCase
{
    const char* name;
    int item;
    int family;
    juce::uint32 colour;
};

// Combines the fixture with a parameter so each added kind runs against a fresh instance.
class LayoutAdd : public LayoutFixture, public ::testing::WithParamInterface<AddCase>
{
};

TEST_P(LayoutAdd, AppendsTheChosenKindAtTheCentreAndSelectsIt)
{
    openWithTrackAt(0.0f, 0.5f);
    // A selection of 3 is stored first, to show that adding moves it to the new row.
    storeSelection(plan, 3);

    // addFromBox returns the row it appended, here 12 after the twelve defaults.
    EXPECT_EQ(addFromBox(plan, GetParam().item), 12);
    ASSERT_EQ(plan.getNumChildren(), 13);
    const auto added = plan.getChild(12);
    EXPECT_EQ(text(added, "name"), GetParam().name);
    EXPECT_EQ(static_cast<int>(added.getProperty("family")), GetParam().family);
    // New symbols appear at x 0 and depth 0.4, whatever the track's position.
    EXPECT_EQ(number(added, "x"), 0.0);
    EXPECT_EQ(number(added, "depth"), static_cast<double>(0.4f));
    EXPECT_EQ(tokenColour(added).getARGB(), GetParam().colour);
    EXPECT_EQ(text(added, "id").length(), 32);
    // The new row becomes the stored selection.
    EXPECT_EQ(static_cast<int>(plan.getProperty("selected")), 12);
    EXPECT_EQ(assignedIndex(plan), 0); // adding does not assign
}

INSTANTIATE_TEST_SUITE_P(
    OrchestraLayout, LayoutAdd,
    ::testing::Values(AddCase {"Strings", 1, 0, 0xffd6bc86}, AddCase {"Woodwinds", 2, 1, 0xff8ab9a6},
                      AddCase {"Brass", 3, 2, 0xffb1a0ce}, AddCase {"Percussion", 4, 3, 0xffb78875},
                      AddCase {"Choir", 5, 4, 0xff92b4d0}, AddCase {"Custom source", 6, 4, 0xff92b4d0}),
    quenda::testing::AlphanumericName {});

TEST_F(OrchestraLayout, AResetBoxOrAnUnknownItemAddsNothing)
{
    openWithTrackAt(0.0f, 0.5f);
    // Item 0 is the reset entry of the box; 7 and -1 are outside the list. All three return -1.
    for (const int item : {0, 7, -1})
        EXPECT_EQ(addFromBox(plan, item), -1) << "item " << item;
    EXPECT_EQ(plan.getNumChildren(), 12);
    // With nothing added, no selection is written.
    EXPECT_FALSE(plan.hasProperty("selected"));
}

TEST_F(OrchestraLayout, GrowsToThirtyTwoSymbolsAndNoFurther)
{
    openWithTrackAt(0.0f, 0.5f);
    // Twenty more adds fill rows 12 to 31, each returning its row.
    for (int row = 12; row < 32; ++row)
        EXPECT_EQ(addFromBox(plan, 2), row);
    ASSERT_EQ(plan.getNumChildren(), 32);

    // A 33rd add is refused, so the plan holds at most 32 symbols.
    EXPECT_EQ(addFromBox(plan, 2), -1);
    EXPECT_EQ(plan.getNumChildren(), 32);
    // The selection stays on row 31, the last one added.
    EXPECT_EQ(static_cast<int>(plan.getProperty("selected")), 31);
}

//==============================================================================
TEST_F(OrchestraLayout, RemovingTheAssignedSymbolAssignsTheNextAndMovesTheTrack)
{
    openWithTrackAt(0.1f, 0.3f);
    // The id is taken before the removal shifts the rows up by one.
    const auto violinsII = idOf(1);

    // removeToken reports whether a row went, the row now selected, and a track position when the
    // assignment moved.
    const auto removal = removeToken(plan, 0);
    EXPECT_TRUE(removal.removed);
    EXPECT_EQ(removal.selected, 0);
    ASSERT_EQ(plan.getNumChildren(), 11);
    EXPECT_EQ(text(plan.getChild(0), "name"), "Violins II");
    EXPECT_EQ(text(plan, "assigned"), violinsII);
    EXPECT_EQ(static_cast<int>(plan.getProperty("selected")), 0);
    ASSERT_TRUE(removal.trackPosition.has_value());
    // The assignment passes to the row that took the removed one's place, so the track must move
    // to the default seat of Violins II.
    EXPECT_EQ(*removal.trackPosition, juce::Point<float>(-0.27f, 0.28f));

    // The track moves there in one gesture per parameter: x normalised (-0.27 + 1) / 2 = 0.365.
    HostRecorder host;
    processor.addListener(&host);
    // x and depth are written together as one gesture per parameter: both begin, both change, both
    // end.
    writeTrackPosition(processor.getValueTreeState(), *removal.trackPosition);
    processor.removeListener(&host);

    EXPECT_NEAR(rawValue(processor, index::x), -0.27f, 1.0e-6f);
    EXPECT_NEAR(rawValue(processor, index::depth), 0.28f, 1.0e-6f);
    // x's normalised value is (-0.27 + 1) / 2 = 0.365. Depth's normalised value equals its raw
    // 0.28.
    const juce::StringArray expected {"begin 0",        "begin 1", "change 0 0.365",
                                      "change 1 0.280", "end 0",   "end 1"};
    EXPECT_EQ(host.texts(3), expected);
}

TEST_F(OrchestraLayout, RemovingTheLastSymbolSelectsTheNewLastOne)
{
    openWithTrackAt(0.1f, 0.3f);
    const auto assigned = idOf(0);

    const auto removal = removeToken(plan, 11);
    EXPECT_TRUE(removal.removed);
    // Removing row 11 leaves rows 0 to 10, so the selection moves back to 10.
    EXPECT_EQ(removal.selected, 10);
    EXPECT_EQ(static_cast<int>(plan.getProperty("selected")), 10);
    EXPECT_EQ(text(plan.getChild(10), "name"), "Trombones");
    // The assigned row survived, so the track does not move.
    EXPECT_FALSE(removal.trackPosition.has_value());
    EXPECT_EQ(text(plan, "assigned"), assigned);
}

TEST_F(OrchestraLayout, RemovingAMiddleSymbolSelectsTheOneThatFollowed)
{
    openWithTrackAt(0.1f, 0.3f);
    // After "Cellos" at row 3 is removed, the selection stays at 3, which now holds "Double
    // basses".
    const auto removal = removeToken(plan, 3);
    EXPECT_EQ(removal.selected, 3);
    EXPECT_EQ(text(plan.getChild(3), "name"), "Double basses");
    EXPECT_FALSE(removal.trackPosition.has_value());
    EXPECT_EQ(assignedIndex(plan), 0);
}

TEST_F(OrchestraLayout, RemovingTheAssignedLastSymbolAssignsTheNewLastOne)
{
    openWithTrackAt(0.1f, 0.3f);
    // Row 11, "Percussion", becomes the assigned symbol before it is removed.
    assignToken(plan, 11);
    const auto removal = removeToken(plan, 11);
    EXPECT_EQ(removal.selected, 10);
    EXPECT_EQ(assignedIndex(plan), 10);
    ASSERT_TRUE(removal.trackPosition.has_value());
    // The new last row, "Trombones", takes the assignment, so the track goes to its seat.
    EXPECT_EQ(*removal.trackPosition, juce::Point<float>(0.46f, 0.76f));
}

TEST_F(OrchestraLayout, TheOnlySymbolIsNeverRemoved)
{
    openWithTrackAt(0.1f, 0.3f);
    // Row 0 is removed until one row remains; each removal of the assigned first row passes the
    // assignment to the next row.
    while (plan.getNumChildren() > 1)
        ASSERT_TRUE(removeToken(plan, 0).removed);

    // Eleven removals of the assigned first row pass the assignment on down to "Percussion".
    EXPECT_EQ(text(plan.getChild(0), "name"), "Percussion");
    EXPECT_EQ(assignedIndex(plan), 0);

    const auto removal = removeToken(plan, 0);
    // The last remaining symbol is kept, and no track position is reported.
    EXPECT_FALSE(removal.removed);
    EXPECT_EQ(plan.getNumChildren(), 1);
    EXPECT_FALSE(removal.trackPosition.has_value());
}

TEST_F(OrchestraLayout, RemovingWithoutAValidSelectionDoesNothing)
{
    openWithTrackAt(0.1f, 0.3f);
    // Rows -1 and 12 lie outside the twelve-row plan.
    for (const int row : {-1, 12})
        EXPECT_FALSE(removeToken(plan, row).removed);
    EXPECT_EQ(plan.getNumChildren(), 12);
}

//==============================================================================
TEST_F(OrchestraLayout, AssignTiesTheSelectedSymbolToTheTrack)
{
    openWithTrackAt(0.1f, 0.3f);
    // Violins I's x is recorded before reassigning, to show that it no longer follows the track.
    const double violinsX = number(plan.getChild(0), "x");

    // assignToken returns the seat of the newly assigned symbol, here "Flutes".
    const auto position = assignToken(plan, 5);
    ASSERT_TRUE(position.has_value());
    EXPECT_EQ(*position, juce::Point<float>(-0.34f, 0.54f));
    EXPECT_EQ(text(plan, "assigned"), idOf(5));
    EXPECT_EQ(assignedIndex(plan), 5);

    // "Flutes": x normalised (-0.34 + 1) / 2 = 0.33, depth 0.54.
    HostRecorder host;
    processor.addListener(&host);
    writeTrackPosition(processor.getValueTreeState(), *position);
    processor.removeListener(&host);
    EXPECT_NEAR(rawValue(processor, index::x), -0.34f, 1.0e-6f);
    EXPECT_NEAR(rawValue(processor, index::depth), 0.54f, 1.0e-6f);
    const juce::StringArray expected {"begin 0",        "begin 1", "change 0 0.330",
                                      "change 1 0.540", "end 0",   "end 1"};
    EXPECT_EQ(host.texts(3), expected);

    // The old symbol no longer follows the track; the new one does.
    EXPECT_TRUE(followTrack(plan, 0.5f, 0.5f, false));
    EXPECT_EQ(number(plan.getChild(0), "x"), violinsX);
    EXPECT_EQ(number(plan.getChild(5), "x"), 0.5);
}

TEST_F(OrchestraLayout, AssigningNoSymbolChangesNothing)
{
    openWithTrackAt(0.1f, 0.3f);
    const auto assigned = idOf(0);
    for (const int row : {-1, 12})
        EXPECT_FALSE(assignToken(plan, row).has_value());
    EXPECT_EQ(text(plan, "assigned"), assigned);
}

TEST_F(OrchestraLayout, AnUnknownAssignedIdLeavesNoSymbolTied)
{
    openWithTrackAt(0.1f, 0.3f);
    // An id that matches no row leaves every symbol untied.
    plan.setProperty("assigned", "not-a-symbol", nullptr);
    EXPECT_EQ(assignedIndex(plan), -1);
    EXPECT_FALSE(followTrack(plan, 0.9f, 0.9f, false));
    for (const auto& symbol : plan)
        EXPECT_NE(number(symbol, "x"), static_cast<double>(0.9f));
}

//==============================================================================
TEST_F(OrchestraLayout, StoredSelectionIsClampedToThePlan)
{
    openWithTrackAt(0.0f, 0.5f);
    // With no "selected" property, the selection reads 0.
    EXPECT_EQ(storedSelection(plan), 0); // nothing stored yet

    const struct
    {
        juce::var stored;
        int selection;
    } cases[] = {{5, 5}, {11, 11}, {12, 11}, {40, 11}, {-3, 0}, {"7", 7}};
    for (const auto& c : cases)
    {
        plan.setProperty("selected", c.stored, nullptr);
        EXPECT_EQ(storedSelection(plan), c.selection) << c.stored.toString();
    }

    juce::ValueTree empty("StageLayout");
    // Storing writes the raw value even when the plan has no rows.
    storeSelection(empty, 3);
    EXPECT_EQ(static_cast<int>(empty.getProperty("selected")), 3);
    // Reading clamps against an empty plan and gives 0.
    EXPECT_EQ(storedSelection(empty), 0);
}

//==============================================================================
TEST_F(OrchestraLayout, AssignedSymbolFollowsHostAutomationOutsideADrag)
{
    openWithTrackAt(0.1f, 0.3f);
    const double draggedX = number(plan.getChild(0), "x");
    // The host moves the track after the plan was opened, so the assigned symbol now lags behind.
    setFromHost(processor, index::x, 0.5f);

    // While a token is dragged the symbol keeps the dragged position.
    EXPECT_FALSE(followTrack(plan, rawValue(processor, index::x), rawValue(processor, index::depth), true));
    EXPECT_EQ(number(plan.getChild(0), "x"), draggedX);

    // At the next tick after the drag it follows.
    EXPECT_TRUE(followTrack(plan, rawValue(processor, index::x), rawValue(processor, index::depth), false));
    EXPECT_EQ(number(plan.getChild(0), "x"), 0.5);
    // Only x changed at the host, so depth stays 0.3f.
    EXPECT_EQ(number(plan.getChild(0), "depth"), static_cast<double>(0.3f));
    // The unassigned rows keep their default seats.
    for (int row = 1; row < 12; ++row)
        EXPECT_EQ(number(plan.getChild(row), "x"), static_cast<double>(defaultSections[row].x));

    // Nothing more to follow.
    EXPECT_FALSE(followTrack(plan, rawValue(processor, index::x), rawValue(processor, index::depth), false));
}

TEST_F(OrchestraLayout, FollowingIgnoresDifferencesOfAtMostATenThousandth)
{
    juce::ValueTree scratch("StageLayout");
    const auto symbol = addToken(scratch, "Violins I", 0.5f, 0.5f, 0);
    // The assignment is set by hand on the scratch plan, with no processor involved.
    scratch.setProperty("assigned", symbol.getProperty("id"), nullptr);

    const struct
    {
        float x;
        float depth;
        bool moves;
        double storedX;
        double storedDepth;
    } steps[] = {
        {0.50005f, 0.5f, false, 0.5, 0.5},                        // 0.00005 away: stays
        {0.5f, 0.49995f, false, 0.5, 0.5},                        // depth 0.00005 away: stays
        {0.5002f, 0.5f, true, static_cast<double>(0.5002f), 0.5}, // 0.0002 away: follows
        {0.5002f, 0.7f, true, static_cast<double>(0.5002f), static_cast<double>(0.7f)}, // depth alone
    };
    for (const auto& step : steps)
    {
        EXPECT_EQ(followTrack(scratch, step.x, step.depth, false), step.moves)
            << step.x << ", " << step.depth;
        // symbol shares data with the scratch child, so it sees each move the call made.
        EXPECT_EQ(number(symbol, "x"), step.storedX);
        EXPECT_EQ(number(symbol, "depth"), step.storedDepth);
    }
}

} // namespace
