#pragma once

#include "ButtonLights.h"
#include "MidiService.h"

#include <model/MessageMatcher.h>

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

namespace zelmo
{
    /** One MIDI input listened to live and read against a configuration: the editor's Test and
        zelmo monitor. Open only between open and close (an open input is not shared with other
        programs on every system). The MIDI thread only queues each message (a fixed queue that
        never waits) and asks the message thread to take them; a burst beyond the queue is
        dropped and counted, and what it leaves behind (the last message, and whether each note
        and controller was last switched on or off) is kept in atomics, so the lights end right
        however much was dropped. The message thread matches every message to the buttons whose
        assignment sends it, moves the lights, words the status and hands the messages on. The
        port is watched while open: when it leaves the system's list the input closes and
        onPortGone says so. */
    class LiveListener : private juce::MidiInputCallback,
                         private juce::AsyncUpdater,
                         private juce::Timer
    {
    public:
        /** queueSize messages wait for the message thread; the port list is read every
            portCheckIntervalMs while open. */
        LiveListener (int queueSize, int portCheckIntervalMs);
        ~LiveListener() override;

        /** What came, and which buttons of the configuration send it. */
        struct Arrival
        {
            juce::MidiMessage message;
            double arrivedMs = 0;   // juce::Time::getMillisecondCounterHiRes on the MIDI thread
            MessageMatcher::Match match;
        };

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
            friend class LiveListener;
            const LiveListener* input = nullptr;
        };

        /** Asked on the message thread each time messages came: the configuration they are read
            against (the editor's follows the user's edits). Unset: an empty one. */
        std::function<ConfigMessage()> getConfiguration;

        /** Message thread: the messages queued since the last call, in order and matched; after a
            burst beyond the queue also what it left behind (null otherwise). */
        std::function<void (const std::vector<Arrival>&, const Overflow*)> onMessages;

        /** Message thread: the port went away and the input was closed. */
        std::function<void (const juce::String& portName)> onPortGone;

        /** Message thread: the status text changed. */
        std::function<void()> onStatusChanged;

        /** Opens the input called exactly so; fails with "No device selected" or
            "<name>: could not open its input". */
        juce::Result open (const juce::String& portName);

        /** The same for one unit: the input with the port's identifier (by name without one). */
        juce::Result open (const MidiPortInfo& input);
        void close();

        bool isOpen() const noexcept { return port != nullptr; }
        juce::String getPortName() const { return portName; }

        /** Every light out, and the status back to "Testing <port>: press a foot switch" while open:
            a light stands for what a message meant under the mapping it came with, so after a new
            mode, mapping or port it would point at a button that sent nothing. */
        void forgetLights();

        /** Messages dropped since open. */
        int getNumDropped() const noexcept { return droppedSinceOpen; }

        /** The Test's status line: "Testing <port>: press a foot switch", the last button message
            in words ("Button 3 · CC 20 · ch 1 · 127"), "<port> went away: Test is off", or why the
            input would not open ("No device selected: click Connect first"). */
        const juce::String& getStatusText() const noexcept { return statusText; }

        /** The buttons lit by what came; put out on open and close. */
        ButtonLights& getLights() noexcept { return lights; }

        const int portCheckIntervalMs;

    private:
        const int queueSize;
        std::unique_ptr<MidiInputPort> port;
        juce::String portName;
        MidiPortInfo unit;
        juce::String statusText;
        ButtonLights lights;
        int droppedSinceOpen = 0;

        struct Pending
        {
            juce::MidiMessage message;
            double arrivedMs = 0;
        };

        juce::AbstractFifo fifo { queueSize };
        std::vector<Pending> queue;
        std::atomic<int> dropped { 0 };

        // Written by the MIDI thread for every message: notes and controllers, on or off, by
        // [kind][channel - 1][number]; and the last short message, packed (size, then 3 bytes).
        std::array<std::atomic<bool>, 2 * 16 * 128> onStates {};
        std::atomic<juce::uint32> lastShortMessage { 0 };

        void remember (const juce::MidiMessage&);
        void show (const std::vector<Arrival>&, const Overflow*, const ConfigMessage&);
        void setStatus (const juce::String&);

        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override;
        void handleAsyncUpdate() override;
        void timerCallback() override;

        JUCE_DECLARE_NON_COPYABLE (LiveListener)
    };
}
