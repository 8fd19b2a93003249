#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** One running instance per user and program name: a lock file and a local socket in the
    user's runtime folder. A second start hands its command line to the first over the socket
    and ends. JUCE's own lock is one file for the whole machine, and its hand-over does
    nothing on Linux. */
class InstanceHandover
{
public:
    using Receiver = std::function<void (const juce::String& commandLine)>;

    /** name: the program's, "vlarno-zelmo" or "zelmo-demo"; each has its own lock. */
    explicit InstanceHandover (const juce::String& name);
    ~InstanceHandover();

    enum class Claim
    {
        first,          // we hold the lock and listen on the socket
        taken,          // another instance of this user runs
        unguarded       // no private folder or no lock: run without the check
    };

    /** Takes the lock and binds the socket at once, so hand-overs queue in the kernel until
        listen() starts taking them. */
    Claim claim();

    /** Starts taking hand-overs from the same user; the receiver runs on the message thread. */
    void listen (Receiver);
    void stop();

    /** True when a running instance took the command line. */
    bool sendToRunningInstance (const juce::String& commandLine) const;

    juce::File getSocketFile() const;
    juce::File getLockFile() const;

    /** $XDG_RUNTIME_DIR when it is a private folder of ours, else <temp>/vlarno-zelmo-<uid>
        made with mode 0700; none when neither is private to this user. */
    static juce::File getRuntimeFolder();

    /** The one main() claimed, so the application can listen on it; null if none. */
    static InstanceHandover* getClaimed();

private:
    class Listener;

    const juce::String name;
    const juce::File folder;
    int lockFd = -1;
    int socketFd = -1;
    std::unique_ptr<Listener> listener;

    JUCE_DECLARE_NON_COPYABLE (InstanceHandover)
};
