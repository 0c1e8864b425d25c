// The echo of every parameter value to an LV2 host: when it is due, what it sends, and that
// nothing is sent in any other format. The message thread's part (the checks that call sendIfDue)
// runs in the LV2 host test, inside the real wrapper.

#include "processor/HostParameterEcho.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <set>
#include <utility>
#include <vector>

namespace
{
using namespace quenda::harness;
using WrapperType = juce::AudioProcessor::WrapperType;
namespace index = quenda::index;

/** Records what a format wrapper hears from the processor: value changes and gesture edges. */
struct WrapperRecorder : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int parameterIndex, float newValue) override
    {
        changes.emplace_back(parameterIndex, newValue);
    }

    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++gestures; }

    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { ++gestures; }

    std::vector<std::pair<int, float>> changes;
    int gestures = 0;
};

/** A processor built as the given format's wrapper builds it. */
std::unique_ptr<QuendaProcessor> makeProcessor(WrapperType type)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin(type);
    auto processor = std::make_unique<QuendaProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

/** A parameter value in real units as the normalised value a listener receives:
    (value - minimum) / (maximum - minimum). */
float normalised(int index, float value)
{
    const auto& row = quenda::specs[static_cast<std::size_t>(index)];
    return (value - row.minimum) / (row.maximum - row.minimum);
}

/** Checks that the changes are one per parameter, in index order, with the given real values. */
void expectEveryParameterOnce(const std::vector<std::pair<int, float>>& changes,
                              const std::array<float, quenda::numParameters>& values)
{
    ASSERT_EQ(changes.size(), static_cast<std::size_t>(quenda::numParameters));
    for (int i = 0; i < quenda::numParameters; ++i)
    {
        const auto& [parameterIndex, value] = changes[static_cast<std::size_t>(i)];
        EXPECT_EQ(parameterIndex, i);
        EXPECT_NEAR(value, normalised(i, values[static_cast<std::size_t>(i)]), 1.0e-6f)
            << quenda::specs[static_cast<std::size_t>(i)].id;
    }
}

std::array<float, quenda::numParameters> defaults()
{
    std::array<float, quenda::numParameters> values {};
    for (int i = 0; i < quenda::numParameters; ++i)
        values[static_cast<std::size_t>(i)] = quenda::specs[static_cast<std::size_t>(i)].defaultValue;
    return values;
}

//==============================================================================
TEST(HostParameterEchoTiming, SendsOnceTheSecondBlockSinceTheLatestRequestHasStarted)
{
    auto processor = makeProcessor(juce::AudioProcessor::wrapperType_LV2);
    quenda::HostParameterEcho echo(*processor);
    WrapperRecorder recorder;
    processor->addListener(&recorder);

    // Nothing was asked for.
    echo.blockStarted();
    echo.blockStarted();
    EXPECT_FALSE(echo.sendIfDue());

    // A block a host may run on scratch buffers and throw away, then the first it keeps.
    echo.request();
    EXPECT_FALSE(echo.sendIfDue());
    echo.blockStarted();
    EXPECT_FALSE(echo.sendIfDue());

    // A newer request (a restore) starts the count again.
    echo.request();
    echo.blockStarted();
    EXPECT_FALSE(echo.sendIfDue());
    echo.blockStarted();
    EXPECT_TRUE(echo.sendIfDue());
    // For example x: (-0.65 + 1) / 2 = 0.175; group: (1 - 1) / 15 = 0.
    expectEveryParameterOnce(recorder.changes, defaults());
    EXPECT_EQ(recorder.gestures, 0);

    // Once per request.
    echo.blockStarted();
    EXPECT_FALSE(echo.sendIfDue());
    EXPECT_EQ(recorder.changes.size(), static_cast<std::size_t>(quenda::numParameters));
    processor->removeListener(&recorder);
}

TEST(HostParameterEchoTiming, LeavesEveryValueAsItWas)
{
    auto processor = makeProcessor(juce::AudioProcessor::wrapperType_LV2);
    for (int i = 0; i < quenda::numParameters; ++i)
        processor->setParameterFromScene(i, quenda::specs[static_cast<std::size_t>(i)].maximum);

    quenda::HostParameterEcho echo(*processor);
    echo.request();
    echo.blockStarted();
    echo.blockStarted();
    ASSERT_TRUE(echo.sendIfDue());

    // Every parameter still at the top of its range: normalised 1, and its maximum in real units.
    for (int i = 0; i < quenda::numParameters; ++i)
    {
        EXPECT_EQ(processor->getParameters()[i]->getValue(), 1.0f)
            << quenda::specs[static_cast<std::size_t>(i)].id;
        EXPECT_EQ(rawValue(*processor, i), quenda::specs[static_cast<std::size_t>(i)].maximum);
    }
}

//==============================================================================
struct WrapperCase
{
    const char* name;
    WrapperType type;
    bool echoes;
};

void PrintTo(const WrapperCase& c, std::ostream* os)
{
    *os << c.name;
}

const WrapperCase wrapperCases[] {
    {"Lv2", juce::AudioProcessor::wrapperType_LV2, true},
    {"Vst3", juce::AudioProcessor::wrapperType_VST3, false},
    {"Standalone", juce::AudioProcessor::wrapperType_Standalone, false},
    {"Undefined", juce::AudioProcessor::wrapperType_Undefined, false},
};

class HostParameterEcho : public ::testing::TestWithParam<WrapperCase>
{
};

TEST_P(HostParameterEcho, SendsOnlyInsideTheLv2Wrapper)
{
    auto processor = makeProcessor(GetParam().type);
    ASSERT_EQ(processor->wrapperType, GetParam().type);
    WrapperRecorder recorder;
    processor->addListener(&recorder);

    quenda::HostParameterEcho echo(*processor);
    echo.request();
    for (int block = 0; block < 4; ++block)
        echo.blockStarted();
    EXPECT_EQ(echo.sendIfDue(), GetParam().echoes);

    if (GetParam().echoes)
        expectEveryParameterOnce(recorder.changes, defaults());
    else
        EXPECT_TRUE(recorder.changes.empty());
    EXPECT_EQ(recorder.gestures, 0);
    processor->removeListener(&recorder);
}

TEST_P(HostParameterEcho, RestoreItselfNotifiesOnlyWhatItWrites)
{
    // A saved state with a few values away from the defaults.
    const std::pair<int, float> changed[] {{index::x, 0.3f}, {index::group, 5.0f}, {index::lfeGain, -12.0f}};
    juce::MemoryBlock blob;
    {
        QuendaProcessor source;
        for (const auto& [parameterIndex, value] : changed)
            source.setParameterFromScene(parameterIndex, value);
        source.getStateInformation(blob);
    }

    auto processor = makeProcessor(GetParam().type);
    prepare(*processor, 48000.0, 512);
    WrapperRecorder recorder;
    processor->addListener(&recorder);
    processor->setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
    processor->removeListener(&recorder);

    // In every format: the parameters whose value the restore changed, and useIR, which a state
    // without an imported response switches off as a complete gesture. The echo to an LV2 host
    // comes later, from the message thread.
    std::set<int> restoreWrites {index::useIR};
    for (const auto& [parameterIndex, value] : changed)
        restoreWrites.insert(parameterIndex);
    std::set<int> written;
    for (const auto& change : recorder.changes)
        written.insert(change.first);
    EXPECT_EQ(written, restoreWrites);
    EXPECT_EQ(recorder.changes.size(), restoreWrites.size());
    EXPECT_EQ(recorder.gestures, 2);
}

INSTANTIATE_TEST_SUITE_P(Wrappers, HostParameterEcho, ::testing::ValuesIn(wrapperCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

} // namespace
