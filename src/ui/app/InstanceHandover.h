#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace zelmo
{
    /** One running instance per settings file: a lock file beside it and a local socket in the
        user's runtime folder. A second start hands its command line to the first over the socket
        and ends; one that cannot reach it (another runtime folder) says who holds the settings.
        JUCE's own lock is one file for the whole machine, and its hand-over does nothing on Linux. */
    class InstanceHandover
    {
    public:
        /** Runs a hand-over on the message thread; false leaves it untaken (the new start then
            waits for the lock). */
        using Receiver = std::function<bool (const juce::String& commandLine)>;

        /** name: the program's, "vlarno-zelmo" or "zelmo-demo"; each has its own lock and socket.
            lockFile: where the lock is, beside the settings file in use, so that two editors never
            share one settings file whatever their runtime folders; File() puts it in the runtime
            folder (name + ".lock"). */
        explicit InstanceHandover (const juce::String& name, const juce::File& lockFile = {});
        ~InstanceHandover();

        enum class Claim
        {
            first,          // we hold the lock and listen on the socket
            taken,          // another instance of this user runs (and, from claimOrHandOver, took the command line)
            unguarded,      // no private folder or no lock: run without the check
            refused         // claimOrHandOver: another holds the lock and took nothing; the reason says why
        };

        /** Takes the lock and binds the socket at once, so hand-overs queue in the kernel until
            listen() starts taking them. */
        Claim claim();

        /** A start: claim(), and where another instance holds the lock, the command line handed to
            it. One that does not take it (it is quitting) is waited for, up to waitMs in all: its
            lock is free once it has ended, and this start then goes on as the first. */
        Claim claimOrHandOver (const juce::String& commandLine, juce::String& reason, int waitMs = 4000);

        /** Starts taking hand-overs from the same user; the receiver runs on the message thread. */
        void listen (Receiver);

        /** Stops taking hand-overs, and closes and removes the socket: a start from now on finds
            no one to hand over to and waits for the lock instead. The lock is kept to the end. */
        void stop();

        /** True when a running instance took the command line: read it whole and ran the receiver
            on its message thread. Tries for up to timeoutMs in all. */
        bool sendToRunningInstance (const juce::String& commandLine, int timeoutMs = 3000) const;

        juce::File getSocketFile() const;
        juce::File getLockFile() const;

        /** $XDG_RUNTIME_DIR when it is a private folder of ours, else <temp>/vlarno-zelmo-<uid>
            made with mode 0700; none when neither is private to this user. */
        static juce::File getRuntimeFolder();

        /** The one main() claimed, so the application can listen on it; null if none. */
        static InstanceHandover* getClaimed();

    private:
        class Listener;

        /** One try: connect, send, wait for the answer until the deadline (a millisecond counter). */
        bool handOverOnce (const juce::String& commandLine, juce::uint32 deadline) const;

        /** Who holds the lock, as its holder wrote it: "process 1234", or empty. */
        juce::String describeHolder() const;

        const juce::String name;
        const juce::File folder;
        const juce::File lockBesideSettings;
        int lockFd = -1;
        int socketFd = -1;
        std::unique_ptr<Listener> listener;

        JUCE_DECLARE_NON_COPYABLE (InstanceHandover)
    };
}
