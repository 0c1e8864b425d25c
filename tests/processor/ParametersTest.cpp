// The host-facing parameter set: identifiers, names, ranges, defaults and steps as the host sees them,
// the raw value pointers the audio thread reads, and writes coming from the shared scene.

#include "parameters/Parameters.h"
#include "processor/PluginProcessor.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

using quenda::harness::HostRecorder;
using quenda::harness::setFromHost;

// One row of the expected table, in real units. A step of 0 marks a continuous parameter; a step
// above 0 marks a switch, choice or group number.
struct ExpectedParameter
{
    const char* id;
    const char* name;
    float minimum;
    float maximum;
    float defaultValue;
    float step;
};

// Typed in from the design table, independently of the table in the sources.
// clang-format off
const ExpectedParameter expectedParameters[] {
    {"x",           "Stage X",               -1.0f,    1.0f,   -0.65f, 0.0f},
    {"depth",       "Stage depth",            0.0f,    1.0f,    0.22f, 0.0f},
    {"width",       "Source width",           0.0f,    1.0f,    0.65f, 0.0f},
    {"wet",         "Room balance",           0.0f,    1.0f,    0.35f, 0.0f},
    {"decay",       "Decay seconds",          0.3f,    8.0f,    2.2f,  0.0f},
    {"damping",     "Absorption",             0.0f,    1.0f,    0.55f, 0.0f},
    {"size",        "Room scale",             0.6f,    1.8f,    1.0f,  0.0f},
    {"gain",        "Channel dB",           -24.0f,   12.0f,    0.0f,  0.0f},
    {"height",      "Source height m",        0.0f,   12.0f,    1.2f,  0.0f},
    {"yaw",         "Source yaw deg",      -180.0f,  180.0f,    0.0f,  0.0f},
    {"pitch",       "Source pitch deg",     -90.0f,   90.0f,    0.0f,  0.0f},
    {"roll",        "Source roll deg",     -180.0f,  180.0f,    0.0f,  0.0f},
    {"profile",     "Radiation profile",      0.0f,    4.0f,    0.0f,  1.0f},
    {"autoaim",     "Auto aim",               0.0f,    1.0f,    1.0f,  1.0f},
    {"air",         "Air absorption",         0.0f,    1.0f,    1.0f,  1.0f},
    {"distance",    "Distance scaling",       0.0f,    1.0f,    1.0f,  1.0f},
    {"directivity", "Directivity on dry",     0.0f,    1.0f,    1.0f,  1.0f},
    {"invertWet",   "Invert wet polarity",    0.0f,    1.0f,    0.0f,  1.0f},
    {"mute",        "Mute",                   0.0f,    1.0f,    0.0f,  1.0f},
    {"solo",        "Solo",                   0.0f,    1.0f,    0.0f,  1.0f},
    {"bypass",      "Bypass",                 0.0f,    1.0f,    0.0f,  1.0f},
    {"hidden",      "Hide stage icon",        0.0f,    1.0f,    0.0f,  1.0f},
    {"group",       "Scene group",            1.0f,   16.0f,    1.0f,  1.0f},
    {"micX",        "Microphone X m",       -15.0f,   15.0f,    0.0f,  0.0f},
    {"micY",        "Microphone depth m",   -10.0f,   20.0f,    0.0f,  0.0f},
    {"micZ",        "Microphone height m",    0.1f,   12.0f,    1.5f,  0.0f},
    {"predelay",    "Wet predelay ms",        0.0f,  250.0f,    0.0f,  0.0f},
    {"globalWet",   "Room balance offset",   -0.5f,    0.5f,    0.0f,  0.0f},
    {"mode",        "Mix mode",               0.0f,    2.0f,    0.0f,  1.0f},
    {"wetLow",      "Wet low shelf dB",     -12.0f,   12.0f,    0.0f,  0.0f},
    {"wetHigh",     "Wet high shelf dB",    -12.0f,   12.0f,    0.0f,  0.0f},
    {"micYaw",      "Microphone yaw deg",  -180.0f,  180.0f,    0.0f,  0.0f},
    {"groupLink",   "Link room controls",     0.0f,    1.0f,    0.0f,  1.0f},
    {"useIR",       "Use imported IR",        0.0f,    1.0f,    0.0f,  1.0f},
    {"hoaStereo",   "HOA stereo decode",      0.0f,    1.0f,    0.0f,  1.0f},
    {"maxRE",       "Max rE decoder",         0.0f,    1.0f,    1.0f,  1.0f},
    {"lfeGain",     "LFE send dB",          -60.0f,    0.0f,  -60.0f,  0.0f},
    {"fieldYaw",    "Output yaw deg",      -180.0f,  180.0f,    0.0f,  0.0f},
};
// clang-format on

constexpr int expectedCount = static_cast<int>(std::size(expectedParameters));
// Fails the build if a row is added or dropped without the count in the test names and checks
// being updated.
static_assert(expectedCount == 38);

juce::RangedAudioParameter& parameterAt(QuendaProcessor& processor, int index)
{
    // Throws instead of returning null, so a wrong parameter type fails the current test with a
    // message rather than crashing on a null dereference.
    auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(processor.getParameters()[index]);
    if (ranged == nullptr)
        throw std::runtime_error("parameter " + std::to_string(index) + " is not a ranged parameter");
    return *ranged;
}

// A value inside the range that differs from the default: the other end for switches and
// choices, 30 % up the range for continuous parameters.
float nonDefaultValue(const ExpectedParameter& row)
{
    // Stepped rows take the end away from the default: autoaim with default 1 gets 0, and group
    // with default 1 gets 16.
    if (row.step > 0.0f)
        return row.defaultValue == row.maximum ? row.minimum : row.maximum;
    // Continuous rows take the 30 % point, e.g. decay: 0.3 + 0.3 × (8 − 0.3) = 2.61, and gain: −24
    // + 0.3 × 36 = −13.2.
    return row.minimum + 0.3f * (row.maximum - row.minimum);
}

float tolerance(const ExpectedParameter& row)
{
    // The allowance scales with the range width: 1e-5 for a 0 to 1 range, and 0.0036 for the
    // 360-degree yaw range.
    return 1.0e-5f * (row.maximum - row.minimum);
}

std::string rowName(const testing::TestParamInfo<int>& info)
{
    // Test names such as "4_decay": the row number followed by the parameter identifier.
    return std::to_string(info.param) + "_" + expectedParameters[info.param].id;
}

//==============================================================================
TEST(ParameterSet, HasThirtyEightParameters)
{
    QuendaProcessor processor;
    // Both the processor's parameter list and the numParameters constant must agree with the
    // table.
    EXPECT_EQ(processor.getParameters().size(), expectedCount);
    EXPECT_EQ(quenda::numParameters, expectedCount);
}

TEST(ParameterSet, IndexConstantsAreTheRowNumbers)
{
    // The scene and the block processing address parameters through these constants.
    EXPECT_EQ(quenda::index::x, 0);
    // Spot checks that constants sit at their table positions; decay is row 4, and fieldYaw, the
    // last row, is 37.
    EXPECT_EQ(quenda::index::decay, 4);
    EXPECT_EQ(quenda::index::invertWet, 17);
    EXPECT_EQ(quenda::index::mute, 18);
    EXPECT_EQ(quenda::index::solo, 19);
    EXPECT_EQ(quenda::index::bypass, 20);
    EXPECT_EQ(quenda::index::group, 22);
    EXPECT_EQ(quenda::index::micX, 23);
    EXPECT_EQ(quenda::index::micYaw, 31);
    EXPECT_EQ(quenda::index::useIR, 33);
    EXPECT_EQ(quenda::index::fieldYaw, 37);
}

// Each instance owns a fresh processor, so a value written in one row's test cannot leak into
// another.
class ParameterRow : public testing::TestWithParam<int>
{
protected:
    const ExpectedParameter& row() const { return expectedParameters[GetParam()]; }
    QuendaProcessor processor;
};

TEST_P(ParameterRow, IsAFloatParameterWithTheTableIdentity)
{
    const int index = GetParam();
    // Every row, switches and choices included, must be an AudioParameterFloat, not a bool or
    // choice parameter type.
    auto* parameter = dynamic_cast<juce::AudioParameterFloat*>(processor.getParameters()[index]);
    ASSERT_NE(parameter, nullptr);

    // The parameter's index must equal its table row, so the processor's order follows the table.
    EXPECT_EQ(parameter->getParameterIndex(), index);
    EXPECT_EQ(parameter->getParameterID(), juce::String(row().id));
    EXPECT_EQ(parameter->getName(256), juce::String(row().name));
    // Every parameter must carry version hint 1 and an empty label.
    EXPECT_EQ(parameter->getVersionHint(), 1);
    EXPECT_TRUE(parameter->getLabel().isEmpty());
}

TEST_P(ParameterRow, HasTheTableRangeStepAndDefault)
{
    auto& parameter = parameterAt(processor, GetParam());
    const auto& range = parameter.getNormalisableRange();

    // The range must be linear, with skew 1 and no symmetric skew, and its interval must equal the
    // table step, so an interval of 0 means continuous.
    EXPECT_FLOAT_EQ(range.start, row().minimum);
    EXPECT_FLOAT_EQ(range.end, row().maximum);
    EXPECT_FLOAT_EQ(range.interval, row().step);
    EXPECT_FLOAT_EQ(range.skew, 1.0f);
    EXPECT_FALSE(range.symmetricSkew);

    // The default is stored normalised; in real units it is the table's default.
    EXPECT_NEAR(range.convertFrom0to1(parameter.getDefaultValue()), row().defaultValue, tolerance(row()));
}

TEST_P(ParameterRow, NewInstanceHoldsTheDefault)
{
    // The raw pointers are indexed by table row, and each must be set from construction onward.
    const auto* raw = processor.getRawParameters()[static_cast<std::size_t>(GetParam())];
    ASSERT_NE(raw, nullptr);
    EXPECT_NEAR(raw->load(), row().defaultValue, tolerance(row()));
    EXPECT_NEAR(
        parameterAt(processor, GetParam()).convertFrom0to1(parameterAt(processor, GetParam()).getValue()),
        row().defaultValue, tolerance(row()));
}

TEST_P(ParameterRow, RawPointerFollowsTheLiveValueOfItsRowOnly)
{
    const int index = GetParam();
    const auto& raw = processor.getRawParameters();
    // The row's raw pointer must be the very pointer the value tree state hands out for the row's
    // identifier.
    EXPECT_EQ(raw[static_cast<std::size_t>(index)],
              processor.getValueTreeState().getRawParameterValue(row().id));

    const float value = nonDefaultValue(row());
    // After a host write of a value away from the default, only this row's pointer may show the
    // change.
    setFromHost(processor, index, value);

    EXPECT_NEAR(raw[static_cast<std::size_t>(index)]->load(), value, tolerance(row()));

    // Every other row still reads its default, so no two elements share a value.
    for (int other = 0; other < expectedCount; ++other)
    {
        // Every other row must still read its default, which catches two rows wired to the same
        // storage.
        if (other == index)
            continue;
        EXPECT_NEAR(raw[static_cast<std::size_t>(other)]->load(), expectedParameters[other].defaultValue,
                    tolerance(expectedParameters[other]))
            << "row " << expectedParameters[other].id << " changed when " << row().id << " was set";
    }
}

INSTANTIATE_TEST_SUITE_P(ParameterTable, ParameterRow, testing::Range(0, expectedCount), rowName);

TEST(ParameterSet, HostChangeOfDecayIsSeenAtOnceThroughElementFour)
{
    QuendaProcessor processor;
    // The pointer is taken once, before the writes, and read afterwards, so it must stay valid and
    // follow host writes without being fetched again.
    const auto* decay = processor.getRawParameters()[4];

    auto* parameter = processor.getValueTreeState().getParameter("decay");
    ASSERT_NE(parameter, nullptr);
    // The host works in normalised values: 5.5 seconds is (5.5 − 0.3) / 7.7 ≈ 0.675.
    parameter->setValueNotifyingHost(parameter->convertTo0to1(5.5f));
    EXPECT_NEAR(decay->load(), 5.5f, 1.0e-4f);

    parameter->setValueNotifyingHost(parameter->convertTo0to1(0.75f));
    EXPECT_NEAR(decay->load(), 0.75f, 1.0e-4f);
}

//==============================================================================
struct SceneWriteCase
{
    // The row index, the value written in real units, and the value the parameter must then hold.
    int index;
    float written;
    float expected;
};

class ParameterSceneWrite : public testing::TestWithParam<SceneWriteCase>
{
};

TEST_P(ParameterSceneWrite, ClampsAndSnapsThroughTheParameterRange)
{
    const auto& testCase = GetParam();
    QuendaProcessor processor;

    // Scene writes are given in real units, not normalised, and go through the parameter's range.
    processor.setParameterFromScene(testCase.index, testCase.written);

    const auto& row = expectedParameters[testCase.index];
    EXPECT_NEAR(processor.getRawParameters()[static_cast<std::size_t>(testCase.index)]->load(),
                testCase.expected, tolerance(row))
        << row.id << " written as " << testCase.written;
}

// clang-format off
const SceneWriteCase sceneWriteCases[] {
    // Stepped parameters land on the nearest step.
    {quenda::index::group,    2.6f,     3.0f},
    {quenda::index::group,    2.4f,     2.0f},
    {quenda::index::group,    11.51f,   12.0f},
    {quenda::index::profile,  2.7f,     3.0f},
    {quenda::index::mode,     1.2f,     1.0f},
    {quenda::index::mute,     0.7f,     1.0f},
    {quenda::index::bypass,   0.2f,     0.0f},
    // Outside the range: clamped to the nearer end.
    {quenda::index::group,    0.0f,     1.0f},
    {quenda::index::group,    40.0f,    16.0f},
    {quenda::index::profile,  -1.0f,    0.0f},
    {quenda::index::decay,    12.0f,    8.0f},
    {quenda::index::decay,    0.0f,     0.3f},
    {quenda::index::x,        1.5f,     1.0f},
    {quenda::index::x,        -7.0f,    -1.0f},
    {quenda::index::micZ,     -1.0f,    0.1f},
    {quenda::index::predelay, 300.0f,   250.0f},
    {quenda::index::lfeGain,  -90.0f,   -60.0f},
    {quenda::index::fieldYaw, 200.0f,   180.0f},
    // Inside the range of a continuous parameter: kept as written.
    {quenda::index::wet,      0.4f,     0.4f},
    {quenda::index::micYaw,   -45.5f,   -45.5f},
    {quenda::index::gain,     -7.25f,   -7.25f},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(ParameterScene, ParameterSceneWrite, testing::ValuesIn(sceneWriteCases),
                         [](const testing::TestParamInfo<SceneWriteCase>& written) {
                             // written.index is the case's position in the list, so the name reads
                             // "0_group"; because several cases target the same parameter, the
                             // position keeps the names unique.
                             return std::to_string(written.index) + "_"
                                    + expectedParameters[written.param.index].id;
                         });

//==============================================================================
TEST(ParameterSceneGesture, EachWriteIsOneCompleteGestureAroundAValueChange)
{
    QuendaProcessor processor;
    HostRecorder host;
    processor.addListener(&host);

    // Each scene write must reach the host as begin, value and end, in that order: two writes give
    // six events, for group (row 22) and then decay (row 4).
    processor.setParameterFromScene(quenda::index::group, 2.6f);
    processor.setParameterFromScene(quenda::index::decay, 4.0f);

    processor.removeListener(&host);

    ASSERT_EQ(host.events.size(), 6u);

    const char kinds[] {'b', 'v', 'e', 'b', 'v', 'e'};
    const int indices[] {22, 22, 22, 4, 4, 4};
    for (std::size_t i = 0; i < host.events.size(); ++i)
    {
        EXPECT_EQ(host.events[i].kind, kinds[i]) << "event " << i;
        EXPECT_EQ(host.events[i].index, indices[i]) << "event " << i;
    }

    // The value the host is told maps to the value the parameter now holds.
    const auto& group = parameterAt(processor, quenda::index::group);
    // The host must be told the snapped value, not the value written: 2.6 becomes group 3, sent as
    // (3 − 1) / 15.
    EXPECT_FLOAT_EQ(group.convertFrom0to1(host.events[1].value), 3.0f);
    const auto& decay = parameterAt(processor, quenda::index::decay);
    EXPECT_NEAR(decay.convertFrom0to1(host.events[4].value), 4.0f, 1.0e-4f);
    // Decay: (4 - 0.3) / (8 - 0.3) of the normalised range.
    EXPECT_NEAR(host.events[4].value, 3.7f / 7.7f, 1.0e-6f);
}

TEST(ParameterSet, GroupOfANewInstanceIsOne)
{
    QuendaProcessor first, second;
    // groupNumber turns the stored float into a group number; two separate instances must each
    // start in group 1.
    EXPECT_EQ(quenda::groupNumber(first.getRawParameters()[quenda::index::group]->load()), 1);
    EXPECT_EQ(quenda::groupNumber(second.getRawParameters()[quenda::index::group]->load()), 1);
}

} // namespace
