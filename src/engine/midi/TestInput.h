#pragma once

#include "MidiService.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

namespace zelmo
{
    /** The controller's MIDI input while the editor tests it: open only between open and close
        (an open input is not shared with other programs on every system). Messages arrive on a
        MIDI thread, which only queues them (a fixed queue that never waits) and asks the message
        thread to take them. A burst beyond the queue is dropped; what it leaves behind (the last
        message, and whether each note and controller was last switched on or off) is kept in
        atomics, so the screen ends right however much was dropped. The port is watched while
        open: when it leaves the system's list the input closes and onPortGone says so. */
    class TestInput : private juce::MidiInputCallback,
                      private juce::AsyncUpdater,
                      private juce::Timer
    {
    public:
        TestInput();
        ~TestInput() override;

        /** What a burst beyond the queue left behind. */
        class Overflow
        {
        public:
            int dropped = 0;
            juce::MidiMessage lastMessage;   // the last note, controller or program change that came

            /** Whether the last note (status 9) or controller (11) message for that channel and
                number switched it on; false for anything else. */
            bool isOn (int statusNibble, int channel, int number) const;

        private:
            friend class TestInput;
            const TestInput* input = nullptr;
        };

        /** Message thread: the messages queued since the last call, in order; after a burst beyond
            the queue also what it left behind (null otherwise). */
        std::function<void (const std::vector<juce::MidiMessage>&, const Overflow*)> onMessages;

        /** Message thread: the port went away and the input was closed. */
        std::function<void (const juce::String& portName)> onPortGone;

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

        // Written by the MIDI thread for every message: notes and controllers, on or off, by
        // [kind][channel - 1][number]; and the last short message, packed (size, then 3 bytes).
        std::array<std::atomic<bool>, 2 * 16 * 128> onStates {};
        std::atomic<juce::uint32> lastShortMessage { 0 };

        void remember (const juce::MidiMessage&);

        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override;
        void handleAsyncUpdate() override;
        void timerCallback() override;

        JUCE_DECLARE_NON_COPYABLE (TestInput)
    };
}
