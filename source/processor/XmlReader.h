#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace quenda::state
{

/** A strict reader for the XML the plug-in writes: an optional declaration, comments, elements
    with quoted attributes, the predefined and numeric character references, and text between
    elements (which is skipped). Anything else (doctype, CDATA, processing instructions after the
    declaration, names outside ASCII, nesting deeper than maxDepth, malformed UTF-8) makes it
    return null. It never reads past its input, and its recursion is bounded by maxDepth. */
std::unique_ptr<juce::XmlElement> readXml(const char* utf8, std::size_t length, int maxDepth);

} // namespace quenda::state
