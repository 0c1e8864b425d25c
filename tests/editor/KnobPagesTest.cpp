// The inspector's knob bank without its window: the page table, what every knob on every page
// reads, parses and returns to on a double-click, and where a knob turned in live view writes.
// Every expected value below is written out by hand from the parameter table (names, ranges,
// defaults and steps) and the knob rules, not taken from the code under test.

#include "editor/KnobPages.h"

#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace
{
using namespace quenda::editor;
using namespace quenda::harness;
namespace index = quenda::index;

//==============================================================================
TEST(KnobPages, EachPageHoldsItsSixParametersInGridOrder)
{
    // clang-format off
    const char* const expected[numKnobPages][knobsPerPage] {
        {"gain",      "wet",     "width",   "decay",     "damping",     "size"},
        {"x",         "depth",   "height",  "yaw",       "pitch",       "roll"},
        {"profile",   "autoaim", "air",     "distance",  "directivity", "invertWet"},
        {"micX",      "micY",    "micZ",    "micYaw",    "predelay",    "globalWet"},
        {"mute",      "solo",    "bypass",  "hidden",    "group",       "groupLink"},
        {"mode",      "wetLow",  "wetHigh", "decay",     "damping",     "useIR"},
        {"hoaStereo", "maxRE",   "lfeGain", "fieldYaw",  "gain",        "wet"},
    };
    const int expectedIndices[numKnobPages][knobsPerPage] {
        {7, 3, 2, 4, 5, 6},
        {0, 1, 8, 9, 10, 11},
        {12, 13, 14, 15, 16, 17},
        {23, 24, 25, 31, 26, 27},
        {18, 19, 20, 21, 22, 32},
        {28, 29, 30, 4, 5, 33},
        {34, 35, 36, 37, 7, 3},
    };
    // clang-format on

    for (int page = 0; page < numKnobPages; ++page)
        for (int knob = 0; knob < knobsPerPage; ++knob)
        {
            // The table is indexed by unsigned size; the casts keep the signed loop counters from
            // mixing with it.
            const int p = knobPages[static_cast<std::size_t>(page)][static_cast<std::size_t>(knob)];
            // This is EXPECT rather than ASSERT so one run reports every misplaced knob. The next
            // two checks do stop the loop, because an out-of-range index would read past the end
            // of specs.
            EXPECT_EQ(p, expectedIndices[page][knob]) << "page " << page << " knob " << knob;
            ASSERT_GE(p, 0);
            ASSERT_LT(p, quenda::numParameters);
            // STREQ compares the id text, not the pointers. A knob that points at the right index
            // while the parameter table was reordered still fails here.
            EXPECT_STREQ(quenda::specs[static_cast<std::size_t>(p)].id, expected[page][knob])
                << "page " << page << " knob " << knob;
        }
}

// The 42 slots show 38 distinct parameters, because decay, damping, gain and wet each appear on
// two pages. Together with the range checks in the first test, a set of size numParameters means
// no parameter is missing.
TEST(KnobPages, EveryParameterIsOnSomePage)
{
    // The set collapses the repeated slots, so its size counts distinct parameters rather than
    // knobs.
    std::set<int> shown;
    for (const auto& row : knobPages)
        shown.insert(row.begin(), row.end());
    // Duplicates cannot inflate this count, so any parameter left off every page shows up as a
    // shortfall.
    EXPECT_EQ(shown.size(), static_cast<std::size_t>(quenda::numParameters));
}

// Page names are checked in page order, matching the rows of knobPages.
TEST(KnobPages, PageNamesAndItemIds)
{
    const char* const names[] {"Mix controls",          "Position / rotation", "Direct sound",  "Microphone",
                               "Channel / scene group", "Room / wet EQ",       "Spatial output"};
    for (int page = 0; page < numKnobPages; ++page)
        EXPECT_STREQ(knobPageNames[static_cast<std::size_t>(page)], names[page]);

    // itemId is the menu entry chosen, currentPage is the page shown before, and page is the page
    // expected afterwards.
    struct Case
    {
        int itemId, currentPage, page;
    };
    // Ids 1 to 7 select page id minus one: 1 gives 0, 5 gives 4, 7 gives 6. Any other id (0, 8,
    // -1) leaves the current page in place, so 3 stays 3, 2 stays 2 and 5 stays 5.
    for (const auto& c :
         {Case {1, 4, 0}, Case {5, 0, 4}, Case {7, 2, 6}, Case {0, 3, 3}, Case {8, 2, 2}, Case {-1, 5, 5}})
        EXPECT_EQ(knobPageForItemId(c.itemId, c.currentPage), c.page) << "item id " << c.itemId;
}

//==============================================================================
/** What a knob takes from one parameter, written out from the parameter table. */
struct ParameterCase
{
    // This is the parameter index the knob must bind to.
    int index;
    // The caption is the exact text the knob must show, compared as a whole string.
    const char* caption;
    // An interval of 0.0 marks a continuous knob, and 1.0 a knob stepped in whole units. The reset
    // value is what a double-click returns to.
    double minimum, maximum, interval, reset;
};

// clang-format off
const ParameterCase parameterCases[] {
    {index::x,           "STAGE X",              -1.0,    1.0,  0.0, -0.65},
    {index::depth,       "STAGE DEPTH",           0.0,    1.0,  0.0,  0.22},
    {index::width,       "SOURCE WIDTH",          0.0,    1.0,  0.0,  0.65},
    {index::wet,         "ROOM BALANCE",          0.0,    1.0,  0.0,  0.35},
    {index::decay,       "DECAY SECONDS",         0.3,    8.0,  0.0,  2.2},
    {index::damping,     "ABSORPTION",            0.0,    1.0,  0.0,  0.55},
    {index::size,        "ROOM SCALE",            0.6,    1.8,  0.0,  1.0},
    {index::gain,        "CHANNEL DB",          -24.0,   12.0,  0.0,  0.0},
    {index::height,      "SOURCE HEIGHT M",       0.0,   12.0,  0.0,  1.2},
    {index::yaw,         "SOURCE YAW DEG",     -180.0,  180.0,  0.0,  0.0},
    {index::pitch,       "SOURCE PITCH DEG",    -90.0,   90.0,  0.0,  0.0},
    {index::roll,        "SOURCE ROLL DEG",    -180.0,  180.0,  0.0,  0.0},
    {index::profile,     "RADIATION PROFILE",     0.0,    4.0,  1.0,  0.0},
    {index::autoaim,     "AUTO AIM",              0.0,    1.0,  1.0,  1.0},
    {index::air,         "AIR ABSORPTION",        0.0,    1.0,  1.0,  1.0},
    {index::distance,    "DISTANCE SCALING",      0.0,    1.0,  1.0,  1.0},
    {index::directivity, "DIRECTIVITY ON DRY",    0.0,    1.0,  1.0,  1.0},
    {index::invertWet,   "INVERT WET POLARITY",   0.0,    1.0,  1.0,  0.0},
    {index::mute,        "MUTE",                  0.0,    1.0,  1.0,  0.0},
    {index::solo,        "SOLO",                  0.0,    1.0,  1.0,  0.0},
    {index::bypass,      "BYPASS",                0.0,    1.0,  1.0,  0.0},
    {index::hidden,      "HIDE STAGE ICON",       0.0,    1.0,  1.0,  0.0},
    {index::group,       "SCENE GROUP",           1.0,   16.0,  1.0,  1.0},
    {index::micX,        "MICROPHONE X M",      -15.0,   15.0,  0.0,  0.0},
    {index::micY,        "MICROPHONE DEPTH M",  -10.0,   20.0,  0.0,  0.0},
    {index::micZ,        "MICROPHONE HEIGHT M",   0.1,   12.0,  0.0,  1.5},
    {index::predelay,    "WET PREDELAY MS",       0.0,  250.0,  0.0,  0.0},
    {index::globalWet,   "ROOM BALANCE OFFSET",  -0.5,    0.5,  0.0,  0.0},
    {index::mode,        "MIX MODE",              0.0,    2.0,  1.0,  0.0},
    {index::wetLow,      "WET LOW SHELF DB",    -12.0,   12.0,  0.0,  0.0},
    {index::wetHigh,     "WET HIGH SHELF DB",   -12.0,   12.0,  0.0,  0.0},
    {index::micYaw,      "MICROPHONE YAW DEG", -180.0,  180.0,  0.0,  0.0},
    {index::groupLink,   "LINK ROOM CONTROLS",    0.0,    1.0,  1.0,  0.0},
    {index::useIR,       "USE IMPORTED IR",       0.0,    1.0,  1.0,  0.0},
    {index::hoaStereo,   "HOA STEREO DECODE",     0.0,    1.0,  1.0,  0.0},
    {index::maxRE,       "MAX RE DECODER",        0.0,    1.0,  1.0,  1.0},
    {index::lfeGain,     "LFE SEND DB",         -60.0,    0.0,  0.0, -60.0},
    {index::fieldYaw,    "OUTPUT YAW DEG",     -180.0,  180.0,  0.0,  0.0},
};
// clang-format on

// The table's values are floats in the parameter table; as doubles they differ from the decimal
// numbers above by less than this.
constexpr double floatTolerance = 1.0e-6;

// This looks a parameter up by a linear search of the table. A miss records a non-fatal failure
// and returns the first entry, so the caller keeps running, and its later comparisons fail against
// that entry's values.
const ParameterCase& caseFor(int parameter)
{
    for (const auto& c : parameterCases)
        if (c.index == parameter)
            return c;
    ADD_FAILURE() << "no case for parameter " << parameter;
    // The fallback entry is only there to keep the reference valid after the failure above.
    return parameterCases[0];
}

// This walks all 42 slots, so shared parameters such as decay on pages 0 and 5 are checked once
// per slot.
TEST(KnobBinding, EveryKnobOnEveryPageTakesCaptionRangeAndResetFromItsParameter)
{
    // This must hold before the loop. Otherwise caseFor could miss a parameter and every check
    // would compare against the x entry.
    ASSERT_EQ(std::size(parameterCases), static_cast<std::size_t>(quenda::numParameters));

    for (int page = 0; page < numKnobPages; ++page)
        for (int knob = 0; knob < knobsPerPage; ++knob)
        {
            // p indexes both the expected table and the binding under test.
            const int p = knobPages[static_cast<std::size_t>(page)][static_cast<std::size_t>(knob)];
            // A missing case has already raised its own failure inside caseFor.
            const auto& c = caseFor(p);
            // The trace is attached to every failure below, so a bad slot names its page, position
            // and caption.
            SCOPED_TRACE(testing::Message() << "page " << page << " knob " << knob << " " << c.caption);

            // The binding is built once and then checked field by field against the hand-written
            // table.
            const auto binding = knobBinding(p);
            // The binding must carry the index it was made from, since live writes take the
            // parameter index from the binding.
            EXPECT_EQ(binding.parameterIndex, p);
            // knobCaption must agree with the caption stored in the binding.
            EXPECT_EQ(binding.caption, c.caption);
            // This is the same caption reached without a binding; the two paths must agree.
            EXPECT_EQ(knobCaption(p), c.caption);
            // The limits are floats in the parameter table. For example, 0.3 for decay is not
            // exact as a double, hence the tolerance.
            EXPECT_NEAR(binding.range.start, c.minimum, floatTolerance);
            EXPECT_NEAR(binding.range.end, c.maximum, floatTolerance);
            // Exact comparison works here because both 0.0 and 1.0 are exact in floating point.
            EXPECT_EQ(binding.range.interval, c.interval);
            // A skew of 1 keeps the knob's travel linear across the whole range.
            EXPECT_EQ(binding.range.skew, 1.0);
            // Symmetric skew stays off, so the skew of 1 applies across the whole range.
            EXPECT_FALSE(binding.range.symmetricSkew);
            // The reset value is also a float from the table, so it is compared within tolerance.
            EXPECT_NEAR(binding.resetValue, c.reset, floatTolerance);
            // knobResetValue must give the same reset value as the binding.
            EXPECT_NEAR(knobResetValue(p), c.reset, floatTolerance);

            // A slider only honours a double-click value inside its range.
            EXPECT_GE(binding.resetValue, binding.range.start);
            // The limits are inclusive. The LFE send resets to -60, which is exactly its minimum.
            EXPECT_LE(binding.resetValue, binding.range.end);
        }
}

// The gain caption is pinned on its own, apart from the table-wide walk.
TEST(KnobBinding, GainCaptionReadsChannelDb)
{
    // This is the gain knob's caption alone, compared as a whole string.
    EXPECT_EQ(knobCaption(index::gain), "CHANNEL DB");
}

//==============================================================================
/** A knob value and the text the knob shows for it. */
struct TextCase
{
    // This is the parameter whose text rule applies.
    int parameter;
    // The value may lie between steps or outside the range, to show how the text rounds or limits
    // it.
    double value;
    // The text must match exactly, including sign, decimals and letter case.
    const char* text;
};

// clang-format off
const TextCase textCases[] {
    // Mix controls: continuous, two decimals.
    {index::gain,        0.0,      "0.00"},
    {index::gain,      -3.456,     "-3.46"},
    {index::gain,       12.0,      "12.00"},
    {index::gain,      -24.0,      "-24.00"},
    {index::wet,         0.35,     "0.35"},
    {index::width,       0.654,    "0.65"},
    {index::decay,       2.2,      "2.20"},
    {index::decay,       8.0,      "8.00"},
    {index::damping,     0.55,     "0.55"},
    {index::size,        1.8,      "1.80"},
    // Position / rotation.
    {index::x,          -0.65,     "-0.65"},
    {index::x,           1.0,      "1.00"},
    {index::depth,       0.22,     "0.22"},
    {index::height,     11.999,    "12.00"},
    {index::yaw,      -180.0,      "-180.00"},
    {index::yaw,       179.994,    "179.99"},
    {index::pitch,      45.5,      "45.50"},
    {index::roll,       90.126,    "90.13"},
    // Direct sound: profile by name, nearest choice with halves away from zero, limited to the list.
    {index::profile,     0.0,      "Omni"},
    {index::profile,     1.0,      "Soft"},
    {index::profile,     2.0,      "Medium"},
    {index::profile,     3.0,      "Focused"},
    {index::profile,     4.0,      "Generic"},
    {index::profile,     2.49,     "Medium"},
    {index::profile,     2.5,      "Focused"},
    {index::profile,     3.5,      "Generic"},
    {index::profile,    -0.5,      "Omni"},
    {index::profile,     7.0,      "Generic"},
    {index::autoaim,     1.0,      "On"},
    {index::autoaim,     0.0,      "Off"},
    {index::air,         0.5,      "Off"},
    {index::distance,    0.51,     "On"},
    {index::directivity, 1.0,      "On"},
    {index::invertWet,   0.0,      "Off"},
    // Microphone.
    {index::micX,      -15.0,      "-15.00"},
    {index::micY,       12.5,      "12.50"},
    {index::micZ,        1.5,      "1.50"},
    {index::micYaw,     30.0,      "30.00"},
    {index::predelay,  250.0,      "250.00"},
    {index::globalWet,  -0.5,      "-0.50"},
    // Channel / scene group: switches, and the group as a whole number.
    {index::mute,        1.0,      "On"},
    {index::solo,        0.0,      "Off"},
    {index::bypass,      1.0,      "On"},
    {index::hidden,      0.0,      "Off"},
    {index::group,       1.0,      "1"},
    {index::group,       7.0,      "7"},
    {index::group,      16.0,      "16"},
    {index::group,       2.5,      "2.5"},
    {index::groupLink,   1.0,      "On"},
    // Room / wet EQ: mode by name.
    {index::mode,        0.0,      "Classical"},
    {index::mode,        1.0,      "Scoring"},
    {index::mode,        2.0,      "Pop"},
    {index::mode,        0.5,      "Scoring"},
    {index::mode,        1.5,      "Pop"},
    {index::mode,       -0.4,      "Classical"},
    {index::mode,        3.0,      "Pop"},
    {index::wetLow,    -12.0,      "-12.00"},
    {index::wetHigh,     3.25,     "3.25"},
    {index::useIR,       1.0,      "On"},
    // Spatial output.
    {index::hoaStereo,   0.0,      "Off"},
    {index::maxRE,       1.0,      "On"},
    {index::lfeGain,   -60.0,      "-60.00"},
    {index::lfeGain,   -59.9,      "-59.90"},
    {index::fieldYaw,   90.0,      "90.00"},
};
// clang-format on

TEST(KnobText, EveryParameterShowsItsText)
{
    // Every parameter that has a text case is collected here, to prove all 38 have at least one.
    std::set<int> covered;
    for (const auto& c : textCases)
    {
        // Continuous values show two decimals, rounded: -3.456 gives "-3.46" and 11.999 gives
        // "12.00". The profile and mode knobs round halves away from zero and then clamp to their
        // name list: 2.5 gives "Focused", -0.5 gives "Omni" and 7.0 gives "Generic". Switches read
        // On only above one half, so 0.5 gives "Off" and 0.51 gives "On".
        EXPECT_EQ(knobText(c.parameter, c.value), c.text)
            << quenda::specs[static_cast<std::size_t>(c.parameter)].id << " at " << c.value;
        // The binding's text function must give the same text as knobText, since the slider uses
        // the binding's function.
        EXPECT_EQ(knobBinding(c.parameter).textFromValue(c.value), c.text);
        // Each covered parameter is noted here.
        covered.insert(c.parameter);
    }
    // A parameter left out of textCases would make this set fall short of numParameters.
    EXPECT_EQ(covered.size(), static_cast<std::size_t>(quenda::numParameters));
}

//==============================================================================
/** A typed text and the value the knob takes from it (before the knob limits it to its range). */
struct ParseCase
{
    // This is the parameter whose parse rule applies.
    int parameter;
    // The text may carry spaces, units or a name from the wrong list.
    const char* text;
    // This is the expected raw parse before any limiting. "2.6" on the profile stays 2.6 here, and
    // only the slider's interval later snaps it.
    double value;
};

// clang-format off
const ParseCase parseCases[] {
    // Profile names, in any case; numbers still count; "On" and "Off" hold on every knob.
    {index::profile,   "Omni",        0.0},
    {index::profile,   "soft",        1.0},
    {index::profile,   "MEDIUM",      2.0},
    {index::profile,   "focused",     3.0},
    {index::profile,   "Generic",     4.0},
    {index::profile,   "3",           3.0},
    {index::profile,   "2.6",         2.6},
    {index::profile,   "On",          1.0},
    {index::profile,   "Scoring",     0.0},
    // Mode names; a profile name is no mode.
    {index::mode,      "classical",   0.0},
    {index::mode,      "Scoring",     1.0},
    {index::mode,      "pop",         2.0},
    {index::mode,      " Pop ",       2.0},
    {index::mode,      "2",           2.0},
    {index::mode,      "Omni",        0.0},
    {index::mode,      "off",         0.0},
    // Switches.
    {index::mute,      "On",          1.0},
    {index::mute,      "off",         0.0},
    {index::solo,      "ON",          1.0},
    {index::bypass,    "1",           1.0},
    {index::hidden,    "0",           0.0},
    {index::useIR,     "on",          1.0},
    {index::autoaim,   "oFF",         0.0},
    // Numbers: the leading number, 0 when there is none.
    {index::gain,      "-3.5",       -3.5},
    {index::gain,      "-3.5 dB",    -3.5},
    {index::gain,      "12",         12.0},
    {index::gain,      "on",          1.0},
    {index::gain,      "abc",         0.0},
    {index::gain,      "",            0.0},
    {index::group,     "7",           7.0},
    {index::group,     "16",         16.0},
    {index::group,     "group",       0.0},
    {index::decay,     "2.2 s",       2.2},
    {index::x,         "-0.65",      -0.65},
    {index::predelay,  " 120 ms",   120.0},
    {index::lfeGain,   "-59.9",     -59.9},
    {index::micYaw,    "-90deg",    -90.0},
};
// clang-format on

TEST(KnobParse, TypedTextsGiveTheirValues)
{
    // Names are matched in any case and with surrounding spaces trimmed, as " Pop " gives 2. "On"
    // and "Off" give 1 and 0 on every knob, even gain. A name from another list, such as "Scoring"
    // on the profile or "Omni" on the mode, falls through to the leading number and gives 0.
    for (const auto& c : parseCases)
    {
        // For plain numbers only the leading number counts: "-3.5 dB" gives -3.5, "-90deg" gives
        // -90 and " 120 ms" gives 120. "abc" and the empty text give 0.
        EXPECT_DOUBLE_EQ(knobValueFromText(c.parameter, c.text), c.value)
            << quenda::specs[static_cast<std::size_t>(c.parameter)].id << " from \"" << c.text << "\"";
        // The binding's parser must agree with knobValueFromText, because the slider calls the
        // binding's parser.
        EXPECT_DOUBLE_EQ(knobBinding(c.parameter).valueFromText(c.text), c.value);
    }
}

// Every knob is sampled along its range, and value, text and value again are checked to line up.
TEST(KnobText, EveryKnobRoundTripsThroughItsText)
{
    // With 240 steps the decay knob's 0.3 to 8.0 range is sampled every 7.7 / 240, about 0.032
    // seconds, finer than the steps of most knobs.
    constexpr int steps = 240;

    for (int page = 0; page < numKnobPages; ++page)
        for (int knob = 0; knob < knobsPerPage; ++knob)
        {
            // Duplicated parameters are walked once per slot, as in the binding test.
            const int p = knobPages[static_cast<std::size_t>(page)][static_cast<std::size_t>(knob)];
            // knobRange is the same range the binding gives the slider.
            const auto range = knobRange(p);
            // The trace names the page, the position and the parameter's id.
            SCOPED_TRACE(testing::Message() << "page " << page << " knob " << knob << " "
                                            << quenda::specs[static_cast<std::size_t>(p)].id);

            // The loop runs from s = 0 to s = steps inclusive, so both range ends are hit exactly.
            for (int s = 0; s <= steps; ++s)
            {
                // On stepped knobs snapping rounds to whole units, so the group sample at s = 8 is
                // 1 + 15 * 8 / 240 = 1.5, which becomes 2. Continuous samples are left as they
                // are.
                const double v = range.snapToLegalValue(range.start + (range.end - range.start) * s / steps);
                // The text is built from the snapped value, not the raw sample.
                const auto text = knobText(p, v);
                // The text is parsed straight back, just as a user retyping it would.
                const double parsed = knobValueFromText(p, text);

                // Stepped knobs come back exactly; continuous ones to within half of the last decimal.
                if (range.interval > 0.0)
                    EXPECT_EQ(parsed, v) << text;
                else
                    EXPECT_NEAR(parsed, v, 0.005 + 1.0e-9) << text;

                // The shown text must be a fixed point: formatting the parsed value again gives
                // the same text. A continuous value such as 2.2375 therefore rounds to "2.24",
                // which reads back as 2.24 and shows "2.24" again.
                EXPECT_EQ(knobText(p, parsed), text);
            }
        }
}

//==============================================================================
TEST(KnobBinding, ASliderShowsParsesAndLimitsThroughTheBinding)
{
    // A plain slider stands in for the inspector knob; applyKnobBinding is the only thing that
    // configures it.
    juce::Slider knob;
    // After the binding, the slider's own text and parse calls go through the profile rules.
    applyKnobBinding(knob, knobBinding(index::profile));
    // The slider's text goes through the binding, so it shows the name "Generic".
    EXPECT_EQ(knob.getTextFromValue(4.0), "Generic");
    // The parser through the slider accepts a lower-case name.
    EXPECT_EQ(knob.getValueFromText("focused"), 3.0);
    // The binding sets the slider's range as well as its text functions.
    EXPECT_EQ(knob.getMinimum(), 0.0);
    // The top of the range is the last profile choice, 4.
    EXPECT_EQ(knob.getMaximum(), 4.0);
    // An interval of 1 makes the profile a stepped knob.
    EXPECT_EQ(knob.getInterval(), 1.0);

    // A text that is no number on the group knob parses to 0, which the knob limits to group 1.
    applyKnobBinding(knob, knobBinding(index::group));
    // Rebinding the same slider to the group replaces the profile's range and text functions.
    knob.setValue(knob.getValueFromText("none"), juce::dontSendNotification);
    // setValue limits to the range, so a parsed 0 becomes the group's minimum of 1.
    EXPECT_EQ(knob.getValue(), 1.0);
    // The limited value shows as a whole number.
    EXPECT_EQ(knob.getTextFromValue(knob.getValue()), "1");

    // Between the steps the knob snaps to the nearest whole group.
    knob.setValue(knob.getValueFromText("2.6"), juce::dontSendNotification);
    // The raw parse of "2.6" stays 2.6, and it is the slider's interval of 1 that snaps it to 3.
    EXPECT_EQ(knob.getValue(), 3.0);
}

// One slider is rebound to all 42 slots in turn. Each binding must therefore set its own
// double-click value, or the previous knob's value would carry over.
TEST(KnobBinding, RebindingKeepsNoDoubleClickValueFromAnEarlierParameter)
{
    // This single slider is reused across every rebinding, so no value is reset between them.
    juce::Slider knob;
    for (int page = 0; page < numKnobPages; ++page)
        for (int position = 0; position < knobsPerPage; ++position)
        {
            // The page order puts damping at 0.55 straight before size at 1.0, so a stale value
            // would be caught.
            const int p = knobPages[static_cast<std::size_t>(page)][static_cast<std::size_t>(position)];
            // Each binding is applied on top of whatever the previous one left on the slider.
            applyKnobBinding(knob, knobBinding(p));
            // Every binding must also switch double-click return on.
            EXPECT_TRUE(knob.isDoubleClickReturnEnabled());
            // The value is compared to the hand-written reset for this slot's parameter.
            EXPECT_NEAR(knob.getDoubleClickReturnValue(), caseFor(p).reset, floatTolerance)
                << quenda::specs[static_cast<std::size_t>(p)].id;
        }
}

// Position 4 on each page is attached to damping in layout mode and then rebound in live view. The
// double-click must return to the shown parameter's default, and must not reach damping.
TEST(KnobBinding, LiveKnobAfterALayoutAttachmentDoubleClicksToItsOwnParametersDefault)
{
    // In layout mode on the mix page, knob 4 is attached to absorption, whose default is 0.55.
    // In live view the same knob shows another parameter on each page; a double-click must give
    // that parameter's own default (on the channel page: group 1, never absorption's 0.55).
    const double ownDefaults[numKnobPages] {0.55, 0.0, 1.0, 0.0, 1.0, 0.55, 0.0};

    for (int page = 0; page < numKnobPages; ++page)
    {
        // Position 4 holds damping, pitch, directivity, predelay, group, damping and gain on pages
        // 0 to 6, whose defaults make up ownDefaults.
        const int p = knobPages[static_cast<std::size_t>(page)][4];
        // The trace names the parameter shown at position 4 on this page.
        SCOPED_TRACE(quenda::specs[static_cast<std::size_t>(p)].id);

        // A fresh processor on each page makes damping start at its default of 0.55 for the final
        // check.
        QuendaProcessor processor;
        juce::Slider knob;
        // This attachment ties the knob to the processor's damping parameter, as layout mode does.
        auto attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(
            processor.getValueTreeState(), "damping", knob);
        // This is the layout-mode binding, whose double-click value is damping's 0.55.
        applyKnobBinding(knob, knobBinding(index::damping));
        // This is the layout-mode starting point that the live rebind must replace.
        EXPECT_NEAR(knob.getDoubleClickReturnValue(), 0.55, floatTolerance);

        // Switch to live view on this page: the attachment goes, the knob shows parameter p.
        attachment.reset();
        // This is the live-view binding for this page's own parameter.
        applyKnobBinding(knob, knobBinding(p));
        // Double-click return must still be on after the rebind, or the following value check
        // would mean nothing.
        ASSERT_TRUE(knob.isDoubleClickReturnEnabled());
        // On the channel page this is group 1, never damping's 0.55.
        EXPECT_NEAR(knob.getDoubleClickReturnValue(), ownDefaults[page], floatTolerance);

        // Each live write the knob produces during the test lands here.
        std::vector<LiveKnobWrite> writes;
        // The link value of 0.0f only sets the link flag, which this test does not check.
        knob.onValueChange = [&] { writes.push_back(liveKnobWrite("remote", p, knob.getValue(), 0.0f)); };
        // A slider only notifies on a real change. The knob is therefore parked at the range end
        // away from its default: group, with default 1, goes to 16, and directivity, with default
        // 1, goes to 0.
        const bool defaultIsTop = ownDefaults[page] == knob.getMaximum();
        // The move is made without a notification, so it records no write.
        knob.setValue(defaultIsTop ? knob.getMinimum() : knob.getMaximum(), juce::dontSendNotification);

        // What a double-click does: the knob goes to its double-click value with a notification.
        knob.setValue(knob.getDoubleClickReturnValue(), juce::sendNotificationSync);

        // Exactly one write must be recorded, the double-click, because the parking move sent no
        // notification.
        ASSERT_EQ(writes.size(), 1u);
        // The write goes to the remote track named in the callback.
        EXPECT_EQ(writes[0].trackId, "remote");
        // The write names the shown parameter, not damping.
        EXPECT_EQ(writes[0].parameterIndex, p);
        // The written value is the shown parameter's own default.
        EXPECT_NEAR(writes[0].value, ownDefaults[page], floatTolerance);

        // Nothing of the live view reached this processor's absorption.
        EXPECT_EQ(rawValue(processor, index::damping), 0.55f);
    }
}

//==============================================================================
/** Whether a live knob write of a parameter reaches the group, with this instance's link off and
    on. */
struct LinkCase
{
    // This is the parameter the live write targets.
    int parameter;
    // This is whether the write reaches the group when this instance's link value is 0.
    bool linkedWhenOff;
    // This is whether the write reaches the group when the link value is 1. By the table, decay,
    // damping and size follow the link; the microphone position and yaw, globalWet and mode always
    // reach the group; all others never do.
    bool linkedWhenOn;
};

// clang-format off
const LinkCase linkCases[] {
    {index::x,           false, false},
    {index::depth,       false, false},
    {index::width,       false, false},
    {index::wet,         false, false},
    {index::decay,       false, true},
    {index::damping,     false, true},
    {index::size,        false, true},
    {index::gain,        false, false},
    {index::height,      false, false},
    {index::yaw,         false, false},
    {index::pitch,       false, false},
    {index::roll,        false, false},
    {index::profile,     false, false},
    {index::autoaim,     false, false},
    {index::air,         false, false},
    {index::distance,    false, false},
    {index::directivity, false, false},
    {index::invertWet,   false, false},
    {index::mute,        false, false},
    {index::solo,        false, false},
    {index::bypass,      false, false},
    {index::hidden,      false, false},
    {index::group,       false, false},
    {index::micX,        true,  true},
    {index::micY,        true,  true},
    {index::micZ,        true,  true},
    {index::predelay,    false, false},
    {index::globalWet,   true,  true},
    {index::mode,        true,  true},
    {index::wetLow,      false, false},
    {index::wetHigh,     false, false},
    {index::micYaw,      true,  true},
    {index::groupLink,   false, false},
    {index::useIR,       false, false},
    {index::hoaStereo,   false, false},
    {index::maxRE,       false, false},
    {index::lfeGain,     false, false},
    {index::fieldYaw,    false, false},
};
// clang-format on

TEST(KnobLink, EachParameterFollowsItsLinkRule)
{
    // The size check keeps the table covering all 38 parameters.
    ASSERT_EQ(std::size(linkCases), static_cast<std::size_t>(quenda::numParameters));
    // Every parameter is checked with the link off and on.
    for (const auto& c : linkCases)
    {
        // The parameter's id labels each failure.
        const char* id = quenda::specs[static_cast<std::size_t>(c.parameter)].id;
        // A link value of 0 means the link is off.
        EXPECT_EQ(isLinkedWrite(c.parameter, 0.0f), c.linkedWhenOff) << id;
        // A link value of 1 means the link is on.
        EXPECT_EQ(isLinkedWrite(c.parameter, 1.0f), c.linkedWhenOn) << id;
        // The flag liveKnobWrite carries must match isLinkedWrite for the same link value.
        EXPECT_EQ(liveKnobWrite("t", c.parameter, 0.5, 1.0f).link, c.linkedWhenOn) << id;
    }
}

// The threshold is strictly above one half: 0.5 leaves the room controls unlinked and 0.51 links
// them.
TEST(KnobLink, RoomControlsFollowTheLinkSwitchAboveOneHalf)
{
    // groupLink is the raw link value given to isLinkedWrite, and linked is the answer expected
    // for it.
    struct Case
    {
        float groupLink;
        bool linked;
    };
    // The same four link values are tried on each of the three room controls.
    for (const int p : {index::decay, index::damping, index::size})
        for (const auto& c : {Case {0.0f, false}, Case {0.5f, false}, Case {0.51f, true}, Case {1.0f, true}})
            EXPECT_EQ(isLinkedWrite(p, c.groupLink), c.linked) << p << " with link " << c.groupLink;
}

// The knob's value arrives as a double and is stored as a float.
TEST(KnobLink, LiveWriteCarriesTheTrackTheKnobValueAsAFloatAndTheFlag)
{
    // With the link at 1.0, decay is linked.
    const auto write = liveKnobWrite("track-b", index::decay, 3.1, 1.0f);
    // The write keeps the track id exactly as passed in.
    EXPECT_EQ(write.trackId, "track-b");
    // The parameter index passes through unchanged.
    EXPECT_EQ(write.parameterIndex, index::decay);
    // 3.1 as a double narrowed to float equals 3.1f exactly, so exact comparison holds here.
    EXPECT_EQ(write.value, 3.1f);
    // The link flag is set because decay follows the link and the link is at 1.0.
    EXPECT_TRUE(write.link);

    // Predelay stays unlinked even with the link at 1.0.
    const auto single = liveKnobWrite("track-b", index::predelay, 120.0, 1.0f);
    // 120 is exact as a float, so the narrowed value compares exactly.
    EXPECT_EQ(single.value, 120.0f);
    // Predelay carries no link flag even with the link at 1.0.
    EXPECT_FALSE(single.link);
}

/** A live knob write sent through the scene from this instance to a remote track of a group of
    three: which of the three take the value. */
struct SceneWriteCase
{
    // The label also names the test instance.
    const char* label;
    // This is the parameter written to the remote track.
    int parameter;
    // This is this instance's link value, read back from the processor before the write.
    float groupLink;
    // Each value differs from the parameter's default: decay goes from 2.2 to 4.5 and size from
    // 1.0 to 1.25, so a track that did not follow is told apart.
    float value;
    // This is whether the two other group members take the value too.
    bool othersFollow;
};

// The fixture is empty; it exists only to carry the SceneWriteCase parameter.
class KnobLiveWrite : public testing::TestWithParam<SceneWriteCase>
{
};

// Each case sends one live write through the scene, then checks which tracks took the value.
TEST_P(KnobLiveWrite, ReachesTheRemoteTrackAndTheGroupOnlyWhereLinked)
{
    // This is the case being run.
    const auto& c = GetParam();
    // Each processor starts at its defaults. self, remote and other share a group, and elsewhere
    // is a control in another group.
    QuendaProcessor self, remote, other, elsewhere;
    // Group 13 holds the three tracks that may share the write.
    for (auto* p : {&self, &remote, &other})
        setFromHost(*p, index::group, 13.0f);
    // Group 14 keeps elsewhere outside the write's group.
    setFromHost(elsewhere, index::group, 14.0f);
    // Only self's link is set, because the live write takes the link value from the instance that
    // sends it.
    setFromHost(self, index::groupLink, c.groupLink);

    // The link value is read back from self rather than taken from the case, as a live knob would
    // read it.
    const auto write =
        liveKnobWrite(remote.getInstanceId(), c.parameter, c.value, rawValue(self, index::groupLink));
    // The scene applies the write by track id and, when the flag is set, to the rest of that
    // track's group.
    scene().set(write.trackId, write.parameterIndex, write.value, write.link);

    // Any processor that should not change must still hold the parameter's table default.
    const float before = quenda::specs[static_cast<std::size_t>(c.parameter)].defaultValue;
    // followed is the value the other group members should hold after the write.
    const float followed = c.othersFollow ? c.value : before;
    // The targeted track takes the value whatever the link.
    EXPECT_FLOAT_EQ(rawValue(remote, c.parameter), c.value);
    // The third group member follows only when the flag is set.
    EXPECT_FLOAT_EQ(rawValue(other, c.parameter), followed);
    // The sending instance follows only when the flag is set.
    EXPECT_FLOAT_EQ(rawValue(self, c.parameter), followed);
    // A track in another group never takes the value.
    EXPECT_FLOAT_EQ(rawValue(elsewhere, c.parameter), before);
}

// clang-format off
const SceneWriteCase sceneWriteCases[] {
    {"DecayStaysWithTheTrackWhileUnlinked", index::decay,     0.0f, 4.5f,  false},
    {"DecayReachesTheGroupWhenLinked",      index::decay,     1.0f, 4.5f,  true},
    {"SizeReachesTheGroupWhenLinked",       index::size,      1.0f, 1.25f, true},
    {"MicrophoneXAlwaysReachesTheGroup",    index::micX,      0.0f, 3.0f,  true},
    {"MixModeAlwaysReachesTheGroup",        index::mode,      0.0f, 2.0f,  true},
    {"PredelayStaysWithTheTrackWhenLinked", index::predelay,  1.0f, 40.0f, false},
    {"WetLowStaysWithTheTrackWhenLinked",   index::wetLow,    1.0f, -6.0f, false},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(KnobLiveWrite, KnobLiveWrite, ::testing::ValuesIn(sceneWriteCases),
                         [](const auto& info) { return std::string(info.param.label); });

// A scene with no tracks yields an empty id, and a write to it reaches no processor.
TEST(KnobLiveWrite, AnEmptyGroupSendsAnEmptyIdThatReachesNoTrack)
{
    // This is the only instance the scene holds.
    QuendaProcessor only;
    // Group 12 is used by no other test.
    setFromHost(only, index::group, 12.0f);

    // The tree has the scene type but no children, so index 0 selects nothing.
    const juce::ValueTree empty("LiveScene");
    // An empty scene yields an empty track id for the write.
    const auto write = liveKnobWrite(selectedTrackId(empty, 0), index::micX, 5.0, 0.0f);
    // An empty id must come back as an empty string.
    EXPECT_TRUE(write.trackId.isEmpty());
    // This is the write a live knob would send with that empty id.
    scene().set(write.trackId, write.parameterIndex, write.value, write.link);
    // micX defaults to 0, so any write would have shown here as 5.
    EXPECT_EQ(rawValue(only, index::micX), 0.0f);
}

//==============================================================================
TEST(KnobLiveScene, SelectedTrackIdIsTheSelectedChildsIdOrEmpty)
{
    // The model is built by hand with two children, "a" and "b".
    juce::ValueTree model("LiveScene");
    for (const char* id : {"a", "b"})
    {
        // Each child is a track node with the type "Instrument".
        juce::ValueTree child("Instrument");
        // selectedTrackId returns this id property.
        child.setProperty("id", id, nullptr);
        // The child's position is the index that selects it.
        model.appendChild(child, nullptr);
    }
    // Index 0 is the first child, "a".
    EXPECT_EQ(selectedTrackId(model, 0), "a");
    // Index 1 is the second child, "b".
    EXPECT_EQ(selectedTrackId(model, 1), "b");
    // An index past the last child, as well as a negative index or an invalid tree, gives an empty
    // id rather than a failure.
    EXPECT_EQ(selectedTrackId(model, 2), "");
    // A negative index also gives an empty id.
    EXPECT_EQ(selectedTrackId(model, -1), "");
    // A default-constructed ValueTree is invalid, and it too gives an empty id.
    EXPECT_EQ(selectedTrackId(juce::ValueTree(), 0), "");
}

} // namespace
