#pragma once

#include <array>

namespace quenda
{

/** The raw host values of the engine's parameters, in real units, handed to Engine::process by value.

    The field order is binding: it is the order in which the block processor fills the record from the
    parameter table (indices 0 to 17, then 23 to 31). The member defaults are the engine's own resting
    values, not the host defaults; after a reset the engine glides from these to whatever it is sent.
*/
struct Params
{
    float x = 0.0f;           ///< lateral stage position, -1 .. 1
    float depth = 0.45f;      ///< stage depth, 0 front .. 1 back
    float width = 0.65f;      ///< source width, 0 .. 1
    float wet = 0.35f;        ///< room balance, 0 .. 1
    float decay = 2.2f;       ///< room decay time, seconds
    float damping = 0.55f;    ///< high-frequency absorption, 0 .. 1
    float size = 1.0f;        ///< room scale
    float gain = 0.0f;        ///< output gain, dB
    float height = 1.2f;      ///< source height, metres
    float yaw = 0.0f;         ///< source facing, degrees
    float pitch = 0.0f;       ///< source pitch, degrees
    float roll = 0.0f;        ///< source roll, degrees
    float profile = 0.0f;     ///< radiation profile 0 .. 4
    float autoaim = 1.0f;     ///< switch: source faces the microphone
    float air = 1.0f;         ///< switch: air absorption
    float distance = 1.0f;    ///< switch: distance attenuation
    float directivity = 1.0f; ///< switch: radiation pattern on the dry path
    float invertWet = 0.0f;   ///< switch: negate the room signal
    float micX = 0.0f;        ///< microphone lateral offset, metres
    float micY = 0.0f;        ///< microphone depth, metres
    float micZ = 1.5f;        ///< microphone height, metres
    float predelay = 0.0f;    ///< early-reflection pre-delay, milliseconds
    float globalWet = 0.0f;   ///< offset added to the room balance
    float mode = 0.0f;        ///< mix mode 0 Classical, 1 Scoring, 2 Pop
    float wetLow = 0.0f;      ///< wet low shelf, dB
    float wetHigh = 0.0f;     ///< wet high shelf, dB
    float micYaw = 0.0f;      ///< microphone facing, degrees

    /** Number of fields in the record. */
    static constexpr int numFields = 27;

    /** Pointers to the fields in record order, for code that fills or walks the record by position. */
    static constexpr std::array<float Params::*, numFields> fields {
        &Params::x,        &Params::depth,       &Params::width,     &Params::wet,     &Params::decay,
        &Params::damping,  &Params::size,        &Params::gain,      &Params::height,  &Params::yaw,
        &Params::pitch,    &Params::roll,        &Params::profile,   &Params::autoaim, &Params::air,
        &Params::distance, &Params::directivity, &Params::invertWet, &Params::micX,    &Params::micY,
        &Params::micZ,     &Params::predelay,    &Params::globalWet, &Params::mode,    &Params::wetLow,
        &Params::wetHigh,  &Params::micYaw};

    /** Field by record position (0 .. 26). */
    float& operator[](int index) noexcept { return this->*fields[static_cast<std::size_t>(index)]; }

    /** Field by record position (0 .. 26). */
    float operator[](int index) const noexcept { return this->*fields[static_cast<std::size_t>(index)]; }
};

} // namespace quenda
