/*
 * Keeps a delay ring and reads between its samples. The read subtracts the clamped delay from the
 * write position, wraps the result into the ring, and blends the two samples around that point by
 * its fraction.
 */
#include "engine/Delay.h"

#include <algorithm>

namespace quenda
{

void Delay::resize(std::size_t length)
{
    buffer.assign(length, 0.0f);
    writeIndex = 0;
}

void Delay::clear() noexcept
{
    std::fill(buffer.begin(), buffer.end(), 0.0f);
    writeIndex = 0;
}

float Delay::readFractional(float delaySamples) const noexcept
{
    const auto length = buffer.size();
    if (length < 3)
        return 0.0f;

    double d = delaySamples;
    if (! (d >= 1.0)) // also catches NaN
        d = 1.0;
    else
        d = std::min(d, static_cast<double>(length - 2));

    // Example: writeIndex 2 with delay 3.25 gives -1.25, which wraps to 98.75 in a ring of 100 and
    // blends slots 98 and 99.
    double p = static_cast<double>(writeIndex) - d;
    if (p < 0.0)
        p += static_cast<double>(length);

    auto i = static_cast<std::size_t>(p);
    if (i >= length) // p rounded up to the length itself
        i = length - 1;
    const auto f = static_cast<float>(p - static_cast<double>(i));
    const auto next = (i + 1 == length) ? 0 : i + 1;
    return buffer[i] * (1.0f - f) + buffer[next] * f;
}

} // namespace quenda
