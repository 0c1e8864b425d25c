#pragma once

#include "engine/Params.h"

#include <array>
#include <cstddef>

namespace quenda
{

/** How the engine follows a parameter: gliding towards its target, taking each new value at once,
    or not at all (parameters of the block frame, the scene and the output stage). */
enum class Motion
{
    none,
    glide,
    latch
};

/** One row of the parameter table: identifier, display name, range, default and step (0
    continuous, 1 whole numbers), all in the parameter's real unit; then what the engine derives
    from it: its field of the Params record (null when the engine does not read it), how that
    field follows the host value, and whether the engine clamps the target to the range. */
struct ParameterSpec
{
    const char* id;
    const char* name;
    float minimum;
    float maximum;
    float defaultValue;
    float step;
    float Params::*field;
    Motion motion;
    bool clampedInEngine;
};

/** Number of host parameters. */
constexpr int numParameters = 38;

/** Parameter indices: the row numbers of specs. The scene, snapshots and remote writes address
    parameters by these numbers, so the order is binding. */
namespace index
{
enum : int
{
    x,
    depth,
    width,
    wet,
    decay,
    damping,
    size,
    gain,
    height,
    yaw,
    pitch,
    roll,
    profile,
    autoaim,
    air,
    distance,
    directivity,
    invertWet,
    mute,
    solo,
    bypass,
    hidden,
    group,
    micX,
    micY,
    micZ,
    predelay,
    globalWet,
    mode,
    wetLow,
    wetHigh,
    micYaw,
    groupLink,
    useIR,
    hoaStereo,
    maxRE,
    lfeGain,
    fieldYaw
};
} // namespace index

namespace detail
{
constexpr auto G = Motion::glide;
constexpr auto L = Motion::latch;
constexpr auto N = Motion::none;
} // namespace detail

/** The parameter table in index order. */
// clang-format off
inline constexpr std::array<ParameterSpec, numParameters> specs {{
    {"x",           "Stage X",               -1.0f,    1.0f,   -0.65f, 0.0f, &Params::x,           detail::G, true},
    {"depth",       "Stage depth",            0.0f,    1.0f,    0.22f, 0.0f, &Params::depth,       detail::G, true},
    {"width",       "Source width",           0.0f,    1.0f,    0.65f, 0.0f, &Params::width,       detail::G, true},
    {"wet",         "Room balance",           0.0f,    1.0f,    0.35f, 0.0f, &Params::wet,         detail::G, true},
    {"decay",       "Decay seconds",          0.3f,    8.0f,    2.2f,  0.0f, &Params::decay,       detail::G, true},
    {"damping",     "Absorption",             0.0f,    1.0f,    0.55f, 0.0f, &Params::damping,     detail::G, true},
    {"size",        "Room scale",             0.6f,    1.8f,    1.0f,  0.0f, &Params::size,        detail::G, true},
    {"gain",        "Channel dB",           -24.0f,   12.0f,    0.0f,  0.0f, &Params::gain,        detail::G, true},
    {"height",      "Source height m",        0.0f,   12.0f,    1.2f,  0.0f, &Params::height,      detail::G, false},
    {"yaw",         "Source yaw deg",      -180.0f,  180.0f,    0.0f,  0.0f, &Params::yaw,         detail::G, false},
    {"pitch",       "Source pitch deg",     -90.0f,   90.0f,    0.0f,  0.0f, &Params::pitch,       detail::G, false},
    {"roll",        "Source roll deg",     -180.0f,  180.0f,    0.0f,  0.0f, &Params::roll,        detail::G, false},
    {"profile",     "Radiation profile",      0.0f,    4.0f,    0.0f,  1.0f, &Params::profile,     detail::L, false},
    {"autoaim",     "Auto aim",               0.0f,    1.0f,    1.0f,  1.0f, &Params::autoaim,     detail::L, false},
    {"air",         "Air absorption",         0.0f,    1.0f,    1.0f,  1.0f, &Params::air,         detail::L, false},
    {"distance",    "Distance scaling",       0.0f,    1.0f,    1.0f,  1.0f, &Params::distance,    detail::L, false},
    {"directivity", "Directivity on dry",     0.0f,    1.0f,    1.0f,  1.0f, &Params::directivity, detail::L, false},
    {"invertWet",   "Invert wet polarity",    0.0f,    1.0f,    0.0f,  1.0f, &Params::invertWet,   detail::L, false},
    {"mute",        "Mute",                   0.0f,    1.0f,    0.0f,  1.0f, nullptr,              detail::N, false},
    {"solo",        "Solo",                   0.0f,    1.0f,    0.0f,  1.0f, nullptr,              detail::N, false},
    {"bypass",      "Bypass",                 0.0f,    1.0f,    0.0f,  1.0f, nullptr,              detail::N, false},
    {"hidden",      "Hide stage icon",        0.0f,    1.0f,    0.0f,  1.0f, nullptr,              detail::N, false},
    {"group",       "Scene group",            1.0f,   16.0f,    1.0f,  1.0f, nullptr,              detail::N, false},
    {"micX",        "Microphone X m",       -15.0f,   15.0f,    0.0f,  0.0f, &Params::micX,        detail::G, false},
    {"micY",        "Microphone depth m",   -10.0f,   20.0f,    0.0f,  0.0f, &Params::micY,        detail::G, false},
    {"micZ",        "Microphone height m",    0.1f,   12.0f,    1.5f,  0.0f, &Params::micZ,        detail::G, false},
    {"predelay",    "Wet predelay ms",        0.0f,  250.0f,    0.0f,  0.0f, &Params::predelay,    detail::G, false},
    {"globalWet",   "Room balance offset",   -0.5f,    0.5f,    0.0f,  0.0f, &Params::globalWet,   detail::G, false},
    {"mode",        "Mix mode",               0.0f,    2.0f,    0.0f,  1.0f, &Params::mode,        detail::L, false},
    {"wetLow",      "Wet low shelf dB",     -12.0f,   12.0f,    0.0f,  0.0f, &Params::wetLow,      detail::G, false},
    {"wetHigh",     "Wet high shelf dB",    -12.0f,   12.0f,    0.0f,  0.0f, &Params::wetHigh,     detail::G, false},
    {"micYaw",      "Microphone yaw deg",  -180.0f,  180.0f,    0.0f,  0.0f, &Params::micYaw,      detail::G, false},
    {"groupLink",   "Link room controls",     0.0f,    1.0f,    0.0f,  1.0f, nullptr,              detail::N, false},
    {"useIR",       "Use imported IR",        0.0f,    1.0f,    0.0f,  1.0f, nullptr,              detail::N, false},
    {"hoaStereo",   "HOA stereo decode",      0.0f,    1.0f,    0.0f,  1.0f, nullptr,              detail::N, false},
    {"maxRE",       "Max rE decoder",         0.0f,    1.0f,    1.0f,  1.0f, nullptr,              detail::N, false},
    {"lfeGain",     "LFE send dB",          -60.0f,    0.0f,  -60.0f,  0.0f, nullptr,              detail::N, false},
    {"fieldYaw",    "Output yaw deg",      -180.0f,  180.0f,    0.0f,  0.0f, nullptr,              detail::N, false},
}};
// clang-format on

namespace detail
{
constexpr int countRows(Motion motion)
{
    int count = 0;
    for (const auto& row : specs)
        if (row.field != nullptr && row.motion == motion)
            ++count;
    return count;
}

template <Motion motion>
constexpr auto fieldsWith()
{
    std::array<float Params::*, countRows(motion)> result {};
    std::size_t next = 0;
    for (const auto& row : specs)
        if (row.field != nullptr && row.motion == motion)
            result[next++] = row.field;
    return result;
}

constexpr std::array<int, Params::numFields> parameterIndexOfEachField()
{
    std::array<int, Params::numFields> result {};
    for (std::size_t f = 0; f < result.size(); ++f)
    {
        result[f] = -1;
        for (std::size_t i = 0; i < specs.size(); ++i)
            if (specs[i].field == Params::fields[f])
                result[f] = static_cast<int>(i);
    }
    return result;
}

constexpr bool everyFieldHasOneRow()
{
    for (const auto& field : Params::fields)
    {
        int rows = 0;
        for (const auto& row : specs)
            if (row.field == field)
                ++rows;
        if (rows != 1)
            return false;
    }
    return true;
}
} // namespace detail

/** Fields of the Params record that glide towards their targets, in table order. */
inline constexpr auto smoothedFields = detail::fieldsWith<Motion::glide>();

/** Fields of the Params record that take each new target at once, in table order. */
inline constexpr auto latchedFields = detail::fieldsWith<Motion::latch>();

/** Parameter index of each field of the engine's Params record, in record order. */
inline constexpr std::array<int, Params::numFields> engineParameterIndices =
    detail::parameterIndexOfEachField();

static_assert(detail::everyFieldHasOneRow(), "every engine field is fed by exactly one parameter");
static_assert(smoothedFields.size() + latchedFields.size() == Params::numFields,
              "every engine field glides or latches");

/** True when a switch value counts as on. */
constexpr bool isSwitchOn(float value) noexcept
{
    return value > 0.5f;
}

/** A scene group read from its parameter value: truncated towards zero (0, which is no group,
    for a value that is not a number or is beyond any group). */
constexpr int groupNumber(float value) noexcept
{
    return (value > -1.0e6f && value < 1.0e6f) ? static_cast<int>(value) : 0;
}

} // namespace quenda
