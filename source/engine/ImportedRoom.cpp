/*
 * Blends the convolved room signal into the engine's stereo mix, one sample at a time. settingsFor
 * turns the parameters into per-block factors. prepare sets the pole coefficients and sizes the
 * two pre-delay lines. process then does three things for each sample: it delays and shelves both
 * wet channels in place, moves the crossfade one step toward its target, and replaces the engine's
 * output with the blend. The crossfade value and the shelf states carry over from one call to the
 * next, so consecutive chunks join without a step.
 */
#include "engine/ImportedRoom.h"

#include "engine/DspMath.h"
#include "engine/Engine.h"
#include "engine/Smoothing.h"
#include "parameters/Parameters.h"

#include <algorithm>
#include <cmath>

namespace quenda
{

ImportedRoom::Settings ImportedRoom::settingsFor(const Params& params, bool useIR) noexcept
{
    Settings settings;
    // The room share is the mode factor times the summed wet amounts, clamped to 1. For example,
    // Scoring (0.75) with wet 0.6 and global wet 0.6 clamps the sum to 1, giving w = 0.75 and a
    // dry factor of 0.25.
    const float w = Engine::modeFactor(params.mode) * std::clamp(params.wet + params.globalWet, 0.0f, 1.0f);
    settings.dryFactor = 1.0f - w;
    settings.wetFactor = isSwitchOn(params.invertWet) ? -w : w;
    // Stored as gain minus one, so 0 dB adds nothing to the band. For example, +6 dB gives about
    // 0.995.
    settings.lowShelfGainMinusOne = std::pow(10.0f, params.wetLow / 20.0f) - 1.0f;
    settings.highShelfGainMinusOne = std::pow(10.0f, params.wetHigh / 20.0f) - 1.0f;
    settings.predelayMs = params.predelay;
    settings.useIR = useIR;
    return settings;
}

void ImportedRoom::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    fadeCoefficient = timeConstantCoefficient(0.005, sampleRate);
    lowCoefficient = onePoleCoefficient(250.0, sampleRate);
    highCoefficient = onePoleCoefficient(4000.0, sampleRate);

    // At 48 kHz this is 14400 + 8 = 14408 samples per line.
    const auto length = static_cast<std::size_t>(0.3 * sampleRate) + 8;
    for (auto& line : predelay)
        line.resize(length);
    shelfState = {};
    mix = 0.0f;
}

void ImportedRoom::reset() noexcept
{
    for (auto& line : predelay)
        line.clear();
    shelfState = {};
}

void ImportedRoom::process(float* outL, float* outR, const float* sendL, const float* sendR, float* wetL,
                           float* wetR, int numSamples, const Settings& settings,
                           bool responseActive) noexcept
{
    const float target = (settings.useIR && responseActive) ? 1.0f : 0.0f;
    // Below 0.01 ms the line is not read, but every sample is still pushed, so the history is
    // already filled when the pre-delay is raised.
    const bool delayed = settings.predelayMs > 0.01f;
    const auto delaySamples =
        static_cast<float>(sampleRate * static_cast<double>(settings.predelayMs) * 0.001);

    float* wet[2] {wetL, wetR};
    for (int m = 0; m < numSamples; ++m)
    {
        for (std::size_t side = 0; side < 2; ++side)
        {
            auto& line = predelay[side];
            float v = wet[side][m];
            line.push(v);
            if (delayed)
                v = line.readFractional(delaySamples);

            float& low = shelfState[side];
            float& high = shelfState[side + 2];
            // low is a 250 Hz one-pole lowpass and v - high the part above the 4 kHz pole. Adding
            // each times its gain minus one scales only that band and leaves the rest at unity.
            low += (v - low) * lowCoefficient;
            high += (v - high) * highCoefficient;
            wet[side][m] =
                v + low * settings.lowShelfGainMinusOne + (v - high) * settings.highShelfGainMinusOne;
        }

        // The target is 1 only while the IR is selected and a response is installed. Otherwise the
        // mix glides back to 0.
        glide(mix, target, fadeCoefficient);

        // At mix 0 this returns outL[m] exactly, so an inactive import leaves the engine's mix
        // untouched.
        outL[m] =
            (1.0f - mix) * outL[m] + mix * (sendL[m] * settings.dryFactor + wetL[m] * settings.wetFactor);
        outR[m] =
            (1.0f - mix) * outR[m] + mix * (sendR[m] * settings.dryFactor + wetR[m] * settings.wetFactor);
    }
}

} // namespace quenda
