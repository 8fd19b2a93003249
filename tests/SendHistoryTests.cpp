// What was sent, send by send: the revisions, their words, the "not sent yet" mark, the settings.
#include <gtest/gtest.h>

#include <core/MappingSession.h>
#include <core/SendHistory.h>
#include <model/ConfigMessage.h>

using namespace zelmo;

namespace
{
    // The last argument makes this local time, so the texts below read 14:02 whatever the time
    // zone of the machine.
    const juce::Time twoPm (2026, 11, 16, 14, 2, 0, 0, true);   // months count from 0

    // The unit is left empty, as for a port known by its name only. Message and state are taken
    // from the same session at once: a revision whose state does not give its message is refused
    // when it is read back.
    SendHistory::Revision revisionOf (const MappingSession& session, const juce::String& port, juce::Time time)
    {
        return { time, port, {}, session.getMessage(), session.createSavedState() };
    }

    // Chooses the mode in its constructor, so the tests can hold a Live session as a const object.
    struct LiveSession : MappingSession
    {
        LiveSession() { chooseMode (Mode::Live); }
    };
}

TEST (SendHistory, SaysWhetherTheScreenDiffersFromWhatThePortWasLastSent)
{
    const LiveSession live;
    SendHistory history;
    const MappingSession gtr;
    // 15:02 on the same day, so that the texts show a time without a date.
    const auto later = twoPm + juce::RelativeTime::hours (1);

    // With no port chosen the text names none.
    EXPECT_EQ (history.describeSendState ({}, {}, gtr.getMessage(), later).text, "Not sent yet");
    EXPECT_EQ (history.describeSendState ("V-Larno MIDI 1", {}, gtr.getMessage(), later).text, "Not sent yet to V-Larno MIDI 1");
    EXPECT_TRUE (history.describeSendState ("V-Larno MIDI 1", {}, gtr.getMessage(), later).changed);

    // The state is judged by comparing messages, so the same mapping now counts as sent, and
    // another one as changed.
    history.record (revisionOf (gtr, "V-Larno MIDI 1", twoPm));
    auto state = history.describeSendState ("V-Larno MIDI 1", {}, gtr.getMessage(), later);
    EXPECT_FALSE (state.changed);
    EXPECT_EQ (state.text, "Sent to V-Larno MIDI 1 at 14:02");

    state = history.describeSendState ("V-Larno MIDI 1", {}, live.getMessage(), later);
    EXPECT_TRUE (state.changed);
    EXPECT_EQ (state.text, "Changed since last sent to V-Larno MIDI 1 at 14:02");

    // Each port's last revision counts; a later send to one leaves the other's alone.
    EXPECT_EQ (history.describeSendState ("V-Larno MIDI 2", {}, gtr.getMessage(), later).text, "Not sent yet to V-Larno MIDI 2");
    history.record (revisionOf (live, "V-Larno MIDI 2", later));
    // The first port was sent the GTR mapping and the second the Live one; each is compared with
    // its own.
    EXPECT_FALSE (history.describeSendState ("V-Larno MIDI 2", {}, live.getMessage(), later).changed);
    EXPECT_FALSE (history.describeSendState ("V-Larno MIDI 1", {}, gtr.getMessage(), later).changed);

    // The newest revision of a port is the one that counts.
    history.record (revisionOf (live, "V-Larno MIDI 1", later));
    // This mapping equals the port's first revision but not its newest. Going back to an older
    // mapping therefore counts as a change, since the device now holds the later one.
    EXPECT_TRUE (history.describeSendState ("V-Larno MIDI 1", {}, gtr.getMessage(), later).changed);

    // Another day shows the date.
    EXPECT_EQ (history.describeSendState ("V-Larno MIDI 2", {}, gtr.getMessage(), twoPm + juce::RelativeTime::days (2)).text,
               "Changed since last sent to V-Larno MIDI 2 at 15:02 on 16 Dec 2026");
}

// Two controllers of one model show the same port name, so the name alone cannot say which of them
// holds what.
TEST (SendHistory, TwoUnitsOfOneNameEachHaveTheirOwnLastRevision)
{
    SendHistory history;
    const MappingSession gtr;
    const LiveSession live;
    // Both share the name; only the first has a serial number.
    const MidiPortInfo first ("V-Larno MIDI 1", "20:0", 1, "1-1", "0042"), second ("V-Larno MIDI 1", "24:0", 2, "1-2");
    // The serial number is preferred, then the USB path, and with neither the unit is empty.
    EXPECT_EQ (SendHistory::unitOf (first), "serial 0042");
    EXPECT_EQ (SendHistory::unitOf (second), "USB 1-2");
    EXPECT_EQ (SendHistory::unitOf (MidiPortInfo ("V-Larno MIDI 1", "20:0", 1)), "") << "the card and the identifier change on a re-plug";

    history.record ({ twoPm, first.name, SendHistory::unitOf (first), gtr.getMessage(), gtr.createSavedState() });
    history.record ({ twoPm, second.name, SendHistory::unitOf (second), live.getMessage(), live.createSavedState() });

    EXPECT_FALSE (history.describeSendState (first.name, SendHistory::unitOf (first), gtr.getMessage(), twoPm).changed);
    EXPECT_FALSE (history.describeSendState (second.name, SendHistory::unitOf (second), live.getMessage(), twoPm).changed);
    // A unit that was never sent to does not borrow the revisions of others with its name.
    EXPECT_EQ (history.describeSendState (first.name, "serial 0099", gtr.getMessage(), twoPm).text, "Not sent yet to V-Larno MIDI 1");

    // A port known by its name only takes the newest revision of that name.
    EXPECT_TRUE (history.describeSendState (first.name, {}, live.getMessage(), twoPm).text.startsWith ("Sent to"));
    // The newest revision stands first, so index 1 is the earlier send, to the first unit.
    EXPECT_TRUE (SendHistory::describe (history.getRevisions()[1], twoPm).contains ("V-Larno MIDI 1 (serial 0042)"));

    const auto back = SendHistory::fromText (history.toText());
    ASSERT_EQ (back.getRevisions().size(), 2u);
    // The unit survives the settings text; without it the two would be mixed up after a restart.
    EXPECT_EQ (back.getRevisions()[0].unit, "USB 1-2");
}

TEST (SendHistory, SaysEachRevisionInWords)
{
    MappingSession session;
    session.chooseMode (Mode::Logic);
    session.setTriggerMode (MappingSession::TriggerMode::toggle);
    const auto dot = juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 "));

    // 30 December 2026. The second argument of describe is the present moment, and only its year
    // decides whether the year is shown.
    const auto revision = revisionOf (session, "V-Larno MIDI 1", juce::Time (2026, 11, 30, 14, 2, 0, 0, true));
    EXPECT_EQ (SendHistory::describe (revision, twoPm), "30 Dec 14:02" + dot + "V-Larno MIDI 1" + dot + "Logic, Toggle");
    // Forty days after 16 December 2026 is 25 January 2027, another year, so the year appears.
    EXPECT_EQ (SendHistory::describe (revision, twoPm + juce::RelativeTime::days (40)),
               "30 Dec 2026 14:02" + dot + "V-Larno MIDI 1" + dot + "Logic, Toggle");

    session.chooseMode (Mode::Samplitude);
    session.setTriggerMode (MappingSession::TriggerMode::trigger);
    session.setDeviceStatus (MappingSession::DeviceStatus::slave);
    // The slave status is added at the end; the texts above, where no status was set, do not
    // mention one.
    EXPECT_EQ (SendHistory::describe (revisionOf (session, "Desk", twoPm), twoPm),
               "16 Dec 14:02" + dot + "Desk" + dot + "Samplitude/Cubase, Trigger, Slave");
}

TEST (SendHistory, RoundTripsThroughTheSettingsAndLeavesOutWhatDoesNotReadWhole)
{
    const LiveSession live;
    SendHistory history;
    MappingSession session;
    session.setValue (3, 99);
    history.record (revisionOf (session, "V-Larno MIDI 1", twoPm));
    // The port name holds characters that XML reserves, so it comes back whole only if it is
    // escaped on writing.
    history.record (revisionOf (live, "Desk <port> & \"B\"", twoPm + juce::RelativeTime::minutes (5)));

    const auto text = history.toText();
    EXPECT_FALSE (text.containsAnyOf ("\r\n")) << "one line in the settings";
    const auto back = SendHistory::fromText (text);
    ASSERT_EQ (back.getRevisions().size(), 2u);
    // The later send comes first, in the text as in memory.
    EXPECT_EQ (back.getRevisions()[0].portName, "Desk <port> & \"B\"");
    EXPECT_TRUE (back.getRevisions()[0].message == live.getMessage());
    // Exact to the millisecond, as the time is compared whole and not in the form shown to the
    // user.
    EXPECT_EQ (back.getRevisions()[1].time, twoPm);
    // The states are compared through their XML text, which covers the complete mapping.
    EXPECT_EQ (back.getRevisions()[1].state.toXmlString(), session.createSavedState().toXmlString());

    // A revision is taken only whole; a damaged one costs only itself.
    const auto good = text.fromFirstOccurrenceOf ("<history>", false, false).upToFirstOccurrenceOf ("</revision>", true, false);
    // The revision cut out above is the first in the text, thus the newest: the Live one. Its
    // message is ownHex, while otherHex belongs to the edited session and is well formed but does
    // not go with the Live state.
    const auto otherHex = juce::String::toHexString (session.getMessage().bytes.data(), ConfigMessage::size, 0).toUpperCase();
    const auto ownHex = juce::String::toHexString (live.getMessage().bytes.data(), ConfigMessage::size, 0).toUpperCase();

    struct Case { const char* what; juce::String revision; };
    // Each case spoils one thing in the good revision. Should a replacement find nothing to
    // replace, the revision would stay good and the check for an empty history would fail, so a
    // change of the text format does not pass unnoticed. Dropping two hex digits removes one byte,
    // and channel 17 is one above MIDI's highest.
    const Case damaged[] {
        { "no time", good.replace (" time=\"", " when=\"") },
        { "a time with a sign", good.replace (" time=\"", " time=\"-") },
        { "no port", good.replace (" port=\"", " name=\"") },
        { "a message a byte short", good.replace (ownHex, ownHex.substring (2)) },
        { "another maker's header", good.replace (ownHex, ownHex.replaceSection (2, 2, "1E")) },
        { "a message its state does not give", good.replace (ownHex, otherHex) },
        { "a state the backup's reader refuses", good.replace ("chan=\"1\"", "chan=\"17\"") },
        { "no state", good.replace (good.fromFirstOccurrenceOf ("<modes", true, false).upToLastOccurrenceOf ("</modes>", true, false), "") },
        { "another element", good.replace ("<revision", "<rev").replace ("</revision>", "</rev>") },
    };

    for (const auto& c : damaged)
    {
        SCOPED_TRACE (c.what);
        EXPECT_TRUE (SendHistory::fromText ("<history>" + c.revision + "</history>").getRevisions().empty());
        // The damaged revision stands before the good one, so reading must go on past it and not
        // stop there.
        EXPECT_EQ (SendHistory::fromText ("<history>" + c.revision + good + "</history>").getRevisions().size(), 1u);
    }

    // Here the text as a whole is refused. The last one carries a good revision and would be
    // readable but for its document type declaration.
    for (const auto& foreign : { juce::String(), juce::String ("not xml"), juce::String ("<modes/>"),
                                 "<!DOCTYPE history><history>" + good + "</history>" })
        EXPECT_TRUE (SendHistory::fromText (foreign).getRevisions().empty()) << foreign;
}

TEST (SendHistory, KeepsTheLastFiftySends)
{
    SendHistory history;
    MappingSession session;

    // Seven more sends than are kept. Each has its own value for button 1, which tells later which
    // ones were left.
    for (int i = 0; i < SendHistory::maxRevisions + 7; ++i)
    {
        session.setValue (1, i);
        history.record (revisionOf (session, "V-Larno MIDI 1", twoPm + juce::RelativeTime::minutes (i)));
    }

    ASSERT_EQ ((int) history.getRevisions().size(), SendHistory::maxRevisions);
    // The last value sent is maxRevisions + 6, and it stands in front. Values 0 to 6 have dropped
    // out, so the oldest one left is 7. With 50 kept, that is 56 down to 7.
    EXPECT_EQ (history.getRevisions().front().message.getValue (1), SendHistory::maxRevisions + 6);
    EXPECT_EQ (history.getRevisions().back().message.getValue (1), 7);

    // The limit must neither cut the stored text shorter nor reverse it.
    const auto back = SendHistory::fromText (history.toText());
    ASSERT_EQ ((int) back.getRevisions().size(), SendHistory::maxRevisions);
    EXPECT_EQ (back.getRevisions().back().message.getValue (1), 7);
}

TEST (SendHistory, TheOlderPerPortRecordBecomesRevisions)
{
    const LiveSession live;
    // Writes a message as the older record did: capital hex digits with no spaces.
    const auto hex = [] (const ConfigMessage& m) { return juce::String::toHexString (m.bytes.data(), ConfigMessage::size, 0).toUpperCase(); };
    MappingSession edited;
    edited.chooseMode (Mode::CC);
    edited.setChannel (2, 9);
    edited.setTriggerMode (MappingSession::TriggerMode::toggle);

    // One line for each port: the time in milliseconds, the message, the port name, with tabs
    // between them. The second message lacks its first byte and costs only its own line. The third
    // port name contains a tab, so only the first two tabs may separate fields.
    const auto text = juce::String (twoPm.toMilliseconds()) + "\t" + hex (edited.getMessage()) + "\tV-Larno MIDI 1\n"
                    + "12345\t" + hex (edited.getMessage()).substring (2) + "\tDamaged\n"
                    + "12345\t" + hex (live.getMessage()) + "\tDesk\tport";
    const auto history = SendHistory::fromSentConfigurations (text);

    ASSERT_EQ (history.getRevisions().size(), 2u);
    EXPECT_EQ (history.getRevisions()[0].portName, "V-Larno MIDI 1");
    EXPECT_TRUE (history.getRevisions()[0].message == edited.getMessage());
    EXPECT_EQ (history.getRevisions()[1].portName, "Desk\tport");

    // Restored, the revision gives the session that sends that message.
    MappingSession restored;
    // The older lines hold no saved state, so it has to be rebuilt from the message alone. The
    // second argument is the name the undo step gets.
    restored.takeSavedState (history.getRevisions()[0].state, "Restore Revision");
    EXPECT_TRUE (restored.getMessage() == edited.getMessage());
    // The mode comes back as well, although the older line names only the bytes.
    EXPECT_EQ (restored.getCurrentMode(), Mode (Mode::CC));
}

//==============================================================================
// Through the central object and the settings file (each test makes Veltro: a process of its own).
#include <core/SettingsStore.h>
#include <core/Veltro.h>
#include <SimulatedController.h>

#include "support/TempSettingsFolder.h"

using namespace zelmo::sim;

#if JUCE_LINUX
TEST (HistorySettings, EverySendKeepsARevisionThatComesBackAndRestoresAsOneUndoStep)
{
    // Declared first, so the folder outlives all that follows, including the reading of the
    // settings file at the end.
    TempSettingsFolder folder;
    VirtualMidiService service;
    SimulatedController controller (service);
    // Installed before the central object is made, so that its sends reach the simulated
    // controller.
    MidiService::install (&service);

    {
        auto& veltro = *Veltro::getInstance();
        auto& session = veltro.getSession();
        EXPECT_EQ (veltro.describeSendState().text, "Not sent yet");

        session.setPortName (SimulatedController::normalPortName);
        EXPECT_EQ (veltro.describeSendState().text, "Not sent yet to V-Larno MIDI 1");
        session.chooseMode (Mode::Logic);
        // The first send: the Logic mapping as it comes, which becomes the older of the two
        // revisions.
        ASSERT_TRUE (veltro.sendMapping().wasOk());
        EXPECT_FALSE (veltro.describeSendState().changed);

        // An edit marks it; undone, the mark goes, as the device holds that again.
        session.setValue (3, 99);
        // Button 3 now has the value 99, which the device has not been sent.
        auto state = veltro.describeSendState();
        EXPECT_TRUE (state.changed);
        EXPECT_TRUE (state.text.startsWith ("Changed since last sent to V-Larno MIDI 1 at ")) << state.text;
        session.undo();
        EXPECT_FALSE (veltro.describeSendState().changed);
        // Brings the 99 back, and the next line sends it as the second revision.
        session.redo();
        ASSERT_TRUE (veltro.sendMapping().wasOk());

        // A failed send keeps nothing.
        session.setPortName ("Gone");
        // The simulated service has no port of this name, so the send fails and the history must
        // still hold two revisions.
        EXPECT_TRUE (veltro.sendMapping().failed());
        ASSERT_EQ (veltro.getHistory().getRevisions().size(), 2u);
        EXPECT_TRUE (veltro.getHistory().getRevisions()[0].message == *controller.getLastConfiguration()) << "what the device received";

        // The older revision back: one step, undone as any other.
        session.setPortName (SimulatedController::normalPortName);
        // Revisions are counted from the newest, so 1 is the first send, made before button 3 was
        // edited.
        veltro.restoreRevision (1);
        // 86 is what button 3 had in the Logic mapping before it was set to 99.
        EXPECT_EQ (session.getValue (3), 86);
        EXPECT_EQ (session.getUndoName(), "Restore Revision");
        // Restoring changes the session only; nothing is sent until the user sends it.
        EXPECT_TRUE (veltro.describeSendState().changed) << "the unit holds the newer one";
        session.undo();
        EXPECT_EQ (session.getValue (3), 99);
        veltro.restoreRevision (7);   // no such revision
        // An index past the end leaves the session as it was.
        EXPECT_EQ (session.getValue (3), 99);
        // The central object goes while the simulated service is still installed, and before the
        // settings file is read below.
        Veltro::deleteInstance();
    }

    MidiService::install (nullptr);
    // Reads the file itself instead of asking the program, so this shows what a later start would
    // find.
    const auto entries = SettingsStore::readEntries (folder.settingsFile());
    ASSERT_TRUE (entries.has_value());
    const auto stored = SendHistory::fromText ((*entries)["history"]);
    ASSERT_EQ (stored.getRevisions().size(), 2u);
    EXPECT_EQ (stored.getRevisions()[0].portName, "V-Larno MIDI 1");
    // The newer send is first, with the edited value, although the session was changed and undone
    // after it.
    EXPECT_EQ (stored.getRevisions()[0].message.getValue (3), 99);
}

TEST (HistorySettings, TheOlderRecordComesBackAtStartAsTheHistory)
{
    TempSettingsFolder folder;
    // The message a new session gives, so that a fresh start can match it below.
    const auto hex = juce::String::toHexString (configTemplates[0]->bytes.data(), ConfigMessage::size, 0).toUpperCase();

    folder.settingsFile().getParentDirectory().createDirectory();
    {
        // The program's own options, so the file is written in the form it will read; only the
        // shared setting is changed, to keep the file the user's own.
        auto options = SettingsStore::getOptions();
        options.commonToAllUsers = false;
        juce::PropertiesFile settings (folder.settingsFile(), options);
        // One good line for 5 January 2025 at 14:02 local time, then one that cannot be read and
        // must not cost the first.
        settings.setValue ("sentConfigurations", juce::String (juce::Time (2025, 0, 5, 14, 2, 0, 0, true).toMilliseconds())
                                                     + "\t" + hex + "\tV-Larno MIDI 1\nnot a line\t00\tDamaged");
        // Saved before the central object exists, as if an earlier run had left it.
        ASSERT_TRUE (settings.save());
    }

    auto& veltro = *Veltro::getInstance();
    veltro.restoreSettings();
    veltro.getSession().setPortName ("V-Larno MIDI 1");
    // The record is from another day, so the text gives the full date.
    EXPECT_EQ (veltro.describeSendState().text, "Sent to V-Larno MIDI 1 at 14:02 on 05 Jan 2025");
    EXPECT_FALSE (veltro.describeSendState().changed) << "a fresh start shows what was sent then";
    // Only the good line became a revision.
    EXPECT_EQ (veltro.getHistory().getRevisions().size(), 1u);
    Veltro::deleteInstance();
}
#endif
