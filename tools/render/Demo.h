#pragma once

#include "Render.h"

namespace quenda::render
{

/** One track of the demo as the stage shows it: its name and the parameter settings that seat it
    (x, depth, height, width, radiation profile). */
struct DemoSeat
{
    juce::String name;
    std::vector<ParameterSetting> settings;
};

/** The demo's twelve tracks in order, without their audio: strings in front from left to right,
    woodwinds in the middle, brass and timpani at the back. */
std::vector<DemoSeat> demoSeats();

/** Builds the built-in demo: a dozen short synthesized orchestral stems, each seated on the stage
    (strings in front from left to right, woodwinds in the middle, brass and percussion at the
    back), at the given sample rate. */
RenderJob makeDemoJob(double sampleRate = 48000.0);

} // namespace quenda::render
