#pragma once

#include "MidiService.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <vector>

/** The controller's MIDI input while the editor tests it: open only between open and close
    (an open input is not shared with other programs on every system). Messages arrive on a
    MIDI thread, which only queues them (a fixed queue that never waits: a burst beyond it is
    dropped and counted) and asks the message thread to take them. The port is watched while
    open: when it leaves the system's list the input closes and onPortGone says so. */
class TestInput : private juce::MidiInputCallback,
                  private juce::AsyncUpdater,
                  private juce::Timer
{
public:
    TestInput();
    ~TestInput() override;

    /** Message thread: the messages queued since the last call, in order, and how many were
        dropped before them. */
    std::function<void (const std::vector<juce::MidiMessage>&, int dropped)> onMessages;

    /** Message thread: the port went away and the input was closed. */
    std::function<void()> onPortGone;

    /** Opens the input called exactly so; fails with "No device selected" or
        "<name>: could not open its input". */
    juce::Result open (const juce::String& portName);
    void close();

    bool isOpen() const noexcept { return port != nullptr; }
    juce::String getPortName() const { return portName; }

    static constexpr int queueSize = 512;

    /** How often the port list is read while open. */
    static constexpr int portCheckIntervalMs = 500;

private:
    std::unique_ptr<MidiInputPort> port;
    juce::String portName;

    juce::AbstractFifo fifo { queueSize };
    std::vector<juce::MidiMessage> queue;
    std::atomic<int> dropped { 0 };

    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override;
    void handleAsyncUpdate() override;
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE (TestInput)
};
