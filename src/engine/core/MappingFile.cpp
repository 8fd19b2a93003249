#include "MappingFile.h"

#include "StrictXml.h"

#include <model/ModelIds.h>

namespace
{
    juce::XmlElement::TextFormat fileFormat()
    {
        juce::XmlElement::TextFormat format;
        format.customEncoding = "UTF-8";
        format.lineWrapLength = 60;
        format.newLineChars = "\r\n";
        return format;
    }

    bool isWholeNumberIn (const juce::var& property, int lowest, int highest)
    {
        const auto text = property.toString();

        if (text.isEmpty() || text.length() > 3 || ! text.containsOnly ("0123456789"))
            return false;

        const auto number = text.getIntValue();
        return number >= lowest && number <= highest;
    }

    // Reads at most limit + 1 bytes, so a file growing under us is still caught.
    bool readCapped (const juce::File& source, juce::int64 limit, juce::MemoryBlock& data)
    {
        juce::FileInputStream in (source);

        if (! in.openedOk())
            return false;

        in.readIntoMemoryBlock (data, (ssize_t) limit + 1);
        return (juce::int64) data.getSize() <= limit && ! in.getStatus().failed();
    }
}

juce::String MappingFile::toText (const juce::ValueTree& map)
{
    if (const auto xml = map.createXml())
        return xml->toString (fileFormat());

    return {};
}

juce::Result MappingFile::write (const juce::ValueTree& map, const juce::File& target)
{
    const auto failure = juce::Result::fail ("Failed to write mapping file");
    const auto text = toText (map);

    // A folder of that name is never replaced: ReplaceFile under Wine takes it, contents and all.
    if (text.isEmpty() || target.isDirectory())
        return failure;

    const auto size = text.getNumBytesAsUTF8();
    const juce::TemporaryFile temp (target);   // beside the target; deleted unless moved over it

    {
        // Unbuffered, and the size checked once closed: JUCE's buffered stream reports a
        // short write (a full disk) as success, which would put half a file over the old one.
        juce::FileOutputStream out (temp.getFile(), 0);

        if (! out.openedOk() || ! out.write (text.toRawUTF8(), size))
            return failure;

        out.flush();   // fsync

        if (out.getStatus().failed())
            return failure;
    }

    // One attempt: overwriteTargetFileWithTemporary would retry for half a second.
    if (temp.getFile().getSize() != (juce::int64) size || ! temp.getFile().replaceFileIn (target))
        return failure;

    return juce::Result::ok();
}

namespace
{
    juce::ValueTree refuse (juce::String* reason, const juce::String& why)
    {
        if (reason != nullptr)
            *reason = why;

        return {};
    }

    // A refused number as the user is shown it: short, on one line.
    juce::String shown (const juce::var& property)
    {
        const auto text = property.toString().replaceCharacters ("\r\n\t", "   ");
        return (text.length() > 12 ? text.substring (0, 12) + "..." : text).quoted();
    }

    const juce::String tooLarge ("the file is larger than 1 MiB, far more than a mapping");
}

juce::ValueTree MappingFile::read (const juce::File& source, juce::String* reason)
{
    if (source.isDirectory())
        return refuse (reason, "it is a folder");

    if (! source.existsAsFile())
        return refuse (reason, "the file does not exist");

    if (source.getSize() > maxFileSize)
        return refuse (reason, tooLarge);

    juce::MemoryBlock data;

    if (! readCapped (source, maxFileSize, data))
        return refuse (reason, (juce::int64) data.getSize() > maxFileSize ? tooLarge : juce::String ("the file cannot be read"));

    return fromData (data.getData(), data.getSize(), reason);
}

juce::ValueTree MappingFile::fromData (const void* data, size_t size, juce::String* reason)
{
    if (size > (size_t) maxFileSize)
        return refuse (reason, tooLarge);

    if (size == 0)
        return refuse (reason, "the file is empty");

    // Parsed from text, not from the file, so a document cannot pull in other files. The
    // bytes get a terminator: given a byte-order mark alone, JUCE reads one byte past them.
    juce::MemoryBlock terminated (size + 1, true);
    terminated.copyFrom (data, 0, size);
    const auto text = juce::String::createStringFromData (terminated.getData(), (int) size);
    const auto xml = StrictXml::parse (text);

    if (xml == nullptr)
        return refuse (reason, "it is not well-formed XML, or it declares a document type");

    auto tree = juce::ValueTree::fromXml (*xml);

    if (! tree.isValid())
        return refuse (reason, "it is not well-formed XML, or it declares a document type");

    if (StrictXml::hasRepeatedProperty (tree))
        return refuse (reason, "an element has the same attribute twice");

    if (const auto unusable = findUnusableControl (tree); unusable.isNotEmpty())
        return refuse (reason, unusable);

    return tree;
}

bool MappingFile::hasUsableControls (const juce::ValueTree& map)
{
    return findUnusableControl (map).isEmpty();
}

juce::String MappingFile::findUnusableControl (const juce::ValueTree& map)
{
    const Mapping mapping (map);

    for (int id = 1; id <= 8; ++id)
    {
        const auto control = mapping.getControlById (id);

        if (! control.isValid())
            continue;

        const auto prefix = "control " + juce::String (id) + ": ";

        if (control.hasProperty (ModelIds::chan) && ! isWholeNumberIn (control[ModelIds::chan], 1, 16))
            return prefix + "channel " + shown (control[ModelIds::chan]) + " is not 1 to 16";

        if (control.hasProperty (ModelIds::value) && ! isWholeNumberIn (control[ModelIds::value], 0, 127))
            return prefix + "value " + shown (control[ModelIds::value]) + " is not 0 to 127";
    }

    return {};
}

juce::ValueTree MappingFile::withModeNames (const juce::ValueTree& map, Mode mode)
{
    juce::ValueTree result (map.getType());
    result.setProperty (ModelIds::mode, shortModeName (mode), nullptr);
    result.setProperty (ModelIds::name, modeDisplayName (mode), nullptr);

    for (int i = 0; i < map.getNumProperties(); ++i)
    {
        const auto name = map.getPropertyName (i);

        if (name != ModelIds::mode && name != ModelIds::name)
            result.setProperty (name, map[name], nullptr);
    }

    for (const auto& child : map)
        result.appendChild (child.createCopy(), nullptr);

    return result;
}
