#pragma once

namespace quenda::stage
{

/** The stage and its listening position in metres, from the normalised host values. The floor is
    18 × size wide and 25 × size deep; x runs from -1 (stage left) to 1 (stage right) over the
    central 84 % of the width, depth from 0 (2 m from the front edge) to 1 (4 m from the back).
    The engine, the editor and the renderer's seating all place sources with these functions. */

/** Width of the stage floor at a room scale. */
inline float width(float size) noexcept
{
    return 18.0f * size;
}

/** Depth of the stage floor at a room scale. */
inline float depth(float size) noexcept
{
    return 25.0f * size;
}

/** Lateral position in metres (from the left edge) of a source at normalised x. */
inline float sourceX(float x, float size) noexcept
{
    return (0.5f + 0.42f * x) * width(size);
}

/** Distance in metres from the front edge of a source at normalised depth. */
inline float sourceY(float normalisedDepth, float size) noexcept
{
    return 2.0f + normalisedDepth * (25.0f * size - 6.0f);
}

/** Lateral position of the microphone centre: the stage centre moved by micX metres. */
inline float microphoneX(float micX, float size) noexcept
{
    return width(size) * 0.5f + micX;
}

/** Depth of the microphone centre from the front edge: micY + 1 metres. */
inline float microphoneY(float micY) noexcept
{
    return micY + 1.0f;
}

/** Height of the microphone: micZ metres. */
inline float microphoneZ(float micZ) noexcept
{
    return micZ;
}

} // namespace quenda::stage
