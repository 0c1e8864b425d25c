#pragma once

#include "engine/Encoding.h"

#include <array>

namespace quenda::hoa
{

/** One loudspeaker of an output layout: direction (radians, azimuth positive to the left of the
    front, elevation positive up) and whether it is a low-frequency effects channel. */
struct Speaker
{
    float azimuth = 0.0f;
    float elevation = 0.0f;
    bool lfe = false;
};

/** Largest number of loudspeakers a layout may have. */
constexpr int maxSpeakers = 16;

/** A fixed third-order decode matrix for up to 16 loudspeakers: a regularised pseudo-inverse of
    the layout's encoding, optionally max-rE weighted, normalised to unit energy for a frontal
    plane wave. Computed once per layout; decoding is then a matrix-vector product. */
class Decoder
{
public:
    /** Builds the matrix for the first numSpeakers speakers. Returns false, and leaves the decoder
        unconfigured (every output silent), for a count outside 1 .. 16, a speaker direction that
        is not finite or beyond the poles, a singular layout or one without frontal energy, or a
        gain that is not finite or exceeds 20 in magnitude. */
    bool configure(const std::array<Speaker, maxSpeakers>& speakers, int numSpeakers, bool maxRE);

    /** Decodes one sample of 16 ambisonic channels into count() speaker feeds; feeds at or
        beyond count() are set to 0. */
    void decode(const float* ambisonic, float* speakerFeeds, int numFeeds) const noexcept
    {
        for (int r = 0; r < numFeeds; ++r)
        {
            float sum = 0.0f;
            if (r < count)
                for (int c = 0; c < numChannels; ++c)
                    sum += matrix[r][c] * ambisonic[c];
            speakerFeeds[r] = sum;
        }
    }

    /** Number of speakers the matrix was built for; 0 when not configured. */
    int getCount() const noexcept { return count; }

    /** Gain of ACN channel c in the feed of speaker r. */
    float gain(int r, int c) const noexcept { return matrix[r][c]; }

    /** Max-rE weight of each order (0 .. 3). */
    static constexpr std::array<float, 4> maxREWeights {1.0f, 0.8611363f, 0.6123336f, 0.3047470f};

    /** Ambisonic order of ACN channel c. */
    static constexpr int orderOf(int c) noexcept { return c == 0 ? 0 : (c < 4 ? 1 : (c < 9 ? 2 : 3)); }

private:
    float matrix[maxSpeakers][numChannels] {};
    int count = 0;
};

} // namespace quenda::hoa
