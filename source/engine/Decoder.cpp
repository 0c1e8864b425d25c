/*
 * Builds a matrix that turns ambisonic channels into speaker feeds. configure encodes each non-LFE
 * speaker direction, forms their order-weighted Gram matrix with a small diagonal load, and
 * inverts it by Gauss-Jordan elimination. Multiplying that inverse back by the encoding rows gives
 * a regularised pseudo-inverse, optionally scaled per order by maxREWeights. The result is scaled
 * to unit energy for a frontal plane wave. Every failure path returns with the matrix all zero and
 * count 0, and LFE speakers keep zero rows.
 */
#include "engine/Decoder.h"

#include <algorithm>
#include <cmath>

namespace quenda::hoa
{

namespace
{
/** Squared SN3D-to-N3D factor of each order, from the single-precision factors sqrt(2l + 1). */
double orderWeight(int c) noexcept
{
    // Indexed by orderOf(c), which must therefore lie in 0..3. Squaring the float factors gives
    // values close to, but not exactly, 2l + 1.
    constexpr float factors[4] {1.0f, 1.7320508f, 2.236068f, 2.6457513f};
    const double f = factors[Decoder::orderOf(c)];
    return f * f;
}
} // namespace

bool Decoder::configure(const std::array<Speaker, maxSpeakers>& speakers, int numSpeakers, bool maxRE)
{
    for (auto& row : matrix)
        std::fill(std::begin(row), std::end(row), 0.0f);
    // count stays 0 until the very end, so any early return reports no speakers.
    count = 0;

    if (numSpeakers < 1 || numSpeakers > maxSpeakers)
        return false;

    // Encoding rows of the non-LFE speakers.
    int rowSpeaker[maxSpeakers] {};
    Gains rows[maxSpeakers] {};
    int L = 0;
    for (int s = 0; s < numSpeakers; ++s)
    {
        const auto& speaker = speakers[static_cast<std::size_t>(s)];
        if (speaker.lfe)
            continue;
        // Elevations beyond ±π/2 (in float) or non-finite angles reject the whole layout before
        // anything is written.
        if (! std::isfinite(speaker.azimuth) || ! std::isfinite(speaker.elevation)
            || std::abs(speaker.elevation) > 1.5707964f)
            return false;
        rows[L] = encodeAngles(speaker.azimuth, speaker.elevation);
        rowSpeaker[L] = s;
        ++L;
    }

    if (L > 0)
    {
        // Gram matrix of the N3D encoding, regularised, augmented with the identity.
        double augmented[maxSpeakers][2 * maxSpeakers] {};
        for (int u = 0; u < L; ++u)
        {
            for (int v = 0; v < L; ++v)
            {
                double sum = 0.0;
                for (int c = 0; c < numChannels; ++c)
                    sum += orderWeight(c) * static_cast<double>(rows[u][static_cast<std::size_t>(c)])
                           * static_cast<double>(rows[v][static_cast<std::size_t>(c)]);
                // The 1e-4 diagonal load keeps the matrix invertible when two speakers share a
                // direction: their identical rows would otherwise make it singular.
                augmented[u][v] = sum + (u == v ? 1.0e-4 : 0.0);
            }
            // The right half starts as the identity and ends as the inverse once the left half is
            // reduced.
            augmented[u][L + u] = 1.0;
        }

        // Gauss-Jordan with partial pivoting.
        const int width = 2 * L;
        for (int column = 0; column < L; ++column)
        {
            int pivotRow = column;
            for (int r = column + 1; r < L; ++r)
                if (std::abs(augmented[r][column]) > std::abs(augmented[pivotRow][column]))
                    pivotRow = r;

            if (pivotRow != column)
                for (int k = 0; k < width; ++k)
                    std::swap(augmented[pivotRow][k], augmented[column][k]);

            const double pivot = augmented[column][column];
            // Reached only when the loaded Gram matrix is numerically singular. The matrix is
            // still all zero at this point.
            if (std::abs(pivot) < 1.0e-12)
                return false;

            for (int k = 0; k < width; ++k)
                augmented[column][k] /= pivot;

            for (int r = 0; r < L; ++r)
            {
                if (r == column)
                    continue;
                const double factor = augmented[r][column];
                if (factor != 0.0)
                    for (int k = 0; k < width; ++k)
                        augmented[r][k] -= factor * augmented[column][k];
            }
        }

        for (int u = 0; u < L; ++u)
        {
            const int s = rowSpeaker[u];
            for (int c = 0; c < numChannels; ++c)
            {
                double sum = 0.0;
                for (int v = 0; v < L; ++v)
                    sum += augmented[u][L + v] * static_cast<double>(rows[v][static_cast<std::size_t>(c)]);
                // This yields (E W Eᵀ + εI)⁻¹ E W, where E holds the encoding rows and W the order
                // weights. Row u of the inverse combines the encoding rows, and the product is
                // weighted by the channel's order.
                auto value = static_cast<float>(orderWeight(c) * sum);
                if (maxRE)
                    value *= maxREWeights[static_cast<std::size_t>(orderOf(c))];
                matrix[s][c] = value;
            }
        }
    }

    // Normalise to unit total energy for a plane wave from the front.
    const Gains front = encodeVector(1.0f, 0.0f, 0.0f);
    double energy = 0.0;
    for (int s = 0; s < numSpeakers; ++s)
    {
        double e = 0.0;
        for (int c = 0; c < numChannels; ++c)
            e += static_cast<double>(matrix[s][c]) * static_cast<double>(front[static_cast<std::size_t>(c)]);
        // Sums the squared response of each speaker to the frontal encoding, which is the total
        // energy that scale normalises to 1.
        energy += e * e;
    }

    // For example, a layout of only LFE speakers leaves L at 0 and a zero matrix, so energy is 0
    // and configure fails.
    if (energy < 1.0e-10)
    {
        for (auto& row : matrix)
            std::fill(std::begin(row), std::end(row), 0.0f);
        return false;
    }

    const auto scale = static_cast<float>(1.0 / std::sqrt(energy));
    for (auto& row : matrix)
    {
        for (auto& value : row)
        {
            value *= scale;
            // After normalisation, any gain above 20 in magnitude marks an ill-conditioned layout,
            // and the whole matrix is cleared.
            if (! std::isfinite(value) || std::abs(value) > 20.0f)
            {
                for (auto& clearRow : matrix)
                    std::fill(std::begin(clearRow), std::end(clearRow), 0.0f);
                return false;
            }
        }
    }

    count = numSpeakers;
    return true;
}

} // namespace quenda::hoa
