/*
 * Turns a rotated 16-channel ambisonic field into the track's output channels. The field can be
 * passed on as AmbiX, or decoded to speaker feeds with a lowpassed W signal on LFE channels.
 * Alongside it the stage builds a pass-through signal from the raw stereo input. process handles
 * one sample and processRun a run of up to maxRun. Both share the smoothed yaw and LFE gain, the
 * two LFE filter states and the cached rotation, so the two can alternate on one instance. prepare
 * must run first to set the coefficients and the ±30° plane-wave gains.
 */
#include "engine/OutputStage.h"

#include "engine/DspMath.h"
#include "engine/Smoothing.h"

#include <algorithm>
#include <cmath>

namespace quenda::hoa
{

namespace
{
constexpr float pi = piFloat;

// (sine-type, cosine-type) channel pairs and their azimuthal order.
struct RotationPair
{
    int sine;
    int cosine;
    int m;
};

// Each pair holds the two ACN channels of the same degree with azimuthal order ±m. For example, 1
// and 3 are degree 1 with m = -1 and 1. Channels 0, 2, 6 and 12 have m = 0, are unchanged by a
// yaw, and so are absent.
constexpr RotationPair rotationPairs[] {{1, 3, 1}, {5, 7, 1},   {11, 13, 1},
                                        {4, 8, 2}, {10, 14, 2}, {9, 15, 3}};
} // namespace

void OutputStage::prepare(double sampleRate) noexcept
{
    lfeCoefficient = onePoleCoefficient(120.0, sampleRate);
    smoothingCoefficient = timeConstantCoefficient(0.005, sampleRate);
    // In ambisonic mode these encode the stereo input as two horizontal sources at ±30° for the
    // pass-through.
    leftPlaneWave = encodeAngles(30.0f * pi / 180.0f, 0.0f);
    rightPlaneWave = encodeAngles(-30.0f * pi / 180.0f, 0.0f);
    reset();
}

void OutputStage::reset() noexcept
{
    // The cached rotation is kept. Once the smoothed yaw glides away from zero, the comparison in
    // process recomputes the rotation.
    lfeState = {0.0f, 0.0f};
    smoothedFieldYaw = 0.0f;
    smoothedLfeGain = 0.0f;
}

OutputStage::Rotation OutputStage::rotationFor(float phi) noexcept
{
    // The arrays are indexed by m, so index 0 always holds cos 1 and sin 0.
    return {{1.0f, std::cos(phi), std::cos(2.0f * phi), std::cos(3.0f * phi)},
            {0.0f, std::sin(phi), std::sin(2.0f * phi), std::sin(3.0f * phi)}};
}

void OutputStage::apply(float* field, const Rotation& rotation) noexcept
{
    for (const auto& pair : rotationPairs)
    {
        const float s = field[pair.sine];
        const float k = field[pair.cosine];
        // Each pair turns by m times phi. For example, at phi = 90° with m = 1, the sine channel
        // takes the old cosine value and the cosine channel takes minus the old sine value.
        field[pair.sine] = s * rotation.cosines[pair.m] + k * rotation.sines[pair.m];
        field[pair.cosine] = k * rotation.cosines[pair.m] - s * rotation.sines[pair.m];
    }
}

void OutputStage::rotate(float* field, float phi) noexcept
{
    if (phi != 0.0f)
        apply(field, rotationFor(phi));
}

void OutputStage::process(float* field, float inputLeft, float inputRight, float fieldYawDegrees,
                          float lfeGainDb, const Target& target, float* processed,
                          float* passThrough) noexcept
{
    // The targets and the rotation's sines and cosines are computed again only when they change;
    // once the glides have landed they are reused.
    if (lfeGainDb != lastLfeGainDb)
    {
        lastLfeGainDb = lfeGainDb;
        // At -59.9 dB and below the target is an exact zero rather than a tiny gain. For example,
        // -6 dB gives about 0.501.
        lfeTarget = lfeGainDb <= -59.9f ? 0.0f : std::pow(10.0f, lfeGainDb / 20.0f);
    }
    glide(smoothedFieldYaw, fieldYawDegrees * pi / 180.0f, smoothingCoefficient);
    glide(smoothedLfeGain, lfeTarget, smoothingCoefficient);

    // The sines and cosines are recomputed only while the smoothed yaw is still moving.
    if (smoothedFieldYaw != rotationAngle)
    {
        rotationAngle = smoothedFieldYaw;
        rotation = rotationFor(rotationAngle);
    }
    if (rotationAngle != 0.0f)
        apply(field, rotation);

    const int outputs = target.numOutputs;
    for (int k = 0; k < outputs; ++k)
    {
        // All outputs are zeroed first, so channels that neither the field nor the decoder reach
        // stay silent.
        processed[k] = 0.0f;
        passThrough[k] = 0.0f;
    }

    if (target.ambisonic)
    {
        for (int c = 0; c < outputs && c < numChannels; ++c)
        {
            processed[c] = field[c];
            passThrough[c] = 0.5f * inputLeft * leftPlaneWave[static_cast<std::size_t>(c)]
                             + 0.5f * inputRight * rightPlaneWave[static_cast<std::size_t>(c)];
        }
        return;
    }

    if (target.decoder != nullptr)
        target.decoder->decode(field, processed, outputs);

    const float w = field[0];
    // Two one-pole stages in series lowpass W. The state advances even when no speaker is LFE, so
    // adding one later does not jump.
    lfeState[0] += lfeCoefficient * (w - lfeState[0]);
    lfeState[1] += lfeCoefficient * (lfeState[0] - lfeState[1]);

    // LFE channels are overwritten, which replaces whatever the decoder wrote to them.
    if (target.speakers != nullptr)
        for (int k = 0; k < outputs && k < maxSpeakers; ++k)
            if ((*target.speakers)[static_cast<std::size_t>(k)].lfe)
                processed[k] = smoothedLfeGain * lfeState[1];

    if (outputs > 0)
        passThrough[0] = inputLeft;
    if (outputs > 1)
        passThrough[1] = inputRight;
}

void OutputStage::processRun(float* const* field, const float* inputLeft, const float* inputRight,
                             int numSamples, float fieldYawDegrees, float lfeGainDb, const Target& target,
                             float* const* processed, float* const* passThrough) noexcept
{
    // The local arrays hold maxRun samples, so only the first maxRun samples of a longer run are
    // processed.
    const int n = std::min(numSamples, maxRun);
    if (lfeGainDb != lastLfeGainDb)
    {
        lastLfeGainDb = lfeGainDb;
        lfeTarget = lfeGainDb <= -59.9f ? 0.0f : std::pow(10.0f, lfeGainDb / 20.0f);
    }

    // The glides and the rotation, sample by sample; the rotation touches the field only while
    // it is turned.
    float lfeGains[maxRun];
    const float yawTarget = fieldYawDegrees * pi / 180.0f;
    for (int m = 0; m < n; ++m)
    {
        glide(smoothedFieldYaw, yawTarget, smoothingCoefficient);
        glide(smoothedLfeGain, lfeTarget, smoothingCoefficient);
        // The gain is kept per sample so the LFE feed later uses the same value process would have
        // used at that sample.
        lfeGains[m] = smoothedLfeGain;

        if (smoothedFieldYaw != rotationAngle)
        {
            rotationAngle = smoothedFieldYaw;
            rotation = rotationFor(rotationAngle);
        }
        if (rotationAngle != 0.0f)
        {
            // The sample is gathered across channels into one array because apply works on one
            // contiguous field.
            float sample[numChannels];
            for (int c = 0; c < numChannels; ++c)
                sample[c] = field[c][m];
            apply(sample, rotation);
            for (int c = 0; c < numChannels; ++c)
                field[c][m] = sample[c];
        }
    }

    const int outputs = target.numOutputs;
    for (int k = 0; k < outputs; ++k)
    {
        std::fill(processed[k], processed[k] + n, 0.0f);
        std::fill(passThrough[k], passThrough[k] + n, 0.0f);
    }

    if (target.ambisonic)
    {
        for (int c = 0; c < outputs && c < numChannels; ++c)
        {
            const float left = leftPlaneWave[static_cast<std::size_t>(c)];
            const float right = rightPlaneWave[static_cast<std::size_t>(c)];
            std::copy(field[c], field[c] + n, processed[c]);
            for (int m = 0; m < n; ++m)
                passThrough[c][m] = 0.5f * inputLeft[m] * left + 0.5f * inputRight[m] * right;
        }
        return;
    }

    // The decoder over the run, feed by feed: each sample's feed sums its products from channel 0
    // up, as Decoder::decode does.
    if (target.decoder != nullptr)
    {
        const int feeds = std::min(outputs, target.decoder->getCount());
        constexpr int group = 16; // samples whose sums stay in registers across the channels
        for (int r = 0; r < feeds; ++r)
        {
            float gains[numChannels];
            for (int c = 0; c < numChannels; ++c)
                gains[c] = target.decoder->gain(r, c);

            float* feed = processed[r];
            int m = 0;
            for (; m + group <= n; m += group)
            {
                // The sums start at zero and add channel 0 upward. That keeps each feed's rounding
                // identical to a per-sample decode.
                float sums[group] {};
                for (int c = 0; c < numChannels; ++c)
                    for (int q = 0; q < group; ++q)
                        sums[q] += gains[c] * field[c][m + q];
                std::copy(sums, sums + group, feed + m);
            }
            // These are the samples left after whole groups. For example, n = 100 gives six groups
            // covering 96 samples and a tail of 4.
            for (; m < n; ++m)
            {
                float sum = 0.0f;
                for (int c = 0; c < numChannels; ++c)
                    sum += gains[c] * field[c][m];
                feed[m] = sum;
            }
        }
    }

    float lfe[maxRun];
    {
        // The filter states are copied to locals for the run and written back afterwards, so the
        // next call continues from the last sample.
        float first = lfeState[0], second = lfeState[1];
        for (int m = 0; m < n; ++m)
        {
            first += lfeCoefficient * (field[0][m] - first);
            second += lfeCoefficient * (first - second);
            lfe[m] = second;
        }
        lfeState = {first, second};
    }

    if (target.speakers != nullptr)
        for (int k = 0; k < outputs && k < maxSpeakers; ++k)
            if ((*target.speakers)[static_cast<std::size_t>(k)].lfe)
                for (int m = 0; m < n; ++m)
                    processed[k][m] = lfeGains[m] * lfe[m];

    if (outputs > 0)
        std::copy(inputLeft, inputLeft + n, passThrough[0]);
    if (outputs > 1)
        std::copy(inputRight, inputRight + n, passThrough[1]);
}

} // namespace quenda::hoa
