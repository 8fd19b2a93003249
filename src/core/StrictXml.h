#pragma once

#include <juce_core/juce_core.h>

/** Parses outside XML (mapping files, server answers) and refuses what JUCE's lenient
    parser would let through: a document type (JUCE expands entities without limit, so a
    self-referring one brings the program down), any parse error, and a document cut off
    before its end (JUCE accepts an unfinished start tag as a whole element). */
namespace StrictXml
{
    std::unique_ptr<juce::XmlElement> parse (const juce::String& text);
}
