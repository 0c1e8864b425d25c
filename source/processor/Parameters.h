#pragma once

#include <array>

namespace quenda
{

/** One row of the parameter table: identifier, display name, range, default and step (0 continuous,
    1 whole numbers). All values are in the parameter's real unit. */
struct ParameterSpec
{
    const char* id;
    const char* name;
    float minimum;
    float maximum;
    float defaultValue;
    float step;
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

/** The parameter table in index order. */
extern const std::array<ParameterSpec, numParameters> specs;

/** Parameter index of each field of the engine's Params record, in record order. */
extern const std::array<int, 27> engineParameterIndices;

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
