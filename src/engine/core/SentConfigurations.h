#pragma once

#include <model/ConfigMessage.h>

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace zelmo
{
    /** The last configuration sent to each port, by port name, with the time it was sent: what
        that controller should hold, since a controller cannot be read back. Kept in the settings
        as text, one port per line, the most recent first. */
    class SentConfigurations
    {
    public:
        struct Entry
        {
            juce::String portName;
            ConfigMessage message;
            juce::Time time;
        };

        /** Older ports beyond this many are forgotten, so the settings stay small. */
        static constexpr int maxEntries = 32;

        void record (const juce::String& portName, const ConfigMessage&, juce::Time);
        std::optional<Entry> find (const juce::String& portName) const;
        const std::vector<Entry>& getEntries() const noexcept { return entries; }

        /** "<ms since 1970> <TAB> <80 hex digits> <TAB> <port name>" per line. */
        juce::String toText() const;

        /** The settings are outside input: a line that does not read whole as an entry (a
            configuration message with its header, a plausible time, a name) is left out. */
        static SentConfigurations fromText (const juce::String&);

        /** Whether the screen differs from what the chosen port was last sent, and in words. */
        struct State
        {
            bool changed = true;
            juce::String text;
        };

        /** "Not sent yet", "Not sent yet to <port>", "Changed since last sent to <port> at 14:02",
            or "Sent to <port> at 14:02" (the date is added when it was not today). */
        State describe (const juce::String& portName, const ConfigMessage& current, juce::Time now) const;

    private:
        std::vector<Entry> entries;
    };
}
