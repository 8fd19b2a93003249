#pragma once

#include <midi/LiveListener.h>
#include <model/ConfigMessage.h>

#include <atomic>
#include <functional>

namespace zelmo::cli
{
    /** zelmo monitor's listener: one input port, one line per incoming message, read against
        a configuration (the raw bytes, the button whose assignment sends it or "-", the message
        in words; or one JSON object). The engine's LiveListener queues and matches the messages;
        run turns the message loop, which writes each line and flushes it at once. */
    class MidiMonitor
    {
    public:
        using LineWriter = std::function<void (const juce::String&)>;

        MidiMonitor (const ConfigMessage& configuration, bool json, LineWriter);
        ~MidiMonitor();

        /** Opens the input called exactly so (the one with the port's identifier, when it has
            one); fails with "<name>: could not open the input". */
        juce::Result open (const MidiPortInfo& port);

        enum class End { count, time, stopped, portGone };

        /** Writes lines until count messages were written (count > 0), seconds passed
            (seconds > 0), stop became true, or the port left the system's list. */
        End run (int count, double seconds, const std::atomic<bool>& stop);

        /** Messages that arrived while the queue was full (the writer could not keep up). */
        int getNumDropped() const noexcept { return listener.getNumDropped(); }

        /** The line for one message that arrived elapsedMs after the start. */
        static juce::String formatLine (const ConfigMessage&, const juce::MidiMessage&, bool json, double elapsedMs);

        /** Plain lines start with the seconds since the start, "12.345<TAB>" (JSON has "time" always). */
        bool timestamps = false;

        /** Called after each line was written, with the time since its message arrived (benchmarks). */
        std::function<void (double latencyMs)> onLineWritten;

        static constexpr int queueSize = 4096;
        static constexpr int portCheckIntervalMs = 250;

    private:
        const ConfigMessage configuration;
        const bool json;
        LineWriter writeLine;
        LiveListener listener { queueSize, portCheckIntervalMs };
        double startMs = 0;
        int toWrite = 0;        // lines still wanted; 0 for no limit
        bool countReached = false;
        bool portGone = false;

        void write (const std::vector<LiveListener::Arrival>&);

        JUCE_DECLARE_NON_COPYABLE (MidiMonitor)
    };
}
