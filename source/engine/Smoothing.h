#pragma once

namespace quenda
{

/** One step of a one-pole glide: value moves towards target by coefficient times the distance.
    When the step has become too small to change the value in single precision, the value lands on
    the target, so a glide always ends exactly where it was sent (a plain single-precision one-pole
    would stop a few units in the last place short, for ever). */
inline void glide(float& value, float target, float coefficient) noexcept
{
    const float next = value + (target - value) * coefficient;
    value = next == value ? target : next;
}

} // namespace quenda
