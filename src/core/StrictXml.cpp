/*
 * Returns the root element or null: two checks on the raw text come before the parse, the error
 * check after it.
 */
#include "StrictXml.h"

namespace StrictXml
{
std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    if (text.containsIgnoreCase ("<!DOCTYPE") || ! text.trimEnd().endsWithChar ('>'))
        return nullptr;

    juce::XmlDocument document (text);
    auto element = document.getDocumentElement();

    if (element == nullptr || document.getLastParseError().isNotEmpty())
        return nullptr;

    return element;
}
}
