// Proves that processBlock allocates nothing once the processor is prepared. The global
// operator new is replaced for this executable; it counts the allocations made by the thread that
// has switched counting on.

#include "processor/PluginProcessor.h"
#include "support/ProcessorHarness.h"
#include "support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>

namespace
{
// Replaces the global new and delete operators with malloc/free wrappers that add to one shared
// atomic counter, but only when the calling thread's thread-local flag is set, so allocations made
// by other threads are left out. An AllocationCounter resets the counter and raises the flag for
// as long as it lives, so tests build one right around each processBlock call and read count()
// before it goes away. A self-test first checks that the counting sees a known allocation.
// Parameterised cases then run forty blocks for each bus layout and setting. A last test follows
// an imported response through installation, background preparation and steady use. Overlapping
// counters would share and reset the same single total.
thread_local bool countingOnThisThread = false;
// Only threads whose flag is set add to this total, but it is atomic because count() may read it
// from a different place in the code than the increments.
std::atomic<long> allocationCount {0};

// Backs both throwing forms of operator new. A zero-byte request is turned into one byte so malloc
// gives a usable unique pointer. On failure it throws bad_alloc, as the throwing forms must. The
// count is taken before malloc, so even a failed request is counted.
void* allocate(std::size_t size)
{
    if (countingOnThisThread)
        allocationCount.fetch_add(1);
    if (auto* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

/** Counts the allocations made by the current thread while it is alive. */
class AllocationCounter
{
public:
    // Zeroes the total before raising the flag, so counts left by an earlier counter never carry
    // into this one.
    AllocationCounter()
    {
        allocationCount = 0;
        countingOnThisThread = true;
    }
    // Lowers the flag rather than restoring its old value, so when an inner counter ends it also
    // stops counting for any outer counter on the same thread.
    ~AllocationCounter() { countingOnThisThread = false; }

    long count() const { return allocationCount.load(); }
};
} // namespace

// Because this replaces the global operator, every allocation in the executable goes through
// allocate, including those made by gtest and JUCE.
void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
// The nothrow forms count in the same way, using the comma operator to increment before malloc,
// but return null on failure instead of throwing.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return countingOnThisThread ? (allocationCount.fetch_add(1), std::malloc(size == 0 ? 1 : size))
                                : std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return countingOnThisThread ? (allocationCount.fetch_add(1), std::malloc(size == 0 ? 1 : size))
                                : std::malloc(size == 0 ? 1 : size);
}
// Frees are never counted: only allocations are measured. Every new form here uses malloc, so free
// is the matching release.
void operator delete(void* memory) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory) noexcept
{
    std::free(memory);
}
// The sized forms ignore the size and free the block just like the unsized ones.
void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}

namespace
{
// new std::vector<float>(64) allocates at least the vector object and its 64-float buffer.
// EXPECT_GE rather than EQ leaves room for any extra allocations the library makes.
TEST(AllocationCounter, SeesAnAllocationOnItsThread)
{
    AllocationCounter counter;
    auto* block = new std::vector<float>(64);
    const auto seen = counter.count();
    delete block;
    EXPECT_GE(seen, 2); // the vector object and its storage
}

// One parameterised scenario: input and output channel sets, a block size, and parameter
// index/value pairs that are applied before prepare.
struct AllocationCase
{
    const char* name;
    juce::AudioChannelSet input;
    juce::AudioChannelSet output;
    int blockSize;
    std::vector<std::pair<int, float>> settings;
};

class ProcessBlockAllocation : public testing::TestWithParam<AllocationCase>
{
};

// Layout, settings and prepare all run before any counter exists, so whatever they allocate is
// deliberately outside the measurement.
TEST_P(ProcessBlockAllocation, AllocatesNothingAfterPrepare)
{
    const auto& testCase = GetParam();

    QuendaProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(testCase.input);
    layout.outputBuses.add(testCase.output);
    ASSERT_TRUE(processor.setBusesLayout(layout));

    for (const auto& [index, value] : testCase.settings)
        processor.setParameterFromScene(index, value);

    // Sets the rate and block size on the base class before prepareToPlay, so the values the
    // processor reports match the ones it is prepared with.
    processor.setRateAndBufferSizeDetails(48000.0, testCase.blockSize);
    processor.prepareToPlay(48000.0, testCase.blockSize);

    // JUCE processes in place in one buffer, so it needs as many channels as the wider bus: mono
    // into 7.1 gives max(1, 8) = 8.
    const int channels = std::max(testCase.input.size(), testCase.output.size());
    juce::AudioBuffer<float> buffer(channels, testCase.blockSize);
    juce::MidiBuffer midi;

    long allocations = 0;
    // The sine phase runs on across blocks: at block size 300, block 2 starts at sample index 600.
    for (int block = 0; block < 40; ++block)
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < testCase.blockSize; ++i)
                buffer.setSample(c, i, std::sin(0.01f * static_cast<float>(block * testCase.blockSize + i)));

        // The counter is built after the buffer has been refilled, so only processBlock itself is
        // measured.
        AllocationCounter counter;
        processor.processBlock(buffer, midi);
        // Totals every block, so a single allocation in any of the forty blocks fails the case.
        allocations += counter.count();
    }

    EXPECT_EQ(allocations, 0) << testCase.name;
}

// Block sizes 1, 256, 300 and 512 across layouts from stereo to 9.1.6 and third-order ambisonics,
// with settings that switch on mute and bypass, the stereo decode, the LFE feed, yaw and max-rE.
const AllocationCase allocationCases[] {
    {"stereo", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), 512, {}},
    {"mono input", juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), 300, {}},
    {"odd block", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), 1, {}},
    {"muted and bypassed",
     juce::AudioChannelSet::stereo(),
     juce::AudioChannelSet::stereo(),
     256,
     {{quenda::index::mute, 1.0f}, {quenda::index::bypass, 1.0f}}},
    {"stereo decoded",
     juce::AudioChannelSet::stereo(),
     juce::AudioChannelSet::stereo(),
     512,
     {{quenda::index::hoaStereo, 1.0f}}},
    {"surround 5.1",
     juce::AudioChannelSet::stereo(),
     juce::AudioChannelSet::create5point1(),
     512,
     {{quenda::index::lfeGain, 0.0f}}},
    {"surround 7.1",
     juce::AudioChannelSet::mono(),
     juce::AudioChannelSet::create7point1(),
     300,
     {{quenda::index::fieldYaw, 45.0f}}},
    {"surround 5.1.4",
     juce::AudioChannelSet::stereo(),
     juce::AudioChannelSet::create5point1point4(),
     256,
     {{quenda::index::maxRE, 0.0f}}},
    {"surround 7.1.4", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::create7point1point4(), 1, {}},
    {"surround 7.1.6",
     juce::AudioChannelSet::stereo(),
     juce::AudioChannelSet::create7point1point6(),
     512,
     {{quenda::index::bypass, 1.0f}}},
    {"surround 9.1.6",
     juce::AudioChannelSet::mono(),
     juce::AudioChannelSet::create9point1point6(),
     512,
     {{quenda::index::lfeGain, -12.0f}, {quenda::index::fieldYaw, -120.0f}}},
    {"ambisonic third order",
     juce::AudioChannelSet::stereo(),
     juce::AudioChannelSet::ambisonic(3),
     512,
     {{quenda::index::fieldYaw, 90.0f}}},
};

// Keeps only letters and digits because gtest parameter names must be alphanumeric, so "surround
// 5.1.4" becomes "surround514".
INSTANTIATE_TEST_SUITE_P(EveryFormat, ProcessBlockAllocation, testing::ValuesIn(allocationCases),
                         [](const testing::TestParamInfo<AllocationCase>& caseInfo)
                         {
                             auto name =
                                 juce::String(caseInfo.param.name)
                                     .retainCharacters(
                                         "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
                             return name.toStdString();
                         });

//==============================================================================
// With an imported response: the block that hands it to the convolution, the blocks while the
// convolution prepares it in the background, the changeover and the running imported-room mix.
TEST(ProcessBlockAllocationWithImpulse, AllocatesNothingFromInstallationOnwards)
{
    using namespace quenda::harness;
    constexpr int blockSize = 256;

    TemporaryDirectory directory;
    // Each sample's sign comes from (i * 7 + channel) % 3, and its size decays as exp(-i / 2000);
    // for example, i = 2000 gives about 0.37.
    const auto response = writeAudioFile(directory.file("room.wav"), AudioFileType::wav, 2, 48000.0, 9600, 32,
                                         [](int channel, int i)
                                         {
                                             const float sign = (i * 7 + channel) % 3 == 0 ? -1.0f : 1.0f;
                                             return sign * std::exp(-static_cast<float>(i) / 2000.0f);
                                         });

    QuendaProcessor processor;
    // Predelay and wetLow are set before prepare so that applying them is never counted.
    processor.setParameterFromScene(quenda::index::predelay, 20.0f);
    processor.setParameterFromScene(quenda::index::wetLow, 4.0f);
    prepare(processor, 48000.0, blockSize);
    ASSERT_TRUE(processor.loadImpulse(response, true).wasOk());

    juce::Random random(12);
    Buffer buffer(2, blockSize);
    // The buffer is refilled with noise before the counter is built, because assigning a new
    // buffer may allocate.
    auto processCounted = [&]
    {
        buffer = noise(2, blockSize, random);
        AllocationCounter counter;
        process(processor, buffer);
        return counter.count();
    };

    EXPECT_EQ(processCounted(), 0) << "installing the response";

    long whileLoading = 0;
    // A 20-second deadline bounds the wait; if it runs out, the ASSERT after the loop fails the
    // test instead.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (! QuendaProcessorTestAccess::isImpulseActive(processor)
           && std::chrono::steady_clock::now() < deadline)
    {
        whileLoading += processCounted();
        // The sleep lets the background preparation advance. Its own allocations are not counted
        // because the flag is per thread.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(QuendaProcessorTestAccess::isImpulseActive(processor));
    EXPECT_EQ(whileLoading, 0) << "while the convolution prepares the response";

    long running = 0;
    for (int block = 0; block < 100; ++block) // 0.53 s: the changeover and the fade in, then steady
        running += processCounted();
    EXPECT_EQ(running, 0) << "with the imported room in use";
    // A non-zero output shows that the blocks really produced sound, so the zero counts do not
    // come from a silent path.
    EXPECT_GT(buffer.getMagnitude(0, 0, blockSize), 0.0f);
}

} // namespace
