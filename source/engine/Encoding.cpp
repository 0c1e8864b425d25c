/*
 * Computes third-order SN3D gains in ACN order for one direction. encodeAngles turns azimuth and
 * elevation into a unit vector, and encodeVector normalises its input and evaluates the sixteen
 * polynomials in X, Y and Z.
 */
#include "engine/Encoding.h"

#include <cmath>

namespace quenda::hoa
{

Gains encodeVector(float X, float Y, float Z) noexcept
{
    const float length = std::sqrt(X * X + Y * Y + Z * Z);
    // A zero, tiny, NaN or overflowing vector falls back to the front, so the polynomials below
    // always get a unit vector.
    if (! std::isfinite(length) || length < 1.0e-12f)
    {
        X = 1.0f;
        Y = 0.0f;
        Z = 0.0f;
    }
    else
    {
        X /= length;
        Y /= length;
        Z /= length;
    }

    constexpr float sqrt3 = 1.7320508f;
    constexpr float sqrt15 = 3.8729835f;
    constexpr float sqrt3over8 = 0.61237246f;
    constexpr float sqrt5over8 = 0.7905694f;
    constexpr float sqrt3over2 = 0.8660254f;
    constexpr float sqrt15over2 = 1.9364917f;

    const float xx = X * X, yy = Y * Y, zz = Z * Z;

    Gains g {};
    g[0] = 1.0f;
    g[1] = Y;
    g[2] = Z;
    g[3] = X;
    g[4] = sqrt3 * X * Y;
    g[5] = sqrt3 * Y * Z;
    g[6] = 0.5f * (3.0f * zz - 1.0f);
    g[7] = sqrt3 * X * Z;
    g[8] = sqrt3over2 * (xx - yy);
    g[9] = sqrt5over8 * Y * (3.0f * xx - yy);
    g[10] = sqrt15 * X * Y * Z;
    g[11] = sqrt3over8 * Y * (5.0f * zz - 1.0f);
    g[12] = 0.5f * Z * (5.0f * zz - 3.0f);
    g[13] = sqrt3over8 * X * (5.0f * zz - 1.0f);
    g[14] = sqrt15over2 * Z * (xx - yy);
    g[15] = sqrt5over8 * X * (xx - 3.0f * yy);
    return g;
}

Gains encodeAngles(float azimuth, float elevation) noexcept
{
    // Example: azimuth π/2 and elevation 0 give about (0, 1, 0), so ACN 1 is about 1 and ACN 3
    // about 0.
    const float ce = std::cos(elevation);
    return encodeVector(std::cos(azimuth) * ce, std::sin(azimuth) * ce, std::sin(elevation));
}

} // namespace quenda::hoa
