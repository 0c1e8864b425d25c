#pragma once

#include <cstddef>
#include <vector>

namespace quenda
{

/** A circular delay line with linearly interpolated fractional reads.

    The owner sizes it once (the only allocation); push and readFractional then run without
    allocating. Reads are limited to 1 .. length - 2 samples of delay, so no delay value can
    reach outside the ring.
*/
class Delay
{
public:
    /** Resizes the ring to length samples, zero-filled, write position 0. Allocates. */
    void resize(std::size_t length);

    /** Zero-fills the ring and sets the write position to 0. */
    void clear() noexcept;

    /** Stores a sample at the write position and advances it, wrapping at the end of the ring. */
    void push(float sample) noexcept
    {
        buffer[writeIndex] = sample;
        if (++writeIndex == buffer.size())
            writeIndex = 0;
    }

    /** Reads delaySamples behind the write position: 1 is the newest sample. The delay is limited
        to 1 .. length - 2 and the two neighbouring samples are interpolated linearly. An empty
        ring reads 0. */
    float readFractional(float delaySamples) const noexcept;

    /** Length of the ring in samples. */
    std::size_t length() const noexcept { return buffer.size(); }

    std::vector<float> buffer;  ///< the sample ring
    std::size_t writeIndex = 0; ///< where the next sample is written
};

} // namespace quenda
