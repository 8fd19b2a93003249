#include "InstanceHandover.h"

#include <algorithm>
#include <cerrno>

#if JUCE_LINUX
 #include <fcntl.h>
 #include <poll.h>
 #include <sys/file.h>
 #include <sys/socket.h>
 #include <sys/stat.h>
 #include <sys/un.h>
 #include <unistd.h>
#endif

namespace
{
    constexpr int maxCommandLineBytes = 4096;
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
/** Waits on the socket without a time-out; stop() wakes it through a pipe. */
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
                handle (readCommandLine (connection));

            ::close (connection);
        }
    }

    static juce::String readCommandLine (int connection)
    {
        juce::MemoryBlock data;
        char buffer[512];

        for (;;)
        {
            // A sender that stalls holds up the next hand-over for a second at most.
            pollfd entry { connection, POLLIN, 0 };

            if (poll (&entry, 1, 1000) <= 0)
                break;

            const auto n = ::read (connection, buffer, sizeof (buffer));

            if (n <= 0 || data.getSize() + (size_t) n > (size_t) maxCommandLineBytes)
                break;

            data.append (buffer, (size_t) n);
        }

        return data.toString();
    }

    void handle (const juce::String& commandLine)
    {
        juce::MessageManager::callAsync ([r = receiver, commandLine] { r (commandLine); });
    }

    const int fd;
    int wakePipe[2] { -1, -1 };
    Receiver receiver;
};
#else
class InstanceHandover::Listener {};
#endif

InstanceHandover::InstanceHandover (const juce::String& programName)
    : name (programName), folder (getRuntimeFolder())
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
juce::File InstanceHandover::getLockFile() const   { return folder == juce::File() ? juce::File() : folder.getChildFile (name + ".lock"); }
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

    if (lockFd >= 0 || ! makeAddress (getSocketFile(), address))
        return Claim::unguarded;

    lockFd = open (getLockFile().getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);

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
    stop();

    if (socketFd >= 0)
        listener = std::make_unique<Listener> (socketFd, std::move (receiver));
   #else
    juce::ignoreUnused (receiver);
   #endif
}

void InstanceHandover::stop()
{
    listener.reset();
}

bool InstanceHandover::sendToRunningInstance (const juce::String& commandLine) const
{
   #if JUCE_LINUX
    sockaddr_un address;

    if (! makeAddress (getSocketFile(), address))
        return false;

    // The first instance binds its socket right after taking the lock: a start in between
    // finds no socket yet, so try for a moment.
    for (int attempt = 0; attempt < 40; ++attempt)
    {
        const auto fd = socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

        if (fd < 0)
            return false;

        if (connect (fd, (const sockaddr*) &address, sizeof (address)) == 0)
        {
            const auto text = commandLine.toStdString().substr (0, (size_t) maxCommandLineBytes);
            const auto sent = text.empty() || send (fd, text.data(), text.size(), MSG_NOSIGNAL) == (ssize_t) text.size();
            ::close (fd);
            return sent;
        }

        ::close (fd);
        juce::Thread::sleep (50);
    }
   #else
    juce::ignoreUnused (commandLine);
   #endif

    return false;
}
