#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Parses outside XML (mapping files, server answers) and refuses what JUCE's lenient
    parser would let through or cannot survive: a document type (JUCE expands entities
    without limit, so a self-referring one brings the program down), any parse error, a
    document cut off before its end (JUCE accepts an unfinished start tag as a whole
    element), a processing instruction after the leading XML declaration (JUCE 7.0.5 loops
    for ever on one followed by text inside an element), and elements nested deeper than
    maxDepth (the parser recurses once per level and would run out of stack), and an '&'
    that starts no well-formed reference (JUCE expands an unknown name as markup and can read
    past the end of it). Neither the
    mapping files nor the firmware index use any of these. */
namespace StrictXml
{
    constexpr int maxDepth = 64;

    std::unique_ptr<juce::XmlElement> parse (const juce::String& text);

    /** The screening done before JUCE's parser sees the text. */
    bool isSafeToParse (const juce::String& text);

    /** Whether a node of the tree holds a property twice: an attribute written twice, or once
        more as "base64:name". JUCE keeps both; the first is read, but the last is what a
        save writes, so what was loaded and what is saved would disagree. */
    bool hasRepeatedProperty (const juce::ValueTree& tree);
}
