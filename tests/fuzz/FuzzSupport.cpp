#include "FuzzSupport.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdlib>

namespace quenda::fuzz
{

QuendaProcessor& processor()
{
    static juce::ScopedJuceInitialiser_GUI juce;
    static QuendaProcessor instance;
    static const bool prepared = [] {
        instance.setRateAndBufferSizeDetails(48000.0, 64);
        instance.prepareToPlay(48000.0, 64);
        return true;
    }();
    juce::ignoreUnused(prepared);
    return instance;
}

void checkDefinedState()
{
    auto& p = processor();
    const auto& raw = p.getRawParameters();
    for (std::size_t i = 0; i < raw.size(); ++i)
    {
        const float value = raw[i]->load();
        if (! std::isfinite(value) || value < specs[i].minimum || value > specs[i].maximum)
            std::abort();
    }

    juce::AudioBuffer<float> buffer(2, 64);
    for (int i = 0; i < 64; ++i)
        buffer.setSample(0, i, i == 0 ? 1.0f : 0.0f);
    juce::MidiBuffer midi;
    p.processBlock(buffer, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            if (! std::isfinite(buffer.getSample(c, i)))
                std::abort();
}

} // namespace quenda::fuzz
