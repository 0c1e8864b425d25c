/*
 * Parses a byte range into a juce::XmlElement tree with a hand-written recursive-descent reader.
 * document() skips an optional byte-order mark and declaration, then reads exactly one root
 * element, which only whitespace and comments may follow. element() reads a tag, its attributes
 * and its content, recursing with depth + 1 for each child. All reading moves a single cursor,
 * position, checked against length, and each failure returns null, which discards the partial
 * tree.
 */
#include "processor/XmlReader.h"

namespace quenda::state
{

namespace
{
// Holds the input and one cursor; a Reader serves a single document, since position is never
// reset.
class Reader
{
public:
    Reader(const char* data, std::size_t size, int depthLimit)
        : text(data)
        , length(size)
        , maxDepth(depthLimit)
    {
    }

    std::unique_ptr<juce::XmlElement> document()
    {
        skipByteOrderMark();
        skipWhitespace();
        if (startsWith("<?xml"))
        {
            const auto end = find("?>");
            if (end < 0)
                return nullptr;
            position = static_cast<std::size_t>(end) + 2;
        }

        if (! skipMisc())
            return nullptr;

        // The trailing misc must consume the rest exactly, so any other byte after the root fails,
        // such as a second element.
        auto root = element(1);
        if (root == nullptr || ! skipMisc() || position != length)
            return nullptr;
        return root;
    }

private:
    bool atEnd() const { return position >= length; }
    char peek(std::size_t ahead = 0) const
    {
        // Past the end it yields '\0', which matches no literal or character class, so lookaheads
        // at the end fail without bounds checks of their own.
        return position + ahead < length ? text[position + ahead] : '\0';
    }

    bool startsWith(const char* literal) const
    {
        for (std::size_t i = 0; literal[i] != '\0'; ++i)
            if (peek(i) != literal[i])
                return false;
        return true;
    }

    // Naive scan from the cursor that returns the absolute offset of the literal's first byte, or
    // -1. For "<?xml ?><a/>", find("?>") returns 6 and the declaration skip moves position to 8.
    long find(const char* literal) const
    {
        for (std::size_t p = position; p < length; ++p)
        {
            std::size_t i = 0;
            while (literal[i] != '\0' && p + i < length && text[p + i] == literal[i])
                ++i;
            if (literal[i] == '\0')
                return static_cast<long>(p);
        }
        return -1;
    }

    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    // ASCII only: any byte of a multi-byte UTF-8 sequence fails both tests, so such names are
    // rejected.
    static bool isNameStart(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    }

    static bool isNameChar(char c)
    {
        return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
    }

    void skipByteOrderMark()
    {
        if (length >= 3 && static_cast<unsigned char>(text[0]) == 0xef
            && static_cast<unsigned char>(text[1]) == 0xbb && static_cast<unsigned char>(text[2]) == 0xbf)
            position = 3;
    }

    void skipWhitespace()
    {
        while (! atEnd() && isSpace(peek()))
            ++position;
    }

    /** Skips whitespace and comments; false on an unterminated comment. */
    bool skipMisc()
    {
        for (;;)
        {
            skipWhitespace();
            if (! startsWith("<!--"))
                return true;
            position += 4;
            const auto end = find("-->");
            if (end < 0)
                return false;
            position = static_cast<std::size_t>(end) + 3;
        }
    }

    bool name(juce::String& result)
    {
        if (! isNameStart(peek()))
            return false;
        const auto start = position;
        while (! atEnd() && isNameChar(peek()))
            ++position;
        result = juce::String::fromUTF8(text + start, static_cast<int>(position - start));
        return true;
    }

    /** Decodes a character reference after '&'; false when it is not one the reader knows. */
    bool reference(juce::String& out)
    {
        ++position; // '&'
        const auto end = find(";");
        // Entity bodies longer than 10 bytes fail. This also caps numeric references at 9 decimal
        // or 8 hex digits, so the value fits a 64-bit integer before its range check.
        if (end < 0 || static_cast<std::size_t>(end) - position > 10)
            return false;

        const auto entity = juce::String::fromUTF8(
            text + position, static_cast<int>(static_cast<std::size_t>(end) - position));
        position = static_cast<std::size_t>(end) + 1;

        if (entity == "lt")
            out << '<';
        else if (entity == "gt")
            out << '>';
        else if (entity == "amp")
            out << '&';
        else if (entity == "quot")
            out << '"';
        else if (entity == "apos")
            out << '\'';
        else if (entity.startsWithChar('#'))
        {
            // For "&#x41;" the body is "#x41"; the digits "41" read as hex give 0x41, and 'A' is
            // appended.
            const bool hex = entity[1] == 'x' || entity[1] == 'X';
            const auto digits = entity.substring(hex ? 2 : 1);
            if (digits.isEmpty() || ! digits.containsOnly(hex ? "0123456789abcdefABCDEF" : "0123456789"))
                return false;
            const auto code = hex ? digits.getHexValue64() : digits.getLargeIntValue();
            // Zero, values above U+10FFFF and the surrogate range are not characters, so they
            // fail.
            if (code <= 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
                return false;
            out << juce::String::charToString(static_cast<juce::juce_wchar>(code));
        }
        else
            return false;
        return true;
    }

    bool attributeValue(juce::String& value)
    {
        const char quote = peek();
        if (quote != '"' && quote != '\'')
            return false;
        ++position;

        auto runStart = position;
        // Plain bytes are copied in runs, and a run is flushed before each reference so decoded
        // characters stay in order.
        auto flush = [&]
        {
            if (position > runStart)
                value += juce::String::fromUTF8(text + runStart, static_cast<int>(position - runStart));
        };

        while (! atEnd())
        {
            const char c = peek();
            if (c == quote)
            {
                flush();
                ++position;
                return true;
            }
            // A raw '<' inside a value is malformed and fails.
            if (c == '<')
                return false;
            if (c == '&')
            {
                flush();
                if (! reference(value))
                    return false;
                runStart = position;
                continue;
            }
            ++position;
        }
        return false;
    }

    std::unique_ptr<juce::XmlElement> element(int depth)
    {
        // The depth test comes before anything is consumed, which bounds recursion at maxDepth
        // levels.
        if (depth > maxDepth || peek() != '<')
            return nullptr;
        ++position;

        juce::String tag;
        if (! name(tag))
            return nullptr;

        auto result = std::make_unique<juce::XmlElement>(tag);

        for (;;)
        {
            // Each attribute must be preceded by whitespace, so <a b="1"c="2"> fails at c.
            const bool spaced = ! atEnd() && isSpace(peek());
            skipWhitespace();
            if (startsWith("/>"))
            {
                position += 2;
                return result;
            }
            if (peek() == '>')
            {
                ++position;
                break;
            }

            juce::String attribute;
            if (! spaced || ! name(attribute))
                return nullptr;
            skipWhitespace();
            if (peek() != '=')
                return nullptr;
            ++position;
            skipWhitespace();
            juce::String value;
            // A repeated attribute name fails rather than overwriting the first.
            if (! attributeValue(value) || result->hasAttribute(attribute))
                return nullptr;
            result->setAttribute(juce::Identifier(attribute), value);
        }

        // Content: child elements, comments and skipped text, up to the matching end tag.
        for (;;)
        {
            if (atEnd())
                return nullptr;

            if (startsWith("</"))
            {
                position += 2;
                juce::String closing;
                // The end tag must repeat the start tag's name exactly; whitespace may come before
                // its '>'.
                if (! name(closing) || closing != tag)
                    return nullptr;
                skipWhitespace();
                if (peek() != '>')
                    return nullptr;
                ++position;
                return result;
            }
            if (startsWith("<!--"))
            {
                if (! skipMisc())
                    return nullptr;
                continue;
            }
            // Any other '<', such as a doctype, CDATA or processing instruction, reaches
            // element(), where the name check fails.
            if (peek() == '<')
            {
                auto child = element(depth + 1);
                if (child == nullptr)
                    return nullptr;
                // The child is attached only after it has parsed completely; until then unique_ptr
                // ownership lets any failure discard it.
                result->addChildElement(child.release());
                continue;
            }
            if (peek() == '&')
            {
                // Text is skipped, but references in it are still validated, so a stray '&' fails
                // the document.
                juce::String ignored;
                if (! reference(ignored))
                    return nullptr;
                continue;
            }
            ++position;
        }
    }

    // Not owned; the caller's buffer must outlive the Reader.
    const char* text;
    std::size_t length;
    std::size_t position = 0;
    int maxDepth;
};
} // namespace

std::unique_ptr<juce::XmlElement> readXml(const char* utf8, std::size_t length, int maxDepth)
{
    if (utf8 == nullptr)
        return nullptr;
    return Reader(utf8, length, maxDepth).document();
}

} // namespace quenda::state
