/*
 * Turns mapping trees into XML files and back. A load is a chain: the file is read up to a size
 * limit, its bytes are checked and decoded, the text is parsed and the controls' numbers are
 * tested; the first failure ends it with a message for the user. The caller's tree is assigned
 * only after the last step, so a failed load leaves it as it was. A save makes the text first and
 * leaves the writing to WholeFileWriter.
 */
#include "MappingFile.h"

#include "WholeFileWriter.h"
#include "XmlReader.h"

#include <model/ModelIds.h>

#include <cstring>

namespace zelmo
{
    namespace
    {
        juce::XmlElement::TextFormat fileFormat()
        {
            juce::XmlElement::TextFormat format;
            format.customEncoding = "UTF-8";
            format.lineWrapLength = 60;
            // CR LF on every platform, not the system's own line ending.
            format.newLineChars = "\r\n";
            return format;
        }

        // Judges the property's text, so "-1", "+5" and "12.0" fail while "007" counts as 7. Three
        // digits at most also keep getIntValue from overflowing.
        bool isWholeNumberIn (const juce::var& property, int lowest, int highest)
        {
            const auto text = property.toString();

            if (text.isEmpty() || text.length() > 3 || ! text.containsOnly ("0123456789"))
                return false;

            const auto number = text.getIntValue();
            return number >= lowest && number <= highest;
        }

        juce::Result refused (const juce::String& why)
        {
            return juce::Result::fail (why);
        }

        const char* const tooLarge = "The file is larger than 1 MiB.";

        // Reads at most limit + 1 bytes, so a file growing under us is still caught.
        juce::Result readCapped (const juce::File& source, juce::int64 limit, juce::MemoryBlock& data)
        {
            juce::FileInputStream in (source);

            if (! in.openedOk())
                return refused ("The file cannot be read.");

            in.readIntoMemoryBlock (data, (ssize_t) limit + 1);

            if (in.getStatus().failed())
                return refused ("The file cannot be read.");

            // Exactly limit bytes pass; the one extra byte is only there to show that the file
            // goes on.
            return (juce::int64) data.getSize() <= limit ? juce::Result::ok() : refused (tooLarge);
        }

        /** Whether the bytes hold a NUL character, which no XML holds: JUCE's text would end there
            and hide whatever follows. UTF-16 (with its byte-order mark) is read in pairs. */
        bool holdsNulCharacter (const void* data, size_t size)
        {
            const auto* bytes = static_cast<const juce::uint8*> (data);

            if (size >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes)
                               || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes)))
            {
                // Starts after the mark. In UTF-16 the letter A is the bytes 41 and 00, so a
                // single zero byte is normal and only a whole zero pair is a NUL.
                for (size_t i = 2; i + 1 < size; i += 2)
                    if (bytes[i] == 0 && bytes[i + 1] == 0)
                        return true;

                return false;
            }

            // UTF-16 without its mark also ends here, and is refused if it holds an ASCII
            // character.
            return std::memchr (data, 0, size) != nullptr;
        }

        /** Why a control that a load copies into the configuration message cannot be used. */
        juce::Result checkControls (const juce::ValueTree& map)
        {
            const Mapping mapping (map);

            for (int id = 1; id <= 8; ++id)
            {
                const auto control = mapping.getControlById (id);

                // A missing control is no error, and neither is a missing property below: only
                // what is there must be usable.
                if (! control.isValid())
                    continue;

                struct Field { const juce::Identifier& name; const char* what; int lowest, highest; };

                // Stops at the first bad value. A channel of 17 in control 3 gives: Control 3:
                // channel "17" is not a whole number from 1 to 16.
                for (const auto& field : { Field { ModelIds::chan, "channel", 1, 16 }, Field { ModelIds::value, "value", 0, 127 } })
                    if (control.hasProperty (field.name) && ! isWholeNumberIn (control[field.name], field.lowest, field.highest))
                        return refused ("Control " + juce::String (id) + ": " + field.what + " \"" + control[field.name].toString()
                                        + "\" is not a whole number from " + juce::String (field.lowest) + " to "
                                        + juce::String (field.highest) + ".");
            }

            return juce::Result::ok();
        }
    }

    juce::String MappingFile::toText (const juce::ValueTree& map)
    {
        if (const auto xml = map.createXml())
            return xml->toString (fileFormat());

        // An invalid tree has no XML; write takes the empty text as a failure and leaves the
        // target alone.
        return {};
    }

    juce::Result MappingFile::write (const juce::ValueTree& map, const juce::File& target)
    {
        const auto text = toText (map);
        const auto written = text.isEmpty() ? juce::Result::fail ("there is no mapping to write")
                                            : WholeFileWriter::write (target, text.toRawUTF8(), text.getNumBytesAsUTF8());

        if (written.failed())
            return juce::Result::fail ("Failed to write mapping file " + target.getFullPathName() + ": " + written.getErrorMessage());

        return written;
    }

    // For callers that need no reason: a failure shows only as an invalid tree.
    juce::ValueTree MappingFile::read (const juce::File& source)
    {
        juce::ValueTree tree;
        read (source, tree);
        return tree;
    }

    juce::Result MappingFile::read (const juce::File& source, juce::ValueTree& destination)
    {
        // Asked first, because existsAsFile is false for a folder too and would give the wrong
        // message.
        if (source.isDirectory())
            return refused ("It is a folder, not a file.");

        if (! source.existsAsFile())
            return refused ("The file does not exist.");

        // Spares reading a file known to be too large; readCapped repeats the test on the bytes it
        // really gets.
        if (source.getSize() > maxFileSize)
            return refused (tooLarge);

        juce::MemoryBlock data;
        const auto readResult = readCapped (source, maxFileSize, data);

        if (readResult.failed())
            return readResult;

        return fromData (data.getData(), data.getSize(), destination);
    }

    juce::ValueTree MappingFile::fromData (const void* data, size_t size)
    {
        juce::ValueTree tree;
        fromData (data, size, tree);
        return tree;
    }

    juce::Result MappingFile::fromData (const void* data, size_t size, juce::ValueTree& destination)
    {
        // Checked here as well, since this can be called with bytes that never came from a file.
        if (size > (size_t) maxFileSize)
            return refused (tooLarge);

        // Returns before data is touched, so it may be null when size is 0.
        if (size == 0)
            return refused ("The file is empty.");

        if (holdsNulCharacter (data, size))
            return refused ("The file is not text: it holds a zero byte.");

        // Parsed from text, not from the file, so a document cannot pull in other files. The
        // bytes get a terminator: given a byte-order mark alone, JUCE reads one byte past them.
        juce::MemoryBlock terminated (size + 1, true);
        terminated.copyFrom (data, 0, size);
        // JUCE picks the encoding from the bytes. The length leaves out the added terminator.
        const auto text = juce::String::createStringFromData (terminated.getData(), (int) size);

        // A local tree takes the parse, so one that fails the control check never reaches the
        // caller.
        juce::ValueTree tree;
        const auto parsed = XmlReader::parse (text, tree);

        if (parsed.failed())
            return parsed;

        const auto controls = checkControls (tree);

        if (controls.failed())
            return controls;

        // Makes destination refer to the new tree; other handles to its former tree keep that one
        // unchanged.
        destination = tree;
        return juce::Result::ok();
    }

    bool MappingFile::hasUsableControls (const juce::ValueTree& map)
    {
        return checkControls (map).wasOk();
    }

    // Builds a new tree and leaves map as it is. Mode and name are set first, so they lead the
    // property order whatever their place in map.
    juce::ValueTree MappingFile::withModeNames (const juce::ValueTree& map, Mode mode)
    {
        juce::ValueTree result (map.getType());
        result.setProperty (ModelIds::mode, shortModeName (mode), nullptr);
        result.setProperty (ModelIds::name, modeDisplayName (mode), nullptr);

        for (int i = 0; i < map.getNumProperties(); ++i)
        {
            const auto name = map.getPropertyName (i);

            // Without this test the old mode and name would overwrite the two just set.
            if (name != ModelIds::mode && name != ModelIds::name)
                result.setProperty (name, map[name], nullptr);
        }

        for (const auto& child : map)
            result.appendChild (child.createCopy(), nullptr);

        return result;
    }
}
