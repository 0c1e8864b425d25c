#pragma once

#include <array>

namespace quenda::hoa
{

/** Number of third-order ambisonic channels (ACN 0 .. 15). */
constexpr int numChannels = 16;

/** Sixteen SN3D encoding gains in ACN order. */
using Gains = std::array<float, numChannels>;

/** Encoding gains of the direction (X front, Y left, Z up). The vector is normalised first; a
    vector whose length is not finite or below 1e-12 is taken as the front direction. */
Gains encodeVector(float X, float Y, float Z) noexcept;

/** Encoding gains of a direction given by azimuth (radians, 0 front, positive left) and
    elevation (radians, positive up). */
Gains encodeAngles(float azimuth, float elevation) noexcept;

} // namespace quenda::hoa
