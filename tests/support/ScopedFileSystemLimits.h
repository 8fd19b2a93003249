#pragma once

// Ways to make writes fail for real, for the tests of refused saves. Linux only: Windows
// (Wine, where the tests run as an administrator) offers neither; the tests skip there.

#include <juce_core/juce_core.h>

#if JUCE_WINDOWS

/** Stand-in: no way to drop rights here, so active stays false. */
struct ScopedOrdinaryUser
{
    bool active = false;
};

/** Stand-in: no per-file size limit here. */
struct ScopedFullDisk
{
    static constexpr bool available = false;
    explicit ScopedFullDisk (long) {}
};

/** Whether folder permissions fail to bind this process without ScopedOrdinaryUser. */
inline bool hasAdministratorRights() { return true; }

#else

#include <sys/fsuid.h>
#include <sys/resource.h>
#include <csignal>
#include <unistd.h>

/** This thread gets an ordinary user's file-system rights (CI runs as root, which would
    write into read-only folders): folder permissions then hold for the code under test. */
struct ScopedOrdinaryUser
{
    ScopedOrdinaryUser()
    {
        if (geteuid() == 0)
        {
            setfsuid (65534);
            active = setfsuid ((uid_t) -1) == 65534;
        }
    }

    ~ScopedOrdinaryUser()
    {
        if (active)
            setfsuid (0);
    }

    bool active = false;
};

/** The disk holds no more than limit bytes per file while this lives. */
struct ScopedFullDisk
{
    static constexpr bool available = true;

    explicit ScopedFullDisk (rlim_t limit)
    {
        std::signal (SIGXFSZ, SIG_IGN);
        getrlimit (RLIMIT_FSIZE, &saved);
        auto small = saved;
        small.rlim_cur = limit;
        setrlimit (RLIMIT_FSIZE, &small);
    }

    ~ScopedFullDisk() { setrlimit (RLIMIT_FSIZE, &saved); }

    rlimit saved {};
};

/** Whether folder permissions fail to bind this process without ScopedOrdinaryUser. */
inline bool hasAdministratorRights() { return geteuid() == 0; }

#endif

#if JUCE_LINUX
#include <sys/mount.h>

/** A real, small file system (tmpfs) mounted on a fresh folder for the test's lifetime, so a
    write runs into ENOSPC the way a full disk gives it. Needs root (CI runs as root);
    mounted stays false elsewhere and the test skips. */
struct ScopedSmallDisk
{
    explicit ScopedSmallDisk (int kilobytes)
    {
        folder.createDirectory();
        const auto sizeOption = "size=" + juce::String (kilobytes) + "k,mode=0777";
        mounted = mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", MS_NOSUID | MS_NODEV,
                         sizeOption.toRawUTF8()) == 0;
    }

    ~ScopedSmallDisk()
    {
        if (mounted)
            umount2 (folder.getFullPathName().toRawUTF8(), MNT_DETACH);

        folder.deleteRecursively();
    }

    /** Takes every free byte, with one file of filler: new files can still be made, but
        nothing written into them. */
    void fill()
    {
        juce::FileOutputStream filler (folder.getChildFile ("filler"), 0);
        const juce::MemoryBlock block (4096, true);

        while (filler.write (block.getData(), block.getSize())) {}
    }

    const juce::File folder = juce::File::createTempFile ("zelmo-small-disk");
    bool mounted = false;
};
#endif
