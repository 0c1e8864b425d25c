#include "engine/OutputStage.h"

#include "engine/DspMath.h"
#include "engine/Smoothing.h"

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

constexpr RotationPair rotationPairs[] {{1, 3, 1}, {5, 7, 1},   {11, 13, 1},
                                        {4, 8, 2}, {10, 14, 2}, {9, 15, 3}};
} // namespace

void OutputStage::prepare(double sampleRate) noexcept
{
    lfeCoefficient = onePoleCoefficient(120.0, sampleRate);
    smoothingCoefficient = timeConstantCoefficient(0.005, sampleRate);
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

OutputStage::Rotation OutputStage::rotationFor(float phi) noexcept
{
    return {{1.0f, std::cos(phi), std::cos(2.0f * phi), std::cos(3.0f * phi)},
            {0.0f, std::sin(phi), std::sin(2.0f * phi), std::sin(3.0f * phi)}};
}

void OutputStage::apply(float* field, const Rotation& rotation) noexcept
{
    for (const auto& pair : rotationPairs)
    {
        const float s = field[pair.sine];
        const float k = field[pair.cosine];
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
        lfeTarget = lfeGainDb <= -59.9f ? 0.0f : std::pow(10.0f, lfeGainDb / 20.0f);
    }
    glide(smoothedFieldYaw, fieldYawDegrees * pi / 180.0f, smoothingCoefficient);
    glide(smoothedLfeGain, lfeTarget, smoothingCoefficient);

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
