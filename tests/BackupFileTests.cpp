// The backup of every mode (".zelmobackup"): written, read back whole, and refused whole.
#include <gtest/gtest.h>

#include <core/BackupFile.h>
#include <core/MappingSession.h>

#include "support/SessionCases.h"

using namespace zelmo;

namespace
{
    // Flattens the whole saved state to one line of XML without its header, so one EXPECT_EQ
    // compares two sessions completely and a mismatch prints readable text.
    juce::String stateText (const MappingSession& session)
    {
        return session.createSavedState().toXmlString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    }

    /** Every mode edited differently, Note used and CC not, Toggle and Slave, Logic current. */
    void editEverything (MappingSession& session)
    {
        // Control and number both depend on m, so modes swapped or merged on the way through the
        // file would show. For m = 0 control 1 gets channel 2 and control 8 gets value 100; for m
        // = 6 control 7 gets channel 8 and control 2 gets value 106.
        for (int m = 0; m < Mode::count; ++m)
        {
            // Leaves one mode unused, so the tests also cover a backup whose list of used modes is
            // incomplete.
            if (m == Mode::CC)
                continue;

            session.chooseMode (Mode (m));
            session.setChannel (1 + m, 2 + m);
            session.setValue (8 - m, 100 + m);
        }

        // Toggle and Slave both differ from a fresh session's Trigger and Master, so a reader that
        // dropped them would be noticed. The refusal cases below also search the text for these
        // exact values.
        session.setTriggerMode (MappingSession::TriggerMode::toggle);
        session.setDeviceStatus (MappingSession::DeviceStatus::slave);
        // Comes last because the loop leaves its own final mode current. The refusal cases need
        // current="Logic" in the text.
        session.chooseMode (Mode::Logic);
    }

    // Reads from memory by the route that takes bytes and a length, so the refusal cases need no
    // file on disk. The length counts UTF-8 bytes, not characters, and leaves out the terminator.
    juce::Result readText (const juce::String& text, juce::ValueTree& state)
    {
        return BackupFile::fromData (text.toRawUTF8(), text.getNumBytesAsUTF8(), state);
    }
}

TEST (BackupFile, EveryModeAndOptionComeBackInAFreshSession)
{
    // The temporary file is deleted when this object goes out of scope. All four option
    // combinations write to the same path, so each later pass also replaces an existing backup.
    const juce::TemporaryFile temporary (BackupFile::extension);
    const auto file = temporary.getFile();

    for (const auto toggle : { false, true })
    {
        for (const auto slave : { false, true })
        {
            MappingSession first;
            editEverything (first);
            // Replaces the Toggle and Slave that editEverything set, so all four combinations of
            // the two options go through the file.
            first.setTriggerMode (toggle ? MappingSession::TriggerMode::toggle : MappingSession::TriggerMode::trigger);
            first.setDeviceStatus (slave ? MappingSession::DeviceStatus::slave : MappingSession::DeviceStatus::master);
            ASSERT_TRUE (BackupFile::write (first, file).wasOk());

            juce::ValueTree state;
            ASSERT_TRUE (BackupFile::read (file, state).wasOk()) << file.loadFileAsString();
            MappingSession second;
            // A fresh session takes the state under a named step; the undo at the end of the pass
            // relies on this being its only edit.
            second.takeSavedState (state, "Import All");
            EXPECT_EQ (stateText (second), stateText (first));
            EXPECT_EQ (second.getMessage(), first.getMessage());

            // Each mode, chosen after the restore, sends what it sent before (CC, never used,
            // starts from what the screen showed in both).
            for (int m = 0; m < Mode::count; ++m)
            {
                // A new pair is made for each mode, because choosing an unused mode starts it from
                // what is shown and marks it used. With one pair kept for the whole loop, CC would
                // start from the previous mode's numbers. Session a gets the state straight from
                // memory and b gets it from the file, so a difference points to the file.
                MappingSession a, b;
                a.restoreSavedState (first.createSavedState());
                b.takeSavedState (state, "Import All");
                a.chooseMode (Mode (m));
                b.chooseMode (Mode (m));
                EXPECT_EQ (b.getMessage(), a.getMessage()) << shortModeName (Mode (m));
            }

            // One undo must go all the way back to a fresh session: modes, current mode, trigger
            // mode and device status together.
            second.undo();
            EXPECT_EQ (stateText (second), stateText (MappingSession())) << "the import is one undo step";
        }
    }
}

TEST (BackupFile, TheFileIsTheMappingFilesFormUnderARootOfItsOwn)
{
    MappingSession session;
    session.chooseMode (Mode::Live);
    // Splits at "\n" only, so each line keeps its "\r" and the comparisons below also check the
    // CRLF line endings.
    const auto lines = juce::StringArray::fromTokens (BackupFile::toText (session), "\n", {});

    EXPECT_EQ (lines[0], "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r");
    EXPECT_EQ (lines[1], "\r");
    EXPECT_EQ (lines[2], "<zelmo-backup format=\"1\" current=\"Live\" trigger=\"Trigger\" status=\"Master\" filled=\"GTR Live\">\r");
    // Only Live was chosen, yet GTR is listed as filled too, because a fresh session starts in
    // GTR. The maps keep their fixed order, so GTR comes first below although Live is current.
    EXPECT_EQ (lines[3], "  <map mode=\"GTR\" name=\"GTR\">\r");
    EXPECT_EQ (lines[5], "      <control id=\"1\" kind=\"button\" chan=\"1\" value=\"23\"/>\r");
    // The text ends with a line break, which leaves an empty last token. The closing tag is
    // therefore the last but one.
    EXPECT_EQ (lines[lines.size() - 2], "</zelmo-backup>\r");
    // The extension is added only when it is not there yet, so a name that already has it is not
    // given a second one.
    EXPECT_EQ (BackupFile::withExtension (juce::File ("/tmp/gig")), juce::File ("/tmp/gig.zelmobackup"));
    EXPECT_EQ (BackupFile::withExtension (juce::File ("/tmp/gig.zelmobackup")), juce::File ("/tmp/gig.zelmobackup"));
}

TEST (BackupFile, HostileOrForeignFilesAreRefusedWholeAndChangeNothing)
{
    MappingSession source;
    editEverything (source);
    // The valid text that most cases below damage in one place, so a refusal can be traced to that
    // one change.
    const auto good = BackupFile::toText (source);

    // A null reason means that the text must be refused but the wording of the message is left
    // unchecked.
    struct Case { const char* what; juce::String text; const char* reason; };
    // String::replace returns the text unchanged when it finds no match; such a case would then be
    // accepted and fail the test instead of passing unnoticed. The patterns therefore depend on
    // editEverything. For the channel case it gives GTR's control 1 channel 2, so chan="2" becomes
    // chan="17" there, and GTR's control 1 is the first fault reported.
    const Case cases[] {
        { "empty", "", "The file is empty." },
        { "not XML", "zelmo-backup", nullptr },
        { "cut off", good.substring (0, good.length() / 2), nullptr },
        { "a document type", "<!DOCTYPE zelmo-backup [<!ENTITY x \"y\">]>" + good.fromFirstOccurrenceOf ("?>", false, false), nullptr },
        { "a single mode's file", "<map mode=\"GTR\" name=\"GTR\"><controls/></map>",
          "The file holds one mode's mapping, not a backup of every mode: Load File takes it." },
        { "another root", "<modes current=\"GTR\"/>", "The file is not a backup: its root element is <modes>." },
        { "no format", good.replace (" format=\"1\"", ""), "The file has no format version." },
        { "a newer format", good.replace ("format=\"1\"", "format=\"2\""),
          "The file was written by a newer version (format 2); this version reads format 1." },
        { "a format that is no number", good.replace ("format=\"1\"", "format=\"1.0\""),
          "The format version \"1.0\" is not one this version reads." },
        { "an unknown current mode", good.replace ("current=\"Logic\"", "current=\"logic\""), nullptr },
        { "a trigger mode in other letters", good.replace ("trigger=\"Toggle\"", "trigger=\"toggle\""),
          "The trigger mode \"toggle\" is neither Trigger nor Toggle." },
        { "no device status", good.replace (" status=\"Slave\"", ""), "The device status \"\" is neither Master nor Slave." },
        { "a mode twice in the used list", good.replace ("filled=\"", "filled=\"GTR "), nullptr },
        { "six modes", good.replace (good.fromFirstOccurrenceOf ("<map mode=\"Program\"", true, false)
                                         .upToFirstOccurrenceOf ("</map>", true, false), ""),
          "The file holds 6 elements, not the 7 modes' mappings." },
        { "modes out of order", good.replace ("mode=\"Live\" name=\"Ableton Live\"", "mode=\"Logic\" name=\"Logic\""),
          "Mapping 2 is not the Ableton Live mode's (<map mode=\"Live\" name=\"Ableton Live\">)." },
        { "a channel out of range", good.replace ("chan=\"2\"", "chan=\"17\""),
          "GTR: Control 1: channel \"17\" is not a whole number from 1 to 16." },
        { "a NUL byte", juce::String ("<zelmo-backup") + juce::String::charToString (0) + "/>", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Starts with a recognisable tree, so the check at the end of the pass shows that a failed
        // read leaves the caller's state alone.
        auto state = juce::ValueTree ("untouched");
        const auto result = readText (c.text, state);
        // An accepted text ends the whole test here; the trace above names the case.
        ASSERT_TRUE (result.failed());

        if (c.reason != nullptr)
        {
            EXPECT_EQ (result.getErrorMessage(), c.reason);
        }

        EXPECT_EQ (state.getType().toString(), "untouched");
    }

    // Through a file: the text names it; a missing file and a folder are refused too.
    const juce::TemporaryFile temporary (BackupFile::extension);
    // Well formed and with the right root, so the read gets as far as the format check and fails
    // with a known reason to compare.
    ASSERT_TRUE (temporary.getFile().replaceWithText ("<zelmo-backup/>"));
    juce::ValueTree state;
    EXPECT_EQ (BackupFile::readForImport (temporary.getFile(), state).getErrorMessage(),
               "Could not import backup\n" + temporary.getFile().getFullPathName() + ": The file has no format version.");
    EXPECT_TRUE (BackupFile::read (temporary.getFile().getSiblingFile ("missing.zelmobackup"), state).failed());
    EXPECT_TRUE (BackupFile::read (temporary.getFile().getParentDirectory(), state).failed());
    // The same tree went through all three failed reads and is still the invalid one it started
    // as.
    EXPECT_FALSE (state.isValid());
}

TEST (BackupFile, ImportSaysWhatItWillChange)
{
    MappingSession screen, other;
    juce::ValueTree state;
    ASSERT_TRUE (readText (BackupFile::toText (screen), state).wasOk());
    // Two fresh sessions do not differ, and no difference gives an empty list rather than a line
    // saying so.
    EXPECT_TRUE (BackupFile::describeChanges (screen, state).isEmpty());

    // Two values and one channel on three different controls give "Logic: 3 buttons". The count is
    // of controls that differ, not of edits made to the session.
    other.chooseMode (Mode::Logic);
    other.setValue (1, 1);
    other.setValue (2, 2);
    other.setChannel (8, 3);
    // Chosen after the Logic edits, so CC starts from Logic's numbers including those edits, and
    // the channel change below belongs to CC alone. On the screen CC would start from GTR's
    // numbers instead, so all 8 controls differ.
    other.chooseMode (Mode::CC);
    other.setChannel (4, 4);
    other.setTriggerMode (MappingSession::TriggerMode::toggle);
    ASSERT_TRUE (readText (BackupFile::toText (other), state).wasOk());

    // Each mode as choosing it would show it: CC started from Logic's numbers; Note and
    // Program, used in neither, start from what is shown when first chosen.
    EXPECT_EQ (BackupFile::describeChanges (screen, state).joinIntoString ("|"),
               juce::String (juce::CharPointer_UTF8 ("Logic: 3 buttons|CC: 8 buttons|"
                                                     "Mode: GTR \xe2\x86\x92 CC|Trigger mode: Trigger \xe2\x86\x92 Toggle")));

    // GTR gets one edit and then CC is chosen again. CC is already used and keeps its numbers, so
    // neither a CC line nor a "Mode:" line is expected.
    other.chooseMode (Mode::GTR);
    other.setValue (5, 5);
    other.chooseMode (Mode::CC);
    other.setTriggerMode (MappingSession::TriggerMode::trigger);
    // Must come before the next read, while state still holds the first backup. The screen then
    // matches that backup, and only the edits made since remain: one GTR control and the trigger
    // mode.
    screen.takeSavedState (state, "Import All");
    ASSERT_TRUE (readText (BackupFile::toText (other), state).wasOk());
    EXPECT_EQ (BackupFile::describeChanges (screen, state).joinIntoString ("|"),
               juce::String (juce::CharPointer_UTF8 ("GTR: 1 button|Trigger mode: Toggle \xe2\x86\x92 Trigger")));
}
