#pragma once

#include <model/Mapping.h>

namespace zelmo
{
    /** Reading and writing one mode's "map" tree as a ".zelmo" file: the framework's XML form
        with a declaration, an empty line, two-blank indentation and CR LF line ends. */
    class MappingFile
    {
    public:
        /** What a refused file means for its user, before the technical reason. */
        enum class Problem
        {
            none,
            cannotOpen,    // missing, a folder, unreadable
            notAMapping,   // some other kind of file
            damaged        // a mapping file (or what is left of one) that cannot be used
        };

        /** "The file cannot be opened", "This is not a V-Larno mapping file", "The file is damaged". */
        static juce::String describe (Problem);

        /** A mapping file is about 1 KiB; anything past this is refused unread. */
        static constexpr juce::int64 maxFileSize = 1024 * 1024;

        /** The file's full text for a tree; empty for an invalid tree. */
        static juce::String toText (const juce::ValueTree& map);

        /** Writes through a temporary file beside the target that then replaces it, so a
            failed or short write leaves the old file as it was (WholeFileWriter: a link is
            written through, the permissions kept). Fails with "Failed to write mapping file
            <path>: <reason>" (also for an invalid tree). */
        static juce::Result write (const juce::ValueTree& map, const juce::File& target);

        /** write for a text already made (empty: nothing to write). */
        static juce::Result writeText (const juce::String& text, const juce::File& target);

        /** The tree held by the file: the root element whatever its name, every attribute as a
            string, every child element kept. Invalid when the file is missing, unreadable, larger
            than maxFileSize, holds a NUL character, is refused by XmlReader (not well-formed, a
            document type, …), fails hasUsableControls, records a trigger mode or device status
            that is not one of the selectors' words, or is a backup (BackupFile). */
        static juce::ValueTree read (const juce::File& source);

        /** As read, and tells why a file is refused: one sentence meant for the user ("The file
            is empty.", "Control 3: channel "17" is not a whole number from 1 to 16.", …). On
            failure destination is left as it was. */
        static juce::Result read (const juce::File& source, juce::ValueTree& destination, Problem* problem = nullptr);

        /** The tree held by a file's bytes, with read's checks (size included), off the disk. */
        static juce::ValueTree fromData (const void* data, size_t size);
        static juce::Result fromData (const void* data, size_t size, juce::ValueTree& destination, Problem* problem = nullptr);

        /** The document-level checks of read (size, NUL, XmlReader's rules) with none about what
            the tree holds: the backup file's reader shares them. */
        static juce::Result readDocument (const juce::File& source, juce::ValueTree& destination, Problem* problem = nullptr);
        static juce::Result parseDocument (const void* data, size_t size, juce::ValueTree& destination, Problem* problem = nullptr);

        /** hasUsableControls, and if not why, in one sentence. */
        static juce::Result checkControls (const juce::ValueTree& map);

        /** Whether every control that a load copies into the configuration message (the first
            control of each id 1..8) holds a whole number 1..16 in "chan" and 0..127 in "value",
            where present. Otherwise the message would carry the number's low byte. */
        static bool hasUsableControls (const juce::ValueTree& map);

        /** Whether a "chan" property holds a whole number 1..16, a "value" one 0..127 (in decimal,
            at most three digits). */
        static bool isUsableChannel (const juce::var&);
        static bool isUsableValue (const juce::var&);

        /** The name a save writes to: the name without blanks around it, ending in the extension
            (typed in any letter case, written as given), else with it added; File() for a name
            of blanks only. */
        static juce::File withExtension (const juce::File&, const juce::String& extension);

        /** A copy of the tree whose "mode" and "name" are exactly the mode's short and display
            names, placed first; every other attribute and child is kept in order. */
        static juce::ValueTree withModeNames (const juce::ValueTree& map, Mode);

    private:
        /** documentSize: the bytes the tree was read from, which bound what writing it gives. */
        static juce::Result takeMapping (const juce::ValueTree& tree, size_t documentSize, juce::ValueTree& destination, Problem* problem);
    };
}
