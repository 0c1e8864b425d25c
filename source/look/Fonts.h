#pragma once

#include <juce_graphics/juce_graphics.h>

namespace quenda::look
{

/** The default sans-serif typeface, plain, at a height in pixels: how every text of the editor is
    set. Built from font options where the framework has them, from the height otherwise. */
inline juce::Font fontOfHeight(float height)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font(juce::FontOptions(height));
#else
    return juce::Font(height);
#endif
}

} // namespace quenda::look
