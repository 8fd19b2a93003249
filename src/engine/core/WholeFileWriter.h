#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace zelmo
{
    /** Replaces a file's contents whole or not at all, for the mapping files and the settings:
        the bytes go to a temporary file beside the target, which replaces it only once it is
        written, synced and checked. */
    class WholeFileWriter
    {
    public:
        /** A check of the written temporary file before it replaces the target. */
        using Check = std::function<bool (const juce::File& written)>;

        /** Writes the bytes over the target. Only a regular file is replaced, or a new one made:
            a folder, a FIFO, a device or a socket is refused. A symbolic link is written through
            (its target is replaced, the link stays) only under the kernel's rule for protected
            links: in a world-writable sticky folder (/tmp) only a link of this user's or of the
            folder's owner; the end of the chain is then replaced by rename, which follows no
            further link. The new file keeps the old one's permissions; the folder is synced after
            the rename. Fails with the reason, in the system's words where it gives any, leaving
            the old file as it was and nothing beside it. */
        static juce::Result write (const juce::File& target, const void* data, size_t size, const Check& check = {});

        /** Whether a file can be made and written beside the target: a throw-away file is written
            there and deleted again; the target itself is never touched. False for a folder in
            the target's place. */
        static bool canWriteBeside (const juce::File& target);

        /** Whether the file, at the end of its links, is a regular one: reading anything else
            (a FIFO, a device) could block for ever or never end. */
        static bool isRegularFile (const juce::File&);

        /** The file that writing to this one changes: the end of its chain of symbolic links. */
        static juce::File resolveLinks (const juce::File&);
    };
}
