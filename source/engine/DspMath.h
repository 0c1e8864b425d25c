#pragma once

#include <algorithm>
#include <cmath>

namespace quenda
{

/** π in double precision. */
constexpr double pi = 3.141592653589793;

/** 2π in double precision. */
constexpr double twoPi = 2.0 * pi;

/** π in single precision. */
constexpr float piFloat = static_cast<float>(pi);

/** Degrees to radians in single precision. */
constexpr float degreesToRadians = piFloat / 180.0f;

/** The value itself when finite, else 0: what the signal paths make of a sample that is not a
    number or is infinite. */
inline float finiteOrZero(float value) noexcept
{
    return std::isfinite(value) ? value : 0.0f;
}

/** The largest magnitude a sample may have on its way into the engine: 120 dB above full scale,
    far beyond any real signal, and low enough that no sum or feedback of the paths can overflow. */
constexpr float maxInputMagnitude = 1.0e6f;

/** A sample as the engine takes it: 0 when not finite, otherwise limited to ±maxInputMagnitude, so
    that no finite input can turn the output non-finite. */
inline float boundedInput(float value) noexcept
{
    return std::isfinite(value) ? std::min(std::max(value, -maxInputMagnitude), maxInputMagnitude) : 0.0f;
}

/** Coefficient of a one-pole lowpass y += c (x - y) with its corner at cutoffHz. */
inline float onePoleCoefficient(double cutoffHz, double sampleRate) noexcept
{
    return static_cast<float>(1.0 - std::exp(-twoPi * cutoffHz / sampleRate));
}

/** Coefficient of a one-pole glide y += c (x - y) with the time constant in seconds. */
inline float timeConstantCoefficient(double seconds, double sampleRate) noexcept
{
    return static_cast<float>(1.0 - std::exp(-1.0 / (seconds * sampleRate)));
}

} // namespace quenda
