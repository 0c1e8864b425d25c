#pragma once

#include "processor/PluginProcessor.h"

namespace quenda::fuzz
{

/** The processor every input is restored into, prepared for stereo at 48 kHz; one instance for the
    whole run, as a host keeps its instance across state restores. */
QuendaProcessor& processor();

/** Aborts unless the processor is in a defined state: every parameter finite and inside its range,
    and a processed block free of non-finite samples. */
void checkDefinedState();

} // namespace quenda::fuzz
