/*
 * Turns the messages arriving at one MIDI input into text or JSON lines until a limit, a stop flag
 * or the loss of the port ends it. The constructor hooks the listener's callbacks to this object,
 * open sets the time origin, and run then pumps the message loop in short slices. The callbacks
 * leave their outcome in countReached and portGone, which run reads between slices. open has to
 * come before run, because line times and the time limit both count from startMs.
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

        // A default-constructed juce::var is JUCE's void value, which keeps "absent" apart from a
        // real 0.
        juce::var orNull (int value, bool present)
        {
            return present ? juce::var (value) : juce::var();
        }
    }

    MidiMonitor::MidiMonitor (const ConfigMessage& c, bool j, LineWriter writer)
        : configuration (c), json (j), writeLine (std::move (writer))
    {
        listener.getConfiguration = [this] { return configuration; };
        listener.onMessages = [this] (const std::vector<LiveListener::Arrival>& arrivals, const LiveListener::Overflow*) { write (arrivals); };
        listener.onPortGone = [this] (const juce::String&) { portGone = true; };
    }

    MidiMonitor::~MidiMonitor() = default;

    juce::Result MidiMonitor::open (const MidiPortInfo& port)
    {
        // Taken before the port opens, so a message arriving while it opens does not get a
        // negative time.
        startMs = nowMs();

        if (listener.open (port).failed())
            return juce::Result::fail (port.name + ": could not open the input");

        return juce::Result::ok();
    }

    void MidiMonitor::write (const std::vector<LiveListener::Arrival>& arrivals)
    {
        for (const auto& arrival : arrivals)
        {
            // A batch can hold more messages than are still wanted: with count 2 and five
            // arrivals, the third pass returns here. Without this check a further message would
            // also find toWrite at 0 and set countReached back to false below.
            if (countReached)
                return;

            const auto elapsedMs = arrival.arrivedMs - startMs;
            const auto text = formatLine (configuration, arrival.message, json, elapsedMs);
            writeLine (timestamps && ! json ? juce::String (elapsedMs / 1000.0, 3) + "\t" + text : text);

            if (onLineWritten)
                onLineWritten (nowMs() - arrival.arrivedMs);

            // toWrite 0 means no limit, so the test stops before the decrement and the number
            // never goes negative. With 1 left, it drops to 0 and the flag is set.
            countReached = toWrite > 0 && --toWrite == 0;
        }
    }

    MidiMonitor::End MidiMonitor::run (int count, double seconds, const std::atomic<bool>& stop)
    {
        // Counted from open, not from this call: a startMs of 10000 and 1.5 seconds give 11500. An
        // endMs of 0 stands for no time limit.
        const auto endMs = seconds > 0 ? startMs + seconds * 1000.0 : 0.0;
        toWrite = count;
        countReached = false;

        for (;;)
        {
            // Tested first, so a count completed in the same slice as a stop or a lost port still
            // ends as count.
            if (countReached)
                return End::count;

            if (stop.load())
                return End::stopped;

            // A controller unplugged takes its port with it; the listener watches the list.
            if (portGone)
                return End::portGone;

            const auto now = nowMs();

            if (endMs > 0 && now >= endMs)
                return End::time;

            // Short slices: Ctrl+C only sets a flag, which is seen within one.
            auto waitMs = 20.0;

            if (endMs > 0)
                waitMs = juce::jmin (waitMs, endMs - now);

            // With 0.4 ms left the cast gives 0; the minimum of 1 keeps the loop from spinning
            // through empty slices until the end.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (juce::jmax (1, (int) waitMs));
        }
    }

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
        auto* fields = object.getDynamicObject();
        fields->setProperty ("time", elapsedMs / 1000.0);
        fields->setProperty ("bytes", bytes);
        fields->setProperty ("button", orNull (match.getButton(), match.isMatched()));
        fields->setProperty ("buttons", buttons);
        fields->setProperty ("type", JsonOutput::typeName (match.statusNibble));
        // Channels start at 1, so 0 means none here, while 0 is a real number or value and only a
        // negative one becomes null.
        fields->setProperty ("channel", orNull (match.channel, match.channel > 0));
        fields->setProperty ("number", orNull (match.number, match.number >= 0));
        fields->setProperty ("value", orNull (match.value, match.value >= 0));
        fields->setProperty ("text", words);
        return JsonText::toText (object);
    }
}
