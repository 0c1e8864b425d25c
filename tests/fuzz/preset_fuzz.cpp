// Loads arbitrary bytes as a track preset file and checks the instance stays defined.

#include "FuzzSupport.h"

#include "processor/StateDocument.h"
#include "processor/TrackPreset.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto& processor = quenda::fuzz::processor();

    static const auto file =
        juce::File::getSpecialLocation(juce::File::tempDirectory)
            .getChildFile("quenda-preset-fuzz-" + juce::String(juce::Time::currentTimeMillis()))
            .withFileExtension(".quenda");
    file.replaceWithData(data, size);

    const auto result = quenda::state::loadPreset(processor, file);
    juce::ignoreUnused(result);
    quenda::fuzz::checkDefinedState();
    return 0;
}
