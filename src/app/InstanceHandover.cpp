/*
 * Passes the command line of a second start to the running instance over a Unix domain socket; on
 * other platforms listening does nothing and sending reports false. The listening end binds the
 * socket and gives it to a Listener, whose thread takes one connection at a time, reads until the
 * sender closes and posts the text to the message thread. The sending end connects, writes once
 * and closes, and that close ends the read. Both ends ask getSocketFile for the path, so they meet
 * only if it gives both the same answer.
 */
#include "InstanceHandover.h"

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <sys/socket.h>
 #include <sys/stat.h>
 #include <sys/un.h>
 #include <poll.h>
 #include <unistd.h>
 #define ZELMO_LOCAL_SOCKETS 1
#endif

namespace
{
    constexpr int maxCommandLineBytes = 4096;

   #if ZELMO_LOCAL_SOCKETS
    // False when the path and its terminating zero do not fit into sun_path.
    bool makeAddress (sockaddr_un& address)
    {
        const auto path = InstanceHandover::getSocketFile().getFullPathName().toStdString();
        address = {};
        address.sun_family = AF_UNIX;

        if (path.size() >= sizeof (address.sun_path))
            return false;

        std::copy (path.begin(), path.end(), address.sun_path);
        return true;
    }

    // Asks the kernel who is at the other end; a failed query counts as another user.
    bool isSameUser (int connection)
    {
       #if JUCE_LINUX
        ucred credentials {};
        socklen_t size = sizeof (credentials);
        return getsockopt (connection, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == getuid();
       #else
        uid_t uid = 0; gid_t gid = 0;
        return getpeereid (connection, &uid, &gid) == 0 && uid == getuid();
       #endif
    }
   #endif
}

#if ZELMO_LOCAL_SOCKETS
class InstanceHandover::Listener : private juce::Thread
{
public:
    Listener (int socketFd, Receiver r) : Thread ("Instance hand-over"), fd (socketFd), receiver (std::move (r))
    {
        startThread();
    }

    ~Listener() override
    {
        signalThreadShouldExit();
        // The thread stops before fd closes, because run still polls and accepts on it.
        stopThread (2000);
        ::close (fd);
        InstanceHandover::getSocketFile().deleteFile();
    }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            pollfd entry { fd, POLLIN, 0 };

            // The 100 ms limit lets the loop notice an exit request while nobody connects.
            if (poll (&entry, 1, 100) <= 0)
                continue;

            const auto connection = accept (fd, nullptr, nullptr);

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
            pollfd entry { connection, POLLIN, 0 };

            // A sender silent for a second ends the read; what has arrived so far is still used.
            if (poll (&entry, 1, 1000) <= 0)
                break;

            const auto n = ::read (connection, buffer, sizeof (buffer));

            // A chunk that would pass the limit is dropped whole: eight full chunks of 512 make
            // 4096 and fit, one more byte does not.
            if (n <= 0 || data.getSize() + (size_t) n > (size_t) maxCommandLineBytes)
                break;

            data.append (buffer, (size_t) n);
        }

        return data.toString();
    }

    void handle (const juce::String& commandLine)
    {
        // Receiver and text are captured by copy, since the Listener may be gone when the message
        // thread gets to the call.
        juce::MessageManager::callAsync ([r = receiver, commandLine] { r (commandLine); });
    }

    const int fd;
    Receiver receiver;
};
#else
// Still a complete type, which the unique_ptr needs to destroy it.
class InstanceHandover::Listener {};
#endif

InstanceHandover::InstanceHandover() = default;
InstanceHandover::~InstanceHandover() { stop(); }

juce::File InstanceHandover::getSocketFile()
{
    const auto runtime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});

    if (juce::File::isAbsolutePath (runtime) && juce::File (runtime).isDirectory())
        return juce::File (runtime).getChildFile ("vlarno-zelmo.sock");

    return juce::File::getSpecialLocation (juce::File::tempDirectory)
               .getChildFile ("vlarno-zelmo-" + juce::SystemStats::getLogonName() + ".sock");
}

void InstanceHandover::listen (Receiver receiver)
{
   #if ZELMO_LOCAL_SOCKETS
    // Must come before bind: a Listener deletes the socket file as it goes, which would remove the
    // new one.
    stop();
    sockaddr_un address;

    if (! makeAddress (address))
        return;

    const auto fd = socket (AF_UNIX, SOCK_STREAM, 0);

    if (fd < 0)
        return;

    // JUCE's lock says we are the only instance: whatever socket is there is stale.
    unlink (address.sun_path);
    // The socket file gets owner-only permissions. The mask is process-wide, so it is put back at
    // once.
    const auto oldMask = umask (0077);
    const auto bound = bind (fd, (const sockaddr*) &address, sizeof (address)) == 0;
    umask (oldMask);

    if (! bound || ::listen (fd, 4) != 0)
    {
        ::close (fd);
        return;
    }

    listener = std::make_unique<Listener> (fd, std::move (receiver));
   #else
    juce::ignoreUnused (receiver);
   #endif
}

void InstanceHandover::stop()
{
    // Without a listener no file is deleted, so a second start leaves the running instance's
    // socket alone.
    listener.reset();
}

bool InstanceHandover::sendToRunningInstance (const juce::String& commandLine)
{
   #if ZELMO_LOCAL_SOCKETS
    sockaddr_un address;

    if (! makeAddress (address))
        return false;

    const auto fd = socket (AF_UNIX, SOCK_STREAM, 0);

    if (fd < 0)
        return false;

    auto sent = connect (fd, (const sockaddr*) &address, sizeof (address)) == 0;

    if (sent)
    {
        const auto text = commandLine.toStdString().substr (0, (size_t) maxCommandLineBytes);
        // With an empty command line the connection alone is the message: the receiver gets an
        // empty string.
        sent = text.empty() || ::write (fd, text.data(), text.size()) == (ssize_t) text.size();
    }

    ::close (fd);
    return sent;
   #else
    juce::ignoreUnused (commandLine);
    return false;
   #endif
}
