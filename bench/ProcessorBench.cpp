// The whole processBlock of one instance as a host drives it: stereo input, 48 kHz.

#include "BenchSupport.h"

#include "processor/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

namespace
{
using namespace quenda;
using namespace quenda::bench;

/** Makes the output layout a benchmark runs with. */
using MakeOutputLayout = juce::AudioChannelSet (*)();

/** processBlock at a typical placement; the block size is the benchmark argument and the main
    output layout is captured per registration below. */
void processorBlock(benchmark::State& state, MakeOutputLayout makeOutputLayout)
{
    const int blockSize = static_cast<int>(state.range(0));
    const auto outputLayout = makeOutputLayout();

    QuendaProcessor processor;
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
BENCHMARK_CAPTURE(processorBlock, stereo, &juce::AudioChannelSet::stereo)->ArgName("block")->Arg(512);
BENCHMARK_CAPTURE(processorBlock, surround714, &juce::AudioChannelSet::create7point1point4)
    ->ArgName("block")
    ->Arg(512);
BENCHMARK_CAPTURE(processorBlock, surround916, &juce::AudioChannelSet::create9point1point6)
    ->ArgName("block")
    ->Arg(512);
BENCHMARK_CAPTURE(processorBlock, ambix, [] { return juce::AudioChannelSet::ambisonic(3); })
    ->ArgName("block")
    ->Arg(512);
