/*
 * Keeps the configurations that were sent, newest first, and tells whether the current one is what
 * a port last received. The order carries the meaning: record adds at the front, and findLast
 * takes the first entry that fits. toText and fromText carry the list through XML, and an entry is
 * read back only if its saved state still produces its stored message. fromSentConfigurations
 * builds the same kind of entry from plain lines of time, message and port. describe and
 * describeSendState put the entries into words.
 */
#include "SendHistory.h"

#include "BackupFile.h"
#include "MappingSession.h"
#include "XmlReader.h"

#include <model/ControllerLayout.h>
#include <model/HexBytes.h>
#include <model/ModelIds.h>

#include <algorithm>

namespace zelmo
{
    namespace
    {
        // These names are the stored format, written by toText and looked up when reading.
        // Changing one loses entries or their units from text already saved.
        const juce::Identifier historyId ("history"), revisionId ("revision"), timeId ("time"), portId ("port"),
                               unitId ("unit"), messageId ("message");

        // Checks only the frame, the header and the closing SysEx byte. The bytes between them are
        // not looked at here.
        bool isConfiguration (const ConfigMessage& m)
        {
            return std::equal (ConfigMessage::header.begin(), ConfigMessage::header.end(), m.bytes.begin())
                && m[ConfigMessage::endByte] == 0xF7;
        }

        std::optional<ConfigMessage> fromHex (const juce::String& hex)
        {
            // Length and digits are checked first because getHexValue32 reports no error. Each
            // byte takes two characters, in either case: byte 1 comes from characters 2 and 3.
            if (hex.length() != ConfigMessage::size * 2 || ! hex.containsOnly ("0123456789ABCDEFabcdef"))
                return std::nullopt;

            ConfigMessage message;

            for (int i = 0; i < ConfigMessage::size; ++i)
                message[i] = (uint8_t) hex.substring (i * 2, i * 2 + 2).getHexValue32();

            return isConfiguration (message) ? std::optional<ConfigMessage> (message) : std::nullopt;
        }

        juce::String toHex (const ConfigMessage& message)
        {
            return toHexDigits (message.bytes.data(), ConfigMessage::size);
        }

        std::optional<juce::Time> fromMillis (const juce::String& millis)
        {
            // Fifteen digits fit easily in 64 bits, so the conversion cannot overflow, and
            // allowing digits only rules out a minus sign.
            if (millis.isEmpty() || millis.length() > 15 || ! millis.containsOnly ("0123456789"))
                return std::nullopt;

            return juce::Time (millis.getLargeIntValue());
        }

        bool isSameDay (juce::Time a, juce::Time b)
        {
            return a.getYear() == b.getYear() && a.getMonth() == b.getMonth() && a.getDayOfMonth() == b.getDayOfMonth();
        }

        /** The message a state gives: what sending right after taking it sends. */
        ConfigMessage messageOf (const juce::ValueTree& state)
        {
            MappingSession session;
            session.restoreSavedState (state);
            return session.getMessage();
        }

        std::optional<SendHistory::Revision> readRevision (const juce::ValueTree& node)
        {
            const auto time = fromMillis (node[timeId].toString());
            const auto message = fromHex (node[messageId].toString());
            const auto port = node[portId].toString();
            const auto state = node.getChildWithName (ModelIds::modes);

            // The order matters: message is dereferenced only after it is known to be there, and
            // the state is restored into a session only after its check has passed. The last test
            // refuses an entry whose state and message disagree.
            if (node.getType() != revisionId || ! time || ! message || port.isEmpty() || node.getNumChildren() != 1
                 || BackupFile::checkSavedState (state).failed() || messageOf (state) != *message)
                return std::nullopt;

            // A ValueTree is a handle to shared data, so the copy frees the state from the parsed
            // document it belongs to.
            return SendHistory::Revision { *time, port, node[unitId].toString(), *message, state.createCopy() };
        }
    }

    // The serial is preferred to the USB path, and the prefix keeps the two from being mistaken
    // for each other. An empty result means the unit is unknown, which findLast lets match any
    // unit.
    juce::String SendHistory::unitOf (const MidiPortInfo& port)
    {
        if (port.serial.isNotEmpty())
            return "serial " + port.serial;

        return port.usbPath.isNotEmpty() ? "USB " + port.usbPath : juce::String();
    }

    // The time is not compared with the entries already there, so calls must come in the order of
    // sending. Beyond maxRevisions the oldest drop off the end.
    void SendHistory::record (Revision revision)
    {
        revisions.insert (revisions.begin(), std::move (revision));

        if ((int) revisions.size() > maxRevisions)
            revisions.resize ((size_t) maxRevisions);
    }

    // The unit rules an entry out only when both sides know theirs and they differ. A newer entry
    // without a unit therefore wins over an older one whose unit matches exactly.
    std::optional<SendHistory::Revision> SendHistory::findLast (const juce::String& portName, const juce::String& unit) const
    {
        for (const auto& revision : revisions)
            if (revision.portName == portName && (unit.isEmpty() || revision.unit.isEmpty() || revision.unit == unit))
                return revision;

        return std::nullopt;
    }

    juce::String SendHistory::toText() const
    {
        if (revisions.empty())
            return {};

        const auto format = juce::XmlElement::TextFormat().singleLine().withoutHeader();
        juce::String inner;

        // Newest first; the oldest go where the text would outgrow its limit.
        for (const auto& revision : revisions)
        {
            juce::ValueTree node (revisionId);
            node.setProperty (timeId, juce::String (revision.time.toMilliseconds()), nullptr);
            node.setProperty (portId, revision.portName, nullptr);

            // An absent unit reads back as an empty string, so leaving it out loses nothing.
            if (revision.unit.isNotEmpty())
                node.setProperty (unitId, revision.unit, nullptr);

            node.setProperty (messageId, toHex (revision.message), nullptr);
            // Appending gives a tree a parent, so a copy goes in and the revision's own state
            // stays a root.
            node.appendChild (revision.state.createCopy(), nullptr);
            const auto text = node.toXmlString (format);

            // The 32 characters leave room for the enclosing tags, which take 19, so fromText will
            // not refuse the result as too long. Stopping at the first entry that does not fit,
            // even if an older one would, keeps the history without gaps.
            if (inner.length() + text.length() > maxTextLength - 32)
                break;

            inner << text;
        }

        return "<history>" + inner + "</history>";
    }

    SendHistory SendHistory::fromText (const juce::String& text)
    {
        SendHistory history;

        if (text.isEmpty() || text.length() > maxTextLength)
            return history;

        const auto root = XmlReader::parse (text);

        // Text that could not be parsed gives an invalid tree, whose type is empty, so it ends
        // here too.
        if (root.getType() != historyId)
            return history;

        // A refused entry is skipped without using up a place, and the rest keep their order. Once
        // the list is full, no further entry is checked.
        for (const auto& node : root)
            if ((int) history.revisions.size() < maxRevisions)
                if (auto revision = readRevision (node))
                    history.revisions.push_back (std::move (*revision));

        return history;
    }

    SendHistory SendHistory::fromSentConfigurations (const juce::String& text)
    {
        SendHistory history;

        for (const auto& line : juce::StringArray::fromLines (text))
        {
            // StringArray gives an empty string for an index past its end, so a blank or short
            // line fails the checks below.
            const auto fields = juce::StringArray::fromTokens (line, "\t", {});
            const auto time = fromMillis (fields[0]);
            const auto message = fromHex (fields[1]);
            // The port is everything after the second tab, so a name that itself holds a tab stays
            // whole.
            const auto port = line.fromFirstOccurrenceOf ("\t", false, false).fromFirstOccurrenceOf ("\t", false, false);

            // Only the first usable line for a port is kept; a line refused earlier does not block
            // a later one. Entries keep the order of the lines, which findLast reads as newest
            // first.
            if (! time || ! message || port.isEmpty() || history.findLast (port) || (int) history.revisions.size() >= maxRevisions)
                continue;

            // The session that message shows: its mode with the eight buttons, the options.
            const Mode mode ((int) (*message)[ConfigMessage::modeByte]);

            if (! mode.isValid())
                continue;

            MappingSession session;
            session.chooseMode (mode);

            for (int id = ControllerLayout::firstButtonId; id <= ControllerLayout::lastButtonId; ++id)
            {
                session.setChannel (id, message->getChannel (id));
                session.setValue (id, message->getValue (id));
            }

            // Any byte other than 0 is taken as the second choice, here and for the device status.
            // The comparison below drops the message if the session would write a different byte.
            session.setTriggerMode ((*message)[ConfigMessage::triggerModeByte] == 0 ? MappingSession::TriggerMode::trigger
                                                                                    : MappingSession::TriggerMode::toggle);
            session.setDeviceStatus ((*message)[ConfigMessage::deviceStatusByte] == 0 ? MappingSession::DeviceStatus::master
                                                                                      : MappingSession::DeviceStatus::slave);

            // Keeps an entry only if the rebuilt session gives the very same bytes, the rule
            // readRevision also applies. The unit stays empty, as the lines do not tell it.
            if (session.getMessage() == *message)
                history.revisions.push_back ({ *time, port, {}, *message, session.createSavedState() });
        }

        return history;
    }

    juce::String SendHistory::describe (const Revision& revision, juce::Time now)
    {
        // The year appears only when it differs from the current one, so a December entry shows it
        // when read in January.
        const auto when = revision.time.formatted (revision.time.getYear() == now.getYear() ? "%d %b %H:%M" : "%d %b %Y %H:%M");
        const auto dot = juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 "));
        const auto& state = revision.state;

        auto what = modeDisplayName (parseMode (state[ModelIds::current].toString())) + ", " + state[ModelIds::trigger].toString();

        // Only the slave status is named; master goes unmentioned.
        if (SessionOptions::parseDeviceStatus (state[ModelIds::status].toString()) == MappingSession::DeviceStatus::slave)
            what << ", " << state[ModelIds::status].toString();

        const auto port = revision.unit.isEmpty() ? revision.portName : revision.portName + " (" + revision.unit + ")";
        return when + dot + port + dot + what;
    }

    // The flag is false in one case only: the last message found for this port and unit equals the
    // current one.
    SendHistory::State SendHistory::describeSendState (const juce::String& portName, const juce::String& unit,
                                                       const ConfigMessage& current, juce::Time now) const
    {
        if (portName.isEmpty())
            return { true, "Not sent yet" };

        const auto last = findLast (portName, unit);

        if (! last.has_value())
            return { true, "Not sent yet to " + portName };

        const auto when = last->time.formatted (isSameDay (last->time, now) ? "%H:%M" : "%H:%M on %d %b %Y");

        // Messages are compared, not saved states, so an edit that leaves the bytes to send
        // unchanged does not count as a change.
        if (last->message != current)
            return { true, "Changed since last sent to " + portName + " at " + when };

        return { false, "Sent to " + portName + " at " + when };
    }
}
