// The editing session on its own: the operations table, a mode switch round trip for every
// mode, what the settings keep and give back, the save name rule and the load failure texts.
#include <gtest/gtest.h>

#include <core/MappingFile.h>
#include <core/MappingSession.h>
#include <core/SavedModes.h>
#include <model/ModelIds.h>

#include "support/SessionCases.h"

using namespace zelmo;

namespace
{
    using namespace SessionCases;

    // Turned into ints so that a mismatch is printed as a list of plain numbers.
    std::vector<int> bytesOf (const ConfigMessage& m) { return { m.bytes.begin(), m.bytes.end() }; }

    // Carries out one row of the operations table. What a and b mean depends on the kind: a is a
    // mode, a control's number or an index into files, and b is the channel or value to set.
    // Toggle, slave, reset, undo and redo use neither.
    void run (MappingSession& session, const Step& step)
    {
        switch (step.kind)
        {
            case Step::mode:     session.chooseMode (Mode (step.a)); break;
            case Step::channel:  session.setChannel (step.a, step.b); break;
            case Step::value:    session.setValue (step.a, step.b); break;
            case Step::toggle:   session.setTriggerMode (MappingSession::TriggerMode::toggle); break;
            case Step::slave:    session.setDeviceStatus (MappingSession::DeviceStatus::slave); break;
            case Step::reset:    session.resetMode(); break;
            case Step::undo:     session.undo(); break;
            case Step::redo:     session.redo(); break;
            case Step::load:
            {
                const juce::String text (files[(size_t) step.a]);
                // A failed ASSERT leaves only this function. The test goes on with the next step,
                // so a refused load can bring further failures after it.
                ASSERT_TRUE (session.loadData (text.toRawUTF8(), text.getNumBytesAsUTF8()).wasOk());
                break;
            }
        }
    }

    // Looks into the stored trees themselves, since the message shows only the current mode and an
    // edit that went to another mode's tree would not be seen there.
    void expectTrees (const MappingSession& session, const Case& c)
    {
        for (const auto& t : c.trees)
        {
            const auto control = Mapping (session.getModes().getChild (t.mode.toInt())).getControlById (t.id);
            // The cast reads a number as well as a string of digits, which matters because
            // controls that came from a loaded file hold strings.
            EXPECT_EQ ((int) control[ModelIds::chan], t.channel) << shortModeName (t.mode) << " control " << t.id;
            EXPECT_EQ ((int) control[ModelIds::value], t.value) << shortModeName (t.mode) << " control " << t.id;
        }
    }

    // Counts the changes the session tells its listeners about, whatever they were.
    struct Counter : MappingSession::Listener
    {
        int count = 0;
        void mappingSessionChanged (MappingSession&) override { ++count; }
    };

    // The saved state as one line of text. It is also the tests' way to compare whole sessions:
    // equal text means the same trees, current mode, filled marks and options.
    juce::String savedText (const MappingSession& session)
    {
        return session.createSavedState().toXmlString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    }
}

TEST (MappingSession, OperationsTable)
{
    for (const auto& c : all())
    {
        SCOPED_TRACE (c.name);
        MappingSession session;
        Counter counter;
        // Added before the first step so that every change is counted. The counter is destroyed
        // before the session, as it is declared after it, so it is taken off again at the end of
        // the round.
        session.addListener (&counter);

        for (const auto& step : c.steps)
            run (session, step);

        EXPECT_EQ (bytesOf (session.getMessage()), bytesOf (c.expectedMessage()));
        expectTrees (session, c);
        // One change told per operation (an undo or redo with nothing to take changes nothing).
        const auto undos = (int) std::count_if (c.steps.begin(), c.steps.end(), [] (auto& s) { return s.kind == Step::undo || s.kind == Step::redo; });
        EXPECT_LE (counter.count, (int) c.steps.size());
        EXPECT_GE (counter.count, (int) c.steps.size() - undos);

        // The session's own reading of its state agrees with the bytes it derives.
        const auto message = session.getMessage();

        // The session can be asked for a control directly or through the message, and the two
        // answers must not drift apart.
        for (int id = 1; id <= 8; ++id)
        {
            EXPECT_EQ (session.getChannel (id), message.getChannel (id));
            EXPECT_EQ (session.getValue (id), message.getValue (id));
        }

        EXPECT_EQ (session.getStatusNibble(), message.getStatusNibble());
        // The message carries the mode as its plain number, the same one that gives the place of
        // its tree.
        EXPECT_EQ (session.getCurrentMode().toInt(), message[ConfigMessage::modeByte]);

        // Every mode has exactly one tree, named exactly, in mode order.
        ASSERT_EQ (session.getModes().getNumChildren(), Mode::count);

        for (int m = 0; m < Mode::count; ++m)
            EXPECT_EQ (session.getModes().getChild (m)[ModelIds::mode].toString(), shortModeName (Mode (m)));

        session.removeListener (&counter);
    }
}

TEST (MappingSession, EveryModeKeepsItsEditsAcrossASwitchToEveryOtherMode)
{
    for (int m = 0; m < Mode::count; ++m)
    {
        for (int other = 0; other < Mode::count; ++other)
        {
            if (other == m)
                continue;

            // A new session for each pair, so the other mode is always entered for the first time.
            // That is the case in which it is filled, and filling it must not touch the tree being
            // left.
            MappingSession session;
            session.chooseMode (Mode (m));
            session.setChannel (1, 5);
            session.setValue (1, 7);
            // The first and last controls and the highest channel and value are edited, so a loop
            // or a range that stops one short would lose something.
            session.setChannel (8, 16);
            session.setValue (8, 127);
            const auto edited = session.getMessage();
            // Copied, because the tree handed out shares its data with the session: without the
            // copy the last check would compare the tree with itself.
            const auto tree = session.getCurrentMapping().getTree().createCopy();

            session.chooseMode (Mode (other));
            EXPECT_EQ (session.getCurrentMode(), Mode (other));

            session.chooseMode (Mode (m));
            EXPECT_EQ (bytesOf (session.getMessage()), bytesOf (edited)) << shortModeName (Mode (m)) << " via " << shortModeName (Mode (other));
            // Compares contents down through all children, unlike ==, which asks only whether both
            // are the same object.
            EXPECT_TRUE (session.getCurrentMapping().getTree().isEquivalentTo (tree));
        }
    }
}

TEST (MappingSession, NothingOutOfRangeReachesTheTrees)
{
    MappingSession session;
    const auto before = savedText (session);

    // Each row is a control, a channel and a value. Rows with control 0, 9 or -1 have numbers that
    // are valid in themselves, so only the control can be the reason to ignore them; the rows for
    // control 1 go just past each end of both ranges.
    for (const auto& [id, channel, value] : { std::tuple (0, 5, 5), std::tuple (9, 5, 5), std::tuple (1, 0, -1),
                                              std::tuple (1, 17, 128), std::tuple (-1, 1, 1) })
    {
        session.setChannel (id, channel);
        session.setValue (id, value);
    }

    // One past the last mode and one before the first: neither may switch mode or reach a tree.
    session.chooseMode (Mode (7));
    session.chooseMode (Mode (-1));
    EXPECT_EQ (savedText (session), before);
}

TEST (MappingSession, SavedStateComesBackWholeInAFreshSession)
{
    MappingSession first;
    // Three modes are visited, each with something different to keep: an edited value, values
    // taken over from the mode before together with a changed channel, and the two options set at
    // the end.
    first.chooseMode (Mode::Live);
    first.setValue (2, 99);
    first.chooseMode (Mode::Note);     // filled from Live: 40, 99, 42 ...
    first.setChannel (3, 12);
    first.chooseMode (Mode::Samplitude);
    first.setTriggerMode (MappingSession::TriggerMode::toggle);
    first.setDeviceStatus (MappingSession::DeviceStatus::slave);

    // Through the settings' text, as the editor keeps it between runs.
    const auto value = savedText (first);
    const auto read = SavedModes::read (value);
    ASSERT_TRUE (read.isValid()) << value;

    MappingSession second;
    // The second session has had no edits of its own, so whatever matches below came through the
    // text.
    second.restoreSavedState (read);

    EXPECT_EQ (second.getCurrentMode(), Mode (Mode::Samplitude));
    EXPECT_EQ (second.getTriggerMode(), MappingSession::TriggerMode::toggle);
    EXPECT_EQ (second.getDeviceStatus(), MappingSession::DeviceStatus::slave);
    EXPECT_EQ (second.getMessage(), first.getMessage());

    for (int m = 0; m < Mode::count; ++m)
    {
        // Must be asked before the mode is chosen, since choosing a mode fills it. Both sessions
        // then take the same steps, so a mode not used yet is filled from the same source in each.
        EXPECT_EQ (second.isFilled (Mode (m)), first.isFilled (Mode (m))) << m;

        first.chooseMode (Mode (m));
        second.chooseMode (Mode (m));
        EXPECT_EQ (second.getMessage(), first.getMessage()) << shortModeName (Mode (m));
    }

    // Modes not used yet stay so: CC still starts from what was shown before it.
    ASSERT_TRUE (SavedModes::read (savedText (MappingSession())).isValid());
    // A session that was saved before any edit: only its starting mode counts as filled, and that
    // must not change by being restored.
    MappingSession fresh;
    fresh.restoreSavedState (SavedModes::read (savedText (MappingSession())));
    EXPECT_TRUE (fresh.isFilled (Mode::GTR));
    EXPECT_FALSE (fresh.isFilled (Mode::Live));
    fresh.chooseMode (Mode::Live);
    // 40 is the first value of Live's own starting set, so Live was filled on this first visit and
    // not taken as already used.
    EXPECT_EQ (fresh.getValue (1), 40);
}

TEST (MappingSession, ValuesWrittenBeforeTheFilledMarkCountEditedTreesAsUsed)
{
    // The older settings: seven trees and "current" only; Logic edited, Live never used.
    MappingSession old;
    old.chooseMode (Mode::Logic);
    old.setValue (8, 127);
    old.chooseMode (Mode::CC);
    // The present format with the newer properties taken out again, which leaves what the older
    // settings held.
    auto saved = old.createSavedState();
    saved.removeProperty ("filled", nullptr);
    saved.removeProperty ("trigger", nullptr);
    saved.removeProperty ("status", nullptr);

    MappingSession restored;
    restored.restoreSavedState (saved);
    EXPECT_EQ (restored.getCurrentMode(), Mode (Mode::CC));
    // Without the mark the restore has to judge by the trees: Logic holds an edit and so counts as
    // used, while Live does not.
    EXPECT_TRUE (restored.isFilled (Mode::Logic));
    EXPECT_FALSE (restored.isFilled (Mode::Live));
    // With no trigger saved, the option takes its starting setting.
    EXPECT_EQ (restored.getTriggerMode(), MappingSession::TriggerMode::trigger);

    restored.chooseMode (Mode::Logic);
    // Choosing Logic must show the stored edit. Were it taken as unused, it would be filled again
    // and the 127 on control 8 would be lost, while 89 on control 1 would look right either way.
    EXPECT_EQ (restored.getValue (8), 127);
    EXPECT_EQ (restored.getValue (1), 89);
    restored.chooseMode (Mode::Live);
    EXPECT_EQ (restored.getValue (1), 40);
}

TEST (MappingSession, SaveNamesEndInTheExtension)
{
    // Only lends the names a full path; nothing is written there.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);

    struct Case { const char* typed; const char* written; };
    // The extension is added, not swapped in: "gig v1.2" must not lose its ".2" as if that were an
    // extension. One that is there already in other capitals is put into small letters, and blanks
    // around the name go.
    const Case cases[] {
        { "gig", "gig.zelmo" },
        { "gig v1.2", "gig v1.2.zelmo" },
        { "out1", "out1.zelmo" },
        { "set.zelmo", "set.zelmo" },
        { "set.ZELMO", "set.zelmo" },
        { "Set.Zelmo", "Set.zelmo" },
        { "  gig  ", "gig.zelmo" },
        { " set.zelmo\t", "set.zelmo" },
        { "set.zelmo.bak", "set.zelmo.bak.zelmo" },
        { ".zelmo", ".zelmo" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (MappingSession::withMappingExtension (folder.getChildFile (c.typed)), folder.getChildFile (c.written)) << c.typed;

    // No file in gives no file out, so a cancelled or blank name cannot turn into a file called
    // just ".zelmo".
    EXPECT_EQ (MappingSession::withMappingExtension (juce::File()), juce::File());
    EXPECT_EQ (MappingSession::withMappingExtension (folder.getChildFile ("   ")), juce::File()) << "blanks only: no name";
}

TEST (MappingSession, LoadFailuresSayWhyOnASecondLineAndChangeNothing)
{
    const auto folder = juce::File::createTempFile ("zelmo-session");
    ASSERT_TRUE (folder.createDirectory());

    // The reasons themselves are the file reader's (MappingFileTests); the session passes them on.
    struct Case { const char* what; juce::String text; };
    const Case cases[] {
        { "empty", "" },
        { "not XML", "this is not <xml" },
        { "a document type", "<!DOCTYPE map><map mode=\"GTR\"/>" },
        { "an attribute twice", "<map mode=\"GTR\" mode=\"Live\"/>" },
        { "channel 17", "<map mode=\"GTR\"><controls><control id=\"2\" chan=\"17\" value=\"1\"/></controls></map>" },
        { "value as text", "<map mode=\"GTR\"><controls><control id=\"8\" chan=\"1\" value=\"sixty-four and more\"/></controls></map>" },
    };

    MappingSession session;
    // The cases that name a mode first name GTR, so a load that got as far as switching mode would
    // show in the saved text.
    session.chooseMode (Mode::Live);
    const auto before = savedText (session);

    // Asks the file reader for the reason, so this test checks how the session passes it on and
    // need not change when the wording does.
    const auto reasonFor = [] (const juce::File& file)
    {
        juce::ValueTree tree;
        return MappingFile::read (file, tree).getErrorMessage();
    };

    for (const auto& c : cases)
    {
        // The label doubles as the file name, with dashes for blanks: "channel 17" becomes
        // channel-17.zelmo.
        const auto file = folder.getChildFile (juce::String (c.what).replaceCharacter (' ', '-') + ".zelmo");
        ASSERT_TRUE (file.replaceWithText (c.text));
        const auto reason = reasonFor (file);
        // An empty reason would make the comparisons below pass with nothing said to the user.
        ASSERT_TRUE (reason.isNotEmpty()) << c.what;

        const auto fromFile = session.loadFile (file);
        EXPECT_EQ (fromFile.getErrorMessage(), "Could not load mapping data\n" + file.getFullPathName() + ": " + reason) << c.what;

        // The same text loaded from memory has no path to name, so the second line is the reason
        // alone.
        const auto fromData = session.loadData (c.text.toRawUTF8(), c.text.getNumBytesAsUTF8());
        EXPECT_EQ (fromData.getErrorMessage(), "Could not load mapping data\n" + reason) << c.what;
        EXPECT_EQ (savedText (session), before) << c.what;
    }

    for (const auto& refused : { folder.getChildFile ("missing.zelmo"), folder })
        EXPECT_EQ (session.loadFile (refused).getErrorMessage(),
                   "Could not load mapping data\n" + refused.getFullPathName() + ": " + reasonFor (refused));

    EXPECT_EQ (savedText (session), before);
    folder.deleteRecursively();
}

TEST (MappingSession, SaveWritesTheCurrentTreeAndLoadGivesItBack)
{
    const auto folder = juce::File::createTempFile ("zelmo-session");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("live.zelmo");

    MappingSession session;
    session.chooseMode (Mode::Live);
    // An edited value and both options away from their starting settings, so that a plain new
    // session could not pass for a loaded one.
    session.setValue (4, 4);
    session.setTriggerMode (MappingSession::TriggerMode::toggle);
    session.setDeviceStatus (MappingSession::DeviceStatus::slave);
    ASSERT_TRUE (session.saveFile (file).wasOk());
    // The options are added to a copy because the session keeps them outside its trees, while the
    // file has them on the root. Setting them on the tree itself would change the session under
    // test.
    auto withOptions = session.getCurrentMapping().getTree().createCopy();
    withOptions.setProperty ("trigger", "Toggle", nullptr).setProperty ("status", "Slave", nullptr);
    EXPECT_EQ (MappingFile::toText (withOptions), file.loadFileAsString());

    // The options come back with the mapping; the tree itself does not keep them.
    MappingSession other;
    ASSERT_TRUE (other.loadFile (file).wasOk());
    EXPECT_EQ (other.getMessage(), session.getMessage());
    EXPECT_EQ (other.getTriggerMode(), MappingSession::TriggerMode::toggle);
    EXPECT_EQ (other.getDeviceStatus(), MappingSession::DeviceStatus::slave);
    EXPECT_FALSE (other.getCurrentMapping().getTree().hasProperty ("trigger"));
    // Loading sets the tree and the options together, so a single undo must take both back.
    other.undo();
    EXPECT_EQ (other.getTriggerMode(), MappingSession::TriggerMode::trigger) << "one step with the load";

    // A file without them (an older version's) leaves the options as they are.
    const juce::String older ("<map mode=\"CC\"><controls/></map>");
    // The session still has Toggle and Slave from above, so options that were reset by this load
    // would show.
    EXPECT_TRUE (session.loadData (older.toRawUTF8(), older.getNumBytesAsUTF8()).wasOk());
    EXPECT_EQ (session.getTriggerMode(), MappingSession::TriggerMode::toggle);

    // Words the selectors do not have are refused, like a channel out of range.
    for (const char* bad : { "<map mode=\"CC\" trigger=\"toggle\"/>", "<map mode=\"CC\" status=\"Slave \"/>" })
    {
        const juce::String text (bad);
        EXPECT_TRUE (session.loadData (text.toRawUTF8(), text.getNumBytesAsUTF8()).failed()) << bad;
    }

    // A backup is not a mapping: loaded as one it would give channel 1 and value 0 everywhere.
    const juce::String backup ("<zelmo-backup format=\"1\"/>");
    EXPECT_EQ (session.loadData (backup.toRawUTF8(), backup.getNumBytesAsUTF8()).getErrorMessage(),
               "Could not load mapping data\nThe file is a backup of every mode: Import All takes it.");
    folder.deleteRecursively();
}

TEST (MappingSession, UndoStepsAreNamedAndTheOldestGoBeyondTheLimit)
{
    MappingSession session;
    EXPECT_FALSE (session.canUndo());
    EXPECT_FALSE (session.canRedo());

    // Goes round the eight controls with changing values: i = 9 sets control 2 to 9. Successive
    // edits touch different controls, so each should count as a step of its own.
    for (int i = 0; i < MappingSession::maxUndoSteps + 10; ++i)
        session.setValue (1 + i % 8, i % 128);

    // The newest step is of another kind, so its name shows which end of the history the next undo
    // takes.
    session.setChannel (2, 9);
    EXPECT_EQ (session.getUndoName(), "Channel");

    int undone = 0;

    while (session.canUndo())
    {
        session.undo();
        ++undone;
    }

    EXPECT_EQ (undone, MappingSession::maxUndoSteps);
    // Everything kept has been undone, so the next redo is the oldest step kept, a value from the
    // loop. The channel edit would be redone last.
    EXPECT_EQ (session.getRedoName(), "Value");
    EXPECT_NE (savedText (session), savedText (MappingSession())) << "the steps beyond the limit stay done";
}

TEST (MappingSession, TheResetAlertsUndoTakesBackOnlyItsOwnReset)
{
    MappingSession session;
    session.setChannel (1, 5);
    session.resetMode();
    EXPECT_TRUE (session.canUndoReset());
    EXPECT_EQ (session.getUndoName(), "Reset Mapping");

    // An edit since R: the alert's Undo, answered late, leaves that edit alone.
    session.setValue (2, 3);
    // Only a reset that is the newest step may be taken back this way, so undoReset() must do
    // nothing here, even though an ordinary undo is possible.
    EXPECT_FALSE (session.canUndoReset());
    session.undoReset();
    EXPECT_EQ (session.getValue (2), 3);

    // Undone by Ctrl+Z and redone: it is the step to take back again.
    session.undo();
    EXPECT_TRUE (session.canUndoReset());
    session.undoReset();
    // The channel set before the reset is back, so undoing the reset restored the edits it had
    // cleared.
    EXPECT_EQ (session.getChannel (1), 5);
    EXPECT_FALSE (session.canUndoReset());
    session.redo();
    // A reset that was redone counts like a new one, so the mark has to move with the undo history
    // and not be used up the first time.
    EXPECT_TRUE (session.canUndoReset());

    // A run's start forgets every step.
    session.restoreSavedState (session.createSavedState());
    EXPECT_FALSE (session.canUndo());
    EXPECT_FALSE (session.canUndoReset());
}

TEST (MappingSession, ARefusedLoadAndThePortLeaveNoStep)
{
    MappingSession session;
    const juce::String bad ("<map mode=\"GTR\"><controls><control id=\"2\" chan=\"17\"/></controls></map>");
    EXPECT_TRUE (session.loadData (bad.toRawUTF8(), bad.getNumBytesAsUTF8()).failed());
    // The port is not part of the mapping, so naming it must not give the user a step to undo.
    session.setPortName ("V-Larno MIDI 1");
    // One check covers both actions: a step left by the refused load or by the port name would
    // make undo possible.
    EXPECT_FALSE (session.canUndo());
}
