/*
 * Keeps the last message sent to each port and turns the list into status text and settings text.
 * record puts the newest entry first and holds the list to one entry per port name, an order that
 * toText and fromText preserve. describe looks a port up and compares its entry with the current
 * message. fromHex has to accept what toHex writes, so the two must change together.
 */
#include "SentConfigurations.h"

#include <algorithm>

namespace zelmo
{
    namespace
    {
        bool isConfiguration (const ConfigMessage& m)
        {
            return m[0] == 0xF0 && m[1] == 0x1D && m[2] == 0x03 && m[3] == 0x00 && m[4] == 0x4E && m[5] == 0x4E
                && m[ConfigMessage::size - 1] == 0xF7;
        }

        std::optional<ConfigMessage> fromHex (const juce::String& hex)
        {
            // The digits are checked beforehand because getHexValue32 skips characters that are
            // not hexadecimal instead of failing.
            if (hex.length() != ConfigMessage::size * 2 || ! hex.containsOnly ("0123456789ABCDEFabcdef"))
                return std::nullopt;

            ConfigMessage message;

            // Byte i comes from characters 2i and 2i + 1: byte 4 is read from positions 8 and 9,
            // where "4E" gives 78.
            for (int i = 0; i < ConfigMessage::size; ++i)
                message[i] = (uint8_t) hex.substring (i * 2, i * 2 + 2).getHexValue32();

            return isConfiguration (message) ? std::optional<ConfigMessage> (message) : std::nullopt;
        }

        juce::String toHex (const ConfigMessage& message)
        {
            // Group size 0 leaves out the blanks between bytes, which the length test in fromHex
            // would reject.
            return juce::String::toHexString (message.bytes.data(), ConfigMessage::size, 0).toUpperCase();
        }

        juce::String describeTime (juce::Time time, juce::Time now)
        {
            const bool today = time.getYear() == now.getYear() && time.getMonth() == now.getMonth()
                            && time.getDayOfMonth() == now.getDayOfMonth();
            return time.formatted (today ? "%H:%M" : "%H:%M on %d %b %Y");
        }
    }

    void SentConfigurations::record (const juce::String& portName, const ConfigMessage& message, juce::Time time)
    {
        // Removed before the insert, so sending to A, B and A again leaves A, B. The resize below
        // then drops from the back, where the oldest entries are.
        entries.erase (std::remove_if (entries.begin(), entries.end(), [&] (const Entry& e) { return e.portName == portName; }),
                       entries.end());
        entries.insert (entries.begin(), { portName, message, time });

        if ((int) entries.size() > maxEntries)
            entries.resize ((size_t) maxEntries);
    }

    std::optional<SentConfigurations::Entry> SentConfigurations::find (const juce::String& portName) const
    {
        for (const auto& entry : entries)
            if (entry.portName == portName)
                return entry;

        return std::nullopt;
    }

    juce::String SentConfigurations::toText() const
    {
        // The name comes last on the line, so a tab inside it survives: fromText splits at the
        // first two tabs only.
        juce::StringArray lines;

        // A name with a line break could not be read back as one line; it is only kept for this run.
        for (const auto& entry : entries)
            if (! entry.portName.containsAnyOf ("\r\n"))
                lines.add (juce::String (entry.time.toMilliseconds()) + "\t" + toHex (entry.message) + "\t" + entry.portName);

        return lines.joinIntoString ("\n");
    }

    SentConfigurations SentConfigurations::fromText (const juce::String& text)
    {
        SentConfigurations result;

        for (const auto& line : juce::StringArray::fromLines (text))
        {
            const auto millis = line.upToFirstOccurrenceOf ("\t", false, false);
            const auto rest = line.fromFirstOccurrenceOf ("\t", false, false);
            const auto hex = rest.upToFirstOccurrenceOf ("\t", false, false);
            const auto name = rest.fromFirstOccurrenceOf ("\t", false, false);

            // Fifteen digits fit a 64-bit integer. For a repeated name the first line wins, which
            // in toText's order is the most recent, and lines beyond maxEntries are skipped.
            if (millis.isEmpty() || millis.length() > 15 || ! millis.containsOnly ("0123456789") || name.isEmpty()
                 || ! rest.containsChar ('\t') || result.find (name).has_value() || (int) result.entries.size() >= maxEntries)
                continue;

            if (const auto message = fromHex (hex))
                result.entries.push_back ({ name, *message, juce::Time (millis.getLargeIntValue()) });
        }

        return result;
    }

    SentConfigurations::State SentConfigurations::describe (const juce::String& portName, const ConfigMessage& current,
                                                            juce::Time now) const
    {
        if (portName.isEmpty())
            return { true, "Not sent yet" };

        // A port with no entry counts as changed; the flag is false only when the recorded message
        // equals the current one.
        const auto entry = find (portName);

        if (! entry.has_value())
            return { true, "Not sent yet to " + portName };

        const auto when = describeTime (entry->time, now);

        if (entry->message != current)
            return { true, "Changed since last sent to " + portName + " at " + when };

        return { false, "Sent to " + portName + " at " + when };
    }
}
