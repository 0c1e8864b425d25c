#pragma once

#include "engine/Params.h"
#include "parameters/Parameters.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

namespace quenda::bench
{

/** Sample rate every benchmark runs at. */
constexpr double sampleRate = 48000.0;

/** One host parameter set to a value in real units. */
struct Setting
{
    int index;
    float value;
};

/** A typical placement: a section left of centre, a third of the way back, with a medium
    radiation profile aimed at the microphone. Everything not listed stays at its host default. */
constexpr std::array<Setting, 7> typicalPlacement {{
    {index::x, -0.35f},
    {index::depth, 0.3f},
    {index::width, 0.6f},
    {index::wet, 0.35f},
    {index::decay, 2.2f},
    {index::height, 1.3f},
    {index::profile, 2.0f},
}};

/** The engine record the processor would snapshot with every parameter at its host default and
    the given settings applied, so that engine and processor benchmarks run the same values. */
template <std::size_t N>
Params hostParams(const std::array<Setting, N>& settings) noexcept
{
    Params params;
    for (int i = 0; i < Params::numFields; ++i)
    {
        const int parameter = engineParameterIndices[static_cast<std::size_t>(i)];
        params[i] = specs[static_cast<std::size_t>(parameter)].defaultValue;
        for (const auto& setting : settings)
            if (setting.index == parameter)
                params[i] = setting.value;
    }
    return params;
}

/** A looped, decorrelated stereo noise signal at about -12 dBFS that the benchmarks read in
    consecutive blocks. The loop length is a multiple of every block size used here. */
class NoiseSource
{
public:
    static constexpr int length = 8192;

    NoiseSource()
        : left(static_cast<std::size_t>(length))
        , right(static_cast<std::size_t>(length))
    {
        std::uint32_t seed = 0x2545f491u;
        auto next = [&seed]
        {
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            return static_cast<float>(seed) / 4294967296.0f * 0.5f - 0.25f;
        };
        for (int i = 0; i < length; ++i)
        {
            left[static_cast<std::size_t>(i)] = next();
            right[static_cast<std::size_t>(i)] = next();
        }
    }

    /** Start of the next block of numSamples samples (numSamples must divide the loop length). */
    int advance(int numSamples) noexcept
    {
        const int start = position;
        position = (position + numSamples) % length;
        return start;
    }

    const float* getLeft(int start) const noexcept { return left.data() + start; }
    const float* getRight(int start) const noexcept { return right.data() + start; }

private:
    std::vector<float> left;
    std::vector<float> right;
    int position = 0;
};

/** Reports the "realtime" counter: seconds of audio rendered per second of CPU time, so 100
    means one core renders a hundred tracks of this kind in real time. */
inline void reportRealtime(benchmark::State& state, int samplesPerIteration)
{
    const double audioSeconds =
        static_cast<double>(state.iterations()) * static_cast<double>(samplesPerIteration) / sampleRate;
    state.counters["realtime"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
}

} // namespace quenda::bench
