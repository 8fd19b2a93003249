/*
 * Turns each message into a row of finished text when it arrives, so a row keeps the buttons that
 * matched at that time even if the configuration changes later. Copying the log only joins the
 * stored texts.
 */
#include "MessageLog.h"

#include <model/HexBytes.h>

namespace zelmo
{
    void MessageLog::add (const juce::MidiMessage& message, const MessageMatcher::Match& match, double seconds)
    {
        juce::StringArray ids;

        for (auto id : match.buttons)
            ids.add (juce::String (id));

        // A message that no button sends gets "-", so its column is never blank in the copied
        // text.
        entries.push_back ({ seconds, formatBytes (message), ids.isEmpty() ? juce::String ("-") : ids.joinIntoString (","),
                             MessageMatcher::describeMessage (message) });

        // Trimmed after adding: the 201st entry pushes out the first.
        while (entries.size() > (size_t) capacity)
            entries.pop_front();
    }

    void MessageLog::clear()
    {
        entries.clear();
    }

    juce::String MessageLog::toText() const
    {
        juce::String text;

        for (const auto& entry : entries)
            text << formatSeconds (entry.seconds) << "\t" << entry.bytes << "\t" << entry.buttons << "\t" << entry.words << "\n";

        return text;
    }

    juce::String MessageLog::formatSeconds (double seconds)
    {
        // Three decimals, so 12.3454 seconds reads "12.345".
        return juce::String (seconds, 3);
    }

    juce::String MessageLog::formatBytes (const juce::MidiMessage& message)
    {
        // A long system-exclusive message would fill the row: its start is enough to tell it.
        constexpr int shownBytes = 12;
        const auto size = message.getRawDataSize();
        const auto hex = toHexBytes (message.getRawData(), juce::jmin (size, shownBytes));
        // The ellipsis appears only when bytes were left out; a message of exactly 12 bytes is
        // shown whole.
        return size > shownBytes ? hex + juce::String (juce::CharPointer_UTF8 (" \xe2\x80\xa6")) : hex;
    }
}
