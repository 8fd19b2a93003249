#include "StrictXml.h"

#include <algorithm>
#include <vector>

namespace StrictXml
{
namespace
{
    using Pointer = juce::String::CharPointerType;

    bool startsWith (Pointer p, const char* prefix)
    {
        return juce::CharacterFunctions::compareUpTo (p, juce::CharPointer_ASCII (prefix), (int) strlen (prefix)) == 0;
    }

    /** Moves p just past the next end marker; false when there is none. */
    bool skipPast (Pointer& p, const char* end)
    {
        const auto index = p.indexOf (juce::CharPointer_ASCII (end));

        if (index < 0)
            return false;

        p += index + (int) strlen (end);
        return true;
    }

    /** Whether the '&' at p starts a reference JUCE reads safely: one of the five predefined
        entities, or a character reference with one to eight hex or twelve decimal digits.
        Anything else is no well-formed XML without a document type, and JUCE 7.0.5 expands
        an unknown name as markup, where a cut-off "&#x" makes it read past the text's end. */
    bool isWellFormedReference (Pointer p)
    {
        ++p;

        for (const auto* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
            if (p.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (name), (int) strlen (name)) == 0)
                return true;

        if (*p != '#')
            return false;

        ++p;
        const bool hex = *p == 'x' || *p == 'X';

        if (hex)
            ++p;

        int digits = 0;

        for (; *p != ';'; ++p, ++digits)
        {
            const auto c = *p;
            const bool isDigit = hex ? juce::CharacterFunctions::getHexDigitValue (c) >= 0 : (c >= '0' && c <= '9');

            if (! isDigit || digits >= (hex ? 8 : 12))
                return false;
        }

        return digits > 0;
    }

    /** Moves p past the '>' that ends the tag it is in, quoted attribute values skipped;
        tells whether the tag closed itself ("/>"). False when the text ends first, or when a
        '<' comes before the end: not well-formed, and where JUCE's parser recovers from an
        error inside a tag it would read that '<' as markup that this scan did not count. */
    bool skipTag (Pointer& p, bool& selfClosing)
    {
        juce::juce_wchar quote = 0, previous = 0;

        for (++p; ! p.isEmpty(); ++p)
        {
            const auto c = *p;

            if (c == '<' || (c == '&' && ! isWellFormedReference (p)))
                return false;

            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '>')
            {
                selfClosing = previous == '/';
                ++p;
                return true;
            }

            previous = c;
        }

        return false;
    }
}

bool isSafeToParse (const juce::String& text)
{
    if (text.containsIgnoreCase ("<!DOCTYPE"))
        return false;

    auto p = text.getCharPointer().findEndOfWhitespace();

    if (startsWith (p, "<?xml") && ! skipPast (p, "?>"))
        return false;

    // No instruction anywhere after the declaration, not even in a comment or a quoted value:
    // after an error JUCE's parser may be reading text where this scan saw neither.
    if (p.indexOf (juce::CharPointer_ASCII ("<?")) >= 0)
        return false;

    int depth = 0;

    while (! p.isEmpty())
    {
        if (*p != '<')
        {
            if (*p == '&' && ! isWellFormedReference (p))
                return false;

            ++p;
            continue;
        }

        if (startsWith (p, "<!--"))
        {
            if (! skipPast (p, "-->"))
                return false;
        }
        else if (startsWith (p, "<![CDATA["))
        {
            if (! skipPast (p, "]]>"))
                return false;
        }
        else if (startsWith (p, "<!"))
        {
            return false;
        }
        else if (startsWith (p, "</"))
        {
            bool ignored = false;

            if (! skipTag (p, ignored))
                return false;

            --depth;
        }
        else
        {
            bool selfClosing = false;

            if (! skipTag (p, selfClosing))
                return false;

            if (! selfClosing && ++depth > maxDepth)
                return false;
        }
    }

    return true;
}

bool hasRepeatedProperty (const juce::ValueTree& tree)
{
    // Identifiers are pooled: equal names share one address.
    std::vector<const void*> names;

    for (int i = 0; i < tree.getNumProperties(); ++i)
        names.push_back (tree.getPropertyName (i).getCharPointer().getAddress());

    std::sort (names.begin(), names.end());

    if (std::adjacent_find (names.begin(), names.end()) != names.end())
        return true;

    for (const auto& child : tree)
        if (hasRepeatedProperty (child))
            return true;

    return false;
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    if (! text.trimEnd().endsWithChar ('>') || ! isSafeToParse (text))
        return nullptr;

    juce::XmlDocument document (text);
    auto element = document.getDocumentElement();

    if (element == nullptr || document.getLastParseError().isNotEmpty())
        return nullptr;

    return element;
}
}
