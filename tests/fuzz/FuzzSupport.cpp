#include "FuzzSupport.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdlib>

namespace quenda::fuzz
{

QuendaProcessor& processor()
{
    // Both live until the process ends without being destroyed: libFuzzer leaves through exit(),
    // and the framework's shutdown must not run after its own statics are gone.
    static auto* juceSession = new juce::ScopedJuceInitialiser_GUI();
    static auto* instance = []
    {
        auto* created = new QuendaProcessor();
        created->setRateAndBufferSizeDetails(48000.0, 64);
        created->prepareToPlay(48000.0, 64);
        return created;
    }();
    juce::ignoreUnused(juceSession);
    return *instance;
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
