/*
 * Renders a source on a virtual stage into stereo, and optionally into sixteen ambisonic channels.
 * Two input rings are read by two passes, one per side, for the direct sound and six image-source
 * reflections; eight damped feedback lines then make the late room, and fixed shelves shape the
 * wet mix. process smooths the targets and recomputes the Derived values only when the smoothed
 * Params change bit for bit. Once the smoothed values match their targets, process hands the rest
 * of the block to renderStatic, which runs the same arithmetic over runs of up to maxRun samples.
 * The encoding coefficients refresh every 16th ambisonic sample and persist in member arrays
 * between calls, and prepare must run first because it sizes every ring.
 */
#include "engine/Engine.h"

#include "engine/DspMath.h"
#include "engine/Smoothing.h"
#include "engine/StageGeometry.h"
#include "parameters/Parameters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quenda
{

namespace
{
constexpr float degToRad = degreesToRadians;
// Divides path lengths into travel times in seconds, which are then scaled by the sample rate.
constexpr float speedOfSound = 343.0f;
constexpr int numHoa = hoa::numChannels;

void copyGains(float* destination, const hoa::Gains& gains) noexcept
{
    std::copy(gains.begin(), gains.end(), destination);
}

/** Copies count samples of a ring, starting at index start and wrapping at its end. */
void copyFromRing(const std::vector<float>& ring, std::size_t start, int count, float* destination) noexcept
{
    // Requires start < ring.size() and count ≤ ring.size(). Example: a ring of 10 with start 8 and
    // count 5 copies slots 8 and 9, then slots 0 to 2.
    const auto n = static_cast<std::size_t>(count);
    const std::size_t first = std::min(n, ring.size() - start);
    std::copy_n(ring.data() + start, first, destination);
    std::copy_n(ring.data(), n - first, destination + first);
}

/** Writes count samples into a ring, starting at index start and wrapping at its end. */
void copyToRing(const float* source, int count, std::vector<float>& ring, std::size_t start) noexcept
{
    // Same split as copyFromRing: the part up to the end of the ring, then the rest from slot 0.
    const auto n = static_cast<std::size_t>(count);
    const std::size_t first = std::min(n, ring.size() - start);
    std::copy_n(source, first, ring.data() + start);
    std::copy_n(source + first, n - first, ring.data());
}

/** The count reads at a constant delay that Delay::readFractional makes at the write positions
    writeIndex, writeIndex + 1, ..., sample for sample the same values. The position writeIndex - d
    is exact in double precision (the delay has 24 significant bits and the ring is far shorter
    than 2^24), so its fraction is the same at every position and the reads interpolate one
    window of the ring with one weight. */
void readRun(const Delay& line, std::size_t writeIndex, float delaySamples, int count, float* out,
             float* window) noexcept
{
    const auto length = line.length();
    // The clamp and position logic copy Delay::readFractional, so both paths pick the same index i
    // and fraction f.
    double d = delaySamples;
    if (! (d >= 1.0))
        d = 1.0;
    else
        d = std::min(d, static_cast<double>(length - 2));

    double p = static_cast<double>(writeIndex) - d;
    if (p < 0.0)
        p += static_cast<double>(length);
    auto i = static_cast<std::size_t>(p);
    if (i >= length)
        i = length - 1;
    const auto f = static_cast<float>(p - static_cast<double>(i));
    const float g = 1.0f - f;

    // The window is read in place unless it wraps round the end of the ring.
    const float* source = line.buffer.data() + i;
    // The reads need slots i to i + count. Example: length 100, i 95 and count 8 reach slot 103,
    // so the count + 1 samples are copied, wrapped, into window, which holds maxRun + 1 floats.
    if (i + static_cast<std::size_t>(count) + 1 > length)
    {
        copyFromRing(line.buffer, i, count + 1, window);
        source = window;
    }
    for (int s = 0; s < count; ++s)
        out[s] = source[s] * g + source[s + 1] * f;
}

/** Index after advancing a ring position by count samples. */
std::size_t advanced(std::size_t position, int count, std::size_t length) noexcept
{
    // Example: position 98 advanced by 5 in a ring of 100 gives 3.
    return (position + static_cast<std::size_t>(count)) % length;
}
} // namespace

// Thresholds at the half steps round the value to its nearest index; anything from 3.5 upward, NaN
// included, gives 0.5.
float Engine::profileAmount(float profile) noexcept
{
    if (profile < 0.5f)
        return 0.0f; // Omni
    if (profile < 1.5f)
        return 0.35f; // Soft
    if (profile < 2.5f)
        return 0.65f; // Medium
    if (profile < 3.5f)
        return 0.85f; // Focused
    return 0.5f;      // Generic
}

// At a = 0 the gain is 1. The first factor falls to 1 - a when the product of the cosines reaches
// -1, and the second shrinks by 0.2 a s² as the roll-mixed sideways term s grows. Example: a 0.65,
// ry π, rp 0, r 0 gives s ≈ 0 and a first factor of 1 - 0.325·2 = 0.35.
float Engine::patternGain(float a, float ry, float rp, float r) noexcept
{
    const float s = std::sin(ry) * std::cos(r) + std::sin(rp) * std::sin(r);
    return (1.0f - 0.5f * a * (1.0f - std::cos(rp) * std::cos(ry))) * (1.0f - 0.2f * a * s * s);
}

// Below 0.5 the wet path is kept whole, below 1.5 it is scaled to three quarters, and otherwise to
// half; computeDerived also uses mode < 1.5 to gate the distance gain.
float Engine::modeFactor(float mode) noexcept
{
    if (mode < 0.5f)
        return 1.0f;
    if (mode < 1.5f)
        return 0.75f;
    return 0.5f;
}

// Resizes every ring, which allocates, then resets. Coefficients that depend on the rate are
// recomputed here.
void Engine::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;

    const auto inputLength = static_cast<std::size_t>(std::floor(1.5 * sampleRate)) + 8;
    const auto lineLength = static_cast<std::size_t>(std::floor(0.3 * sampleRate)) + 8;
    for (auto& line : inputDelay)
        line.resize(inputLength);
    for (auto& line : lines)
        line.resize(lineLength);

    // Example at 48 kHz: 25 ms is 1200 samples, so the glide step is 1 - e^(-1/1200) ≈ 0.00083 of
    // the remaining distance.
    smoothingCoefficient = timeConstantCoefficient(0.025, sampleRate);
    shelfLowCoefficient = onePoleCoefficient(250.0, sampleRate);
    shelfHighCoefficient = onePoleCoefficient(4000.0, sampleRate);

    // Also clears the derived cache, so computeDerived runs again with the new rate before any
    // sample is rendered.
    reset();
}

// Silences every ring and filter state and sets current to default Params, so the smoothed fields
// then glide from the defaults toward the first targets.
void Engine::reset() noexcept
{
    for (auto& line : inputDelay)
        line.clear();
    for (auto& line : lines)
        line.clear();

    std::fill(std::begin(lineDamp), std::end(lineDamp), 0.0f);
    std::fill(std::begin(dryLowpass), std::end(dryLowpass), 0.0f);
    std::fill(std::begin(wetShelf), std::end(wetShelf), 0.0f);
    std::fill(std::begin(hoaDryLowpass), std::end(hoaDryLowpass), 0.0f);
    std::fill(std::begin(hoaShelfLow), std::end(hoaShelfLow), 0.0f);
    std::fill(std::begin(hoaShelfHigh), std::end(hoaShelfHigh), 0.0f);
    // Counter 0 makes the first ambisonic sample after a reset refresh the encoding coefficients.
    refreshCounter = 0;
    current = Params {};
    derivedValid = false;
    // Keeps renderStatic from running in ambisonic mode until the coefficient arrays have been
    // filled from the current derived values.
    hoaCoefficientsFresh = false;
}

// Turns one set of smoothed Params into the per-sample constants of every path: positions, delays
// in samples, gains and filter coefficients for both passes, the six images and the eight lines.
// It writes only derived, and it reads sampleRate and lineSeconds.
void Engine::computeDerived(const Params& p, bool ambisonic) noexcept
{
    const double sr = sampleRate;
    Derived& v = derived;

    const float size = p.size;
    const float stageWidth = stage::width(size);
    const float stageDepth = stage::depth(size);
    const float sx = stage::sourceX(p.x, size);
    const float sy = stage::sourceY(p.depth, size);
    v.sz = p.height;
    v.mx = stage::microphoneX(p.micX, size);
    v.my = stage::microphoneY(p.micY);
    v.mz = stage::microphoneZ(p.micZ);
    v.psi = p.micYaw * degToRad;
    const float cosPsi = std::cos(v.psi);
    const float sinPsi = std::sin(v.psi);

    const float a = profileAmount(p.profile);
    const bool autoaim = isSwitchOn(p.autoaim);
    const bool airOn = isSwitchOn(p.air);
    const bool distanceOn = isSwitchOn(p.distance);
    const bool directivityOn = isSwitchOn(p.directivity);
    // The dry lowpass is applied only with directivity on at a nonzero profile amount, or with air
    // on; otherwise the dry signal bypasses it.
    v.lowpassOn = (directivityOn && a > 0.0f) || airOn;
    v.width = p.width;

    const float sz = v.sz, mz = v.mz;
    const double predelaySeconds = static_cast<double>(p.predelay) * 0.001;

    for (int e = 0; e < 2; ++e)
    {
        auto& pass = v.pass[e];
        const float side = e == 0 ? -1.0f : 1.0f;

        float px = sx, py = sy, lx = v.mx, ly = v.my;
        // In ambisonic mode the source splits into two points 0.9·width either side of it. In
        // stereo the listening point splits instead, 1.1 either side along the yaw direction psi.
        if (ambisonic)
            px = sx + side * 0.9f * p.width;
        else
        {
            lx = v.mx + side * 1.1f * cosPsi;
            ly = v.my + side * 1.1f * sinPsi;
        }
        pass.px = px;
        pass.py = py;

        // Direct path. The input lines are read after this sample's push, where a read delay of 1
        // is the newest sample, so a travel time of T samples reads at T + 1.
        const float dx = px - lx;
        const float dy = py - ly;
        const float dh = std::hypot(dx, dy);
        const float d = std::hypot(dh, sz - mz);
        // Example at 48 kHz: d = 3.43 gives 3.43·48000/343 + 1 = 481 samples of read delay.
        pass.travel = static_cast<float>(static_cast<double>(d) * sr / speedOfSound + 1.0);

        // atan2(x, y) measures the angle from the +y axis, so an aimYaw of 0 means the listener
        // lies straight along +y from the source.
        const float aimYaw = std::atan2(lx - px, ly - py);
        const float aimPitch = std::atan2(mz - sz, dh);
        const float faceYaw = autoaim ? aimYaw : p.yaw * degToRad;
        const float facePitch = autoaim ? aimPitch : p.pitch * degToRad;
        pass.D = patternGain(a, aimYaw - faceYaw, aimPitch - facePitch, p.roll * degToRad);

        // Example: with distance on and mode below 1.5, d = 10 gives 1/1.8 ≈ 0.56.
        pass.gd = (distanceOn && p.mode < 1.5f) ? 1.0f / (1.0f + 0.08f * d) : 1.0f;
        pass.gp = directivityOn ? pass.D : 1.0f;
        // T scales the cutoff from 0.3 at D = 0 up to 1 at D = 1, so a source facing away sounds
        // darker.
        const float T = directivityOn ? 0.3f + 0.7f * pass.D : 1.0f;

        double cutoff = airOn ? 20000.0 * std::exp(-0.025 * static_cast<double>(d)) : 20000.0;
        // Example with air on and d = 20: 20000·e^-0.5 ≈ 12131 Hz before T. The 0.45·sr cap keeps
        // the corner below Nyquist, for instance 19845 Hz at 44.1 kHz.
        cutoff = std::min(cutoff * static_cast<double>(T), 0.45 * sr);
        pass.k = onePoleCoefficient(cutoff, sr);

        // sqrt((1 -+ x) / 2) * sqrt(2), the constant-power pan with its +3 dB make-up.
        pass.pan = std::sqrt(std::max(0.0f, 1.0f + side * p.x));

        // Six image sources at the source height: left, right, front and back walls, then the
        // left-front and right-back corners.
        const float imageX[numImages] {-px, 2.0f * stageWidth - px, px, px, -px, 2.0f * stageWidth - px};
        const float imageY[numImages] {py, py, -py, 2.0f * stageDepth - py, -py, 2.0f * stageDepth - py};
        for (int j = 0; j < numImages; ++j)
        {
            pass.imageX[j] = imageX[j];
            pass.imageY[j] = imageY[j];
            const float ih = std::hypot(imageX[j] - lx, imageY[j] - ly);
            const float id = std::hypot(ih, sz - mz);
            // Images add the predelay to their travel time; the direct path has no predelay.
            pass.imageDelay[j] =
                static_cast<float>((predelaySeconds + static_cast<double>(id) / speedOfSound) * sr + 1.0);
            // Walls take 0.62 and corners 0.35, scaled by this pass's D and a distance rolloff.
            // Example: a wall image at id = 10 gets 0.62·D/2.1.
            pass.imageGain[j] = (j < 4 ? 0.62f : 0.35f) * pass.D / (1.0f + 0.11f * id);
        }
    }

    // Late room.
    const double fc = 18000.0 * std::pow(1.0 / 22.5, static_cast<double>(p.damping));
    v.kd = onePoleCoefficient(fc, sr);
    for (std::size_t k = 0; k < numLines; ++k)
    {
        v.lineDelay[k] = static_cast<float>(static_cast<double>(lineSeconds[k] * size) * sr);
        // Each trip through a line loses 3·delay/decay decades, so amplitude falls 60 dB in
        // p.decay seconds. Example: a 0.05 s line with decay 2 gives 10^-0.075 ≈ 0.84.
        v.feedback[k] = std::pow(10.0f, -3.0f * lineSeconds[k] * size / p.decay);
    }

    // Wet path and output.
    v.GL = std::pow(10.0f, p.wetLow / 20.0f) - 1.0f;
    v.GH = std::pow(10.0f, p.wetHigh / 20.0f) - 1.0f;
    v.polarity = isSwitchOn(p.invertWet) ? -1.0f : 1.0f;
    // Example: wet 0.6 plus globalWet 0.6 clamps to 1, and mode 1 then gives Wm 0.75.
    v.Wm = modeFactor(p.mode) * std::clamp(p.wet + p.globalWet, 0.0f, 1.0f);
    v.G = std::pow(10.0f, p.gain / 20.0f);
}

// Renders numSamples frames. Null sends skip their output, and a non-null hoa must point to
// sixteen channel buffers. params is taken by value, so the sanitising below changes only this
// call's copy.
void Engine::process(const float* inL, const float* inR, float* outL, float* outR, int numSamples,
                     Params params, float* sendL, float* sendR, float* const* hoa) noexcept
{
    if (numSamples < 1)
        return;

    // A target that is not a number keeps the value the engine runs on.
    for (int f = 0; f < Params::numFields; ++f)
        if (! std::isfinite(params[f]))
            params[f] = current[f];

    // Targets of the bounded fields are clamped to their parameter ranges once per call.
    for (const auto& row : specs)
        if (row.clampedInEngine)
            params.*row.field = std::clamp(params.*row.field, row.minimum, row.maximum);

    // The mode also changes the geometry in computeDerived, so switching between stereo and
    // ambisonic invalidates the cache.
    const bool ambisonic = hoa != nullptr;
    const float cl = shelfLowCoefficient;
    const float ch = shelfHighCoefficient;

    for (int i = 0; i < numSamples; ++i)
    {
        // Once nothing moves any more, the rest of the call runs pass by pass.
        if (cacheDerivedValues && isSettled(params, ambisonic) && (! ambisonic || hoaCoefficientsFresh))
        {
            float* hoaRest[numHoa];
            if (ambisonic)
                for (int c = 0; c < numHoa; ++c)
                    hoaRest[c] = hoa[c] + i;
            // A true result means the whole remainder of the block has been rendered.
            if (renderStatic(inL + i, inR + i, outL + i, outR + i, numSamples - i,
                             sendL != nullptr ? sendL + i : nullptr, sendR != nullptr ? sendR + i : nullptr,
                             ambisonic ? hoaRest : nullptr))
                return;
        }

        // 1. Smoothing. A value whose step has become too small to change it in single precision
        // lands on its target, so every glide ends exactly where it was sent.
        for (auto field : smoothedFields)
            glide(current.*field, params.*field, smoothingCoefficient);
        // Latched fields take their target at once, with no glide.
        for (auto field : latchedFields)
            current.*field = params.*field;

        // 2. Input.
        inputDelay[0].push(boundedInput(inL[i]));
        inputDelay[1].push(boundedInput(inR[i]));

        // 3. Geometry, gains and coefficients: from the cache while nothing they depend on moves.
        if (! cacheDerivedValues || ! derivedValid || ambisonic != derivedAmbisonic
            || std::memcmp(&derivedFrom, &current, sizeof(Params)) != 0)
        {
            computeDerived(current, ambisonic);
            // New derived values make the stored encoding coefficients stale until the next
            // refresh.
            hoaCoefficientsFresh = false;
            derivedFrom = current;
            derivedAmbisonic = ambisonic;
            derivedValid = true;
        }
        const Derived& v = derived;

        bool refresh = false;
        if (ambisonic)
        {
            // The refresh falls on every 16th ambisonic sample, and between refreshes the stored
            // arrays are reused.
            refresh = (refreshCounter % 16u) == 0u;
            ++refreshCounter;

            if (refresh)
            {
                // Computed from this sample's derived values: fresh until they change.
                hoaCoefficientsFresh = true;
                for (int k = 0; k < numLines; ++k)
                {
                    // The eight line directions are spread in height, with z running 7/8, 5/8 …
                    // -7/8. rho keeps each a unit vector, and the azimuth steps by a fixed
                    // increment per line, turned against psi.
                    const float z = 1.0f - static_cast<float>(2 * k + 1) / 8.0f;
                    const float rho = std::sqrt(1.0f - z * z);
                    const float az = static_cast<float>(k) * 2.3999631f - v.psi;
                    copyGains(roomCoefficients[k],
                              hoa::encodeVector(rho * std::cos(az), rho * std::sin(az), z));
                }
            }
        }

        float dryAcc[numHoa] {};
        float reflAcc[numHoa] {};
        float drySample[2] {};
        float reflectionSum[2] {};
        const float width = v.width;

        // 4. Ear passes: direct sound and early reflections.
        for (int e = 0; e < 2; ++e)
        {
            const auto& pass = v.pass[e];
            const float side = e == 0 ? -1.0f : 1.0f;

            const float A = inputDelay[0].readFractional(pass.travel);
            const float B = inputDelay[1].readFractional(pass.travel);
            // Width 0 gives the mono mean. Width 1 gives A alone on side -1 and B alone on side
            // +1.
            const float M = 0.5f * (A + B) - side * 0.5f * width * (A - B);

            const float dry = pass.pan * M * pass.gd * pass.gp;
            // The lowpass state updates every sample even when it is off, so switching it on
            // continues from the current signal.
            dryLowpass[e] += pass.k * (dry - dryLowpass[e]);
            drySample[e] = v.lowpassOn ? dryLowpass[e] : dry;

            if (ambisonic)
            {
                // The ambisonic dry leaves out the stereo pan, because the encoding gains carry
                // the direction.
                const float u = pass.gd * M * pass.gp;
                hoaDryLowpass[e] += pass.k * (u - hoaDryLowpass[e]);
                const float hoaDry = v.lowpassOn ? hoaDryLowpass[e] : u;

                if (refresh)
                {
                    const float hx = pass.px - v.mx, hy = pass.py - v.my;
                    // Azimuth is measured from +y, positive toward -x, minus the listener yaw, so
                    // directions are relative to where the listener faces.
                    const float az = std::atan2(-hx, hy) - v.psi;
                    const float el = std::atan2(v.sz - v.mz, std::hypot(hx, hy));
                    copyGains(directCoefficients[e], hoa::encodeAngles(az, el));
                }

                // Each pass carries half weight, so the two passes together count as one source.
                const float w = 0.5f * hoaDry;
                for (int c = 0; c < numHoa; ++c)
                    dryAcc[c] += w * directCoefficients[e][c];
            }

            float sum = 0.0f;
            for (int j = 0; j < numImages; ++j)
            {
                const float Ai = inputDelay[0].readFractional(pass.imageDelay[j]);
                const float Bi = inputDelay[1].readFractional(pass.imageDelay[j]);
                // In stereo each image hears the plain mono mean; only the ambisonic model applies
                // the width spread.
                const float signal =
                    ambisonic ? 0.5f * (Ai + Bi) - side * 0.5f * width * (Ai - Bi) : 0.5f * (Ai + Bi);
                const float image = pass.imageGain[j] * signal;
                sum += image;

                if (ambisonic)
                {
                    if (refresh)
                    {
                        const float hx = pass.imageX[j] - v.mx, hy = pass.imageY[j] - v.my;
                        const float az = std::atan2(-hx, hy) - v.psi;
                        const float el = std::atan2(v.sz - v.mz, std::hypot(hx, hy));
                        copyGains(reflectionCoefficients[e][j], hoa::encodeAngles(az, el));
                    }

                    const float w = 0.5f * image;
                    for (int c = 0; c < numHoa; ++c)
                        reflAcc[c] += w * reflectionCoefficients[e][j][c];
                }
            }
            reflectionSum[e] = sum;
        }

        // 5. Late room: eight damped lines through a Householder feedback matrix.
        float y[numLines];
        float S = 0.0f;
        for (std::size_t k = 0; k < numLines; ++k)
        {
            const float read = lines[k].readFractional(v.lineDelay[k]);
            lineDamp[k] += v.kd * (read - lineDamp[k]);
            // Flushing magnitudes below 1e-20 lets a silent tail reach exactly 0.
            if (std::abs(lineDamp[k]) < 1.0e-20f)
                lineDamp[k] = 0.0f;
            y[k] = lineDamp[k];
            S += y[k];
        }

        // The reflections of both passes feed every line equally, at 0.18.
        const float feed = 0.18f * (reflectionSum[0] + reflectionSum[1]);
        for (std::size_t k = 0; k < numLines; ++k)
            lines[k].push(v.feedback[k] * (y[k] - 0.25f * S) + feed);

        // Two orthogonal ±1 patterns over the eight lines give the left and right room signals,
        // each scaled by a quarter.
        const float roomL = 0.25f * (y[0] - y[1] + y[2] - y[3] + y[4] - y[5] + y[6] - y[7]);
        const float roomR = 0.25f * (y[0] + y[1] - y[2] - y[3] + y[4] + y[5] - y[6] - y[7]);

        // Wet path: fixed-corner shelves, polarity, balance and gain.
        float wetSide[2] {0.65f * reflectionSum[0] + roomL, 0.65f * reflectionSum[1] + roomR};
        for (int s = 0; s < 2; ++s)
        {
            float& low = wetShelf[s];
            float& high = wetShelf[s + 2];
            const float w = wetSide[s];
            low += cl * (w - low);
            high += ch * (w - high);
            // The low shelf adds GL times the lowpassed signal, and the high shelf adds GH times
            // what lies above the 4 kHz lowpass. Example: +6 dB gives GL ≈ 0.995, nearly doubling
            // the lows.
            wetSide[s] = v.polarity * (w + v.GL * low + v.GH * (w - high));
        }

        // Example: with Wm 0.25 the output is 0.75 dry plus 0.25 wet, times G.
        outL[i] = (drySample[0] * (1.0f - v.Wm) + wetSide[0] * v.Wm) * v.G;
        outR[i] = (drySample[1] * (1.0f - v.Wm) + wetSide[1] * v.Wm) * v.G;

        // Sends carry the dry signal with the output gain but without the wet mix.
        if (sendL != nullptr)
            sendL[i] = drySample[0] * v.G;
        if (sendR != nullptr)
            sendR[i] = drySample[1] * v.G;

        // 6. Ambisonic output.
        if (ambisonic)
        {
            for (int c = 0; c < numHoa; ++c)
            {
                float room = 0.0f;
                for (int k = 0; k < numLines; ++k)
                    room += 0.125f * y[k] * roomCoefficients[k][c];

                // This is the same wet path as stereo, with its own shelf states for each
                // ambisonic channel.
                const float w = 0.65f * reflAcc[c] + room;
                hoaShelfLow[c] += cl * (w - hoaShelfLow[c]);
                hoaShelfHigh[c] += ch * (w - hoaShelfHigh[c]);
                const float shelved = v.polarity * (w + v.GL * hoaShelfLow[c] + v.GH * (w - hoaShelfHigh[c]));
                hoa[c][i] = (dryAcc[c] * (1.0f - v.Wm) + shelved * v.Wm) * v.G;
            }
        }
    }
}

// True only when the cache is built for this mode and the targets, the smoothed values and the
// values the cache came from are bit-identical. Every later sample of the call would then compute
// the same derived values.
bool Engine::isSettled(const Params& targets, bool ambisonic) const noexcept
{
    return derivedValid && derivedAmbisonic == ambisonic
           && std::memcmp(&current, &targets, sizeof(Params)) == 0
           && std::memcmp(&derivedFrom, &current, sizeof(Params)) == 0;
}

bool Engine::renderStatic(const float* inL, const float* inR, float* outL, float* outR, int numSamples,
                          float* sendL, float* sendR, float* const* hoa) noexcept
{
    const Derived& v = derived;
    const bool ambisonic = hoa != nullptr;
    // Runs are capped at maxRun because every scratch buffer below is a stack array of that size,
    // so no path allocates.
    const int longestRun = std::min(numSamples, maxRun);

    // The input lines are written for the whole run before they are read, which reads the same
    // samples as long as no read reaches a slot the run writes after the sample that reads it:
    // the newest slot (delay 1 reads one weighted by 0) and the oldest ones.
    const auto inputLength = inputDelay[0].length();
    // All n writes precede the reads. Example: an input length of 1000 with a run of 64 allows
    // delays up to 937.
    const double longestInputDelay = static_cast<double>(inputLength + 1) - static_cast<double>(longestRun);
    for (const auto& pass : v.pass)
    {
        // The negated comparisons also reject NaN. Any delay at or below 1, or too long, sends the
        // call back to per-sample rendering.
        if (! (pass.travel > 1.0f) || ! (static_cast<double>(pass.travel) <= longestInputDelay))
            return false;
        for (const float delay : pass.imageDelay)
            if (! (delay > 1.0f) || ! (static_cast<double>(delay) <= longestInputDelay))
                return false;
    }

    // The room lines are read for the whole run before it writes them, which reads the same
    // samples while every line is longer than the run.
    for (const float delay : v.lineDelay)
        if (! (delay >= static_cast<float>(longestRun + 1)))
            return false;

    const float cl = shelfLowCoefficient;
    const float ch = shelfHighCoefficient;
    const float dryWeight = 1.0f - v.Wm;

    for (int offset = 0; offset < numSamples; offset += maxRun)
    {
        const int n = std::min(maxRun, numSamples - offset);

        float window[maxRun + 1];
        float a[maxRun], b[maxRun];
        float drySample[2][maxRun];
        float reflectionSum[2][maxRun];
        float hoaDry[2][maxRun];
        float images[2][numImages][maxRun];

        // Input: the whole run into both lines; the first sample reads one position later.
        {
            float x[maxRun];
            for (int s = 0; s < n; ++s)
                x[s] = boundedInput(inL[offset + s]);
            // Both input rings share one length and write position, since they are sized, cleared
            // and advanced together.
            copyToRing(x, n, inputDelay[0].buffer, inputDelay[0].writeIndex);
            for (int s = 0; s < n; ++s)
                x[s] = boundedInput(inR[offset + s]);
            copyToRing(x, n, inputDelay[1].buffer, inputDelay[1].writeIndex);
        }
        // The per-sample path reads sample s after pushing it, with the write index one past its
        // slot. The run's first read position is therefore one past the old write index.
        const std::size_t readPosition = advanced(inputDelay[0].writeIndex, 1, inputLength);
        inputDelay[0].writeIndex = inputDelay[1].writeIndex =
            advanced(inputDelay[0].writeIndex, n, inputLength);

        // Ear passes: direct sound and early reflections.
        for (int e = 0; e < 2; ++e)
        {
            const auto& pass = v.pass[e];
            const float side = e == 0 ? -1.0f : 1.0f;
            const float spread = side * 0.5f * v.width;

            readRun(inputDelay[0], readPosition, pass.travel, n, a, window);
            readRun(inputDelay[1], readPosition, pass.travel, n, b, window);
            float* dry = drySample[e];
            for (int s = 0; s < n; ++s)
            {
                const float M = 0.5f * (a[s] + b[s]) - spread * (a[s] - b[s]);
                dry[s] = pass.pan * M * pass.gd * pass.gp;
                if (ambisonic)
                    hoaDry[e][s] = pass.gd * M * pass.gp;
            }

            float* sum = reflectionSum[e];
            std::fill(sum, sum + n, 0.0f);
            for (int j = 0; j < numImages; ++j)
            {
                readRun(inputDelay[0], readPosition, pass.imageDelay[j], n, a, window);
                readRun(inputDelay[1], readPosition, pass.imageDelay[j], n, b, window);
                const float gain = pass.imageGain[j];
                if (ambisonic)
                {
                    // The ambisonic model hears each image with the width spread of its pass.
                    float* image = images[e][j];
                    for (int s = 0; s < n; ++s)
                    {
                        image[s] = gain * (0.5f * (a[s] + b[s]) - spread * (a[s] - b[s]));
                        sum[s] += image[s];
                    }
                }
                else
                {
                    for (int s = 0; s < n; ++s)
                        sum[s] += gain * (0.5f * (a[s] + b[s]));
                }
            }
        }

        // The two dry lowpasses side by side; the lowpassed signal replaces the dry one when on.
        {
            // The state is held in locals across the run and written back after it, so the next
            // run or call continues from it.
            float lowpass[2] {dryLowpass[0], dryLowpass[1]};
            const float k0 = v.pass[0].k, k1 = v.pass[1].k;
            for (int s = 0; s < n; ++s)
            {
                lowpass[0] += k0 * (drySample[0][s] - lowpass[0]);
                lowpass[1] += k1 * (drySample[1][s] - lowpass[1]);
                if (v.lowpassOn)
                {
                    drySample[0][s] = lowpass[0];
                    drySample[1][s] = lowpass[1];
                }
            }
            dryLowpass[0] = lowpass[0];
            dryLowpass[1] = lowpass[1];
        }
        if (ambisonic)
        {
            float lowpass[2] {hoaDryLowpass[0], hoaDryLowpass[1]};
            const float k0 = v.pass[0].k, k1 = v.pass[1].k;
            for (int s = 0; s < n; ++s)
            {
                lowpass[0] += k0 * (hoaDry[0][s] - lowpass[0]);
                lowpass[1] += k1 * (hoaDry[1][s] - lowpass[1]);
                if (v.lowpassOn)
                {
                    hoaDry[0][s] = lowpass[0];
                    hoaDry[1][s] = lowpass[1];
                }
            }
            hoaDryLowpass[0] = lowpass[0];
            hoaDryLowpass[1] = lowpass[1];
        }

        // Late room: every line's reads for the run, its damping, then the feedback writes.
        float y[numLines][maxRun];
        const auto lineLength = lines[0].length();
        // Every line is sized and advanced together, so one write position serves all eight reads
        // and writes.
        const std::size_t linePosition = lines[0].writeIndex;
        for (std::size_t k = 0; k < numLines; ++k)
            readRun(lines[k], linePosition, v.lineDelay[k], n, y[k], window);

        // The eight damping recursions side by side, so their dependency chains overlap.
        {
            float damp[numLines];
            std::copy(std::begin(lineDamp), std::end(lineDamp), damp);
            for (int s = 0; s < n; ++s)
                for (std::size_t k = 0; k < numLines; ++k)
                {
                    float next = damp[k] + v.kd * (y[k][s] - damp[k]);
                    // This is the same 1e-20 flush as the per-sample path, so both paths keep
                    // identical state.
                    next = std::abs(next) < 1.0e-20f ? 0.0f : next;
                    damp[k] = next;
                    y[k][s] = next;
                }
            std::copy(std::begin(damp), std::end(damp), lineDamp);
        }

        float S[maxRun], feed[maxRun];
        for (int s = 0; s < n; ++s)
        {
            float total = 0.0f;
            for (std::size_t k = 0; k < numLines; ++k)
                total += y[k][s];
            S[s] = total;
            feed[s] = 0.18f * (reflectionSum[0][s] + reflectionSum[1][s]);
        }

        for (std::size_t k = 0; k < numLines; ++k)
        {
            float written[maxRun];
            for (int s = 0; s < n; ++s)
                written[s] = v.feedback[k] * (y[k][s] - 0.25f * S[s]) + feed[s];
            copyToRing(written, n, lines[k].buffer, linePosition);
            lines[k].writeIndex = advanced(linePosition, n, lineLength);
        }

        // Wet path: fixed-corner shelves, polarity, balance and gain.
        float wet[2][maxRun];
        for (int s = 0; s < n; ++s)
        {
            wet[0][s] =
                0.65f * reflectionSum[0][s]
                + 0.25f * (y[0][s] - y[1][s] + y[2][s] - y[3][s] + y[4][s] - y[5][s] + y[6][s] - y[7][s]);
            wet[1][s] =
                0.65f * reflectionSum[1][s]
                + 0.25f * (y[0][s] + y[1][s] - y[2][s] - y[3][s] + y[4][s] + y[5][s] - y[6][s] - y[7][s]);
        }

        // The four shelf recursions side by side, then the shelved sums.
        float low[2][maxRun], high[2][maxRun];
        {
            float state[4];
            std::copy(std::begin(wetShelf), std::end(wetShelf), state);
            for (int s = 0; s < n; ++s)
            {
                state[0] += cl * (wet[0][s] - state[0]);
                state[1] += cl * (wet[1][s] - state[1]);
                state[2] += ch * (wet[0][s] - state[2]);
                state[3] += ch * (wet[1][s] - state[3]);
                low[0][s] = state[0];
                low[1][s] = state[1];
                high[0][s] = state[2];
                high[1][s] = state[3];
            }
            std::copy(std::begin(state), std::end(state), wetShelf);
        }
        for (int side = 0; side < 2; ++side)
            for (int s = 0; s < n; ++s)
            {
                const float w = wet[side][s];
                wet[side][s] = v.polarity * (w + v.GL * low[side][s] + v.GH * (w - high[side][s]));
            }

        // dryWeight is 1 - Wm, computed once for the whole call.
        for (int s = 0; s < n; ++s)
        {
            outL[offset + s] = (drySample[0][s] * dryWeight + wet[0][s] * v.Wm) * v.G;
            outR[offset + s] = (drySample[1][s] * dryWeight + wet[1][s] * v.Wm) * v.G;
        }
        if (sendL != nullptr)
            for (int s = 0; s < n; ++s)
                sendL[offset + s] = drySample[0][s] * v.G;
        if (sendR != nullptr)
            for (int s = 0; s < n; ++s)
                sendR[offset + s] = drySample[1][s] * v.G;

        // Ambisonic output: the sixteen channels of a sample as one short vector; only the
        // shelves carry state from sample to sample.
        if (ambisonic)
        {
            float low[numHoa], high[numHoa];
            std::copy(std::begin(hoaShelfLow), std::end(hoaShelfLow), low);
            std::copy(std::begin(hoaShelfHigh), std::end(hoaShelfHigh), high);
            for (int s = 0; s < n; ++s)
            {
                // The coefficient arrays come from the last refresh and stay valid over the run,
                // because the derived values are settled and hoaCoefficientsFresh was required.
                float dryAcc[numHoa] {};
                for (int e = 0; e < 2; ++e)
                {
                    const float w = 0.5f * hoaDry[e][s];
                    for (int c = 0; c < numHoa; ++c)
                        dryAcc[c] += w * directCoefficients[e][c];
                }
                float reflAcc[numHoa] {};
                for (int e = 0; e < 2; ++e)
                    for (int j = 0; j < numImages; ++j)
                    {
                        const float w = 0.5f * images[e][j][s];
                        for (int c = 0; c < numHoa; ++c)
                            reflAcc[c] += w * reflectionCoefficients[e][j][c];
                    }
                float room[numHoa] {};
                for (int k = 0; k < numLines; ++k)
                {
                    const float scaled = 0.125f * y[k][s];
                    for (int c = 0; c < numHoa; ++c)
                        room[c] += scaled * roomCoefficients[k][c];
                }
                float result[numHoa];
                for (int c = 0; c < numHoa; ++c)
                {
                    const float w = 0.65f * reflAcc[c] + room[c];
                    low[c] += cl * (w - low[c]);
                    high[c] += ch * (w - high[c]);
                    const float shelved = v.polarity * (w + v.GL * low[c] + v.GH * (w - high[c]));
                    result[c] = (dryAcc[c] * dryWeight + shelved * v.Wm) * v.G;
                }
                for (int c = 0; c < numHoa; ++c)
                    hoa[c][offset + s] = result[c];
            }
            std::copy(std::begin(low), std::end(low), hoaShelfLow);
            std::copy(std::begin(high), std::end(high), hoaShelfHigh);
        }
    }
    if (ambisonic)
        refreshCounter += static_cast<std::uint32_t>(numSamples);
    return true;
}

} // namespace quenda
