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

       #if JUCE_WINDOWS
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
       #endif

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

   #if ! JUCE_WINDOWS
    namespace
    {
        juce::String parentOf (const std::string& path)
        {
            const auto slash = path.find_last_of ('/');
            return slash == std::string::npos ? juce::String (".") : slash == 0 ? juce::String ("/") : juce::String (path.substr (0, slash));
        }

        /** Only a regular file is replaced: a FIFO, a device or a socket would become a plain file
            (and a program reading the FIFO would never hear of it). */
        juce::Result checkReplaceable (const struct stat& info)
        {
            if (S_ISREG (info.st_mode))
                return juce::Result::ok();

            if (S_ISDIR (info.st_mode))
                return juce::Result::fail (folderInTheWay);

            if (S_ISFIFO (info.st_mode))
                return juce::Result::fail ("it is a named pipe, not a regular file");

            if (S_ISCHR (info.st_mode) || S_ISBLK (info.st_mode))
                return juce::Result::fail ("it is a device, not a regular file");

            if (S_ISSOCK (info.st_mode))
                return juce::Result::fail ("it is a socket, not a regular file");

            return juce::Result::fail ("it is not a regular file");
        }

        /** Follows the chain of symbolic links from the path to the file a write replaces, under the
            rule the kernel applies to protected links: a link in a world-writable sticky folder
            (/tmp) is followed only when it belongs to this user or to the folder's owner. Renaming
            over the end of the chain ourselves would bypass that rule, and another user's link in
            /tmp would make us replace a file of ours it points to. */
        juce::Result findFinalTarget (const juce::File& target, std::string& finalPath, struct stat& finalInfo, bool& exists)
        {
            auto path = target.getFullPathName().toStdString();

            for (int followed = 0;; ++followed)
            {
                struct stat info {};

                if (lstat (path.c_str(), &info) != 0)
                {
                    if (errno != ENOENT)
                        return juce::Result::fail (lastErrorText());

                    finalPath = path;
                    exists = false;
                    return juce::Result::ok();
                }

                if (! S_ISLNK (info.st_mode))
                {
                    finalPath = path;
                    finalInfo = info;
                    exists = true;
                    return checkReplaceable (info);
                }

                if (followed == maxLinksFollowed)
                    return juce::Result::fail ("too many symbolic links");

                const auto folder = parentOf (path);
                struct stat folderInfo {};

                if (stat (folder.toRawUTF8(), &folderInfo) == 0 && (folderInfo.st_mode & S_ISVTX) != 0
                     && (folderInfo.st_mode & S_IWOTH) != 0 && info.st_uid != geteuid() && info.st_uid != folderInfo.st_uid)
                    return juce::Result::fail ("it is a symbolic link in the shared folder " + folder
                                               + " that belongs to another user");

                char linked[4096];
                const auto length = readlink (path.c_str(), linked, sizeof (linked) - 1);

                if (length < 0)
                    return juce::Result::fail (lastErrorText());

                const std::string next (linked, (size_t) length);
                path = next.rfind ('/', 0) == 0 ? next : folder.toStdString() + "/" + next;
            }
        }

        /** Writes every byte to a new file of ours: made here (never one found there, nor through
            a link), with no buffer between us and the disk, then synced. */
        juce::Result writeNewFile (const juce::File& file, const void* data, size_t size, mode_t mode)
        {
            const auto fd = open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);

            if (fd < 0)
                return juce::Result::fail (lastErrorText());

            auto result = juce::Result::ok();
            const auto* bytes = static_cast<const char*> (data);

            for (size_t written = 0; written < size && result.wasOk();)
            {
                const auto n = ::write (fd, bytes + written, size - written);

                if (n > 0)
                    written += (size_t) n;
                else if (n < 0 && errno != EINTR)
                    result = juce::Result::fail (lastErrorText());
                else if (n == 0)
                    result = juce::Result::fail ("the disk is full");
            }

            if (result.wasOk() && fsync (fd) != 0)
                result = juce::Result::fail (lastErrorText());

            if (close (fd) != 0 && result.wasOk())
                result = juce::Result::fail (lastErrorText());

            return result;
        }
    }
   #endif

    juce::File WholeFileWriter::resolveLinks (const juce::File& file)
    {
        auto resolved = file;

        for (int i = 0; i < maxLinksFollowed && resolved.isSymbolicLink(); ++i)
            resolved = resolved.getLinkedTarget();

        return resolved;
    }

    bool WholeFileWriter::isRegularFile (const juce::File& file)
    {
       #if JUCE_WINDOWS
        return file.existsAsFile();
       #else
        struct stat info {};
        return stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
       #endif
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
       #if JUCE_WINDOWS
        const auto resolved = resolveLinks (target);

        if (resolved.isSymbolicLink())
            return juce::Result::fail ("too many symbolic links");

        // ReplaceFile under Wine takes a folder, contents and all.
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

        if (check != nullptr && ! check (temp.getFile()))
            return juce::Result::fail ("the written file did not read back whole");

        // ReplaceFile keeps the old file's attributes and security. One attempt: JUCE's
        // overwriteTargetFileWithTemporary would retry for half a second.
        if (! temp.getFile().replaceFileIn (resolved))
            return juce::Result::fail ("the old file could not be replaced");

        syncFolder (resolved.getParentDirectory());
        return juce::Result::ok();
       #else
        std::string finalPath;
        struct stat old {};
        bool exists = false;

        if (const auto found = findFinalTarget (target, finalPath, old, exists); found.failed())
            return found;

        const juce::File resolved (juce::String (finalPath.c_str()));
        const juce::TemporaryFile temp (resolved);   // beside the file; deleted unless moved over it

        // Private while it is written; a new file then has what the umask leaves of 0644, as
        // JUCE's files do.
        if (const auto written = writeNewFile (temp.getFile(), data, size, exists ? 0600 : 0644); written.failed())
            return written;

        // The new file takes the old one's permissions (a file kept private stays private).
        if (exists && chmod (temp.getFile().getFullPathName().toRawUTF8(), old.st_mode & 07777) != 0)
            return juce::Result::fail (lastErrorText());

        if (check != nullptr && ! check (temp.getFile()))
            return juce::Result::fail ("the written file did not read back whole");

        // rename replaces the directory entry itself and follows no link: whatever took the
        // name since is replaced, never written through.
        if (std::rename (temp.getFile().getFullPathName().toRawUTF8(), finalPath.c_str()) != 0)
            return juce::Result::fail (lastErrorText());

        syncFolder (resolved.getParentDirectory());
        return juce::Result::ok();
       #endif
    }
}
