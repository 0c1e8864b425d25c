// Restores arbitrary bytes as host state, both as they come and wrapped in the framework's binary
// XML framing (so the fuzzer reaches the XML reader), and checks the instance stays defined.

#include "FuzzSupport.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto& processor = quenda::fuzz::processor();
    const auto length = static_cast<int>(std::min<std::size_t>(size, 1 << 20));

    processor.setStateInformation(data, length);
    quenda::fuzz::checkDefinedState();

    juce::MemoryBlock wrapped;
    wrapped.append("\x56\x43\x32\x21", 4); // the framework's XML magic number, little-endian
    const auto textLength = juce::ByteOrder::swapIfBigEndian(static_cast<juce::uint32>(length));
    wrapped.append(&textLength, 4);
    wrapped.append(data, static_cast<std::size_t>(length));
    processor.setStateInformation(wrapped.getData(), static_cast<int>(wrapped.getSize()));
    quenda::fuzz::checkDefinedState();
    return 0;
}
