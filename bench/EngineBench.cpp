// The bare engine's stereo path, as the processor runs it: 48 kHz, one chunk per iteration.

#include "BenchSupport.h"

#include "engine/Engine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <iterator>
#include <vector>

namespace
{
using namespace quenda;
using namespace quenda::bench;

/** The fields the engine smooths; the moving benchmark sweeps every one of them. */
constexpr float Params::*movingFields[] {
    &Params::x,        &Params::depth,     &Params::width,  &Params::wet,     &Params::decay,
    &Params::damping,  &Params::size,      &Params::gain,   &Params::height,  &Params::yaw,
    &Params::pitch,    &Params::roll,      &Params::micX,   &Params::micY,    &Params::micZ,
    &Params::predelay, &Params::globalWet, &Params::wetLow, &Params::wetHigh, &Params::micYaw};

constexpr int numMovingFields = static_cast<int>(std::size(movingFields));

/** Record position of a field. */
int positionOf(float Params::*field) noexcept
{
    for (int i = 0; i < Params::numFields; ++i)
        if (Params::fields[static_cast<std::size_t>(i)] == field)
            return i;
    return -1;
}

/** One parameter record per chunk over a loop of numChunks chunks: every smoothed field follows
    its own slow sine across its full host range (one to three cycles per loop, spread phases),
    with auto aim off so yaw and pitch steer the directional profile. */
std::vector<Params> sweepTable(int numChunks)
{
    Params base = hostParams(typicalPlacement);
    base.autoaim = 0.0f;

    std::vector<Params> table(static_cast<std::size_t>(numChunks), base);
    for (int f = 0; f < numMovingFields; ++f)
    {
        const int position = positionOf(movingFields[f]);
        const auto& row =
            specs[static_cast<std::size_t>(engineParameterIndices[static_cast<std::size_t>(position)])];
        const double cycles = 1.0 + static_cast<double>(f % 3);
        const double phase =
            6.283185307179586 * static_cast<double>(f) / static_cast<double>(numMovingFields);

        for (int c = 0; c < numChunks; ++c)
        {
            const double angle =
                6.283185307179586 * cycles * static_cast<double>(c) / static_cast<double>(numChunks);
            const auto unit = static_cast<float>(0.5 + 0.5 * std::sin(angle + phase));
            table[static_cast<std::size_t>(c)][position] = row.minimum + unit * (row.maximum - row.minimum);
        }
    }
    return table;
}

/** An engine prepared at the benchmark rate with its own input and output chunks. */
struct EngineRig
{
    explicit EngineRig(int chunkSize)
        : outL(static_cast<std::size_t>(chunkSize))
        , outR(static_cast<std::size_t>(chunkSize))
        , chunk(chunkSize)
    {
        engine.prepare(sampleRate);
    }

    void process(const Params& params) noexcept
    {
        const int start = input.advance(chunk);
        engine.process(input.getLeft(start), input.getRight(start), outL.data(), outR.data(), chunk, params);
    }

    /** Runs a second of audio so the smoothing has settled and the room lines are full. */
    void warmUp(const Params& params) noexcept
    {
        for (int n = 0; n < static_cast<int>(sampleRate); n += chunk)
            process(params);
    }

    bool outputIsFinite() const noexcept
    {
        for (std::size_t i = 0; i < outL.size(); ++i)
            if (! std::isfinite(outL[i]) || ! std::isfinite(outR[i]))
                return false;
        return true;
    }

    Engine engine;
    NoiseSource input;
    std::vector<float> outL, outR;
    int chunk;
};

/** Static parameters at a typical placement; the second argument switches the derived-value
    cache off (1) to measure the plain path that recomputes the geometry every sample. */
void engineStaticPlacement(benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    const int chunkSize = static_cast<int>(state.range(0));

    EngineRig rig(chunkSize);
    rig.engine.setDerivedValueCaching(state.range(1) == 0);
    const Params params = hostParams(typicalPlacement);
    rig.warmUp(params);

    for (auto _ : state)
    {
        rig.process(params);
        benchmark::DoNotOptimize(rig.outL.data());
        benchmark::DoNotOptimize(rig.outR.data());
        benchmark::ClobberMemory();
    }

    if (! rig.outputIsFinite())
        state.SkipWithError("the engine produced a non-finite sample");
    reportRealtime(state, chunkSize);
}

/** Every smoothed parameter moving: a new target record every chunk; the second argument
    selects the plain path (1) as for the static benchmark. */
void engineMovingParameters(benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    const int chunkSize = static_cast<int>(state.range(0));

    // 2048 chunks of 128 samples loop every 5.5 seconds at 48 kHz.
    const auto table = sweepTable(2048);
    std::size_t next = 0;

    EngineRig rig(chunkSize);
    rig.engine.setDerivedValueCaching(state.range(1) == 0);
    rig.warmUp(table.front());

    for (auto _ : state)
    {
        rig.process(table[next]);
        next = next + 1 == table.size() ? 0 : next + 1;
        benchmark::DoNotOptimize(rig.outL.data());
        benchmark::DoNotOptimize(rig.outR.data());
        benchmark::ClobberMemory();
    }

    if (! rig.outputIsFinite())
        state.SkipWithError("the engine produced a non-finite sample");
    reportRealtime(state, chunkSize);
}

} // namespace

BENCHMARK(engineStaticPlacement)->ArgNames({"chunk", "plain"})->Args({128, 0})->Args({128, 1});
BENCHMARK(engineMovingParameters)->ArgNames({"chunk", "plain"})->Args({128, 0})->Args({128, 1});
