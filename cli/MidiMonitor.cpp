/*
 * Carries MIDI messages from the input's callback to lines of text. The callback stamps each
 * message and puts it in a fixed-size queue; run, on its caller's thread, takes them out, formats
 * them and hands them to writeLine. The fifo keeps the indices for one writer and one reader, so
 * the two sides need no lock. open must succeed before run, because it sets the start time and the
 * port name that run relies on.
 */
#include "MidiMonitor.h"

#include "Commands.h"
#include "JsonOutput.h"
#include "JsonText.h"

#include <model/MessageMatcher.h>

namespace zelmo::cli
{
    namespace
    {
        double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

        juce::var orNull (int value, bool present)
        {
            return present ? juce::var (value) : juce::var();
        }
    }

    MidiMonitor::MidiMonitor (const ConfigMessage& c, bool j, LineWriter writer)
        : configuration (c), json (j), writeLine (std::move (writer)), queue ((size_t) queueSize)
    {
    }

    MidiMonitor::~MidiMonitor()
    {
        input.reset();   // stops the callbacks before the queue goes
    }

    juce::Result MidiMonitor::open (const juce::String& name)
    {
        portName = name;
        // Taken before the input is opened, so no message can arrive earlier than time zero.
        startMs = nowMs();
        input = MidiService::get().openInputNamed (name, *this);

        if (input == nullptr)
            return juce::Result::fail (name + ": could not open the input");

        input->start();
        return juce::Result::ok();
    }

    void MidiMonitor::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
    {
        // Stamped first, so time spent in the queue does not shift the time shown.
        const auto arrivedMs = nowMs();

        // MIDI thread: no waiting here. A full queue drops the message and counts it.
        const juce::AbstractFifo::ScopedWrite write (fifo, 1);

        // A single item never wraps round the end of the buffer, so the first block alone tells
        // whether there was room.
        if (write.blockSize1 < 1)
        {
            ++dropped;
            return;
        }

        queue[(size_t) write.startIndex1] = { message, arrivedMs };
        arrived.signal();
    }

    // Writes up to limit queued messages and returns how many; a limit of 0 or less empties the
    // queue.
    int MidiMonitor::writePending (int limit)
    {
        int written = 0;

        while (limit <= 0 || written < limit)
        {
            Arrival arrival;

            {
                // The inner scope gives the slot back before the line is formatted and written, so
                // slow output does not hold it.
                const juce::AbstractFifo::ScopedRead read (fifo, 1);

                if (read.blockSize1 < 1)
                    break;

                arrival = std::move (queue[(size_t) read.startIndex1]);
            }

            writeLine (formatLine (configuration, arrival.message, json, arrival.arrivedMs - startMs));
            ++written;

            // Passes on the delay in milliseconds from the message's arrival to its line being
            // written.
            if (onLineWritten)
                onLineWritten (nowMs() - arrival.arrivedMs);
        }

        return written;
    }

    MidiMonitor::End MidiMonitor::run (int count, double seconds, const std::atomic<bool>& stop)
    {
        // Counted from open, not from this call: 2.5 seconds ends at startMs + 2500. An endMs of 0
        // means no time limit.
        const auto endMs = seconds > 0 ? startMs + seconds * 1000.0 : 0.0;
        auto nextPortCheckMs = nowMs() + 250.0;
        int written = 0;

        for (;;)
        {
            // Passes on what is left of the count: with 5 wanted and 3 written, at most 2 more.
            // The return below keeps this above 0, which writePending would take as no limit.
            written += writePending (count > 0 ? count - written : 0);

            if (count > 0 && written >= count)
                return End::count;

            // Tested after the queue was written out, so messages that came before the stop are
            // still shown, within the count.
            if (stop.load())
                return End::stopped;

            const auto now = nowMs();

            if (endMs > 0 && now >= endMs)
                return End::time;

            // A controller unplugged takes its port with it; nothing tells an open input so.
            if (now >= nextPortCheckMs)
            {
                if (! MidiService::get().getInputNames().contains (portName))
                    return End::portGone;

                nextPortCheckMs = now + 250.0;
            }

            // Short slices: Ctrl+C only sets a flag, which is seen within one.
            auto waitMs = 20.0;

            // Shortens the last slice to end on time: with 7 ms left it waits 7, not 20. The floor
            // of 1 ms below keeps a fraction from making the loop spin.
            if (endMs > 0)
                waitMs = juce::jmin (waitMs, endMs - now);

            arrived.wait (juce::jmax (1.0, waitMs));
        }
    }

    // The plain form is bytes, buttons and description with tabs between; buttons 1 and 3 show as
    // "1,3" and no match as "-".
    juce::String MidiMonitor::formatLine (const ConfigMessage& configuration, const juce::MidiMessage& message,
                                          bool json, double elapsedMs)
    {
        const auto match = MessageMatcher::match (configuration, message);
        const auto bytes = toHexBytes (message.getRawData(), message.getRawDataSize());
        const auto words = MessageMatcher::describeMessage (message);

        if (! json)
        {
            juce::StringArray buttons;

            for (auto id : match.buttons)
                buttons.add (juce::String (id));

            return bytes + "\t" + (buttons.isEmpty() ? juce::String ("-") : buttons.joinIntoString (",")) + "\t" + words;
        }

        juce::Array<juce::var> buttons;

        for (auto id : match.buttons)
            buttons.add (id);

        auto object = JsonText::makeObject();
        // A borrowed pointer, valid as long as object holds the fields.
        auto* fields = object.getDynamicObject();
        fields->setProperty ("time", elapsedMs / 1000.0);
        fields->setProperty ("bytes", bytes);
        fields->setProperty ("button", orNull (match.getButton(), match.isMatched()));
        fields->setProperty ("buttons", buttons);
        fields->setProperty ("type", JsonOutput::typeName (match.statusNibble));
        // Channels count from 1, so 0 means none and gives null, while 0 is a valid number or
        // value and only a negative one gives null.
        fields->setProperty ("channel", orNull (match.channel, match.channel > 0));
        fields->setProperty ("number", orNull (match.number, match.number >= 0));
        fields->setProperty ("value", orNull (match.value, match.value >= 0));
        fields->setProperty ("text", words);
        return JsonText::toText (object);
    }
}
