// The live scene model: the "LiveScene" tree built from track snapshots (order, properties, the
// hidden switch, the knob values), the selection carried across a rebuild, token colours, and the
// inspector's decisions: texts and enabled states for this track, a remote track, layout symbols and
// no token at all; the rename cut; artwork and colour edits, which act only on a selected token.

#include "editor/LiveScene.h"
#include "editor/KnobPages.h"
#include "support/ProcessorHarness.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>

namespace
{
using namespace quenda::editor;
using quenda::TrackSnapshot;
namespace index = quenda::index;

/** The "Mix controls" page: gain, wet, width, decay, damping, size. */
const KnobParameters mixPage {7, 3, 2, 4, 5, 6};

/** The "Spatial output" page: hoaStereo, maxRE, lfeGain, fieldYaw, gain, wet. */
const KnobParameters spatialOutputPage {34, 35, 36, 37, 7, 3};

/** A snapshot whose parameter i holds base + i / 100, so every property shows where it came from. */
TrackSnapshot makeTrack(const juce::String& id, float base)
{
    TrackSnapshot track;
    track.id = id;
    track.name = "Track " + id;
    track.output = "Stereo output of " + id;
    // The builder writes this colour as the text "ff102030", alpha first, which
    // PropertiesCarryTheSnapshotValues expects.
    track.colour = juce::Colour(0xff102030);
    track.peak = 0.75f;
    track.artwork = 4;
    // Each index gets its own value, so a property read from the wrong index fails. With base 0.5,
    // index 9 holds 0.59 and index 31 holds 0.81.
    for (int i = 0; i < quenda::numParameters; ++i)
        track.values[static_cast<std::size_t>(i)] = base + static_cast<float>(i) / 100.0f;
    return track;
}

// Converts the named property's var to double, so the tests can compare stored numbers without
// casting at each call.
double property(const juce::ValueTree& tree, const char* name)
{
    return static_cast<double>(tree.getProperty(juce::Identifier(name)));
}

//==============================================================================
TEST(LiveScene, HasOneInstrumentPerSnapshotInSnapshotOrder)
{
    // The ids are given out of alphabetical order, so a builder that sorted its children would
    // fail the check below.
    const auto scene =
        buildLiveScene({makeTrack("c", 0.0f), makeTrack("a", 0.0f), makeTrack("b", 0.0f)}, mixPage);

    // The root is typed "LiveScene" and holds no properties of its own; all track data lives in
    // its "Instrument" children.
    EXPECT_EQ(scene.getType().toString(), "LiveScene");
    EXPECT_EQ(scene.getNumProperties(), 0);
    ASSERT_EQ(scene.getNumChildren(), 3);
    // The expected ids follow the input vector's order: "c", "a", "b".
    const char* expected[] = {"c", "a", "b"};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(scene.getChild(i).getType().toString(), "Instrument");
        EXPECT_EQ(scene.getChild(i).getProperty("id").toString(), expected[i]);
    }
}

TEST(LiveScene, EmptySnapshotGivesEmptyTree)
{
    // With no snapshots the builder still returns a valid root, so callers can count children
    // without checking isValid first.
    const auto scene = buildLiveScene({}, mixPage);
    EXPECT_TRUE(scene.isValid());
    EXPECT_EQ(scene.getNumChildren(), 0);
}

TEST(LiveScene, PropertiesAreSetInTableOrder)
{
    const auto child = buildLiveScene({makeTrack("t", 0.0f)}, mixPage).getChild(0);
    // There are 24 names: eight that describe the track, ten position and microphone values, then
    // six knob slots named by slot number rather than by parameter.
    const char* order[] = {"id",       "name",     "output",   "artwork",  "x",        "depth",
                           "colour",   "hidden",   "peak",     "width",    "size",     "height",
                           "yaw",      "autoaim",  "micX",     "micY",     "micZ",     "micYaw",
                           "control0", "control1", "control2", "control3", "control4", "control5"};
    // The count must match exactly, so an extra or dropped property fails before the names are
    // compared.
    ASSERT_EQ(child.getNumProperties(), static_cast<int>(std::size(order)));
    for (int i = 0; i < child.getNumProperties(); ++i)
        EXPECT_EQ(child.getPropertyName(i).toString(), order[i]) << "position " << i;
}

TEST(LiveScene, PropertiesCarryTheSnapshotValues)
{
    // Parameter i holds 0.5 + i / 100: x (0) 0.50, depth (1) 0.51, width (2) 0.52, size (6) 0.56,
    // height (8) 0.58, yaw (9) 0.59, autoaim (13) 0.63, micX (23) 0.73, micY (24) 0.74,
    // micZ (25) 0.75, micYaw (31) 0.81; the mix page's knobs gain (7), wet (3), width (2),
    // decay (4), damping (5), size (6) read 0.57, 0.53, 0.52, 0.54, 0.55, 0.56.
    const auto child = buildLiveScene({makeTrack("t", 0.5f)}, mixPage).getChild(0);

    EXPECT_EQ(child.getProperty("name").toString(), "Track t");
    EXPECT_EQ(child.getProperty("output").toString(), "Stereo output of t");
    // Artwork stays an int, unlike the positional values, which become doubles.
    EXPECT_TRUE(child.getProperty("artwork").isInt());
    EXPECT_EQ(static_cast<int>(child.getProperty("artwork")), 4);
    EXPECT_EQ(child.getProperty("colour").toString(), "ff102030");
    // The hidden switch is stored as a bool, not as the raw float read from the snapshot.
    EXPECT_TRUE(child.getProperty("hidden").isBool());
    EXPECT_DOUBLE_EQ(property(child, "peak"), 0.75);

    // The expected values follow from base 0.5 plus the parameter index over 100, as the comment
    // above derives them.
    const struct
    {
        const char* name;
        float value;
    } values[] = {{"x", 0.50f},        {"depth", 0.51f},    {"width", 0.52f},    {"size", 0.56f},
                  {"height", 0.58f},   {"yaw", 0.59f},      {"autoaim", 0.63f},  {"micX", 0.73f},
                  {"micY", 0.74f},     {"micZ", 0.75f},     {"micYaw", 0.81f},   {"control0", 0.57f},
                  {"control1", 0.53f}, {"control2", 0.52f}, {"control3", 0.54f}, {"control4", 0.55f},
                  {"control5", 0.56f}};
    for (const auto& expected : values)
    {
        // The type is checked first because each of these properties must be a double, not a float
        // var or a string.
        EXPECT_TRUE(child.getProperty(expected.name).isDouble()) << expected.name;
        // The tolerance allows for float sums: 0.5f + 9 / 100.0f is not exactly 0.59 once it is
        // widened to double.
        EXPECT_NEAR(property(child, expected.name), expected.value, 1.0e-6) << expected.name;
    }
}

TEST(LiveScene, PositionsAreTheDoublesOfTheSnapshotFloats)
{
    auto track = makeTrack("t", 0.0f);
    // -0.65f cannot be held exactly; as a double it reads -0.6499999761581421.
    track.values[index::x] = -0.65f;
    const auto child = buildLiveScene({track}, mixPage).getChild(0);
    // The exact comparison shows the builder widens the float as it is. Rounding it to 0.65 or
    // passing it through text would fail here.
    EXPECT_EQ(property(child, "x"), -0.6499999761581421);
}

TEST(LiveScene, HiddenWhenTheSwitchIsAboveOneHalf)
{
    // 0.5 is the edge case: it stays visible while 0.51 hides, so the switch is a strict "greater
    // than one half".
    const struct
    {
        float value;
        bool hidden;
    } cases[] = {{0.0f, false}, {0.5f, false}, {0.51f, true}, {1.0f, true}};

    std::vector<TrackSnapshot> tracks;
    for (const auto& c : cases)
    {
        // Each track's id is the text of its switch value, so the tracks are distinct and the ids
        // tell the cases apart.
        auto track = makeTrack(juce::String(c.value), 0.0f);
        track.values[index::hidden] = c.value;
        tracks.push_back(track);
    }
    const auto scene = buildLiveScene(tracks, mixPage);
    // Child i is built from case i because the builder keeps the snapshot order.
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i)
        EXPECT_EQ(static_cast<bool>(scene.getChild(i).getProperty("hidden")), cases[i].hidden)
            << "hidden value " << cases[i].value;
}

TEST(LiveScene, KnobValuesFollowThePageAndReadZeroWhenMissing)
{
    // Spatial output page: hoaStereo (34), maxRE (35), lfeGain (36), fieldYaw (37), gain (7), wet (3).
    const auto child = buildLiveScene({makeTrack("t", 1.0f)}, spatialOutputPage).getChild(0);
    // With base 1.0, parameter 34 holds 1.34 and gain (7) holds 1.07, so each knob shows which
    // parameter index it read.
    const float expected[] = {1.34f, 1.35f, 1.36f, 1.37f, 1.07f, 1.03f};
    for (int knob = 0; knob < numKnobs; ++knob)
        EXPECT_NEAR(knobValue(child, knob), expected[knob], 1.0e-6) << "knob " << knob;

    // A bare Instrument with no control properties, and an invalid tree, both read 0.0 rather than
    // failing.
    EXPECT_EQ(knobValue(juce::ValueTree("Instrument"), 2), 0.0);
    EXPECT_EQ(knobValue(juce::ValueTree(), 0), 0.0);
}

TEST(LiveScene, KnobControlsHoldTheTracksValuesOfThePagesParameters)
{
    // Knob slot n maps to the identifier "control" followed by n.
    EXPECT_EQ(token::control(0).toString(), "control0");
    EXPECT_EQ(token::control(5).toString(), "control5");

    TrackSnapshot track;
    // Each parameter i holds 100 + i, so every expected value below is 100 plus the page's
    // parameter index, for example micYaw (31) reads 131.
    for (std::size_t i = 0; i < track.values.size(); ++i)
        track.values[i] = 100.0f + static_cast<float>(i);

    // The microphone page: micX 23, micY 24, micZ 25, micYaw 31, predelay 26, globalWet 27.
    const auto microphone = buildLiveScene({track}, knobPages[3]).getChild(0);
    const double expected[numKnobs] {123.0, 124.0, 125.0, 131.0, 126.0, 127.0};
    for (int knob = 0; knob < numKnobs; ++knob)
    {
        // knobValue and the raw "controlN" property agree for every slot; the two reads must
        // return the same number.
        EXPECT_EQ(knobValue(microphone, knob), expected[knob]) << "knob " << knob;
        EXPECT_EQ(
            static_cast<double>(microphone.getProperty(juce::Identifier("control" + juce::String(knob)))),
            expected[knob]);
    }

    // Another page shows the same track's values for the new page's parameters: the channel page
    // holds mute 18, solo 19, bypass 20, hidden 21, group 22, groupLink 32.
    const auto channel = buildLiveScene({track}, knobPages[4]).getChild(0);
    // Each value is 100 plus the channel page's index: mute 18 reads 118 and groupLink 32 reads
    // 132.
    const double channelValues[numKnobs] {118.0, 119.0, 120.0, 121.0, 122.0, 132.0};
    for (int knob = 0; knob < numKnobs; ++knob)
        EXPECT_EQ(knobValue(channel, knob), channelValues[knob]) << "knob " << knob;
}

TEST(LiveScene, AKnobShowsASnapshotValueAsItsParametersText)
{
    // Only three values are set. Mute, gain and mode keep the snapshot's defaults, which the last
    // three checks read.
    TrackSnapshot track;
    track.values[index::decay] = 2.2f;
    track.values[index::profile] = 3.0f;
    track.values[index::group] = 4.0f;

    // The page here is an inline list of six parameter indices instead of one of the named pages.
    const auto child = buildLiveScene({track}, {index::decay, index::profile, index::group, index::mute,
                                                index::gain, index::mode})
                           .getChild(0);
    // knobText formats by parameter. Decay shows two decimals, profile 3.0 becomes a choice name,
    // and group 4.0 shows as an integer.
    EXPECT_EQ(knobText(index::decay, knobValue(child, 0)), "2.20");
    EXPECT_EQ(knobText(index::profile, knobValue(child, 1)), "Focused");
    EXPECT_EQ(knobText(index::group, knobValue(child, 2)), "4");
    // These three knobs read untouched defaults, formatted as a switch, a two-decimal number and a
    // choice name.
    EXPECT_EQ(knobText(index::mute, knobValue(child, 3)), "Off");
    EXPECT_EQ(knobText(index::gain, knobValue(child, 4)), "0.00");
    EXPECT_EQ(knobText(index::mode, knobValue(child, 5)), "Classical");
}

TEST(LiveScene, BuildsFromTheSharedSceneOfRealInstances)
{
    // Group 14 is used by no other test of this file; three instances, the middle one moved.
    constexpr float group = 14.0f;
    // These are real processors that share one scene through the harness. Setting the same group
    // on each puts all three into one snapshot.
    QuendaProcessor first, second, third;
    for (auto* processor : {&first, &second, &third})
        quenda::harness::setFromHost(*processor, index::group, group);
    // Only the middle instance is changed, so if the builder mixed up instances, its x or hidden
    // value would appear in the wrong row.
    quenda::harness::setFromHost(second, index::x, 0.25f);
    quenda::harness::setFromHost(second, index::hidden, 1.0f);

    // The snapshot is taken for group 14. The expected rows follow the order in which the three
    // instances were created.
    const auto scene = buildLiveScene(quenda::harness::scene().snapshot(14), mixPage);
    ASSERT_EQ(scene.getNumChildren(), 3);
    EXPECT_EQ(scene.getChild(0).getProperty("id").toString(), first.getInstanceId());
    EXPECT_EQ(scene.getChild(1).getProperty("id").toString(), second.getInstanceId());
    EXPECT_EQ(scene.getChild(2).getProperty("id").toString(), third.getInstanceId());
    // 0.25 is exact in float, so the widened value compares equal to 0.25 with no tolerance.
    EXPECT_DOUBLE_EQ(property(scene.getChild(1), "x"), 0.25);
    EXPECT_TRUE(static_cast<bool>(scene.getChild(1).getProperty("hidden")));
    EXPECT_FALSE(static_cast<bool>(scene.getChild(0).getProperty("hidden")));
}

//==============================================================================
TEST(LiveScene, IndexOfIdFindsTheFirstMatchOrNone)
{
    // "b" appears twice, so the lookup has to settle on one of the two rows.
    const auto scene = buildLiveScene({makeTrack("a", 0), makeTrack("b", 0), makeTrack("b", 0)}, mixPage);
    EXPECT_EQ(indexOfId(scene, "a"), 0);
    // The first of the two "b" rows, index 1, is returned.
    EXPECT_EQ(indexOfId(scene, "b"), 1);
    EXPECT_EQ(indexOfId(scene, "z"), -1);
    // An invalid tree has no children and gives -1.
    EXPECT_EQ(indexOfId(juce::ValueTree(), "a"), -1);
}

TEST(LiveScene, SelectionFollowsItsTrackAcrossARebuild)
{
    const auto before = buildLiveScene({makeTrack("a", 0), makeTrack("b", 0), makeTrack("c", 0)}, mixPage);
    // In the rebuilt tree "b" is gone and "c" now comes before "a", so rows shift both ways.
    const auto after = buildLiveScene({makeTrack("c", 0), makeTrack("a", 0)}, mixPage);

    EXPECT_EQ(carrySelection(before, 0, after), 1); // "a" moved to row 1
    EXPECT_EQ(carrySelection(before, 2, after), 0); // "c" moved to row 0
    EXPECT_EQ(carrySelection(before, 1, after), 0); // "b" left the group: first row
    EXPECT_EQ(carrySelection(before, 7, after), 0); // nothing was selected
    // With no earlier tree to take an id from, the carried selection falls back to row 0.
    EXPECT_EQ(carrySelection(juce::ValueTree(), 0, after), 0);
}

TEST(LiveScene, OnlyRowsOfTheModelAreAccepted)
{
    const auto scene = buildLiveScene({makeTrack("a", 0), makeTrack("b", 0)}, mixPage);
    // A row is accepted only when it lies within 0 to the child count minus one.
    EXPECT_FALSE(isTokenRow(scene, -1));
    EXPECT_TRUE(isTokenRow(scene, 0));
    EXPECT_TRUE(isTokenRow(scene, 1));
    EXPECT_FALSE(isTokenRow(scene, 2));
    // A root with no children accepts no row, not even 0.
    EXPECT_FALSE(isTokenRow(juce::ValueTree("LiveScene"), 0));
}

//==============================================================================
struct ColourCase
{
    const char* name;
    // Fills the bare Instrument tree with family or colour properties before tokenColour reads it.
    std::function<void(juce::ValueTree&)> setUp;
    // The full ARGB value, so a wrong alpha fails the same way as a wrong hue.
    juce::uint32 expected;
};

// Empty fixture; it exists only to give TEST_P its parameter type.
class TokenColour : public ::testing::TestWithParam<ColourCase>
{
};

TEST_P(TokenColour, ComesFromColourOrFamily)
{
    juce::ValueTree tree("Instrument");
    GetParam().setUp(tree);
    // getARGB includes the alpha, which is what separates the "80112233" case from an opaque
    // colour.
    EXPECT_EQ(tokenColour(tree).getARGB(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    LiveScene, TokenColour,
    ::testing::Values(
        ColourCase {"no family is strings", [](juce::ValueTree&) {}, 0xffd6bc86},
        ColourCase {"strings", [](juce::ValueTree& t) { t.setProperty("family", 0, nullptr); }, 0xffd6bc86},
        ColourCase {"woodwinds", [](juce::ValueTree& t) { t.setProperty("family", 1, nullptr); }, 0xff8ab9a6},
        ColourCase {"brass", [](juce::ValueTree& t) { t.setProperty("family", 2, nullptr); }, 0xffb1a0ce},
        ColourCase {"percussion", [](juce::ValueTree& t) { t.setProperty("family", 3, nullptr); },
                    0xffb78875},
        ColourCase {"other", [](juce::ValueTree& t) { t.setProperty("family", 4, nullptr); }, 0xff92b4d0},
        ColourCase {"family above clamps", [](juce::ValueTree& t) { t.setProperty("family", 9, nullptr); },
                    0xff92b4d0},
        ColourCase {"family below clamps", [](juce::ValueTree& t) { t.setProperty("family", -3, nullptr); },
                    0xffd6bc86},
        ColourCase {"family as restored text",
                    [](juce::ValueTree& t) { t.setProperty("family", "2", nullptr); }, 0xffb1a0ce},
        ColourCase {"colour wins over family",
                    [](juce::ValueTree& t)
                    {
                        // Family 2 alone would give 0xffb1a0ce; the colour text set next takes
                        // priority, alpha included.
                        t.setProperty("family", 2, nullptr);
                        t.setProperty("colour", "80112233", nullptr);
                    },
                    0x80112233}),
    quenda::testing::AlphanumericName {});

//==============================================================================
struct InspectorCase
{
    const char* name;
    // Chooses between the live scene of DAW tracks (true) and the stored layout plan (false).
    bool liveView;
    // How many tracks are built into the model; 0 gives an empty group or plan.
    int numChildren;
    int selectedIndex;
    // Row of this processor's own track or symbol; -1 means no row is this track's.
    int activeIndex;
    // Output channel count: the table uses 2 for stereo and 6 for surround.
    int numOutputChannels;
    // Live view reads "This DAW track" when the selected row equals the active row, otherwise
    // "Remote DAW track". The layout reads "Assigned to this track" or "Assign this track".
    const char* assignText;
    // In the table, assign is enabled only in the layout, with at least one row, when the selected
    // row is not the active one.
    bool assignEnabled;
    // Token edits follow whether any row exists: n > 0 enables them in both views.
    bool tokenEdits;
    // Removal is enabled only in the layout and only with more than one symbol, so the last symbol
    // cannot be removed.
    bool remove;
    // Save and load stay enabled in the layout. In live view they need the selected row to be this
    // track.
    bool saveLoad;
    // In the table, IR is enabled only with 2 output channels and, in live view, only when the
    // selected row is this track.
    bool ir;
};

class Inspector : public ::testing::TestWithParam<InspectorCase>
{
};

TEST_P(Inspector, TextsAndEnabledStates)
{
    const auto& c = GetParam();
    std::vector<TrackSnapshot> tracks;
    for (int i = 0; i < c.numChildren; ++i)
        tracks.push_back(makeTrack(juce::String(i), 0.0f));
    const auto model = buildLiveScene(tracks, mixPage);

    InspectorContext context;
    context.liveView = c.liveView;
    context.selectedIndex = c.selectedIndex;
    context.activeIndex = c.activeIndex;
    context.numOutputChannels = c.numOutputChannels;
    // The output text stays fixed at "Stereo"; this test varies only the channel count.
    context.processorOutput = "Stereo";
    context.knobParams = mixPage;
    const auto view = describeInspector(model, context);

    EXPECT_EQ(view.assignText, c.assignText);
    EXPECT_EQ(view.assignEnabled, c.assignEnabled);
    EXPECT_EQ(view.tokenEditsEnabled, c.tokenEdits);
    EXPECT_EQ(view.removeEnabled, c.remove);
    EXPECT_EQ(view.saveLoadEnabled, c.saveLoad);
    EXPECT_EQ(view.irEnabled, c.ir);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    LiveScene, Inspector,
    ::testing::Values(
        //            name                               live  n  sel act ch  assign text               assign edits  remove save   ir
        InspectorCase{"live this track",                  true, 3, 0,  0,  2, "This DAW track",          false, true,  false, true,  true},
        InspectorCase{"live remote track",                true, 3, 1,  0,  2, "Remote DAW track",        false, true,  false, false, false},
        InspectorCase{"live this track surround",         true, 3, 2,  2,  6, "This DAW track",          false, true,  false, true,  false},
        InspectorCase{"live empty group",                 true, 0, 0, -1,  2, "Remote DAW track",        false, false, false, false, false},
        InspectorCase{"layout assigned symbol",          false, 3, 0,  0,  2, "Assigned to this track",  false, true,  true,  true,  true},
        InspectorCase{"layout other symbol",             false, 3, 1,  0,  2, "Assign this track",       true,  true,  true,  true,  true},
        InspectorCase{"layout other symbol surround",    false, 3, 1,  0,  6, "Assign this track",       true,  true,  true,  true,  false},
        InspectorCase{"layout one symbol unassigned",    false, 1, 0, -1,  2, "Assign this track",       true,  true,  false, true,  true},
        InspectorCase{"layout one symbol assigned",      false, 1, 0,  0,  2, "Assigned to this track",  false, true,  false, true,  true},
        InspectorCase{"layout empty plan",               false, 0, 0, -1,  2, "Assign this track",       false, false, false, true,  true}),
    quenda::testing::AlphanumericName {});
// clang-format on

TEST(LiveScene, EmptyGroupShowsTheDefaults)
{
    // The other fields keep their defaults, which give the live-view texts: with no rows, assign
    // reads "Remote DAW track".
    InspectorContext context;
    context.processorOutput = "5.1 surround";
    context.knobParams = mixPage;
    const auto view = describeInspector(buildLiveScene({}, mixPage), context);

    // With no token, the name falls back to "Instrument" and the artwork to item 1.
    EXPECT_EQ(view.name, "Instrument");
    EXPECT_EQ(view.artworkItemId, 1); // "Auto / track name"
    EXPECT_EQ(view.outputText, "5.1 surround");
    // outputLine is "OUTPUT", a slash padded by two spaces on each side, then the output text.
    EXPECT_EQ(view.outputLine, "OUTPUT  /  5.1 surround");
    EXPECT_EQ(view.assignText, "Remote DAW track");
    EXPECT_FALSE(view.assignEnabled);
    EXPECT_FALSE(view.tokenEditsEnabled);
}

TEST(LiveScene, InspectorShowsTheSelectedTokensNameArtworkAndOutput)
{
    // The second track gets its own name, artwork and output, so a view that showed the active row
    // instead of the selected one would fail.
    auto other = makeTrack("b", 0.0f);
    other.name = "Horns";
    other.artwork = 9;
    other.output = "AmbiX 3rd order";
    const auto model = buildLiveScene({makeTrack("a", 0.0f), other}, mixPage);

    InspectorContext context;
    // Selected row 1 differs from active row 0; the name, artwork and output come from the
    // selected row.
    context.selectedIndex = 1;
    context.activeIndex = 0;
    context.processorOutput = "Stereo";
    context.knobParams = mixPage;

    const auto live = describeInspector(model, context);
    EXPECT_EQ(live.name, "Horns");
    EXPECT_EQ(live.artworkItemId, 11); // artwork 9 + 2: "Trumpet"
    EXPECT_EQ(live.outputLine, "OUTPUT  /  AmbiX 3rd order");

    // The layout shows this processor's own output whatever the token says.
    context.liveView = false;
    EXPECT_EQ(describeInspector(model, context).outputLine, "OUTPUT  /  Stereo");
}

TEST(LiveScene, LiveOutputDefaultsToThisProcessorsWhenTheTokenHasNone)
{
    juce::ValueTree model("LiveScene");
    // An Instrument child with no "output" property, so the output text has to come from the
    // context.
    model.appendChild(juce::ValueTree("Instrument"), nullptr);
    InspectorContext context;
    context.processorOutput = "Quad";
    // The token gives no output, so the view falls back to the context's processorOutput.
    EXPECT_EQ(describeInspector(model, context).outputText, "Quad");
}

//==============================================================================
struct KnobCase
{
    const char* name;
    // Parameter index as in the pages: 34 hoaStereo, 35 maxRE, 36 lfeGain, 37 fieldYaw, 7 gain.
    int parameter;
    const char* output;
    bool enabled;
};

class KnobByOutput : public ::testing::TestWithParam<KnobCase>
{
};

TEST_P(KnobByOutput, EnabledByTheOutputText)
{
    // The table shows case-sensitive text tests. hoaStereo needs "Stereo" and fails on "stereo".
    // maxRE is off for "AmbiX". lfeGain is off for "Stereo" and "AmbiX" but stays on for "ambix".
    // Gain and fieldYaw stay on for every output listed.
    EXPECT_EQ(knobEnabledForOutput(GetParam().parameter, GetParam().output), GetParam().enabled);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    LiveScene, KnobByOutput,
    ::testing::Values(
        KnobCase{"hoaStereo on stereo",          34, "Stereo (HOA decode)",  true},
        KnobCase{"hoaStereo on AmbiX",           34, "AmbiX 3rd order",      false},
        KnobCase{"hoaStereo on surround",        34, "5.1 surround",         false},
        KnobCase{"hoaStereo lower case stereo",  34, "stereo",               false},
        KnobCase{"maxRE on AmbiX",               35, "AmbiX 1st order",      false},
        KnobCase{"maxRE on stereo",              35, "Stereo",               true},
        KnobCase{"maxRE on surround",            35, "7.1 surround",         true},
        KnobCase{"lfeGain on stereo",            36, "Stereo",               false},
        KnobCase{"lfeGain on AmbiX",             36, "AmbiX",                false},
        KnobCase{"lfeGain on surround",          36, "5.1 surround",         true},
        KnobCase{"lfeGain on lower case ambix",  36, "ambix",                true},
        KnobCase{"gain on AmbiX",                 7, "AmbiX",                true},
        KnobCase{"fieldYaw on stereo",           37, "Stereo",               true},
        KnobCase{"hoaStereo on plain Stereo",    34, "Stereo",               true},
        KnobCase{"maxRE on AmbiX 3rd order",     35, "AmbiX 3rd order",      false},
        KnobCase{"maxRE on 5.1 surround",        35, "5.1 surround",         true},
        KnobCase{"lfeGain on AmbiX 3rd order",   36, "AmbiX 3rd order",      false},
        KnobCase{"fieldYaw on AmbiX 3rd order",  37, "AmbiX 3rd order",      true},
        KnobCase{"gain on stereo",                7, "Stereo",               true}),
    quenda::testing::AlphanumericName {});
// clang-format on

TEST(LiveScene, LfeKnobIsDisabledWhenTheSelectedTrackIsStereo)
{
    auto track = makeTrack("t", 0.0f);
    // A stereo token output means the lfeGain knob has no LFE channel to act on, while the
    // processor's own surround output is ignored in live view.
    track.output = "Stereo (binaural)";
    InspectorContext context;
    context.activeIndex = 0;
    context.processorOutput = "5.1 surround"; // this processor's output does not decide in live view
    context.knobParams = spatialOutputPage;

    const auto view = describeInspector(buildLiveScene({track}, spatialOutputPage), context);
    // Only the third slot of the spatial output page, lfeGain (36), is disabled.
    const std::array<bool, numKnobs> expected {true, true, false, true, true, true};
    EXPECT_EQ(view.knobEnabled, expected);
}

//==============================================================================
TEST(LiveScene, ArtworkItemIds)
{
    const struct
    {
        int artwork;
        int item;
    } cases[] = {{-1, 1}, {0, 2}, {7, 9}, {15, 17}, {16, 0}, {-2, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(artworkItemId(c.artwork), c.item) << "artwork " << c.artwork;
}

TEST(LiveScene, ArtworkChoiceIsStoredAndClampedForTheScene)
{
    const struct
    {
        int item;
        int stored;
        int sent;
    } cases[] = {{1, -1, -1}, {2, 0, 0}, {17, 15, 15}, {18, 16, 15}, {0, -2, -1}};
    for (const auto& c : cases)
    {
        juce::ValueTree tree("Instrument");
        const auto sent = setTokenArtwork(tree, c.item);
        // A valid tree always yields a value to send, even for an item outside the list.
        ASSERT_TRUE(sent.has_value());
        EXPECT_EQ(*sent, c.sent) << "item " << c.item;
        EXPECT_EQ(static_cast<int>(tree.getProperty("artwork")), c.stored) << "item " << c.item;
    }
}

//==============================================================================
TEST(LiveScene, RenameKeepsTheFirst32Characters)
{
    const struct
    {
        juce::String typed;
        juce::String stored;
    } cases[] = {
        {"Violins I", "Violins I"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"},         // exactly 32
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"}, // 40
        // Four times the ten letters of "Скрипки I " (40 characters): 32 characters, not bytes.
        {quenda::harness::repeated(
             juce::String(juce::CharPointer_UTF8("\xd0\xa1\xd0\xba\xd1\x80\xd0\xb8\xd0\xbf"
                                                 "\xd0\xba\xd0\xb8 I ")),
             4),
         quenda::harness::repeated(
             juce::String(juce::CharPointer_UTF8("\xd0\xa1\xd0\xba\xd1\x80\xd0\xb8\xd0\xbf"
                                                 "\xd0\xba\xd0\xb8 I ")),
             3)
             + juce::String(juce::CharPointer_UTF8("\xd0\xa1\xd0\xba"))},
        {"", ""},
    };
    // Each case runs the rename on a fresh tree and also calls cutTokenName, so the stored name,
    // the returned name and the free cut all agree.
    for (const auto& c : cases)
    {
        juce::ValueTree tree("Instrument");
        const auto name = renameToken(tree, c.typed);
        ASSERT_TRUE(name.has_value());
        // In the multi-byte case, three repeats give 30 characters and two more characters from
        // the fourth reach the limit of 32.
        EXPECT_EQ(*name, c.stored);
        EXPECT_EQ(tree.getProperty("name").toString(), c.stored);
        // length() counts characters, not UTF-8 bytes, so the multi-byte case also ends at 32.
        EXPECT_LE(name->length(), 32);
        EXPECT_EQ(cutTokenName(c.typed), c.stored);
    }
}

TEST(LiveScene, ColourButtonCyclesThePalette)
{
    // A strings token starts at the strings colour; five presses visit the other four and return.
    juce::ValueTree tree("Instrument");
    // Family 0 without a colour text starts the token at the strings colour, palette index 0.
    tree.setProperty("family", 0, nullptr);
    const struct
    {
        int index;
        juce::uint32 colour;
        const char* text;
    } presses[] = {{1, 0xff8ab9a6, "ff8ab9a6"},
                   {2, 0xffb1a0ce, "ffb1a0ce"},
                   {3, 0xffb78875, "ffb78875"},
                   {4, 0xff92b4d0, "ff92b4d0"},
                   {0, 0xffd6bc86, "ffd6bc86"}};
    for (const auto& press : presses)
    {
        // Each press stores the new palette index and its colour text, then returns that colour.
        const auto colour = cycleTokenColour(tree);
        ASSERT_TRUE(colour.has_value());
        EXPECT_EQ(colour->getARGB(), press.colour);
        // The indices run 1, 2, 3, 4 and wrap to 0, so the palette has five entries.
        EXPECT_EQ(static_cast<int>(tree.getProperty("colourIndex")), press.index);
        EXPECT_EQ(tree.getProperty("colour").toString(), press.text);
        // tokenColour now reads the stored colour text, which takes priority over the family.
        EXPECT_EQ(tokenColour(tree).getARGB(), press.colour);
    }
}

TEST(LiveScene, ColourButtonStartsFromTheCurrentColour)
{
    const struct
    {
        juce::uint32 current;
        int next;
    } cases[] = {{0xffb1a0ce, 3}, {0xff92b4d0, 0}, {0xff123456, 0}, {0x80d6bc86, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(nextColourIndex(juce::Colour(c.current)), c.next) << std::hex << c.current;

    juce::ValueTree woodwinds("Instrument");
    woodwinds.setProperty("family", 1, nullptr);
    // With no colour text, woodwinds (family 1) starts from its palette entry, so the first press
    // moves to index 2, brass.
    EXPECT_EQ(cycleTokenColour(woodwinds)->getARGB(), 0xffb1a0ceu);
}

TEST(LiveScene, EditsWithoutASelectedTokenDoNothing)
{
    // An empty group: child 0 does not exist, so the name, artwork and colour handlers have no
    // target, and the inspector disables those controls.
    auto model = buildLiveScene({}, mixPage);
    // getChild on a tree with no children returns an invalid tree, which stands for "no selected
    // token".
    const auto none = model.getChild(0);
    // Each handler returns an empty optional for an invalid tree and writes nothing.
    EXPECT_FALSE(renameToken(none, "Choir").has_value());
    EXPECT_FALSE(setTokenArtwork(none, 5).has_value());
    EXPECT_FALSE(cycleTokenColour(none).has_value());
    // The root gains neither children nor properties from the failed edits.
    EXPECT_EQ(model.getNumChildren(), 0);
    EXPECT_EQ(model.getNumProperties(), 0);

    InspectorContext context;
    context.knobParams = mixPage;
    // Both the live and the layout view disable edits and assign when there is no row.
    for (const bool live : {true, false})
    {
        context.liveView = live;
        EXPECT_FALSE(describeInspector(model, context).tokenEditsEnabled);
        EXPECT_FALSE(describeInspector(model, context).assignEnabled);
    }
}

} // namespace
