#include "InstanceHandover.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>

#if JUCE_LINUX
 #include <fcntl.h>
 #include <poll.h>
 #include <sys/file.h>
 #include <sys/socket.h>
 #include <sys/stat.h>
 #include <sys/un.h>
 #include <unistd.h>
#endif

namespace zelmo
{
    namespace
    {
        constexpr int maxCommandLineBytes = 4096;
        constexpr int handOverDeadlineMs = 1500;   // reading it and the message thread taking it
        constexpr char takenByte = 'k';
        InstanceHandover* claimedInstance = nullptr;

       #if JUCE_LINUX
        bool makeAddress (const juce::File& socketFile, sockaddr_un& address)
        {
            const auto path = socketFile.getFullPathName().toStdString();
            address = {};
            address.sun_family = AF_UNIX;

            if (path.empty() || path.size() >= sizeof (address.sun_path))
                return false;

            std::copy (path.begin(), path.end(), address.sun_path);
            return true;
        }

        bool isSameUser (int connection)
        {
            ucred credentials {};
            socklen_t size = sizeof (credentials);
            return getsockopt (connection, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == getuid();
        }

        /** A folder only this user can enter: not a link, ours, no rights for group or others. */
        bool isPrivateFolder (const juce::File& folder)
        {
            struct stat info {};

            return folder.getFullPathName().isNotEmpty()
                && lstat (folder.getFullPathName().toRawUTF8(), &info) == 0
                && S_ISDIR (info.st_mode) && info.st_uid == getuid() && (info.st_mode & 077) == 0;
        }
       #endif
    }

#if JUCE_LINUX
    /** Waits on the socket without a time-out; stop() wakes it through a pipe, also while it
        reads a hand-over or waits for the message thread to take it. */
    class InstanceHandover::Listener : private juce::Thread
    {
    public:
        // The name fits Linux's 15 characters: a longer one is dropped.
        Listener (int socketFd, Receiver r) : Thread ("Zelmo hand-over"), fd (socketFd), receiver (std::move (r))
        {
            if (pipe2 (wakePipe, O_CLOEXEC) == 0)
                startThread();
        }

        ~Listener() override
        {
            signalThreadShouldExit();

            if (wakePipe[1] >= 0)
            {
                const char stopByte = 0;
                [[maybe_unused]] const auto written = ::write (wakePipe[1], &stopByte, 1);
            }

            stopThread (2000);

            for (auto end : wakePipe)
                if (end >= 0)
                    ::close (end);
        }

    private:
        void run() override
        {
            while (! threadShouldExit())
            {
                pollfd entries[] { { fd, POLLIN, 0 }, { wakePipe[0], POLLIN, 0 } };

                if (poll (entries, 2, -1) < 0 || entries[1].revents != 0)
                    continue;

                if ((entries[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
                    return;

                const auto connection = accept4 (fd, nullptr, nullptr, SOCK_CLOEXEC);

                if (connection < 0)
                    continue;

                if (isSameUser (connection))
                    serve (connection);

                ::close (connection);
            }
        }

        /** Waits until the connection (or the wake pipe) has something, at most until the deadline. */
        bool waitFor (int connection, juce::uint32 deadline)
        {
            const auto left = (int) (deadline - juce::Time::getMillisecondCounter());

            if (left <= 0 || threadShouldExit())
                return false;

            pollfd entries[] { { connection, POLLIN, 0 }, { wakePipe[0], POLLIN, 0 } };
            return poll (entries, 2, left) > 0 && entries[1].revents == 0 && ! threadShouldExit();
        }

        // One deadline for the whole hand-over: a sender that trickles cannot hold up the next one.
        void serve (int connection)
        {
            const auto deadline = juce::Time::getMillisecondCounter() + handOverDeadlineMs;
            juce::MemoryBlock data;
            char buffer[512];

            for (;;)
            {
                if (! waitFor (connection, deadline))
                    return;   // cut off, or quitting: not taken

                const auto n = ::read (connection, buffer, sizeof (buffer));

                if (n == 0)
                    break;    // the sender's end of the command line

                if (n < 0 || data.getSize() + (size_t) n > (size_t) maxCommandLineBytes)
                    return;

                data.append (buffer, (size_t) n);
            }

            // Taken only once the message thread has run the receiver and it took it: a quit
            // that comes first leaves it unanswered, and the new start waits for the lock and
            // starts itself.
            struct Answer
            {
                juce::WaitableEvent handled;
                std::atomic<bool> taken { false };
            };

            auto answer = std::make_shared<Answer>();

            juce::MessageManager::callAsync ([r = receiver, commandLine = data.toString(), answer]
            {
                answer->taken = r (commandLine);
                answer->handled.signal();
            });

            while (! answer->handled.wait (20))
                if (threadShouldExit() || (int) (juce::Time::getMillisecondCounter() - deadline) >= 0)
                    return;

            if (answer->taken)
                [[maybe_unused]] const auto sent = ::send (connection, &takenByte, 1, MSG_NOSIGNAL);
        }

        const int fd;
        int wakePipe[2] { -1, -1 };
        Receiver receiver;
    };
#else
    class InstanceHandover::Listener {};
#endif

    InstanceHandover::InstanceHandover (const juce::String& programName, const juce::File& lockFile)
        : name (programName), folder (getRuntimeFolder()), lockBesideSettings (lockFile)
    {
    }

    InstanceHandover::~InstanceHandover()
    {
        stop();

        if (claimedInstance == this)
            claimedInstance = nullptr;

       #if JUCE_LINUX
        if (socketFd >= 0)
        {
            ::close (socketFd);
            unlink (getSocketFile().getFullPathName().toRawUTF8());
        }

        // The lock file stays: removing it would let a third start lock a file of its own
        // while a second still waits on this one.
        if (lockFd >= 0)
            ::close (lockFd);
       #endif
    }

    juce::File InstanceHandover::getSocketFile() const { return folder == juce::File() ? juce::File() : folder.getChildFile (name + ".sock"); }
    juce::File InstanceHandover::getLockFile() const
    {
        if (lockBesideSettings != juce::File())
            return lockBesideSettings;

        return folder == juce::File() ? juce::File() : folder.getChildFile (name + ".lock");
    }
    InstanceHandover* InstanceHandover::getClaimed()   { return claimedInstance; }

    juce::File InstanceHandover::getRuntimeFolder()
    {
       #if JUCE_LINUX
        const auto runtime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});

        if (juce::File::isAbsolutePath (runtime) && isPrivateFolder (juce::File (runtime)))
            return juce::File (runtime);

        const auto fallback = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getChildFile ("vlarno-zelmo-" + juce::String ((int) getuid()));

        // Made private from the start; one made by anybody else (or a link) is not used.
        mkdir (fallback.getFullPathName().toRawUTF8(), 0700);

        if (isPrivateFolder (fallback))
            return fallback;
       #endif

        return {};
    }

    InstanceHandover::Claim InstanceHandover::claim()
    {
       #if JUCE_LINUX
        sockaddr_un address;
        const auto lockFile = getLockFile();
        const auto canHandOver = makeAddress (getSocketFile(), address);

        // Without a runtime folder there is no hand-over, but the settings are still guarded.
        if (lockFd >= 0 || lockFile == juce::File() || (lockBesideSettings == juce::File() && ! canHandOver))
            return Claim::unguarded;

        lockFile.getParentDirectory().createDirectory();
        lockFd = open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);

        if (lockFd < 0)
            return Claim::unguarded;

        if (flock (lockFd, LOCK_EX | LOCK_NB) != 0)
        {
            const auto busy = errno == EWOULDBLOCK;
            ::close (lockFd);
            lockFd = -1;
            return busy ? Claim::taken : Claim::unguarded;
        }

        claimedInstance = this;

        // Who holds it, for a start that cannot hand over to us.
        const auto holder = "process " + juce::String ((int) getpid()) + "\n";

        if (ftruncate (lockFd, 0) == 0)
            [[maybe_unused]] const auto written = pwrite (lockFd, holder.toRawUTF8(), holder.getNumBytesAsUTF8(), 0);

        if (! canHandOver)
            return Claim::first;

        // We hold the lock: whatever socket is there is stale.
        unlink (address.sun_path);
        socketFd = socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

        if (socketFd >= 0 && (bind (socketFd, (const sockaddr*) &address, sizeof (address)) != 0 || ::listen (socketFd, 8) != 0))
        {
            ::close (socketFd);
            socketFd = -1;
        }

        return Claim::first;
       #else
        return Claim::unguarded;
       #endif
    }

    void InstanceHandover::listen (Receiver receiver)
    {
       #if JUCE_LINUX
        listener.reset();

        if (socketFd >= 0)
            listener = std::make_unique<Listener> (socketFd, std::move (receiver));
       #else
        juce::ignoreUnused (receiver);
       #endif
    }

    void InstanceHandover::stop()
    {
        listener.reset();

       #if JUCE_LINUX
        // A socket left listening would take a new start's hand-over into a backlog nobody reads.
        if (socketFd >= 0)
        {
            ::close (socketFd);
            socketFd = -1;
            unlink (getSocketFile().getFullPathName().toRawUTF8());
        }
       #endif
    }

    bool InstanceHandover::handOverOnce (const juce::String& commandLine, juce::uint32 deadline) const
    {
       #if JUCE_LINUX
        sockaddr_un address;

        if (! makeAddress (getSocketFile(), address))
            return false;

        const auto fd = socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

        if (fd < 0)
            return false;

        auto taken = false;

        if (connect (fd, (const sockaddr*) &address, sizeof (address)) == 0)
        {
            const auto text = commandLine.toStdString().substr (0, (size_t) maxCommandLineBytes);

            if (text.empty() || send (fd, text.data(), text.size(), MSG_NOSIGNAL) == (ssize_t) text.size())
            {
                shutdown (fd, SHUT_WR);   // the end of the command line

                const auto left = (int) (deadline - juce::Time::getMillisecondCounter());
                pollfd entry { fd, POLLIN, 0 };
                char answer = 0;
                taken = left > 0 && poll (&entry, 1, left) > 0 && ::read (fd, &answer, 1) == 1 && answer == takenByte;
            }
        }

        ::close (fd);
        return taken;
       #else
        juce::ignoreUnused (commandLine, deadline);
        return false;
       #endif
    }

    bool InstanceHandover::sendToRunningInstance (const juce::String& commandLine, int timeoutMs) const
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);

        // The first instance binds its socket right after taking the lock: a start in between
        // finds no socket yet, so try until the deadline.
        for (;;)
        {
            if (handOverOnce (commandLine, deadline))
                return true;

            if ((int) (juce::Time::getMillisecondCounter() - deadline) >= 0)
                return false;

            juce::Thread::sleep (50);
        }
    }

    InstanceHandover::Claim InstanceHandover::claimOrHandOver (const juce::String& commandLine, juce::String& reason, int waitMs)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, waitMs);

        // Until the deadline: hand over to a running instance, or, once it has ended, take its lock.
        for (;;)
        {
            const auto claimed = claim();

            if (claimed != Claim::taken)
                return claimed;

            if (handOverOnce (commandLine, deadline))
                return Claim::taken;

            if ((int) (juce::Time::getMillisecondCounter() - deadline) >= 0)
                break;

            juce::Thread::sleep (50);
        }

        const auto holder = describeHolder();
        reason = "another editor" + (holder.isNotEmpty() ? " (" + holder + ")" : juce::String())
               + " holds the lock " + getLockFile().getFullPathName()
               + (lockBesideSettings != juce::File() ? " of the settings " + lockBesideSettings.getSiblingFile (lockBesideSettings.getFileNameWithoutExtension()).getFullPathName()
                                                     : juce::String())
               + " but did not answer; not started";
        return Claim::refused;
    }

    juce::String InstanceHandover::describeHolder() const
    {
        // Read without following a link, and only the first line: the file is anyone's to write.
        const auto text = getLockFile().isSymbolicLink() ? juce::String() : getLockFile().loadFileAsString().upToFirstOccurrenceOf ("\n", false, false);
        return text.startsWith ("process ") && text.substring (8).containsOnly ("0123456789") && text.length() < 20 ? text : juce::String();
    }
}
