#pragma once

#include "Render.h"

namespace quenda::render
{

/** Builds the built-in demo: a dozen short synthesized orchestral stems, each seated on the stage
    (strings in front from left to right, woodwinds in the middle, brass and percussion at the
    back), at the given sample rate. */
RenderJob makeDemoJob(double sampleRate = 48000.0);

} // namespace quenda::render
