#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** Hands a second start's command line to the running instance over a per-user local
    socket. JUCE's own hand-over does nothing on Linux, so the first window was never raised. */
class InstanceHandover
{
public:
    using Receiver = std::function<void (const juce::String& commandLine)>;

    InstanceHandover();
    ~InstanceHandover();

    /** Starts accepting hand-overs from the same user; the receiver runs on the message thread. */
    void listen (Receiver);
    void stop();

    /** True when a running instance took the command line. */
    static bool sendToRunningInstance (const juce::String& commandLine);

    /** The socket's path: in $XDG_RUNTIME_DIR, else a per-user name in the temp folder. */
    static juce::File getSocketFile();

private:
    class Listener;
    std::unique_ptr<Listener> listener;

    JUCE_DECLARE_NON_COPYABLE (InstanceHandover)
};
