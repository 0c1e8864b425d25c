#pragma once

// Double-precision reference for the third-order field tests: the real SN3D harmonics in ACN order
// written out from their closed forms, and the rotation of a field about the vertical axis. The
// tests use these to check arbitrary directions; the fixed directions are checked against numbers
// written out by hand.

#include <array>
#include <cmath>

namespace quenda::reference
{

using Field = std::array<double, 16>;

constexpr double pi = 3.14159265358979323846;

inline double radians(double degrees)
{
    return degrees * pi / 180.0;
}

/** SN3D gains of the unit direction (x front, y left, z up). */
inline Field harmonicsOfVector(double x, double y, double z)
{
    const double s3 = std::sqrt(3.0), s15 = std::sqrt(15.0), s38 = std::sqrt(3.0 / 8.0),
                 s58 = std::sqrt(5.0 / 8.0);
    return {1.0,
            y,
            z,
            x,
            s3 * x * y,
            s3 * y * z,
            0.5 * (3.0 * z * z - 1.0),
            s3 * x * z,
            0.5 * s3 * (x * x - y * y),
            s58 * y * (3.0 * x * x - y * y),
            s15 * x * y * z,
            s38 * y * (5.0 * z * z - 1.0),
            0.5 * z * (5.0 * z * z - 3.0),
            s38 * x * (5.0 * z * z - 1.0),
            0.5 * s15 * z * (x * x - y * y),
            s58 * x * (x * x - 3.0 * y * y)};
}

/** SN3D gains of a direction in degrees (azimuth positive to the left, elevation positive up). */
inline Field harmonics(double azimuthDegrees, double elevationDegrees)
{
    const double az = radians(azimuthDegrees), el = radians(elevationDegrees);
    return harmonicsOfVector(std::cos(az) * std::cos(el), std::sin(az) * std::cos(el), std::sin(el));
}

/** Turns a field about the vertical axis by phi radians, positive to the left: each
    (sine-type, cosine-type) pair of azimuthal order m turns by m * phi. */
inline Field rotated(const Field& field, double phi)
{
    struct Pair
    {
        int sine, cosine, m;
    };
    constexpr Pair pairs[] {{1, 3, 1}, {5, 7, 1}, {11, 13, 1}, {4, 8, 2}, {10, 14, 2}, {9, 15, 3}};

    Field out = field;
    for (const auto& p : pairs)
    {
        const double s = field[static_cast<std::size_t>(p.sine)];
        const double k = field[static_cast<std::size_t>(p.cosine)];
        out[static_cast<std::size_t>(p.sine)] = s * std::cos(p.m * phi) + k * std::sin(p.m * phi);
        out[static_cast<std::size_t>(p.cosine)] = k * std::cos(p.m * phi) - s * std::sin(p.m * phi);
    }
    return out;
}

/** The gains of a plane wave from straight ahead, written out by hand: W 1, X 1,
    (3 * 0 - 1) / 2 = -0.5, sqrt(3) / 2, sqrt(3/8) * (0 - 1), sqrt(5/8) * 1. */
constexpr std::array<float, 16> front {1.0f,       0.0f, 0.0f, 1.0f, 0.0f, 0.0f,         -0.5f, 0.0f,
                                       0.8660254f, 0.0f, 0.0f, 0.0f, 0.0f, -0.61237246f, 0.0f,  0.7905694f};

/** ACN channels of sine type (negative m); they change sign when a field is mirrored left-right. */
constexpr std::array<int, 6> sineTypeChannels {1, 4, 5, 9, 10, 11};

inline bool isSineType(int c)
{
    for (int s : sineTypeChannels)
        if (s == c)
            return true;
    return false;
}

} // namespace quenda::reference
