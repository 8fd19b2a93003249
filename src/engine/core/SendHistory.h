#pragma once

#include <midi/MidiPortInfo.h>
#include <model/ConfigMessage.h>

#include <juce_data_structures/juce_data_structures.h>

#include <optional>
#include <vector>

namespace zelmo
{
    /** What was sent, send by send: each successful send is a revision with its time, the port
        (and the unit, where the system tells units apart), the 40 bytes and the session's whole
        state then (MappingSession::createSavedState). Since a controller cannot be read back, the
        last revision of a unit is what it should hold. Kept in the settings, newest first. */
    class SendHistory
    {
    public:
        struct Revision
        {
            juce::Time time;
            juce::String portName;
            juce::String unit;          // what tells the unit apart across runs (unitOf); empty where nothing does
            ConfigMessage message;
            juce::ValueTree state;      // "modes" with the options, as the backup holds it
        };

        /** Older revisions beyond this many are forgotten... */
        static constexpr int maxRevisions = 50;

        /** ...and beyond this much text, so the settings stay within their size rule. */
        static constexpr int maxTextLength = 4 * 1024 * 1024;

        /** What names a unit in the history: its USB serial ("serial 0042"), else its USB path
            ("USB 1-1"); empty where the system tells neither (the port's name is all there is).
            Not the identifier or the card: those change when it is plugged in again. */
        static juce::String unitOf (const MidiPortInfo&);

        void record (Revision);
        const std::vector<Revision>& getRevisions() const noexcept { return revisions; }

        /** The newest revision sent to the port (to that unit, when both name one). */
        std::optional<Revision> findLast (const juce::String& portName, const juce::String& unit = {}) const;

        /** Single-line XML: <history> with a <revision time port unit message> per revision, each
            holding its "modes" tree; empty when there is none. */
        juce::String toText() const;

        /** The settings are outside input: read with XmlReader, and a revision is taken only whole
            (a plausible time, a port, a configuration message with its header, a state the backup's
            reader accepts, and the message that state gives). Anything else is left out. */
        static SendHistory fromText (const juce::String&);

        /** The older settings' record of the last message per port ("<ms> TAB <80 hex> TAB <port>"
            per line), as revisions whose state is the one that message shows. */
        static SendHistory fromSentConfigurations (const juce::String&);

        /** "30 Dec 14:02 · V-Larno MIDI 1 · Logic, Toggle" (the unit after the port where there is
            one, "V-Larno MIDI 1 (serial 0042)"; the year when not this year's; ", Slave" when it was). */
        static juce::String describe (const Revision&, juce::Time now);

        /** Whether the screen differs from what the chosen port was last sent, and in words. */
        struct State
        {
            bool changed = true;
            juce::String text;
        };

        /** "Not sent yet", "Not sent yet to <port>", "Changed since last sent to <port> at 14:02",
            or "Sent to <port> at 14:02" (the date is added when it was not today). */
        State describeSendState (const juce::String& portName, const juce::String& unit, const ConfigMessage& current,
                                 juce::Time now) const;

    private:
        std::vector<Revision> revisions;
    };
}
