#include "engine/Engine.h"

#include <algorithm>
#include <cmath>

namespace quenda
{

namespace
{
constexpr float pi = 3.14159265358979f;
constexpr double twoPi = 6.283185307179586;
constexpr float degToRad = pi / 180.0f;
constexpr float speedOfSound = 343.0f;
constexpr int numHoa = hoa::numChannels;

bool isOn(float value) noexcept
{
    return value > 0.5f;
}

float finiteOrZero(float value) noexcept
{
    return std::isfinite(value) ? value : 0.0f;
}

// Fields that glide towards their targets; the others are latched every sample.
constexpr float Params::*smoothedFields[]{
    &Params::x,        &Params::depth,     &Params::width,  &Params::wet,     &Params::decay,
    &Params::damping,  &Params::size,      &Params::gain,   &Params::height,  &Params::yaw,
    &Params::pitch,    &Params::roll,      &Params::micX,   &Params::micY,    &Params::micZ,
    &Params::predelay, &Params::globalWet, &Params::wetLow, &Params::wetHigh, &Params::micYaw};

constexpr float Params::*latchedFields[]{&Params::profile,  &Params::autoaim,     &Params::air,
                                         &Params::distance, &Params::directivity, &Params::invertWet,
                                         &Params::mode};

void copyGains(float* destination, const hoa::Gains& gains) noexcept
{
    std::copy(gains.begin(), gains.end(), destination);
}
} // namespace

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

float Engine::patternGain(float a, float ry, float rp, float r) noexcept
{
    const float s = std::sin(ry) * std::cos(r) + std::sin(rp) * std::sin(r);
    return (1.0f - 0.5f * a * (1.0f - std::cos(rp) * std::cos(ry))) * (1.0f - 0.2f * a * s * s);
}

float Engine::modeFactor(float mode) noexcept
{
    if (mode < 0.5f)
        return 1.0f;
    if (mode < 1.5f)
        return 0.75f;
    return 0.5f;
}

void Engine::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;

    const auto inputLength = static_cast<std::size_t>(std::floor(1.5 * sampleRate)) + 8;
    const auto lineLength = static_cast<std::size_t>(std::floor(0.3 * sampleRate)) + 8;
    for (auto& line : inputDelay)
        line.resize(inputLength);
    for (auto& line : lines)
        line.resize(lineLength);

    smoothingCoefficient = static_cast<float>(1.0 - std::exp(-1.0 / (sampleRate * 0.025)));
    shelfLowCoefficient = static_cast<float>(1.0 - std::exp(-twoPi * 250.0 / sampleRate));
    shelfHighCoefficient = static_cast<float>(1.0 - std::exp(-twoPi * 4000.0 / sampleRate));

    reset();
}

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
    refreshCounter = 0;
    current = Params{};
}

void Engine::process(const float* inL, const float* inR, float* outL, float* outR, int numSamples,
                     Params params, float* sendL, float* sendR, float* const* hoa) noexcept
{
    if (numSamples < 1)
        return;

    // Targets of the bounded fields are clamped once per call.
    params.x = std::clamp(params.x, -1.0f, 1.0f);
    params.depth = std::clamp(params.depth, 0.0f, 1.0f);
    params.width = std::clamp(params.width, 0.0f, 1.0f);
    params.wet = std::clamp(params.wet, 0.0f, 1.0f);
    params.decay = std::clamp(params.decay, 0.3f, 8.0f);
    params.damping = std::clamp(params.damping, 0.0f, 1.0f);
    params.size = std::clamp(params.size, 0.6f, 1.8f);
    params.gain = std::clamp(params.gain, -24.0f, 12.0f);

    const bool ambisonic = hoa != nullptr;
    const double sr = sampleRate;
    const float cl = shelfLowCoefficient;
    const float ch = shelfHighCoefficient;

    for (int i = 0; i < numSamples; ++i)
    {
        // 1. Smoothing.
        for (auto field : smoothedFields)
            current.*field += (params.*field - current.*field) * smoothingCoefficient;
        for (auto field : latchedFields)
            current.*field = params.*field;

        const Params& p = current;

        // 2. Input.
        const float left = finiteOrZero(inL[i]);
        const float right = finiteOrZero(inR[i]);
        inputDelay[0].push(left);
        inputDelay[1].push(right);

        // 3. Geometry and switches.
        const float size = p.size;
        const float stageWidth = 18.0f * size;
        const float stageDepth = 25.0f * size;
        const float sx = (0.5f + 0.42f * p.x) * stageWidth;
        const float sy = 2.0f + p.depth * (25.0f * size - 6.0f);
        const float sz = p.height;
        const float mx = stageWidth * 0.5f + p.micX;
        const float my = p.micY + 1.0f;
        const float mz = p.micZ;
        const float psi = p.micYaw * degToRad;
        const float cosPsi = std::cos(psi);
        const float sinPsi = std::sin(psi);

        const float a = profileAmount(p.profile);
        const bool autoaim = isOn(p.autoaim);
        const bool airOn = isOn(p.air);
        const bool distanceOn = isOn(p.distance);
        const bool directivityOn = isOn(p.directivity);
        const bool lowpassOn = (directivityOn && a > 0.0f) || airOn;
        const float width = p.width;

        bool refresh = false;
        if (ambisonic)
        {
            refresh = (refreshCounter % 16u) == 0u;
            ++refreshCounter;

            if (refresh)
            {
                for (int k = 0; k < numLines; ++k)
                {
                    const float z = 1.0f - static_cast<float>(2 * k + 1) / 8.0f;
                    const float rho = std::sqrt(1.0f - z * z);
                    const float az = static_cast<float>(k) * 2.3999631f - psi;
                    copyGains(roomCoefficients[k],
                              hoa::encodeVector(rho * std::cos(az), rho * std::sin(az), z));
                }
            }
        }

        float dryAcc[numHoa]{};
        float reflAcc[numHoa]{};
        float drySample[2]{};
        float reflectionSum[2]{};

        // 4. Ear passes.
        for (int e = 0; e < 2; ++e)
        {
            const float side = e == 0 ? -1.0f : 1.0f;

            float px = sx, py = sy, lx = mx, ly = my;
            if (ambisonic)
                px = sx + side * 0.9f * width;
            else
            {
                lx = mx + side * 1.1f * cosPsi;
                ly = my + side * 1.1f * sinPsi;
            }

            // Direct path.
            const float dx = px - lx;
            const float dy = py - ly;
            const float dh = std::hypot(dx, dy);
            const float d = std::hypot(dh, sz - mz);

            const auto travel = static_cast<float>(static_cast<double>(d) * sr / speedOfSound);
            const float A = inputDelay[0].readFractional(travel);
            const float B = inputDelay[1].readFractional(travel);
            const float M = 0.5f * (A + B) - side * 0.5f * width * (A - B);

            const float aimYaw = std::atan2(lx - px, ly - py);
            const float aimPitch = std::atan2(mz - sz, dh);
            const float faceYaw = autoaim ? aimYaw : p.yaw * degToRad;
            const float facePitch = autoaim ? aimPitch : p.pitch * degToRad;
            const float D = patternGain(a, aimYaw - faceYaw, aimPitch - facePitch, p.roll * degToRad);

            const float gd = (distanceOn && p.mode < 1.5f) ? 1.0f / (1.0f + 0.08f * d) : 1.0f;
            const float gp = directivityOn ? D : 1.0f;
            const float T = directivityOn ? 0.3f + 0.7f * D : 1.0f;

            double cutoff = airOn ? 20000.0 * std::exp(-0.025 * static_cast<double>(d)) : 20000.0;
            cutoff = std::min(cutoff * static_cast<double>(T), 0.45 * sr);
            const auto k = static_cast<float>(1.0 - std::exp(-twoPi * cutoff / sr));

            // sqrt((1 -+ x) / 2) * sqrt(2), the constant-power pan with its +3 dB make-up.
            const float pan = std::sqrt(std::max(0.0f, 1.0f + side * p.x));
            const float v = pan * M * gd * gp;
            dryLowpass[e] += k * (v - dryLowpass[e]);
            drySample[e] = lowpassOn ? dryLowpass[e] : v;

            if (ambisonic)
            {
                const float u = gd * M * gp;
                hoaDryLowpass[e] += k * (u - hoaDryLowpass[e]);
                const float hoaDry = lowpassOn ? hoaDryLowpass[e] : u;

                if (refresh)
                {
                    const float hx = px - mx, hy = py - my;
                    const float az = std::atan2(-hx, hy) - psi;
                    const float el = std::atan2(sz - mz, std::hypot(hx, hy));
                    copyGains(directCoefficients[e], hoa::encodeAngles(az, el));
                }

                const float w = 0.5f * hoaDry;
                for (int c = 0; c < numHoa; ++c)
                    dryAcc[c] += w * directCoefficients[e][c];
            }

            // Early reflections: six images at the source height.
            const float imageX[numImages]{-px, 2.0f * stageWidth - px, px, px, -px, 2.0f * stageWidth - px};
            const float imageY[numImages]{py, py, -py, 2.0f * stageDepth - py, -py, 2.0f * stageDepth - py};
            const double predelaySeconds = static_cast<double>(p.predelay) * 0.001;

            float sum = 0.0f;
            for (int j = 0; j < numImages; ++j)
            {
                const float ix = imageX[j] - lx;
                const float iy = imageY[j] - ly;
                const float ih = std::hypot(ix, iy);
                const float id = std::hypot(ih, sz - mz);
                const auto delay =
                    static_cast<float>((predelaySeconds + static_cast<double>(id) / speedOfSound) * sr);
                const float Ai = inputDelay[0].readFractional(delay);
                const float Bi = inputDelay[1].readFractional(delay);
                const float signal =
                    ambisonic ? 0.5f * (Ai + Bi) - side * 0.5f * width * (Ai - Bi) : 0.5f * (Ai + Bi);
                const float gain = (j < 4 ? 0.62f : 0.35f) * D / (1.0f + 0.11f * id);
                const float image = gain * signal;
                sum += image;

                if (ambisonic)
                {
                    if (refresh)
                    {
                        const float hx = imageX[j] - mx, hy = imageY[j] - my;
                        const float az = std::atan2(-hx, hy) - psi;
                        const float el = std::atan2(sz - mz, std::hypot(hx, hy));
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
        const double fc = 18000.0 * std::pow(1.0 / 22.5, static_cast<double>(p.damping));
        const auto kd = static_cast<float>(1.0 - std::exp(-twoPi * fc / sr));

        float y[numLines];
        float S = 0.0f;
        for (std::size_t k = 0; k < numLines; ++k)
        {
            const auto lineDelay = static_cast<float>(static_cast<double>(lineSeconds[k] * size) * sr);
            const float read = lines[k].readFractional(lineDelay);
            lineDamp[k] += kd * (read - lineDamp[k]);
            if (std::abs(lineDamp[k]) < 1.0e-20f)
                lineDamp[k] = 0.0f;
            y[k] = lineDamp[k];
            S += y[k];
        }

        const float feed = 0.18f * (reflectionSum[0] + reflectionSum[1]);
        for (std::size_t k = 0; k < numLines; ++k)
        {
            const float g = std::pow(10.0f, -3.0f * lineSeconds[k] * size / p.decay);
            lines[k].push(g * (y[k] - 0.25f * S) + feed);
        }

        const float roomL = 0.25f * (y[0] - y[1] + y[2] - y[3] + y[4] - y[5] + y[6] - y[7]);
        const float roomR = 0.25f * (y[0] + y[1] - y[2] - y[3] + y[4] + y[5] - y[6] - y[7]);

        // Wet path: fixed-corner shelves, polarity, balance and gain.
        const float GL = std::pow(10.0f, p.wetLow / 20.0f) - 1.0f;
        const float GH = std::pow(10.0f, p.wetHigh / 20.0f) - 1.0f;
        const float polarity = isOn(p.invertWet) ? -1.0f : 1.0f;

        float wetSide[2]{0.65f * reflectionSum[0] + roomL, 0.65f * reflectionSum[1] + roomR};
        for (int s = 0; s < 2; ++s)
        {
            float& low = wetShelf[s];
            float& high = wetShelf[s + 2];
            const float w = wetSide[s];
            low += cl * (w - low);
            high += ch * (w - high);
            wetSide[s] = polarity * (w + GL * low + GH * (w - high));
        }

        const float Wm = modeFactor(p.mode) * std::clamp(p.wet + p.globalWet, 0.0f, 1.0f);
        const float G = std::pow(10.0f, p.gain / 20.0f);

        outL[i] = (drySample[0] * (1.0f - Wm) + wetSide[0] * Wm) * G;
        outR[i] = (drySample[1] * (1.0f - Wm) + wetSide[1] * Wm) * G;

        if (sendL != nullptr)
            sendL[i] = drySample[0] * G;
        if (sendR != nullptr)
            sendR[i] = drySample[1] * G;

        // 6. Ambisonic output.
        if (ambisonic)
        {
            for (int c = 0; c < numHoa; ++c)
            {
                float room = 0.0f;
                for (int k = 0; k < numLines; ++k)
                    room += 0.125f * y[k] * roomCoefficients[k][c];

                const float w = 0.65f * reflAcc[c] + room;
                hoaShelfLow[c] += cl * (w - hoaShelfLow[c]);
                hoaShelfHigh[c] += ch * (w - hoaShelfHigh[c]);
                const float shelved = polarity * (w + GL * hoaShelfLow[c] + GH * (w - hoaShelfHigh[c]));
                hoa[c][i] = (dryAcc[c] * (1.0f - Wm) + shelved * Wm) * G;
            }
        }
    }
}

} // namespace quenda
