#include "MappingFile.h"

#include "BackupFile.h"
#include "SavedModes.h"
#include "SessionOptions.h"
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

        /** The result, with what it means for the user noted where the caller asked. */
        juce::Result refusedAs (MappingFile::Problem* problem, MappingFile::Problem kind, const juce::Result& result)
        {
            if (problem != nullptr && result.failed())
                *problem = kind;

            return result;
        }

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

        /** A mapping that loads is one that can be saved, kept in the settings and loaded again:
            what the program would write for it stays within what it reads back. Escaping can
            make either much longer than the file read (300,000 '>' become "&gt;" each). */
        juce::Result checkSizes (const juce::ValueTree& loaded, size_t fileSize)
        {
            // Writing a file of n bytes gives at most about n * n / 5 + 40 * n (attributes moved
            // to continuation lines indented by their element's name, six bytes for an escaped
            // character, indentation and line ends per element): below 1 MiB for 2 KiB, so a
            // file that small needs no writing to know (most are about 1 KiB).
            if (fileSize <= 2048)
                return juce::Result::ok();

            const auto kept = MappingFile::withModeNames (loaded, Mapping (loaded).getMode());

            if ((juce::int64) MappingFile::toText (kept).getNumBytesAsUTF8() > MappingFile::maxFileSize
                 || kept.toXmlString (juce::XmlElement::TextFormat().singleLine().withoutHeader()).getNumBytesAsUTF8() > (size_t) SavedModes::maxModeLength)
                return refused ("The mapping would take more than 1 MiB once saved.");

            return juce::Result::ok();
        }

        /** Why the options a file records (since they were recorded) cannot be taken. */
        juce::Result checkOptions (const juce::ValueTree& map)
        {
            if (map.hasProperty (ModelIds::trigger) && ! SessionOptions::parseTriggerMode (map[ModelIds::trigger].toString()))
                return refused ("The trigger mode \"" + map[ModelIds::trigger].toString() + "\" is neither Trigger nor Toggle.");

            if (map.hasProperty (ModelIds::status) && ! SessionOptions::parseDeviceStatus (map[ModelIds::status].toString()))
                return refused ("The device status \"" + map[ModelIds::status].toString() + "\" is neither Master nor Slave.");

            return juce::Result::ok();
        }

        /** Why a control that a load copies into the configuration message cannot be used. */
        juce::Result checkControlValues (const juce::ValueTree& map)
        {
            const Mapping mapping (map);

            for (int id = ControllerLayout::firstButtonId; id <= ControllerLayout::lastButtonId; ++id)
            {
                const auto control = mapping.getControlById (id);

                if (! control.isValid())
                    continue;

                struct Field { const juce::Identifier& name; const char* what; int lowest, highest; };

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
        return writeText (toText (map), target);
    }

    juce::Result MappingFile::writeText (const juce::String& text, const juce::File& target)
    {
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

    juce::String MappingFile::describe (Problem problem)
    {
        switch (problem)
        {
            case Problem::cannotOpen:  return "The file cannot be opened";
            case Problem::notAMapping: return "This is not a V-Larno mapping file";
            case Problem::damaged:     return "The file is damaged";
            case Problem::none:        break;
        }

        return {};
    }

    juce::Result MappingFile::read (const juce::File& source, juce::ValueTree& destination, Problem* problem)
    {
        juce::ValueTree tree;
        const auto document = readDocument (source, tree, problem);
        return document.failed() ? document : takeMapping (tree, (size_t) juce::jmax ((juce::int64) 0, source.getSize()), destination, problem);
    }

    juce::Result MappingFile::readDocument (const juce::File& source, juce::ValueTree& destination, Problem* problem)
    {
        if (source.isDirectory())
            return refusedAs (problem, Problem::cannotOpen, refused ("It is a folder, not a file."));

        if (! source.existsAsFile())
            return refusedAs (problem, Problem::cannotOpen, refused ("The file does not exist."));

        // Reading a FIFO or a device could block for ever.
        if (! WholeFileWriter::isRegularFile (source))
            return refusedAs (problem, Problem::cannotOpen, refused ("It is not a regular file."));

        if (source.getSize() > maxFileSize)
            return refusedAs (problem, Problem::notAMapping, refused (tooLarge));

        juce::MemoryBlock data;
        const auto readResult = readCapped (source, maxFileSize, data);

        if (readResult.failed())
            return refusedAs (problem, readResult.getErrorMessage() == tooLarge ? Problem::notAMapping : Problem::cannotOpen, readResult);

        return parseDocument (data.getData(), data.getSize(), destination, problem);
    }

    juce::ValueTree MappingFile::fromData (const void* data, size_t size)
    {
        juce::ValueTree tree;
        fromData (data, size, tree);
        return tree;
    }

    juce::Result MappingFile::fromData (const void* data, size_t size, juce::ValueTree& destination, Problem* problem)
    {
        juce::ValueTree tree;
        const auto document = parseDocument (data, size, tree, problem);
        return document.failed() ? document : takeMapping (tree, size, destination, problem);
    }

    juce::Result MappingFile::parseDocument (const void* data, size_t size, juce::ValueTree& destination, Problem* problem)
    {
        if (size > (size_t) maxFileSize)
            return refusedAs (problem, Problem::notAMapping, refused (tooLarge));

        // Emptied (a copy or a save cut short) rather than another kind of file.
        if (size == 0)
            return refusedAs (problem, Problem::damaged, refused ("The file is empty."));

        if (holdsNulCharacter (data, size))
            return refusedAs (problem, Problem::notAMapping, refused ("The file is not text: it holds a zero byte."));

        // Parsed from text, not from the file, so a document cannot pull in other files. The
        // bytes get a terminator: given a byte-order mark alone, JUCE reads one byte past them.
        juce::MemoryBlock terminated (size + 1, true);
        terminated.copyFrom (data, 0, size);
        const auto text = juce::String::createStringFromData (terminated.getData(), (int) size);

        juce::ValueTree tree;
        const auto parsed = XmlReader::parse (text, tree);

        // What holds a mapping's element was one; anything else is another kind of file.
        if (parsed.failed())
            return refusedAs (problem, text.contains ("<map") ? Problem::damaged : Problem::notAMapping, parsed);

        destination = tree;
        return juce::Result::ok();
    }

    juce::Result MappingFile::takeMapping (const juce::ValueTree& tree, size_t documentSize, juce::ValueTree& destination, Problem* problem)
    {
        // Any root is a mapping, as it always was, except a backup's: loaded as one mode it would
        // give channel 1 and value 0 everywhere.
        if (BackupFile::isBackup (tree))
            return refusedAs (problem, Problem::notAMapping, refused ("The file is a backup of every mode: Import All takes it."));

        for (const auto& check : { checkControlValues (tree), checkOptions (tree) })
            if (check.failed())
                return refusedAs (problem, Problem::damaged, check);

        const auto sizes = checkSizes (tree, documentSize);

        if (sizes.failed())
            return refusedAs (problem, Problem::notAMapping, sizes);

        destination = tree;
        return juce::Result::ok();
    }

    juce::Result MappingFile::checkControls (const juce::ValueTree& map)
    {
        return checkControlValues (map);
    }

    bool MappingFile::hasUsableControls (const juce::ValueTree& map)
    {
        return checkControlValues (map).wasOk();
    }

    bool MappingFile::isUsableChannel (const juce::var& property) { return isWholeNumberIn (property, 1, 16); }
    bool MappingFile::isUsableValue (const juce::var& property)   { return isWholeNumberIn (property, 0, 127); }

    juce::File MappingFile::withExtension (const juce::File& file, const juce::String& extension)
    {
        if (file == juce::File())
            return file;

        // Blanks around a typed name are slips. ".ZELMO" is the extension as typed, written in
        // lower case: the Load chooser lists "*.zelmo", letter case included on Linux.
        const auto name = file.getFileName().trim();

        if (name.isEmpty())
            return {};

        const auto base = name.endsWithIgnoreCase (extension) ? name.dropLastCharacters (extension.length()) : name;
        return file.getParentDirectory().getChildFile (base + extension);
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
