#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace zelmo
{
    /** Reads XML from outside (mapping files, the settings' "modes" value, the firmware index)
        with expat, a conforming parser, into the tree JUCE's ValueTree::fromXml makes of the same
        document: the root element's tag as the type, every attribute as a text property in
        document order ("base64:name" as a binary one, as JUCE writes them), child elements in
        order; text, comments and CDATA leave nothing.

        Besides what is not well-formed, it refuses what none of these documents use and what
        only serves an attack: a document type (and so any entity beyond the five predefined
        ones), a processing instruction after the XML declaration, elements nested deeper than
        maxDepth (every later use of a tree recurses once per level), and a property given twice
        (once plainly, once as "base64:"), whose two values a load and a save would read apart. */
    class XmlReader
    {
    public:
        /** The root counts as the first level. */
        static constexpr int maxDepth = 64;

        /** On success destination refers to the document's tree; otherwise it is left alone and
            the error says why, on one line, with the line and column. */
        static juce::Result parse (const juce::String& text, juce::ValueTree& destination);

        /** The document's tree, or an invalid one when refused. */
        static juce::ValueTree parse (const juce::String& text);

        /** Whether expat alone takes the document (this reader's own refusals left out): false
            means parse refuses it too, true says nothing more. No tree is made, so a caller with
            another way to read a damaged document can skip building one it would throw away. */
        static bool isWellFormed (const juce::String& text);
    };
}
