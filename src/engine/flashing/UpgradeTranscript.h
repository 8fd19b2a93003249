#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace zelmo::orvex
{
    /** What happened during one upgrade, for a user to hand to support: the program and model,
        the ports seen, each frame sent and each reply received with its time, waits, retries
        and the result. Plain text, one event a line: "<ms since the start> <kind> <text>".
        It holds port and file names only: no folders, nothing from the user's mappings.
        Written and read on the message thread; replies are stamped on the MIDI thread and
        added later with their own time. */
    class UpgradeTranscript
    {
    public:
        struct Event
        {
            double timeMs; // since the transcript started
            juce::String kind, text;
        };

        /** The first line of every transcript. */
        static constexpr const char* header = "# zelmo upgrade transcript 1";

        UpgradeTranscript();

        /** Forgets every event; the clock starts again now. */
        void clear();

        void add (const juce::String& kind, const juce::String& text = {});

        /** An event stamped earlier (juce::Time::getMillisecondCounterHiRes), kept in time order. */
        void addAt (double millisecondCounter, const juce::String& kind, const juce::String& text);

        const std::vector<Event>& getEvents() const noexcept { return events; }
        bool isEmpty() const noexcept { return events.empty(); }

        juce::String toText() const;

        /** The events of a transcript's text; lines that are not events (the header, blanks,
            anything cut) are skipped. */
        static std::vector<Event> parse (const juce::String& text);

        /** Writes the text to the file whole, or fails with the reason and leaves the file as it was. */
        juce::Result writeTo (const juce::File&) const;

        /** "9F 01 00". */
        static juce::String describeBytes (const juce::uint8* bytes, int size);

    private:
        double startMs;
        std::vector<Event> events;
    };
}
