#include "WholeFileWriter.h"

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <cstdio>
 #include <cstring>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace zelmo
{
    namespace
    {
        constexpr int maxLinksFollowed = 40;   // as the kernel's own limit

        const juce::String folderInTheWay ("it is a folder");

       #if ! JUCE_WINDOWS
        // The system's reason for the last failure of a call that sets errno.
        juce::String lastErrorText()
        {
            return juce::String (std::strerror (errno));
        }
       #endif

        /** Writes all bytes with no buffer between us and the file, so a full disk shows here and
            not as a short file that looks whole. */
        juce::Result writeAll (juce::FileOutputStream& out, const juce::File& file, const char* data, size_t size)
        {
            size_t written = 0;

            for (int attempt = 0; attempt < 4 && written < size; ++attempt)
            {
                if (out.write (data + written, size - written))
                    return juce::Result::ok();

                if (out.getStatus().failed())
                    return out.getStatus();

                // A short write says nothing; the next one gives the reason (ENOSPC, EFBIG).
                const auto now = (size_t) juce::jmax ((juce::int64) 0, file.getSize());

                if (now <= written)
                    break;

                written = now;
            }

            return juce::Result::fail ("the disk is full");
        }

        void syncFolder (const juce::File& folder)
        {
           #if JUCE_WINDOWS
            juce::ignoreUnused (folder);   // NTFS journals the rename itself
           #else
            const auto fd = open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

            if (fd >= 0)
            {
                fsync (fd);
                close (fd);
            }
           #endif
        }
    }

    juce::File WholeFileWriter::resolveLinks (const juce::File& file)
    {
        auto resolved = file;

        for (int i = 0; i < maxLinksFollowed && resolved.isSymbolicLink(); ++i)
            resolved = resolved.getLinkedTarget();

        return resolved;
    }

    bool WholeFileWriter::canWriteBeside (const juce::File& target)
    {
        const auto resolved = resolveLinks (target);

        if (resolved.isDirectory() || ! resolved.getParentDirectory().createDirectory())
            return false;

        if (resolved.exists() && ! resolved.hasWriteAccess())
            return false;

        // Whether the folder takes new files; whether the disk has room is the real write's business.
        const juce::TemporaryFile probe (resolved);   // deleted again when it goes
        return juce::FileOutputStream (probe.getFile(), 0).openedOk();
    }

    juce::Result WholeFileWriter::write (const juce::File& target, const void* data, size_t size, const Check& check)
    {
        const auto resolved = resolveLinks (target);

        if (resolved.isSymbolicLink())
            return juce::Result::fail ("too many symbolic links");

        // ReplaceFile under Wine takes a folder, contents and all; rename on Linux refuses only a
        // folder that is not empty.
        if (resolved.isDirectory())
            return juce::Result::fail (folderInTheWay);

        const juce::TemporaryFile temp (resolved);   // beside the file; deleted unless moved over it

        {
            juce::FileOutputStream out (temp.getFile(), 0);

            if (! out.openedOk())
                return out.getStatus().failed() ? out.getStatus() : juce::Result::fail ("cannot create a file there");

            if (const auto written = writeAll (out, temp.getFile(), static_cast<const char*> (data), size); written.failed())
                return written;

            out.flush();   // fsync

            if (out.getStatus().failed())
                return out.getStatus();
        }

        if (temp.getFile().getSize() != (juce::int64) size)
            return juce::Result::fail ("the disk is full");

       #if ! JUCE_WINDOWS
        // The new file takes the old one's permissions (a file kept private stays private).
        struct stat old {};

        if (stat (resolved.getFullPathName().toRawUTF8(), &old) == 0
             && chmod (temp.getFile().getFullPathName().toRawUTF8(), old.st_mode & 07777) != 0)
            return juce::Result::fail (lastErrorText());
       #endif

        if (check != nullptr && ! check (temp.getFile()))
            return juce::Result::fail ("the written file did not read back whole");

       #if JUCE_WINDOWS
        // ReplaceFile keeps the old file's attributes and security. One attempt: JUCE's
        // overwriteTargetFileWithTemporary would retry for half a second.
        if (! temp.getFile().replaceFileIn (resolved))
            return juce::Result::fail ("the old file could not be replaced");
       #else
        if (std::rename (temp.getFile().getFullPathName().toRawUTF8(), resolved.getFullPathName().toRawUTF8()) != 0)
            return juce::Result::fail (lastErrorText());
       #endif

        syncFolder (resolved.getParentDirectory());
        return juce::Result::ok();
    }
}
