// The whole processBlock of one instance as a host drives it: stereo input, 48 kHz.

#include "BenchSupport.h"

#include "processor/PluginProcessor.h"
#include "support/ProcessorTestAccess.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <thread>

namespace
{
using namespace quenda;
using namespace quenda::bench;

/** Makes the output layout a benchmark runs with. */
using MakeOutputLayout = juce::AudioChannelSet (*)();

/** processBlock at a typical placement; the block size is the first benchmark argument, the
    second switches the processor to its plain per-sample path (1), the reference row, and the main
    output layout is captured per registration below. */
void processorBlock(benchmark::State& state, MakeOutputLayout makeOutputLayout)
{
    const int blockSize = static_cast<int>(state.range(0));
    const auto outputLayout = makeOutputLayout();

    QuendaProcessor processor;
    QuendaProcessorTestAccess::usePlainPath(processor, state.range(1) != 0);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(juce::AudioChannelSet::stereo());
    layout.outputBuses.add(outputLayout);
    if (! processor.setBusesLayout(layout))
    {
        state.SkipWithError("the processor does not accept this output layout");
        return;
    }

    for (const auto& setting : typicalPlacement)
        processor.setParameterFromScene(setting.index, setting.value);

    processor.setRateAndBufferSizeDetails(sampleRate, blockSize);
    processor.prepareToPlay(sampleRate, blockSize);
    if (processor.getStatus().numOutputChannels != outputLayout.size())
    {
        state.SkipWithError("the processor did not prepare for the requested output");
        return;
    }

    const int numChannels =
        std::max(processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer(numChannels, blockSize);
    juce::MidiBuffer midi;
    NoiseSource input;

    // The processor works in place, so every block starts from fresh input as it does in a host;
    // the copy is part of the measured time (a few kilobytes per block).
    auto fillInput = [&]
    {
        const int start = input.advance(blockSize);
        buffer.clear();
        buffer.copyFrom(0, 0, input.getLeft(start), blockSize);
        buffer.copyFrom(1, 0, input.getRight(start), blockSize);
    };

    // A second of audio first, so the smoothing has settled and the room lines are full.
    for (int n = 0; n < static_cast<int>(sampleRate); n += blockSize)
    {
        fillInput();
        processor.processBlock(buffer, midi);
    }

    for (auto _ : state)
    {
        fillInput();
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getArrayOfWritePointers());
        benchmark::ClobberMemory();
    }

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < blockSize; ++i)
            if (! std::isfinite(buffer.getSample(c, i)))
            {
                state.SkipWithError("the processor produced a non-finite sample");
                return;
            }

    reportRealtime(state, blockSize);
}

} // namespace

// One registration per main output layout; a further format is one more line naming its
// AudioChannelSet, e.g. a capture-less lambda returning juce::AudioChannelSet::ambisonic(3).
BENCHMARK_CAPTURE(processorBlock, stereo, &juce::AudioChannelSet::stereo)
    ->ArgNames({"block", "plain"})
    ->Args({512, 0})
    ->Args({512, 1});
BENCHMARK_CAPTURE(processorBlock, surround714, &juce::AudioChannelSet::create7point1point4)
    ->ArgNames({"block", "plain"})
    ->Args({512, 0})
    ->Args({512, 1});
BENCHMARK_CAPTURE(processorBlock, surround916, &juce::AudioChannelSet::create9point1point6)
    ->ArgNames({"block", "plain"})
    ->Args({512, 0})
    ->Args({512, 1});
BENCHMARK_CAPTURE(processorBlock, ambix, [] { return juce::AudioChannelSet::ambisonic(3); })
    ->ArgNames({"block", "plain"})
    ->Args({512, 0})
    ->Args({512, 1});

namespace
{
/** An orchestral template: 128 instances in one process on a 9.1.6 output, 512-sample blocks,
    each at its own place on the stage (the second argument switches all of them to the plain
    path). One iteration renders one block on every instance; "cores" is the CPU time the 128
    tracks take per second of audio, so 0.5 means half a core. */
void manyInstances916(benchmark::State& state)
{
    constexpr int numInstances = 128;
    constexpr int blockSize = 512;

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(juce::AudioChannelSet::stereo());
    layout.outputBuses.add(juce::AudioChannelSet::create9point1point6());

    std::vector<std::unique_ptr<QuendaProcessor>> instances;
    for (int i = 0; i < numInstances; ++i)
    {
        auto processor = std::make_unique<QuendaProcessor>();
        if (! processor->setBusesLayout(layout))
        {
            state.SkipWithError("the processor does not accept 9.1.6");
            return;
        }
        QuendaProcessorTestAccess::usePlainPath(*processor, state.range(1) != 0);

        // Sections spread over the stage: sixteen columns, eight rows, varied profiles.
        const float column = static_cast<float>(i % 16) / 15.0f;
        const float row = static_cast<float>(i / 16) / 7.0f;
        processor->setParameterFromScene(index::x, -0.9f + 1.8f * column);
        processor->setParameterFromScene(index::depth, 0.05f + 0.9f * row);
        processor->setParameterFromScene(index::width, 0.3f + 0.5f * row);
        processor->setParameterFromScene(index::height, 1.0f + row);
        processor->setParameterFromScene(index::profile, static_cast<float>(i % 5));
        processor->setRateAndBufferSizeDetails(sampleRate, blockSize);
        processor->prepareToPlay(sampleRate, blockSize);
        instances.push_back(std::move(processor));
    }

    juce::AudioBuffer<float> buffer(16, blockSize);
    juce::MidiBuffer midi;
    NoiseSource input;

    auto renderBlock = [&]
    {
        const int start = input.advance(blockSize);
        for (auto& processor : instances)
        {
            buffer.clear();
            buffer.copyFrom(0, 0, input.getLeft(start), blockSize);
            buffer.copyFrom(1, 0, input.getRight(start), blockSize);
            processor->processBlock(buffer, midi);
        }
    };

    for (int n = 0; n < static_cast<int>(sampleRate); n += blockSize)
        renderBlock();

    for (auto _ : state)
    {
        renderBlock();
        benchmark::DoNotOptimize(buffer.getArrayOfWritePointers());
        benchmark::ClobberMemory();
    }

    const double audioSeconds =
        static_cast<double>(state.iterations()) * static_cast<double>(blockSize) / sampleRate;
    state.counters["cores"] =
        benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    reportRealtime(state, blockSize * numInstances);
}
} // namespace

BENCHMARK(manyInstances916)
    ->ArgNames({"block", "plain"})
    ->Args({512, 0})
    ->Args({512, 1})
    ->Unit(benchmark::kMillisecond);

namespace
{
/** CPU time of every thread of the process so far, in seconds. */
double processCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1.0e-9 * static_cast<double>(now.tv_nsec);
}

/** Waits one second per iteration and reports the CPU all threads used meanwhile, in percent of
    one core. */
void reportIdleCpu(benchmark::State& state)
{
    double percent = 0.0;
    for (auto _ : state)
    {
        const double before = processCpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        percent = 100.0 * (processCpuSeconds() - before);
    }
    state.counters["cpu_percent_of_a_core"] = percent;
}

/** What 128 prepared instances cost while the host is not processing (a stopped transport, a
    project open in the background): the CPU of all threads of the process, in percent of one
    core, over one second of waiting. Half of the instances have an imported room. */
void idleInstances(benchmark::State& state)
{
    constexpr int numInstances = 128;
    juce::TemporaryFile responseFile(".wav");
    {
        juce::AudioBuffer<float> response(2, 24000);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < response.getNumSamples(); ++i)
                response.setSample(
                    c, i, std::exp(-static_cast<float>(i) / 4000.0f) * ((i + c) % 2 == 0 ? 0.5f : -0.5f));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(
            new juce::FileOutputStream(responseFile.getFile()), sampleRate, 2, 24, {}, 0));
        writer->writeFromAudioSampleBuffer(response, 0, response.getNumSamples());
    }

    std::vector<std::unique_ptr<QuendaProcessor>> instances;
    for (int i = 0; i < numInstances; ++i)
    {
        instances.push_back(std::make_unique<QuendaProcessor>());
        instances.back()->setRateAndBufferSizeDetails(sampleRate, 512);
        instances.back()->prepareToPlay(sampleRate, 512);
        if (i % 2 == 0 && instances.back()->loadImpulse(responseFile.getFile(), true).failed())
        {
            state.SkipWithError("the impulse response did not import");
            return;
        }
    }

    reportIdleCpu(state);
}
} // namespace

BENCHMARK(idleInstances)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

namespace
{
/** The reference for idleInstances: 128 of the framework's convolution loaders, one per instance
    as each instance once had, each polling for work every 10 ms. */
void idleFrameworkLoaders(benchmark::State& state)
{
    std::vector<std::unique_ptr<juce::dsp::ConvolutionMessageQueue>> loaders;
    for (int i = 0; i < 128; ++i)
        loaders.push_back(std::make_unique<juce::dsp::ConvolutionMessageQueue>(64));

    reportIdleCpu(state);
}
} // namespace

BENCHMARK(idleFrameworkLoaders)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
