#include "engine/OutputStage.h"

#include "engine/Smoothing.h"

#include <cmath>

namespace quenda::hoa
{

namespace
{
constexpr float pi = 3.14159265358979f;

// (sine-type, cosine-type) channel pairs and their azimuthal order.
struct RotationPair
{
    int sine;
    int cosine;
    int m;
};

constexpr RotationPair rotationPairs[] {{1, 3, 1}, {5, 7, 1},   {11, 13, 1},
                                        {4, 8, 2}, {10, 14, 2}, {9, 15, 3}};
} // namespace

void OutputStage::prepare(double sampleRate) noexcept
{
    lfeCoefficient = static_cast<float>(1.0 - std::exp(-2.0 * 3.141592653589793 * 120.0 / sampleRate));
    smoothingCoefficient = static_cast<float>(1.0 - std::exp(-1.0 / (0.005 * sampleRate)));
    leftPlaneWave = encodeAngles(30.0f * pi / 180.0f, 0.0f);
    rightPlaneWave = encodeAngles(-30.0f * pi / 180.0f, 0.0f);
    reset();
}

void OutputStage::reset() noexcept
{
    lfeState = {0.0f, 0.0f};
    smoothedFieldYaw = 0.0f;
    smoothedLfeGain = 0.0f;
}

void OutputStage::rotate(float* field, float phi) noexcept
{
    if (phi == 0.0f)
        return;

    float cosines[4] {1.0f, std::cos(phi), std::cos(2.0f * phi), std::cos(3.0f * phi)};
    float sines[4] {0.0f, std::sin(phi), std::sin(2.0f * phi), std::sin(3.0f * phi)};

    for (const auto& pair : rotationPairs)
    {
        const float s = field[pair.sine];
        const float k = field[pair.cosine];
        field[pair.sine] = s * cosines[pair.m] + k * sines[pair.m];
        field[pair.cosine] = k * cosines[pair.m] - s * sines[pair.m];
    }
}

void OutputStage::process(float* field, float inputLeft, float inputRight, float fieldYawDegrees,
                          float lfeGainDb, const Target& target, float* processed,
                          float* passThrough) noexcept
{
    const float yawTarget = fieldYawDegrees * pi / 180.0f;
    const float lfeTarget = lfeGainDb <= -59.9f ? 0.0f : std::pow(10.0f, lfeGainDb / 20.0f);
    glide(smoothedFieldYaw, yawTarget, smoothingCoefficient);
    glide(smoothedLfeGain, lfeTarget, smoothingCoefficient);

    rotate(field, smoothedFieldYaw);

    const int outputs = target.numOutputs;
    for (int k = 0; k < outputs; ++k)
    {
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
    lfeState[0] += lfeCoefficient * (w - lfeState[0]);
    lfeState[1] += lfeCoefficient * (lfeState[0] - lfeState[1]);

    if (target.speakers != nullptr)
        for (int k = 0; k < outputs && k < maxSpeakers; ++k)
            if ((*target.speakers)[static_cast<std::size_t>(k)].lfe)
                processed[k] = smoothedLfeGain * lfeState[1];

    if (outputs > 0)
        passThrough[0] = inputLeft;
    if (outputs > 1)
        passThrough[1] = inputRight;
}

} // namespace quenda::hoa
