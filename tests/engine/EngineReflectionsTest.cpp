// The early reflections of the stereo engine: six mirror images of the source, each with its
// worked-out delay and gain, before the room returns anything.

#include "engine/Engine.h"
#include "engine/EngineReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace
{

using namespace quenda::engine_reference;
using quenda::Engine;
using quenda::Params;

// ---------------------------------------------------------------------------------------------
// Early reflections.

struct ReflectionCase
{
    const char* name;
    Params params;
    double pattern[2]; // pattern gain of the left and right ear
};

void PrintTo(const ReflectionCase& c, std::ostream* os)
{
    *os << c.name;
}

class EngineReflectionTest : public testing::TestWithParam<ReflectionCase>
{
};

// With full balance the outputs carry only the wet signal: 0.65 times the ear's reflection sum plus
// the room. The room is fed by the reflections and returns nothing before its shortest line
// (0.0297 s * size) has passed after the first reflection of either ear, so up to then each output
// is 0.65 times its six image arrivals. The image signal is the mono sum 0.5 (A + B), whatever the
// width, and its gain 0.62 (walls) or 0.35 (corners) times the ear's pattern gain over (1 + 0.11 d).
TEST_P(EngineReflectionTest, ImagesArriveWithWorkedOutDelaysAndGains)
{
    const auto& c = GetParam();
    const double sr = 48000.0;
    const Params p = settledParams(c.params, sr);
    const auto images = imagesOf(p);

    struct Expected
    {
        double at, gain;
    };
    std::vector<Expected> arrivals[2];
    double firstAt = 1.0e9;
    for (int ear = 0; ear < 2; ++ear)
    {
        const Point capsule = capsuleOf(p, ear);
        for (int j = 0; j < 6; ++j)
        {
            const double d = distanceBetween(images[static_cast<std::size_t>(j)], capsule);
            const double at = arrivalIndex((p.predelay * 0.001 + d / speedOfSound) * sr);
            const double gain = 0.65 * 0.5 * (j < 4 ? 0.62 : 0.35) * c.pattern[ear] / (1.0 + 0.11 * d);
            arrivals[ear].push_back({at, gain});
            firstAt = std::min(firstAt, at);
        }
        std::sort(arrivals[ear].begin(), arrivals[ear].end(),
                  [](const Expected& x, const Expected& y) { return x.at < y.at; });
    }

    // The room returns nothing until its shortest line has passed after the first fed sample.
    const double shortestLine = 0.0297 * p.size * sr;
    const auto windowEnd = static_cast<std::size_t>(std::floor(firstAt) + std::floor(shortestLine) - 1.0);
    const std::size_t length = windowEnd + 16;

    // Impulse in the left channel only: the right ear's reflections still carry half of it.
    const auto r = renderSettled(c.params, impulse(length), std::vector<float>(length, 0.0f), sr);

    const std::vector<float>* outputs[2] {&r.left, &r.right};
    int imagesSeen = 0;
    for (int ear = 0; ear < 2; ++ear)
    {
        const auto& out = *outputs[ear];
        std::vector<bool> covered(windowEnd, false);

        // Arrivals closer than a few samples are measured together.
        std::size_t k = 0;
        while (k < arrivals[ear].size() && arrivals[ear][k].at < static_cast<double>(windowEnd))
        {
            double gain = 0.0, moment = 0.0;
            std::size_t last = k;
            while (last < arrivals[ear].size() && arrivals[ear][last].at < arrivals[ear][k].at + 6.0)
            {
                gain += arrivals[ear][last].gain;
                moment += arrivals[ear][last].gain * arrivals[ear][last].at;
                ++last;
            }
            const auto from = static_cast<std::size_t>(arrivals[ear][k].at) - 2;
            const auto to = static_cast<std::size_t>(arrivals[ear][last - 1].at) + 4;
            ASSERT_LT(to, windowEnd) << "an image straddles the end of the window; choose another layout";

            const auto measured = measureArrival(out, from, to);
            EXPECT_NEAR(measured.level, gain, 1e-5 * gain) << "ear " << ear << " at " << from;
            EXPECT_NEAR(measured.position, moment / gain, 2e-3 + 2e-7 * moment / gain)
                << "ear " << ear << " at " << from;
            for (std::size_t i = from; i < to; ++i)
                covered[i] = true;
            imagesSeen += static_cast<int>(last - k);
            k = last;
        }

        // Nothing else: no direct sound (balance 1), no room yet.
        for (std::size_t i = 0; i < windowEnd; ++i)
            if (! covered[i])
            {
                ASSERT_NEAR(out[i], 0.0, 1e-7) << "ear " << ear << " sample " << i;
            }
    }
    EXPECT_GE(imagesSeen, 5);
}

const double focusedRightPattern = []
{
    // Right capsule at (11.2, 1) seen from the source at (9, 10.55), same height; the source faces
    // yaw 0, so the relative yaw is the aim angle itself.
    const double ry = std::atan2(11.2 - 9.0, 1.0 - 10.55);
    return handPattern(0.85, ry, 0.0, 0.0);
}();

INSTANTIATE_TEST_SUITE_P(
    Engine, EngineReflectionTest,
    testing::Values(
        // Source and microphone near the left-front corner: left wall, front wall and their corner arrive
        // early, the others after the room has started.
        ReflectionCase {"leftFrontCorner",
                        with(wetOnlyParams(), {{&Params::x, -1.0f},
                                               {&Params::depth, 0.0f},
                                               {&Params::micX, -8.0f},
                                               {&Params::micY, -0.5f},
                                               {&Params::air, 1.0f},
                                               {&Params::distance, 1.0f}}),
                        {1.0, 1.0}},
        // Near the right-back corner: right wall, back wall and their corner.
        ReflectionCase {"rightBackCorner",
                        with(wetOnlyParams(), {{&Params::x, 1.0f},
                                               {&Params::depth, 1.0f},
                                               {&Params::micX, 8.0f},
                                               {&Params::micY, 22.0f},
                                               {&Params::air, 1.0f},
                                               {&Params::distance, 1.0f}}),
                        {1.0, 1.0}},
        // Centre stage, reflections pushed back by a 250 ms pre-delay (the direct path is not).
        ReflectionCase {"centreWithPredelay", with(wetOnlyParams(), &Params::predelay, 250.0f), {1.0, 1.0}},
        // Focused source turned away from the left capsule: the reflections take the pattern gain even
        // with the pattern switch off (0.15 on the left, the worked-out angle on the right).
        ReflectionCase {"focusedTurnedAway",
                        with(wetOnlyParams(), {{&Params::micX, 1.1f},
                                               {&Params::micZ, 1.2f},
                                               {&Params::autoaim, 0.0f},
                                               {&Params::profile, 3.0f},
                                               {&Params::directivity, 0.0f}}),
                        {0.15, focusedRightPattern}}),
    [](const testing::TestParamInfo<ReflectionCase>& caseInfo) { return std::string(caseInfo.param.name); });

} // namespace
