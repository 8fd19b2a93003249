#pragma once

#include <midi/MidiService.h>
#include <model/ConfigMessage.h>

#include <atomic>
#include <functional>
#include <vector>

namespace zelmo::cli
{
    /** zelmo monitor's listener: one input port, one line per incoming message, read against
        a configuration (the raw bytes, the button whose assignment sends it or "-", the message
        in words; or one JSON object). The MIDI thread only queues the message; the thread
        that calls run writes each line and flushes it at once. */
    class MidiMonitor : private juce::MidiInputCallback
    {
    public:
        using LineWriter = std::function<void (const juce::String&)>;

        MidiMonitor (const ConfigMessage& configuration, bool json, LineWriter);
        ~MidiMonitor() override;

        /** Opens the input called exactly so; fails with "<name>: could not open the input". */
        juce::Result open (const juce::String& portName);

        enum class End { count, time, stopped, portGone };

        /** Writes lines until count messages were written (count > 0), seconds passed
            (seconds > 0), stop became true, or the port left the system's list. */
        End run (int count, double seconds, const std::atomic<bool>& stop);

        /** Messages that arrived while the queue was full (the writer could not keep up). */
        int getNumDropped() const noexcept { return dropped.load(); }

        /** The line for one message that arrived elapsedMs after the start. */
        static juce::String formatLine (const ConfigMessage&, const juce::MidiMessage&, bool json, double elapsedMs);

        /** Called after each line was written, with the time since its message arrived (benchmarks). */
        std::function<void (double latencyMs)> onLineWritten;

    private:
        struct Arrival
        {
            juce::MidiMessage message;
            double arrivedMs = 0;
        };

        static constexpr int queueSize = 4096;

        const ConfigMessage configuration;
        const bool json;
        LineWriter writeLine;
        juce::String portName;
        std::unique_ptr<MidiInputPort> input;

        juce::AbstractFifo fifo { queueSize };
        std::vector<Arrival> queue;
        juce::WaitableEvent arrived;
        std::atomic<int> dropped { 0 };
        double startMs = 0;

        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override;
        int writePending (int limit);

        JUCE_DECLARE_NON_COPYABLE (MidiMonitor)
    };
}
