#pragma once

// Hand-worked reference for the stereo (spaced pair) engine tests: the stage layout, the parameter
// glide and the helpers that render a settled engine. Expected values are derived in the tests from
// the stage layout: stage width 18 * size, stage depth 25 * size, source at lateral (0.5 + 0.42 x) *
// width and depth 2 + depth * (25 size - 6) at its own height, capsules 1.1 m either side of the
// microphone centre (width / 2 + micX, micY + 1, micZ) along the microphone's lateral axis, sound at
// 343 m/s. Nothing here reads the engine's own constants; only the rendering helpers run it.

#include "engine/Engine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

namespace quenda::engine_reference
{

constexpr double pi = 3.14159265358979323846;
constexpr double speedOfSound = 343.0;

/** Relative allowance for expectations written with the targets rather than the settled values.

    The 25 ms glide lands exactly on its target once a step no longer changes the value in single
    precision, so after a second of settling the engine runs on the targets themselves; the small
    allowance covers the float arithmetic of the paths. settledParams() reproduces the glide for
    checks of the glide itself. */
constexpr double settledRelative = 1e-4;

// ---------------------------------------------------------------------------------------------
// Stage layout, worked out independently of the engine in double precision.

/** A position on the stage in metres: lateral, depth, height. */
struct Point
{
    double x, y, z;
};

/** Straight-line distance between two points. */
inline double distanceBetween(const Point& a, const Point& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

/** Where the source stands for the given settings. */
inline Point sourceOf(const Params& p)
{
    const double stageWidth = 18.0 * p.size;
    return {(0.5 + 0.42 * p.x) * stageWidth, 2.0 + p.depth * (25.0 * p.size - 6.0), p.height};
}

/** Where a capsule of the pair stands; ear 0 is the left capsule, ear 1 the right one. */
inline Point capsuleOf(const Params& p, int ear)
{
    const double side = ear == 0 ? -1.0 : 1.0;
    const double psi = p.micYaw * pi / 180.0;
    return {9.0 * p.size + p.micX + side * 1.1 * std::cos(psi), p.micY + 1.0 + side * 1.1 * std::sin(psi),
            p.micZ};
}

/** Mirror images of the source in the four walls (left, right, front, back) and two corners, at the
    source height. */
inline std::array<Point, 6> imagesOf(const Params& p)
{
    const Point s = sourceOf(p);
    const double w = 18.0 * p.size;
    const double d = 25.0 * p.size;
    return {{{-s.x, s.y, s.z},
             {2.0 * w - s.x, s.y, s.z},
             {s.x, -s.y, s.z},
             {s.x, 2.0 * d - s.y, s.z},
             {-s.x, -s.y, s.z},
             {2.0 * w - s.x, 2.0 * d - s.y, s.z}}};
}

/** Directional gain of a source with amount a, relative yaw ry, relative pitch rp and roll r. */
inline double handPattern(double a, double ry, double rp, double r)
{
    const double s = std::sin(ry) * std::cos(r) + std::sin(rp) * std::sin(r);
    return (1.0 - 0.5 * a * (1.0 - std::cos(rp) * std::cos(ry))) * (1.0 - 0.2 * a * s * s);
}

// ---------------------------------------------------------------------------------------------
// Smoothing, worked out in the test: bounded targets are clamped, then every smoothed field follows
// c += (target - c) * k in single precision from its resting value, k = 1 - exp(-1 / (0.025 sr)).

/** The one-pole coefficient of the 25 ms glide at a sample rate. */
inline float smoothingCoefficientFor(double sampleRate)
{
    return static_cast<float>(1.0 - std::exp(-1.0 / (sampleRate * 0.025)));
}

/** The targets with every bounded field limited to its range. */
inline Params clampedTargets(Params p)
{
    p.x = std::clamp(p.x, -1.0f, 1.0f);
    p.depth = std::clamp(p.depth, 0.0f, 1.0f);
    p.width = std::clamp(p.width, 0.0f, 1.0f);
    p.wet = std::clamp(p.wet, 0.0f, 1.0f);
    p.decay = std::clamp(p.decay, 0.3f, 8.0f);
    p.damping = std::clamp(p.damping, 0.0f, 1.0f);
    p.size = std::clamp(p.size, 0.6f, 1.8f);
    p.gain = std::clamp(p.gain, -24.0f, 12.0f);
    return p;
}

/** The values the engine runs on after `samples` samples with constant targets, starting from rest. */
inline Params glided(const Params& target, double sampleRate, int samples)
{
    float Params::*const smoothed[] {
        &Params::x,        &Params::depth,     &Params::width,  &Params::wet,     &Params::decay,
        &Params::damping,  &Params::size,      &Params::gain,   &Params::height,  &Params::yaw,
        &Params::pitch,    &Params::roll,      &Params::micX,   &Params::micY,    &Params::micZ,
        &Params::predelay, &Params::globalWet, &Params::wetLow, &Params::wetHigh, &Params::micYaw};
    const Params t = clampedTargets(target);
    const float k = smoothingCoefficientFor(sampleRate);
    Params c = t; // latched fields are copied
    const Params resting;
    for (auto field : smoothed)
    {
        // A one-pole step; once a step no longer changes the value in single precision, the value
        // is on its target.
        float v = resting.*field;
        for (int i = 0; i < samples; ++i)
        {
            const float next = v + (t.*field - v) * k;
            v = next == v ? t.*field : next;
        }
        c.*field = v;
    }
    return c;
}

/** The values the engine runs on after renderSettled's second of settling, when every glide has
    stopped moving. */
inline Params settledParams(const Params& target, double sampleRate)
{
    return glided(target, sampleRate, static_cast<int>(sampleRate));
}

// ---------------------------------------------------------------------------------------------
// Settings.

/** Where a path of T samples shows up: T samples after the input, shared between the two
    neighbouring output samples by linear interpolation. */
inline double arrivalIndex(double pathSamples)
{
    return pathSamples;
}

/** Base settings for single-path measurements: centred, full width, omnidirectional source facing
    the microphone, every switch off, no room. */
inline Params plainParams()
{
    Params p;
    p.width = 1.0f;
    p.wet = 0.0f;
    p.globalWet = -0.5f; // the glide leaves wet a hair above 0; the clamp makes the balance exactly 0
    p.profile = 0.0f;
    p.autoaim = 1.0f;
    p.air = 0.0f;
    p.distance = 0.0f;
    p.directivity = 0.0f;
    p.invertWet = 0.0f;
    p.mode = 0.0f;
    return p;
}

/** Settings that leave only the wet signal in the outputs: full balance, Classical, flat wet EQ.
    The glide leaves wet a little short of 1, so globalWet pushes the sum past 1 and the clamp makes
    the balance exactly 1. */
inline Params wetOnlyParams()
{
    Params p = plainParams();
    p.wet = 1.0f;
    p.globalWet = 0.5f;
    return p;
}

/** The settings with one field changed. */
inline Params with(Params p, float Params::*field, float value)
{
    p.*field = value;
    return p;
}

/** The settings with several fields changed. */
inline Params with(Params p, std::initializer_list<std::pair<float Params::*, float>> changes)
{
    for (const auto& change : changes)
        p.*change.first = change.second;
    return p;
}

/** The direct path at the default layout, 48 kHz: left capsule at (7.9, 1, 1.5), source at (9, 10.55,
    1.2). d = sqrt(1.1^2 + 9.55^2 + 0.3^2) = 9.61782 m, i.e. 1345.93 samples. */
inline const double defaultLeftDistance = std::sqrt(1.1 * 1.1 + 9.55 * 9.55 + 0.3 * 0.3);

// ---------------------------------------------------------------------------------------------
// Rendering helpers.

/** What a render left in the two outputs and, when asked for, the two sends. */
struct Rendered
{
    std::vector<float> left, right, sendLeft, sendRight;
};

/** Runs the engine over `count` samples in blocks of at most blockSize, with the same settings for
    every block. */
inline void processInBlocks(Engine& engine, const float* inL, const float* inR, float* outL, float* outR,
                            int count, const Params& params, float* sendL = nullptr, float* sendR = nullptr,
                            int blockSize = 128)
{
    for (int start = 0; start < count; start += blockSize)
    {
        const int n = std::min(blockSize, count - start);
        engine.process(inL + start, inR + start, outL + start, outR + start, n, params,
                       sendL != nullptr ? sendL + start : nullptr,
                       sendR != nullptr ? sendR + start : nullptr);
    }
}

/** Runs the engine on one second of silence with constant settings (40 time constants, long after
    every glide has stopped moving). */
inline void settle(Engine& engine, const Params& params, double sampleRate)
{
    const int count = static_cast<int>(sampleRate);
    std::vector<float> silence(static_cast<std::size_t>(count), 0.0f), scratchL(silence), scratchR(silence);
    processInBlocks(engine, silence.data(), silence.data(), scratchL.data(), scratchR.data(), count, params);
}

/** Renders the input through a fresh engine that has first settled on the settings. */
inline Rendered renderSettled(const Params& params, const std::vector<float>& inL,
                              const std::vector<float>& inR, double sampleRate = 48000.0,
                              bool withSends = false)
{
    Engine engine;
    engine.prepare(sampleRate);
    settle(engine, params, sampleRate);

    Rendered r;
    const auto n = inL.size();
    r.left.assign(n, 0.0f);
    r.right.assign(n, 0.0f);
    if (withSends)
    {
        r.sendLeft.assign(n, 0.0f);
        r.sendRight.assign(n, 0.0f);
    }
    processInBlocks(engine, inL.data(), inR.data(), r.left.data(), r.right.data(), static_cast<int>(n),
                    params, withSends ? r.sendLeft.data() : nullptr,
                    withSends ? r.sendRight.data() : nullptr);
    return r;
}

/** A signal of `length` samples that is `amplitude` at index `at` and 0 elsewhere. */
inline std::vector<float> impulse(std::size_t length, std::size_t at = 0, float amplitude = 1.0f)
{
    std::vector<float> v(length, 0.0f);
    v[at] = amplitude;
    return v;
}

/** The level and position of what arrived in a span of an output. */
struct Arrival
{
    double level;    ///< sum of the samples
    double position; ///< level-weighted mean index
};

/** Measures what arrived in the samples from .. to (exclusive) of an output. */
inline Arrival measureArrival(const std::vector<float>& y, std::size_t from, std::size_t to)
{
    double sum = 0.0, moment = 0.0;
    for (std::size_t n = from; n < to && n < y.size(); ++n)
    {
        sum += y[n];
        moment += static_cast<double>(n) * y[n];
    }
    return {sum, sum != 0.0 ? moment / sum : 0.0};
}

} // namespace quenda::engine_reference
