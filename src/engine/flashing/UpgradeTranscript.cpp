/*
 * Keeps an upgrade's events in a list ordered by time, turns them into text and reads such text
 * back. add stamps an event with the present clock and hands it to addAt, which also takes events
 * stamped earlier; both count from startMs, which the constructor and clear set. writeTo saves
 * what toText builds.
 */
#include "UpgradeTranscript.h"

#include <core/WholeFileWriter.h>
#include <model/HexBytes.h>

#include <algorithm>

namespace zelmo::orvex
{
    namespace
    {
        double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }
    }

    UpgradeTranscript::UpgradeTranscript() : startMs (nowMs())
    {
    }

    void UpgradeTranscript::clear()
    {
        events.clear();
        startMs = nowMs();
    }

    void UpgradeTranscript::add (const juce::String& kind, const juce::String& text)
    {
        addAt (nowMs(), kind, text);
    }

    // A stamp taken before the last clear would give a negative time, which parse would not
    // accept, so it counts as 0.
    void UpgradeTranscript::addAt (double millisecondCounter, const juce::String& kind, const juce::String& text)
    {
        // One event a line: a name with a line break in it must not start an event of its own.
        Event event { juce::jmax (0.0, millisecondCounter - startMs), kind, text.replaceCharacters ("\r\n", "  ") };
        // The search needs a sorted list, and inserting at its result keeps it sorted. Equal times
        // stay in the order they were added: with 5, 10 and 10 in the list, a new 10 goes last and
        // a 7 goes second.
        const auto later = std::upper_bound (events.begin(), events.end(), event.timeMs,
                                             [] (double t, const Event& e) { return t < e.timeMs; });
        events.insert (later, std::move (event));
    }

    juce::String UpgradeTranscript::toText() const
    {
        juce::String text (header);
        text << "\n";

        for (const auto& e : events)
            text << juce::String (e.timeMs, 3) << " " << e.kind << (e.text.isEmpty() ? "" : " ") << e.text << "\n";

        return text;
    }

    std::vector<UpgradeTranscript::Event> UpgradeTranscript::parse (const juce::String& text)
    {
        std::vector<Event> parsed;

        for (const auto& line : juce::StringArray::fromLines (text))
        {
            const auto time = line.upToFirstOccurrenceOf (" ", false, false);
            const auto rest = line.fromFirstOccurrenceOf (" ", false, false);

            // The header fails here because "#" is no number, and a line without a space because
            // its rest is empty.
            if (time.isEmpty() || ! time.containsOnly ("0123456789.") || rest.isEmpty())
                continue;

            parsed.push_back ({ time.getDoubleValue(), rest.upToFirstOccurrenceOf (" ", false, false),
                                rest.fromFirstOccurrenceOf (" ", false, false) });
        }

        return parsed;
    }

    juce::Result UpgradeTranscript::writeTo (const juce::File& file) const
    {
        const auto utf8 = toText().toStdString();
        return WholeFileWriter::write (file, utf8.data(), utf8.size());
    }

    juce::String UpgradeTranscript::describeBytes (const juce::uint8* bytes, int size)
    {
        return toHexBytes (bytes, size);
    }
}
