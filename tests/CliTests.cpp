// The zelmo command-line tool, run as a user runs it: each test spawns the built binary
// and reads its exit code, stdout and stderr. The parser's name rules are checked in-process.
#include "JsonText.h"
#include "OutsideText.h"
#include "PortNameMatch.h"
#include "CliProcess.h"
#include "SessionCases.h"
#include "TempSettingsFolder.h"
#include "TestFirmwareServer.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

#include <core/MappingSession.h>
#include <core/SendHistory.h>
#include <core/SettingsPaths.h>
#include <core/SettingsStore.h>
#include <upgrade/InstalledFirmware.h>

using namespace zelmo;

namespace
{
    // Runs the tool to its end and returns exit code, stdout and stderr. Tests that need another
    // settings folder or a terminal construct CliProcess themselves, as does the one that runs
    // several tools at once.
    CliResult runCli (const juce::StringArray& arguments, const juce::File& workingFolder = {})
    {
        return CliProcess (arguments, workingFolder).wait();
    }

    /** A fresh folder for the files a test gives the tool or gets from it. */
    struct CliTest : public testing::Test
    {
        // Google Test builds a new fixture for each test, so files written by one test are not
        // seen by another.
        ScopedTempFolder temp;

        // The text is written through replaceWithText, so a second call with the same name
        // replaces the file. Images go through writeImage, which stores the bytes unchanged.
        juce::File writeFile (const juce::String& name, const juce::String& text) const
        {
            const auto file = temp.getChildFile (name);
            file.replaceWithText (text);
            return file;
        }

        juce::File writeImage (const juce::String& name, const juce::MemoryBlock& data) const
        {
            const auto file = temp.getChildFile (name);
            file.replaceWithData (data.getData(), data.getSize());
            return file;
        }
    };

    // Random bytes from a fixed seed: the same size and seed give the same image in every run,
    // while different seeds keep two images in one test apart.
    juce::MemoryBlock makeImage (int size, int seed)
    {
        juce::MemoryBlock data ((size_t) size);
        juce::Random random (seed);

        for (int i = 0; i < size; ++i)
            data[(size_t) i] = (char) random.nextInt (256);

        return data;
    }

    /** What the simulated bootloader holds after taking the image: whole blocks, the last
        one padded with erased flash (0xFF). */
    juce::String expectedDeviceLine (const juce::MemoryBlock& image)
    {
        auto padded = image;
        // Rounds up to whole 512-byte blocks. 1300 bytes give (1300 + 511) / 512 = 3 blocks, so
        // 1536 bytes with 236 of padding; 1536 bytes give 3 as well and get no padding.
        const auto blocks = (padded.getSize() + 511) / 512;
        // The old size has to be taken before setSize, as it marks where the padding begins.
        // setSize does not set the added bytes to a defined value, so the memset is needed for a
        // stable hash.
        const auto oldSize = padded.getSize();
        padded.setSize (blocks * 512);
        memset (static_cast<char*> (padded.getData()) + oldSize, 0xFF, padded.getSize() - oldSize);

        return "simulated device: " + juce::String ((juce::int64) padded.getSize()) + " bytes, sha256 "
             + juce::SHA256 (padded).toHexString().toLowerCase();
    }

    /** The worked example's message, with the given bytes changed. */
    juce::String configHex (std::initializer_list<std::pair<int, int>> changes)
    {
        // Bytes 6 to 13 hold the eight channels, counted from 0, and 14 to 21 the eight values.
        // Byte 22 is the status nibble (0x0B is control change), 23 is 0x55 for Toggle, 24 is 1
        // for Slave and 29 is the mode. The bytes not listed start as zero.
        int bytes[40] = { 0xF0, 0x1D, 0x03, 0x00, 0x4E, 0x4E, 0, 0, 0, 0, 0, 0, 0, 0,
                          0x17, 0x18, 0x14, 0x15, 0x10, 0x11, 0x12, 0x13, 0x0B };
        bytes[39] = 0xF7;

        // Changes are applied in order, so a later entry for the same index wins. Indexes are not
        // checked and must stay within 0 to 39.
        for (const auto& [index, value] : changes)
            bytes[index] = value;

        juce::StringArray hex;

        for (auto b : bytes)
            hex.add (juce::String::toHexString (b).paddedLeft ('0', 2).toUpperCase());

        return hex.joinIntoString (" ");
    }

    // Live's values run from 0x28 to 0x2F, that is 40 to 47, one per control. The status nibble
    // becomes 9, note on, and the mode byte 1.
    const std::initializer_list<std::pair<int, int>> liveBytes {
        { 14, 0x28 }, { 15, 0x29 }, { 16, 0x2A }, { 17, 0x2B }, { 18, 0x2C }, { 19, 0x2D }, { 20, 0x2E }, { 21, 0x2F },
        { 22, 0x09 }, { 29, 0x01 }
    };

    /** A failure's line: "zelmo: ", then the file or port it concerns, the text, and a cause
        after it unless the text is the cause. */
    void expectFailure (const CliResult& result, const juce::String& subject, const juce::String& text, bool causeFollows = false)
    {
        // Only the last stderr line is checked, because flash and upgrade report their phases
        // before it. Exit code 1 is for a run that failed; wrong usage ends with 2 and is tested
        // apart.
        const auto line = result.lastErrLine();
        EXPECT_EQ (result.exitCode, 1) << result.err;
        EXPECT_TRUE (line.startsWith ("zelmo: ")) << line;
        EXPECT_TRUE (line.contains (subject)) << line;
        EXPECT_TRUE (line.contains (text)) << line;

        if (causeFollows)
        {
            // A bare ": " after the text trims to one character, so more than two are required
            // before it counts as a cause.
            EXPECT_GT (line.fromLastOccurrenceOf (text, false, false).trim().length(), 2) << "no cause: " << line;
        }
    }

    juce::String logicMappingFile()
    {
        return SessionCases::files[0];   // Logic with edits on controls 1, 2 and 8
    }
}

//==============================================================================
TEST_F (CliTest, ConfigPrintsTheWorkedExamples)
{
    // The GTR row chooses the mode last and still expects 0x55 and 0x01: choosing a mode leaves
    // Toggle and Slave alone. The last row also shows that a mode name is accepted in lower case.
    const struct { juce::StringArray args; juce::String expected; } cases[] = {
        { { "config" }, configHex ({}) },
        { { "config", "--mode", "Live" }, configHex (liveBytes) },
        { { "config", "--mode=Live", "--toggle", "--slave" },
          configHex ({ { 14, 0x28 }, { 15, 0x29 }, { 16, 0x2A }, { 17, 0x2B }, { 18, 0x2C }, { 19, 0x2D }, { 20, 0x2E },
                       { 21, 0x2F }, { 22, 0x09 }, { 23, 0x55 }, { 24, 0x01 }, { 29, 0x01 } }) },
        { { "config", "--toggle", "--slave", "--mode", "GTR" }, configHex ({ { 23, 0x55 }, { 24, 0x01 } }) },
        // Note keeps the bytes it finds and only changes the status nibble and the mode.
        { { "config", "--mode", "Live", "--mode", "Note" },
          configHex ({ { 14, 0x28 }, { 15, 0x29 }, { 16, 0x2A }, { 17, 0x2B }, { 18, 0x2C }, { 19, 0x2D }, { 20, 0x2E },
                       { 21, 0x2F }, { 22, 0x09 }, { 29, 0x04 } }) },
        { { "config", "--mode", "program" }, configHex ({ { 22, 0x0C }, { 29, 0x06 } }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto result = runCli (c.args);
        EXPECT_EQ (result.exitCode, 0) << result.err;
        // The whole output is compared, so an extra line or a missing line end fails as well.
        EXPECT_EQ (result.out, c.expected + "\n");
    }
}

TEST_F (CliTest, MappingOptionLoadsTheFileAsTheEditorDoes)
{
    const auto logic = writeFile ("logic.zelmo", logicMappingFile());

    // Channels and values from the file, Logic's status nibble and mode, Toggle kept.
    const auto expected = configHex ({ { 6, 4 }, { 7, 15 }, { 13, 1 },
                                       { 14, 60 }, { 15, 127 }, { 16, 86 }, { 17, 95 }, { 18, 91 }, { 19, 92 }, { 20, 93 },
                                       { 21, 0 }, { 22, 0x09 }, { 23, 0x55 }, { 29, 0x02 } });

    // The file name is relative here and resolved against the working folder; the save below gives
    // the full path. --toggle stands before --mapping, so the load must not undo it.
    auto result = runCli ({ "config", "--toggle", "--mapping", "logic.zelmo" }, temp.getFolder());
    EXPECT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (result.out, expected + "\n");

    // Saving after the load writes the Logic tree with the file's numbers.
    result = runCli ({ "save", "copy.zelmo", "--mapping", logic.getFullPathName() }, temp.getFolder());
    EXPECT_EQ (result.exitCode, 0) << result.err;
    const auto saved = juce::parseXML (temp.getChildFile ("copy.zelmo"));
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("mode"), "Logic");
    // Child 1 is the second control. The file counts channels from 1, the message from 0: "16"
    // here is the 15 expected at byte 7 above.
    EXPECT_EQ (saved->getChildByName ("controls")->getChildElement (1)->getStringAttribute ("chan"), "16");

    // A file that is not XML is refused with the editor's text and why, and nothing on stdout.
    const auto broken = writeFile ("broken.zelmo", "<map mode=\"Logic\"><controls></map>");
    result = runCli ({ "config", "--mapping", "broken.zelmo" }, temp.getFolder());
    EXPECT_EQ (result.out, "");
    expectFailure (result, "broken.zelmo", "Could not load mapping data", true);
}

TEST_F (CliTest, EveryFailureSaysZelmoWhatItConcernsAndWhy)
{
    // Each file or folder here is unusable for one reason only. range.zelmo is the valid Logic
    // mapping with one value moved from 127 to 128, past what a 7-bit MIDI data byte can hold.
    writeFile ("empty.zelmo", "");
    writeFile ("range.zelmo", logicMappingFile().replace ("value=\"127\"", "value=\"128\""));
    temp.getChildFile ("folder.zelmo").createDirectory();
    writeImage ("v_larno_v1.bin", makeImage (1024, 41));
    writeImage ("small.bin", makeImage (511, 42));

    // The subject is the file when the file is at fault and the quoted port name when no port
    // matches. causeFollows is false where the text already says why, as with a missing port.
    const struct { juce::StringArray args; const char* subject; const char* text; bool causeFollows; } cases[] = {
        { { "config", "--mapping", "missing.zelmo" }, "missing.zelmo", "Could not load mapping data", true },
        { { "config", "--mapping", "folder.zelmo" }, "folder.zelmo", "Could not load mapping data", true },
        { { "send", "--port", "larno", "--mapping", "empty.zelmo", "--simulate" }, "empty.zelmo", "Could not load mapping data", true },
        { { "save", "out.zelmo", "--mapping", "range.zelmo" }, "range.zelmo", "Could not load mapping data", true },
        { { "save", "folder.zelmo" }, "folder.zelmo", "Failed to write mapping file", true },
        { { "send", "--port", "Drum", "--simulate" }, "\"Drum\"", "no MIDI output", false },
        { { "flash", "absent.bin", "--port", "orvex", "--simulate" }, "absent.bin", "Firmware Error!", true },
        { { "flash", "small.bin", "--port", "orvex", "--simulate" }, "small.bin", "Firmware Error! 511 bytes", true },
        { { "flash", "v_larno_v1.bin", "--port", "nothing", "--simulate" }, "\"nothing\"", "no MIDI input", false },
        { { "upgrade", "absent.bin", "--port", "V-Larno", "--simulate" }, "absent.bin", "Firmware Error!", true },
        { { "upgrade", "v_larno_v1.bin", "--port", "V-Larno", "--simulate=silent-connect" },
          "Orvex firmware upgrade", "Could not connect to hardware", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto result = runCli (c.args, temp.getFolder());
        expectFailure (result, c.subject, c.text, c.causeFollows);
        // Nothing else on stderr, where no run was under way to report on.
        if (c.args[0] != "flash" && c.args[0] != "upgrade")
        {
            EXPECT_EQ (result.err, result.lastErrLine() + "\n");
        }
    }

    // The save row reads range.zelmo first and fails there, so its target must not be left behind,
    // not even empty.
    EXPECT_FALSE (temp.getChildFile ("out.zelmo").exists()) << "a refused load saves nothing";
}

TEST_F (CliTest, OptionsActInOrderAsTheSessionTableSays)
{
    // The rows of the session's table that the options can express: the same bytes as the
    // session and the panel give, and a saved file that holds the current tree.
    for (size_t i = 0; i < SessionCases::files.size(); ++i)
        writeFile ("file" + juce::String ((int) i) + ".zelmo", SessionCases::files[i]);

    // The table is shared with the session's own tests, so a row added there is also run here when
    // the options can express it.
    for (const auto& c : SessionCases::all())
    {
        // Rows with a step that has no option are passed over. The default branch of the switch
        // below fails the test if this check and the list of step kinds ever drift apart.
        if (! c.cliCanRun())
            continue;

        SCOPED_TRACE (c.name);
        juce::StringArray args { "config" };

        // The options are added in the order of the steps, because the order counts: a mode chosen
        // after a load gives other bytes than one chosen before it. step.a is a mode number or an
        // index into the files written above.
        for (const auto& step : c.steps)
        {
            switch (step.kind)
            {
                case SessionCases::Step::mode:    args.addArray ({ "--mode", shortModeName (Mode (step.a)) }); break;
                case SessionCases::Step::toggle:  args.add ("--toggle"); break;
                case SessionCases::Step::slave:   args.add ("--slave"); break;
                case SessionCases::Step::load:    args.addArray ({ "--mapping", "file" + juce::String (step.a) + ".zelmo" }); break;
                default: FAIL() << "not an option";
            }
        }

        juce::StringArray expected;

        // The expected bytes come from the session itself, not from configHex, so this compares
        // the tool with the shared logic and not with hand-written numbers.
        for (auto b : c.expectedMessage().bytes)
            expected.add (juce::String::toHexString ((int) b).paddedLeft ('0', 2).toUpperCase());

        const auto result = runCli (args, temp.getFolder());
        EXPECT_EQ (result.exitCode, 0) << result.err;
        EXPECT_EQ (result.out, expected.joinIntoString (" ") + "\n");
    }
}

TEST_F (CliTest, SaveAddsTheExtensionAsSaveFileDoes)
{
    struct Case { const char* typed; const char* written; };
    // In "gig v1.2" the part after the point is not taken for an extension: .zelmo is added after
    // it and does not replace ".2". A name that already ends in .zelmo stays as typed.
    const Case cases[] { { "out1", "out1.zelmo" }, { "gig v1.2", "gig v1.2.zelmo" }, { "kept.zelmo", "kept.zelmo" } };

    for (const auto& c : cases)
    {
        const auto result = runCli ({ "save", c.typed }, temp.getFolder());
        EXPECT_EQ (result.exitCode, 0) << result.err;
        EXPECT_TRUE (temp.getChildFile (c.written).existsAsFile()) << c.typed;

        // The juce::String makes this a comparison of text; two plain char pointers would be
        // compared by address.
        if (juce::String (c.typed) != c.written)
        {
            EXPECT_FALSE (temp.getChildFile (c.typed).exists()) << c.typed;
        }
    }
}

TEST_F (CliTest, FileHoldsWhatTheWireCarriesInEveryMode)
{
    // A file written after the steps, loaded by a fresh process, gives the message the steps gave.
    const juce::StringArray sequences[] {
        { "--mode", "GTR" }, { "--mode", "Live" }, { "--mode", "Logic" }, { "--mode", "Samplitude" },
        { "--mode", "Note" }, { "--mode", "CC" }, { "--mode", "Program" },
        { "--mode", "Live", "--mode", "Note" }, { "--mode", "Samplitude", "--mode", "Program" },
        { "--mode", "Logic", "--mode", "GTR", "--mode", "Logic" }, { "--mapping", "logic.zelmo", "--mode", "CC" },
    };

    // Written before the loop, because the last sequence loads it in both its save and its config
    // run.
    writeFile ("logic.zelmo", logicMappingFile());

    for (const auto& steps : sequences)
    {
        SCOPED_TRACE (steps.joinIntoString (" "));

        // Both inserts go to position 0, so the file name goes in first and the command second:
        // the result is save, saved.zelmo, then the steps.
        auto save = steps;
        save.insert (0, "saved.zelmo");
        save.insert (0, "save");
        ASSERT_EQ (runCli (save, temp.getFolder()).exitCode, 0);

        auto config = steps;
        config.insert (0, "config");
        const auto wire = runCli (config, temp.getFolder());
        // The reload gets no options beyond the file, so whatever it prints must have been stored
        // in saved.zelmo.
        const auto reloaded = runCli ({ "config", "--mapping", "saved.zelmo" }, temp.getFolder());

        EXPECT_EQ (wire.exitCode, 0);
        EXPECT_EQ (reloaded.out, wire.out);
    }
}

TEST_F (CliTest, OldLiveFilesWithTheGtrValuesLoadAsBefore)
{
    // Written before the tree followed the template: Live with the values every fresh tree had.
    writeFile ("old-live.zelmo", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                                 "<map mode=\"Live\" name=\"Ableton Live\">\r\n  <controls>\r\n"
                                 "    <control id=\"1\" kind=\"button\" chan=\"1\" value=\"23\"/>\r\n"
                                 "    <control id=\"2\" kind=\"button\" chan=\"1\" value=\"24\"/>\r\n"
                                 "    <control id=\"3\" kind=\"button\" chan=\"1\" value=\"20\"/>\r\n"
                                 "    <control id=\"4\" kind=\"button\" chan=\"1\" value=\"21\"/>\r\n"
                                 "    <control id=\"5\" kind=\"button\" chan=\"1\" value=\"16\"/>\r\n"
                                 "    <control id=\"6\" kind=\"button\" chan=\"1\" value=\"17\"/>\r\n"
                                 "    <control id=\"7\" kind=\"button\" chan=\"1\" value=\"18\"/>\r\n"
                                 "    <control id=\"8\" kind=\"button\" chan=\"1\" value=\"19\"/>\r\n"
                                 "  </controls>\r\n</map>\r\n");

    const auto result = runCli ({ "config", "--mapping", "old-live.zelmo" }, temp.getFolder());
    EXPECT_EQ (result.exitCode, 0) << result.err;
    // The file's values 23, 24, 20, 21 and 16 to 19 are the default bytes 0x17, 0x18, 0x14, 0x15
    // and 0x10 to 0x13, so only the status nibble and the mode differ. Live's own 40 to 47 must
    // not replace the numbers in the file.
    EXPECT_EQ (result.out, configHex ({ { 22, 0x09 }, { 29, 0x01 } }) + "\n");

    // Saved again, the file comes back byte for byte, now with the options it was used with.
    ASSERT_EQ (runCli ({ "save", "again.zelmo", "--mapping", "old-live.zelmo" }, temp.getFolder()).exitCode, 0);
    EXPECT_EQ (temp.getChildFile ("again.zelmo").loadFileAsString(),
               temp.getChildFile ("old-live.zelmo").loadFileAsString().replace ("name=\"Ableton Live\">",
                                                                               "name=\"Ableton Live\" trigger=\"Trigger\" status=\"Master\">"));
}

TEST_F (CliTest, SaveWritesWhatSaveFileWouldWrite)
{
    const auto result = runCli ({ "save", "live.zelmo", "--mode", "Live", "--slave" }, temp.getFolder());
    ASSERT_EQ (result.exitCode, 0) << result.err;

    const auto text = temp.getChildFile ("live.zelmo").loadFileAsString();
    // Splitting at "\n" leaves the "\r" at the end of each line, so the checks below also prove
    // that the file uses Windows line ends on every platform.
    const auto lines = juce::StringArray::fromTokens (text, "\n", {});
    // The file has 14 lines: the declaration, a blank one, map, controls, eight controls at index
    // 4 to 11, and two closing tags. The assertion guards the indexing below.
    ASSERT_GE (lines.size(), 14);
    EXPECT_EQ (lines[0], "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r");
    EXPECT_EQ (lines[1], "\r");
    EXPECT_EQ (lines[2], "<map mode=\"Live\" name=\"Ableton Live\" trigger=\"Trigger\" status=\"Slave\">\r");
    // The Live template, as the screen and the wire show it right after choosing Live.
    EXPECT_EQ (lines[4], "    <control id=\"1\" kind=\"button\" chan=\"1\" value=\"40\"/>\r");
    EXPECT_EQ (lines[11], "    <control id=\"8\" kind=\"button\" chan=\"1\" value=\"47\"/>\r");
    EXPECT_TRUE (text.endsWith ("</map>\r\n"));

    // A name beyond ASCII (and, on Windows, beyond the ANSI code page) reaches the disk as typed.
    const auto named = juce::String::fromUTF8 ("R\xc3\xb6" "ck \xce\xbb\xe2\x99\xab.zelmo");
    const auto saved = runCli ({ "save", named }, temp.getFolder());
    EXPECT_EQ (saved.exitCode, 0) << saved.err;
    EXPECT_TRUE (temp.getChildFile (named).existsAsFile());

    // A folder that does not exist: the editor's text, nothing written.
    const auto failed = runCli ({ "save", "no/such/folder/x.zelmo" }, temp.getFolder());
    expectFailure (failed, "no/such/folder/x.zelmo", "Failed to write mapping file", true);
    // The message gives the full path although a relative one was typed, so the user can see which
    // folder was meant.
    EXPECT_TRUE (failed.lastErrLine().contains ("Failed to write mapping file "
                                                + temp.getChildFile ("no/such/folder/x.zelmo").getFullPathName() + ": "))
        << failed.lastErrLine();
    // The tool does not create missing parent folders, not even the first of them.
    EXPECT_FALSE (temp.getChildFile ("no").exists());
}

TEST_F (CliTest, IdentifyNamesModels)
{
    // One line per argument, in order, with the product id, a tab and the model. Case, outer
    // spaces and a space for the hyphen make no difference in "  v larno  ". A name that fits no
    // model, an incomplete one or an empty one gives 2000 and Unknown.
    const auto result = runCli ({ "identify", "V-Larno MIDI 1", "  v larno  ", "Dralm Kor RT", "Olvenbrak 2T hmz",
                                  "Olvenbrak 2", "USB Audio Device", "" });
    // An unknown name is an answer and not a failure, so the exit code stays 0.
    EXPECT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (result.out, "81\tV-Larno\n81\tV-Larno\n130\tDralmKor RT\n133\tOlvenbrak 2T (TamBlore VII)\n"
                           "2000\tUnknown\n2000\tUnknown\n2000\tUnknown\n");
}

TEST_F (CliTest, SimulatedControllerShowsItsPortsAndTakesTheConfiguration)
{
    auto result = runCli ({ "--simulate", "ports" });
    EXPECT_EQ (result.exitCode, 0) << result.err;
    // The columns are direction, port name, product id, model and identifier, with tabs between.
    // Input and output of the one unit share the identifier sim1:normal.
    EXPECT_EQ (result.out, "out\tV-Larno MIDI 1\t81\tV-Larno\tsim1:normal\nin\tV-Larno MIDI 1\t81\tV-Larno\tsim1:normal\n");

    // A unit is also named by its identifier, where another of the same name stands first.
    result = runCli ({ "flash", "v_larno_v1.bin", "--port", "sim2:upgrade", "--simulate=stray-bootloader" });
    // The image was never written in this test, so a complaint about the file shows that the port
    // had already been found by its identifier.
    EXPECT_TRUE (result.err.contains ("v_larno_v1.bin")) << "past the port, at the file: " << result.err;

    // flash finds the controller in its upgrade mode instead.
    result = runCli ({ "ports", "--simulate" });
    EXPECT_EQ (result.exitCode, 0);

    // A part of the name is enough; the device reports what it received.
    result = runCli ({ "send", "--port", "larno", "--mode", "Live", "--simulate" });
    EXPECT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (result.out, "Done!\n");
    EXPECT_TRUE (result.err.contains ("simulated device received: " + configHex (liveBytes))) << result.err;

    result = runCli ({ "send", "--port", "Orvex", "--simulate" });
    EXPECT_EQ (result.out, "");
    // The port asked for does not exist in the normal mode, and the message lists the one that
    // does, so the user can correct the name.
    expectFailure (result, "\"Orvex\"", "\"V-Larno MIDI 1\"");
}

TEST_F (CliTest, FirmwareCheckTellsWhy)
{
    // The sizes sit on both sides of the limits: 63487 bytes pass and 63488 do not, 511 are too
    // few. 1000 pass, so an image need not fill whole 512-byte blocks.
    writeImage ("v_larno_v1.04.bin", makeImage (1000, 1));
    writeImage ("V_Larno_big.bin", makeImage (63488, 2));
    writeImage ("V_Larno_edge.bin", makeImage (63487, 3));
    writeImage ("v_larno_small.bin", makeImage (511, 4));
    writeImage ("firmware.bin", makeImage (1000, 5));

    // firmware.bin is refused for product 81 because of its name and accepted for product 170,
    // with the same bytes. The name rule thus depends on the product, while the size rows are all
    // tried with names that fit.
    const struct { juce::StringArray args; int exitCode; juce::String text, cause; } cases[] = {
        { { "firmware", "check", "v_larno_v1.04.bin", "--product", "81" }, 0, {}, {} },
        { { "firmware", "check", "V_Larno_edge.bin", "--product", "81" }, 0, {}, {} },
        { { "firmware", "check", "V_Larno_big.bin", "--product", "81" }, 1, "Firmware Error!", "63488 bytes" },
        { { "firmware", "check", "v_larno_small.bin", "--product", "81" }, 1, "Firmware Error!", "511 bytes" },
        { { "firmware", "check", "firmware.bin", "--product", "81" }, 1, "Not the matching firmware!", "V-Larno (product id 81)" },
        { { "firmware", "check", "firmware.bin", "--product", "170" }, 0, {}, {} },
        { { "firmware", "check", "absent.bin", "--product", "81" }, 1, "Firmware Error!", "no such file" },
        { { "firmware", "check", ".", "--product", "81" }, 1, "Firmware Error!", "is a folder" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto result = runCli (c.args, temp.getFolder());
        EXPECT_EQ (result.exitCode, c.exitCode) << result.err;
        // The check prints nothing on stdout in either case; the exit code is the answer, and the
        // reason goes to stderr.
        EXPECT_EQ (result.out, "");

        if (c.text.isNotEmpty())
        {
            expectFailure (result, c.args[2], c.text, true);
            EXPECT_TRUE (result.lastErrLine().contains (c.cause)) << result.lastErrLine();
        }
    }
}

TEST_F (CliTest, FirmwareListReadsTheServer)
{
    // The server below hands out this folder, so the index has to lie in it under this name. The
    // entry for product 130 stands between the two for 81 to show that the list is filtered.
    temp.getChildFile ("firmware.xml").replaceWithText (
        "<firmwares>"
        "<fw pid=\"81\" name=\"V-Larno\" version=\"1.04\" fw=\"v_larno/v_larno_v1.04.bin\"/>"
        "<fw pid=\"130\" name=\"DralmKor RT\" version=\"2.10\" fw=\"dralm/dralm_kor_rt_v2.10.bin\"/>"
        "<fw pid=\"81\" name=\"V-Larno\" version=\"1.03\" fw=\"v_larno/v_larno_v1.03.bin\"/>"
        "</firmwares>");

    TestFirmwareServer server (temp.getFolder());
    ASSERT_TRUE (server.isRunning());
    const auto base = server.getBaseUrl();

    auto result = runCli ({ "firmware", "list", "--product", "81", "--server", base });
    EXPECT_EQ (result.exitCode, 0) << result.err;
    // The order of the index is kept, and each relative fw path is joined to the server's address
    // to give a complete download address. The base therefore has to end in a slash.
    EXPECT_EQ (result.out, "V-Larno v1.04\t" + base + "v_larno/v_larno_v1.04.bin\n"
                           "V-Larno v1.03\t" + base + "v_larno/v_larno_v1.03.bin\n");

    // The server and the product, then the editor's text.
    result = runCli ({ "firmware", "list", "--product", "117", "--server", base });
    EXPECT_EQ (result.out, "");
    expectFailure (result, base + " (product id 117)", "No firmware matches in the server, please try again manually!");

    result = runCli ({ "firmware", "list", "--product", "2000", "--server", base });
    // 2000 is the id that identify gives an unknown model, so there is nothing to look up, and the
    // text differs from that of a known product without entries.
    expectFailure (result, base + " (product id 2000)", "Cannot fetch firmware details for Unknown product");

    result = runCli ({ "firmware", "list", "--product", "81", "--server", server.getBaseUrl ("status/404") });
    expectFailure (result, server.getBaseUrl ("status/404"), "The firmware server is currently unavailable.");
}

TEST_F (CliTest, FlashAndUpgradeLeaveTheImageInTheSimulatedDevice)
{
    // 1300 bytes do not fill the third block, so the device must end up with 1536 and
    // expectedDeviceLine supplies the padding.
    const auto image = makeImage (1300, 7);
    writeImage ("v_larno_v1.05.bin", image);

    // flash talks to a unit that is already in its upgrade mode, hence this port name; upgrade
    // below starts from the normal port and moves the unit there itself.
    auto result = runCli ({ "flash", "v_larno_v1.05.bin", "--port", "Orvex firmware upgrade", "--simulate" }, temp.getFolder());
    EXPECT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (result.lastOutLine(), expectedDeviceLine (image));
    // stderr is not a terminal here: one plain line per phase.
    for (auto* phase : { "Connecting...", "Erasing...", "Installing...", "Resetting..." })
        EXPECT_TRUE (result.err.contains (juce::String (phase) + "\n")) << phase;

    result = runCli ({ "upgrade", "v_larno_v1.05.bin", "--port", "V-Larno", "--simulate" }, temp.getFolder());
    EXPECT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (result.lastOutLine(), expectedDeviceLine (image));

    // A file whose name does not fit the device is refused before the device is touched.
    writeImage ("other.bin", image);
    result = runCli ({ "upgrade", "other.bin", "--port", "V-Larno", "--simulate" }, temp.getFolder());
    expectFailure (result, "other.bin", "Not the matching firmware!", true);
    // The summary is printed after a refusal too. Zero bytes and the hash of empty data show that
    // nothing reached the device's memory.
    EXPECT_EQ (result.lastOutLine(), "simulated device: 0 bytes, sha256 " + juce::SHA256 (juce::MemoryBlock()).toHexString());
}

TEST_F (CliTest, UpgradeLatestDownloadsTheServersFirstEntry)
{
    // 2048 bytes are exactly four blocks, so no padding is involved. The older image has another
    // size and another seed, and flashing it by mistake would change both numbers in the last
    // line.
    const auto newest = makeImage (2048, 11);
    temp.getChildFile ("files").createDirectory();
    writeImage ("files/v_larno_v2.bin", newest);
    writeImage ("files/v_larno_v1.bin", makeImage (1024, 12));
    // The newer version is listed first; --latest takes the first entry for the product, so the
    // order in the index decides.
    temp.getChildFile ("firmware.xml").replaceWithText (
        "<firmwares>"
        "<fw pid=\"81\" name=\"V-Larno\" version=\"2\" fw=\"files/v_larno_v2.bin\"/>"
        "<fw pid=\"81\" name=\"V-Larno\" version=\"1\" fw=\"files/v_larno_v1.bin\"/>"
        "</firmwares>");

    TestFirmwareServer server (temp.getFolder());
    ASSERT_TRUE (server.isRunning());

    // No working folder is given: the image comes from the server, and no local file is named.
    const auto result = runCli ({ "upgrade", "--latest", "--port", "V-Larno MIDI 1", "--server", server.getBaseUrl(), "--simulate" });
    EXPECT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (result.lastOutLine(), expectedDeviceLine (newest));
}

// Whatever the server sends in place of the V-Larno's image, the unit is never touched; the
// exact image, announced by size and hash, is flashed as it is.
TEST_F (CliTest, UpgradeLatestFlashesOnlyTheExactImageTheIndexAnnounces)
{
    const auto image = makeImage (2048, 13);
    const juce::String webPage ("<!DOCTYPE html><html><body><h1>404 Not Found</h1></body></html>");
    temp.getChildFile ("files").createDirectory();
    writeImage ("files/v_larno_v2.bin", image);
    temp.getChildFile ("files/v_larno_v3.bin").replaceWithText (webPage);
    // The right bytes under another model's name: only the file name can cause the refusal.
    writeImage ("files/dralm_kor_rt_v2.10.bin", image);

    const auto entry = [&] (const juce::String& fw) { return firmwareIndexEntry (81, "V-Larno", "2", fw, image); };
    // The announced hash is swapped for 64 other hex digits, so the entry keeps its form and only
    // the value is wrong. The search text is in lower case like the hash in the entry; if it were
    // not found, the entry would stay valid and this case would fail.
    const auto badHash = entry ("files/v_larno_v2.bin").replace (juce::SHA256 (image).toHexString().toLowerCase(), juce::String::repeatedString ("ab", 32));

    // A null reason marks the one case that must succeed. It uses the same file as the wrong-hash
    // case, so the two differ only in what the index announces.
    const struct { const char* what; juce::String entry; juce::String file; const char* reason; } cases[] = {
        { "a web page", firmwareIndexEntry (81, "V-Larno", "3", "files/v_larno_v3.bin", {}), "files/v_larno_v3.bin", "web page" },
        { "another model's file", entry ("files/dralm_kor_rt_v2.10.bin"), "files/dralm_kor_rt_v2.10.bin", "not a firmware file name for V-Larno" },
        { "a hash that differs", badHash, "files/v_larno_v2.bin", "SHA-256" },
        { "the exact image", entry ("files/v_larno_v2.bin"), "files/v_larno_v2.bin", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The index is rewritten and a new server started for each case, so that no case can be
        // answered from the one before it.
        temp.getChildFile ("firmware.xml").replaceWithText ("<firmwares>" + c.entry + "</firmwares>");
        TestFirmwareServer server (temp.getFolder());
        ASSERT_TRUE (server.isRunning());

        const auto result = runCli ({ "upgrade", "--latest", "--port", "V-Larno MIDI 1", "--server", server.getBaseUrl(), "--simulate" });

        if (c.reason == nullptr)
        {
            EXPECT_EQ (result.exitCode, 0) << result.err;
            EXPECT_EQ (result.lastOutLine(), expectedDeviceLine (image));
            continue;
        }

        // The failure names the complete download address and not just the server, followed by the
        // common text; the reason that tells the cases apart comes after that.
        const auto prefix = "zelmo: " + server.getBaseUrl() + c.file + ": Could not download firmware file: ";
        EXPECT_EQ (result.exitCode, 1) << result.err;
        EXPECT_TRUE (result.lastErrLine().startsWith (prefix)) << result.lastErrLine();
        EXPECT_TRUE (result.lastErrLine().contains (c.reason)) << result.lastErrLine();
        // The download is checked before the unit is told to leave its normal mode, so a bad file
        // leaves the controller usable as it was.
        EXPECT_FALSE (result.err.contains ("Entering firmware upgrade mode")) << result.err;
        EXPECT_EQ (result.lastOutLine(), "simulated device: 0 bytes, sha256 " + juce::SHA256 (juce::MemoryBlock()).toHexString());
    }
}

// A second unit left in its bootloader, listed first under the same name: the unattended
// upgrade flashes only the port that appeared after its Erase, and the stray keeps nothing.
TEST_F (CliTest, UpgradeNeverFlashesAStrayUnitAlreadyInUpgradeMode)
{
    // 1536 bytes are three whole blocks, so the sizes reported below equal the file's size.
    const auto image = makeImage (1536, 23);
    writeImage ("v_larno_v1.bin", image);
    const juce::String strayLine ("simulated stray unit: 0 bytes, sha256 " + juce::SHA256 (nullptr, 0).toHexString().toLowerCase());

    auto result = runCli ({ "upgrade", "v_larno_v1.bin", "--port", "V-Larno", "--simulate=stray-bootloader" }, temp.getFolder());
    EXPECT_EQ (result.exitCode, 0) << result.err;
    // The final line end is cut off first; otherwise an empty entry could stand last and shift the
    // two lines counted from the end.
    auto lines = juce::StringArray::fromLines (result.out.trimEnd());
    ASSERT_GE (lines.size(), 2) << result.out;
    // The upgraded unit is reported second to last and the stray last. Checking both shows where
    // the image went and where it did not.
    EXPECT_EQ (lines[lines.size() - 2], expectedDeviceLine (image));
    EXPECT_EQ (lines[lines.size() - 1], strayLine);

    // The stray picked by its identifier is the user's choice; a name picks only a new port.
    result = runCli ({ "upgrade", "v_larno_v1.bin", "--port", "V-Larno", "--upgrade-port", "sim2:upgrade", "--simulate=stray-bootloader" }, temp.getFolder());
    EXPECT_EQ (result.exitCode, 0) << result.err;
    // With the stray chosen, the roles are swapped: it holds the 1536 bytes, and the unit named by
    // --port has taken none.
    EXPECT_TRUE (result.out.contains ("simulated stray unit: 1536 bytes")) << result.out;
    EXPECT_TRUE (result.out.contains ("simulated device: 0 bytes")) << result.out;

    result = runCli ({ "upgrade", "v_larno_v1.bin", "--port", "V-Larno", "--upgrade-port", "Orvex firmware upgrade", "--simulate=stray-bootloader" }, temp.getFolder());
    EXPECT_EQ (result.exitCode, 0) << result.err;
    EXPECT_TRUE (result.out.contains (expectedDeviceLine (image) + "\n" + strayLine)) << result.out;

    result = runCli ({ "upgrade", "v_larno_v1.bin", "--port", "V-Larno", "--upgrade-port", "sim9:upgrade", "--simulate=stray-bootloader" }, temp.getFolder());
    EXPECT_EQ (result.exitCode, 1);
    // An identifier that never appears ends the run without a fallback to another port, even
    // though one with the right name is there. The message also lists the stray and says why it
    // was passed over.
    EXPECT_TRUE (result.err.contains ("No new \"Orvex firmware upgrade\" port \"sim9:upgrade\" appeared after Erase; nothing was flashed")) << result.err;
    EXPECT_TRUE (result.err.contains ("sim2:upgrade, already in upgrade mode before Erase")) << result.err;
    EXPECT_TRUE (result.out.contains ("simulated device: 0 bytes")) << result.out;
    EXPECT_TRUE (result.out.contains (strayLine)) << result.out;
}

// The end says what went in; a simulated unit is no unit of this computer, so nothing is
// remembered, while what was remembered shows in ports --json.
TEST_F (CliTest, UpgradeSaysWhatWentInAndPortsShowWhatThisComputerInstalled)
{
    writeImage ("v_larno_v1.bin", makeImage (1536, 29));
    // The folder is only named here and not created, so its mere existence after the run would
    // show that the tool wrote settings.
    const auto configHome = temp.getChildFile ("config");

    auto result = CliProcess ({ "upgrade", "v_larno_v1.bin", "--port", "V-Larno", "--simulate" }, temp.getFolder(),
                              configHome.getFullPathName()).wait();
    EXPECT_EQ (result.exitCode, 0) << result.err;
    EXPECT_TRUE (result.out.startsWith ("Your firmware has been upgraded!\nv_larno_v1.bin from this computer\n")) << result.out;
    EXPECT_FALSE (configHome.exists()) << "nothing written for a simulated unit";

   #if ! JUCE_WINDOWS
    const TempSettingsFolder settings;   // InstalledFirmware's file, where the tool reads it
    // juce::Time counts months from 0, so 11 is December, as the 2026-12-30 and 30 Dec below show.
    // The true marks the firmware as coming from the server, which the output gives as
    // "source":"server".
    ASSERT_TRUE (orvex::InstalledFirmware::remember (81, "V-Larno MIDI 1", { "V-Larno v1.10", true, juce::Time (2026, 11, 30, 14, 2) }).wasOk());
    result = CliProcess ({ "--simulate", "ports", "--json" }, temp.getFolder(), settings.folder.getFullPathName()).wait();
    EXPECT_TRUE (result.out.contains ("\"lastInstalled\":{\"firmware\":\"V-Larno v1.10\",\"source\":\"server\",\"installed\":\"2026-12-30T"))
        << result.out;
    // The readable text carries the clock time in local time, 14:02, just as the Time above was
    // built; the JSON date is compared only up to the T.
    EXPECT_TRUE (result.out.contains ("\"text\":\"Last installed from this computer: V-Larno v1.10 (from the server), 30 Dec 2026 14:02\"")) << result.out;
   #endif
}

// --resend puts the mapping back once the unit is back; its options are checked before anything is sent.
TEST_F (CliTest, UpgradeWithResendSendsTheMappingAgain)
{
    writeImage ("v_larno_v1.bin", makeImage (1536, 31));

    auto result = runCli ({ "upgrade", "v_larno_v1.bin", "--port", "V-Larno", "--resend", "--mode", "Live", "--simulate" }, temp.getFolder());
    EXPECT_EQ (result.exitCode, 0) << result.err;
    // The success text comes first and Done! after it, so the mapping goes out only when the
    // upgrade has ended.
    EXPECT_TRUE (result.out.contains ("v_larno_v1.bin from this computer\nDone!\n")) << result.out;
    EXPECT_TRUE (result.err.contains ("simulated device received: " + configHex (liveBytes))) << result.err;

    // Without --resend the mode would have no effect, so it is reported as a usage error instead
    // of being ignored.
    result = runCli ({ "upgrade", "v_larno_v1.bin", "--port", "V-Larno", "--mode", "Live", "--simulate" }, temp.getFolder());
    EXPECT_EQ (result.exitCode, 2) << "a mapping option without --resend";
    EXPECT_TRUE (result.err.contains ("--mode goes with --resend")) << result.err;

    // The mapping file is read before the flash starts. If it were read afterwards, a mistyped
    // name would be noticed only when the unit had already been rewritten.
    result = runCli ({ "upgrade", "v_larno_v1.bin", "--port", "V-Larno", "--resend", "--mapping", "missing.zelmo", "--simulate" }, temp.getFolder());
    EXPECT_EQ (result.exitCode, 1);
    EXPECT_TRUE (result.out.contains ("simulated device: 0 bytes")) << "nothing flashed: " << result.out;
}

TEST_F (CliTest, FaultsEndWithTheFlashingRunsText)
{
    // 1536 bytes make blocks 0, 1 and 2, so the faults for blocks 0 and 1 fall on blocks that are
    // really sent.
    writeImage ("v_larno_v1.bin", makeImage (1536, 21));

    // The short text is the start of the long one. The cases stay distinct because the check below
    // adds a line end: after "upgraded!" the long text goes on with a space.
    const juce::String upgraded ("Your firmware has been upgraded!");
    const juce::String powerOff ("Your firmware has been upgraded! Power off your unit and wait for 5 seconds, then turn back on for changes to take effect");

    // A null lastErr marks a run that must succeed. Some faults still end in success, since by
    // then the whole image is in the device or the answers are merely late.
    const struct { const char* fault; int exitCode; const char* lastErr; juce::String out; } cases[] = {
        { "silent-connect", 1, "Could not connect to hardware", {} },
        { "silent-erase", 1, "Could not erase existing firmware", {} },
        { "corrupt-block=1", 1, "Could not write new firmware", {} },
        { "duplicate-ack=0", 1, "Could not write new firmware", {} },
        { "duplicate-ack=0,corrupt-block=1", 1, "Could not write new firmware", {} },   // the copy must not stand in for block 1
        { "power-cycle", 0, nullptr, powerOff },   // the image is written whole: switching off and on is all that is left
        { "silent-reset", 0, nullptr, upgraded },  // no answer to reset counts as success
        { "latency=40", 0, nullptr, upgraded },
    };

    // The time-outs are the protocol's own (6 to 12 s), so the cases run side by side.
    std::vector<std::unique_ptr<CliProcess>> running;

    for (const auto& c : cases)
        running.push_back (std::make_unique<CliProcess> (juce::StringArray { "flash", "v_larno_v1.bin", "--port", "orvex",
                                                                            "--simulate=" + juce::String (c.fault) },
                                                         temp.getFolder()));

    // The processes were started in the order of the cases, so index i pairs each one with its
    // expectations. Waiting in that order is enough: a process that ends early simply has its
    // result collected later.
    for (size_t i = 0; i < running.size(); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.fault);
        const auto result = running[i]->wait();
        EXPECT_EQ (result.exitCode, c.exitCode) << result.err;

        if (c.lastErr != nullptr)
            expectFailure (result, "Orvex firmware upgrade", c.lastErr);

        if (c.out.isNotEmpty())
        {
            EXPECT_TRUE (result.out.contains (c.out + "\n")) << result.out;
        }

        // The device's summary is the last line whatever the fault, so scripts can read the state
        // of the memory after a failed run too.
        EXPECT_TRUE (result.lastOutLine().startsWith ("simulated device: ")) << result.out;
    }
}

TEST_F (CliTest, TranscriptRecordsTheUpgradeWhateverItsEnd)
{
    writeImage ("v_larno_v1.bin", makeImage (1536, 23));

    // A duplicated acknowledgement: the run fails, and the transcript shows the copy.
    auto result = runCli ({ "upgrade", "v_larno_v1.bin", "--port", "V-Larno", "--transcript", "run.txt", "--simulate=duplicate-ack=0" }, temp.getFolder());
    expectFailure (result, "Orvex firmware upgrade", "Could not write new firmware");
    const auto text = temp.getChildFile ("run.txt").loadFileAsString();

    // Apart from the header, the entries are matched from a space on, so whatever stands before it
    // on the line is not tested. The order of the entries is not tested either, only that each is
    // present.
    for (const auto* line : { "# zelmo upgrade transcript 1\n", " model 81 V-Larno\n", " port before-erase in V-Larno MIDI 1 [",
                              " port after-erase in Orvex firmware upgrade [", " image v_larno_v1.bin from this computer 1536 bytes",
                              " frame block 1\n", " stray-reply 9F 01 00\n", " result failed: Could not write new firmware\n" })
        EXPECT_TRUE (text.contains (line)) << line << "\n" << text;

    // The transcript names the image by its file name only, so it can be passed on without showing
    // the user's folders.
    EXPECT_FALSE (text.contains (temp.getFolder().getFullPathName())) << text;

    // One that cannot be written is a warning; the flash's own result stands.
    result = runCli ({ "flash", "v_larno_v1.bin", "--port", "orvex", "--transcript", "no/such/folder/run.txt", "--simulate" }, temp.getFolder());
    // The transcript is secondary: failing to write it must not turn a finished flash into an
    // error, or a script might flash the unit again.
    EXPECT_EQ (result.exitCode, 0) << result.err;
    EXPECT_TRUE (result.err.contains ("warning: no/such/folder/run.txt: could not write the transcript: ")) << result.err;
}

#if ! JUCE_WINDOWS   // the test needs a pseudo-terminal, which Windows does not have
TEST_F (CliTest, ProgressBarOnATerminal)
{
    writeImage ("v_larno_v1.bin", makeImage (1300, 31));

    // The last argument asks for a terminal; the empty one before it leaves the settings folder
    // alone.
    const auto result = CliProcess ({ "flash", "v_larno_v1.bin", "--port", "orvex", "--simulate" },
                                    temp.getFolder(), {}, true).wait();
    // 512 of 1300 bytes are 39.4 percent, shown as 39 after the first block. The count ends at
    // 1300 and not at the padded 1536, because the user knows the size of the file.
    EXPECT_EQ (result.exitCode, 0) << result.err;

    // Redrawn in place: percentage, the image's bytes and phase, ending full.
    EXPECT_TRUE (result.err.contains ("\r[############------------------]  39%  512/1300 bytes  Installing...")) << result.err;
    EXPECT_TRUE (result.err.contains ("100%  1300/1300 bytes  Done")) << result.err;
    EXPECT_TRUE (result.err.contains ("0/1300 bytes  Connecting...")) << result.err;
    // The escape sequence clears from the cursor to the end of the line; without it a shorter
    // phase name would leave the tail of a longer one on the screen.
    EXPECT_TRUE (result.err.contains ("Erasing...\x1b[K")) << result.err;
}
#endif

TEST_F (CliTest, UsageErrorsExitWithTwo)
{
    // These cover a missing command, an unknown one, missing or surplus arguments, an option that
    // belongs to another command, a value for a switch that takes none, a repeated --port, and
    // --latest together with a file.
    const juce::StringArray cases[] = {
        {},
        { "frobnicate" },
        { "identify" },
        { "config", "extra" },
        { "config", "--port", "x" },
        { "config", "--mode", "Bogus" },
        { "config", "--mode" },
        { "config", "--toggle=yes" },
        { "send" },
        { "save" },
        { "firmware" },
        { "firmware", "list" },
        { "firmware", "list", "--product", "eighty-one" },
        { "firmware", "list", "--product", "81", "--server", "http://example.com/" },
        { "firmware", "check", "x.bin" },
        { "flash", "x.bin" },
        { "flash", "x.bin", "--port", "a", "--port", "b" },
        { "upgrade", "--port", "x" },
        { "upgrade", "x.bin", "--latest", "--port", "x" },
        { "ports", "--simulate=melt" },
        { "flash", "x.bin", "--port", "p", "--simulate=silent-block" },
    };

    for (const auto& args : cases)
    {
        SCOPED_TRACE (args.joinIntoString (" "));
        const auto result = runCli (args);
        EXPECT_EQ (result.exitCode, 2);
        // Nothing may appear on stdout, so a script that reads the output never takes the usage
        // text for a result.
        EXPECT_EQ (result.out, "");
        EXPECT_TRUE (result.lastErrLine().startsWith ("usage: zelmo")) << result.err;
    }

    // The first element names its type so that the whole list is deduced as a list of StringArray;
    // the bare braces after it then convert.
    for (const juce::StringArray& args : { juce::StringArray { "--help" }, { "send", "--help" }, { "firmware", "-h" } })
    {
        SCOPED_TRACE (args.joinIntoString (" "));
        const auto result = runCli (args);
        EXPECT_EQ (result.exitCode, 0);
        // Help that was asked for is a result: it goes to stdout with exit code 0, while the same
        // usage line after a mistake goes to stderr with 2.
        EXPECT_TRUE (result.out.contains ("usage: zelmo")) << result.out;
    }
}

TEST_F (CliTest, VersionIsTheProjectsAnywhereOnTheLine)
{
    // The last entry puts --version after a command: the version is printed, and ports does not
    // run.
    for (const juce::StringArray& args : { juce::StringArray { "--version" }, { "-V" }, { "ports", "--version" } })
    {
        SCOPED_TRACE (args.joinIntoString (" "));
        const auto result = runCli (args);
        EXPECT_EQ (result.exitCode, 0);
        EXPECT_EQ (result.out, juce::String ("zelmo ") + ZELMO_PROJECT_VERSION + "\n");
    }
}

TEST_F (CliTest, PortsWithoutMidiSaysWhyOnStderr)
{
    // This run has no --simulate, so it depends on the machine, and the expected texts differ by
    // platform.
    const auto result = runCli ({ "ports" });
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_FALSE (result.err.contains ("ALSA lib")) << "ALSA's own error printing is silenced: " << result.err;

#if JUCE_WINDOWS
    // The test prefix turns Wine's MIDI driver off; Windows gives no reason for an empty list.
    EXPECT_EQ (result.out, "");
    EXPECT_EQ (result.err, "No MIDI ports available.\n");
#else
    // With a sequencer present, the list and the text depend on what is connected, so there is
    // nothing fixed to compare.
    if (juce::File ("/dev/snd/seq").exists())
        GTEST_SKIP() << "this machine has an ALSA sequencer";

    EXPECT_EQ (result.out, "");
    EXPECT_EQ (result.err, "No MIDI ports available: the ALSA sequencer cannot be opened (No such file or directory).\n");
#endif
}

#if ! JUCE_WINDOWS   // XDG_CONFIG_HOME moves the settings on Linux only
TEST_F (CliTest, LeavesTheEditorsSettingsAlone)
{
    const auto configHome = temp.getChildFile ("config");
    // The folder is created empty in advance, so the count below has a known start of 0.
    // Subfolders are counted too, so a settings folder without a file in it would also be noticed.
    configHome.createDirectory();

    const auto result = CliProcess ({ "config", "--mode", "Logic" }, {}, configHome.getFullPathName()).wait();
    EXPECT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (configHome.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}
#endif

//==============================================================================
TEST (CliPortNames, ExactFirstThenOneUniquePart)
{
    // "V-Larno MIDI 1" is also the start of "V-Larno MIDI 10", which makes the exact match matter,
    // and the last name is listed twice on purpose.
    const juce::StringArray ports { "V-Larno MIDI 1", "V-Larno MIDI 10", "USB Audio Device", "Orvex firmware upgrade",
                                    "Orvex firmware upgrade" };

    // A part must fit exactly one name, in any case; if it fits several, the error lists them.
    // Spaces are not trimmed, so "v-larno midi 1 " fits nothing. An empty name fits nothing
    // either, although it is formally a part of every name.
    const struct { const char* wanted; const char* found; const char* errorPart; } cases[] = {
        { "V-Larno MIDI 1", "V-Larno MIDI 1", nullptr },        // exact, though it is also a part of another
        { "midi 10", "V-Larno MIDI 10", nullptr },
        { "usb", "USB Audio Device", nullptr },
        { "firmware", "Orvex firmware upgrade", nullptr },      // one name listed twice is one port
        { "v-larno", nullptr, "\"V-Larno MIDI 1\", \"V-Larno MIDI 10\"" },
        { "v-larno midi 1 ", nullptr, "no MIDI output" },
        { "Drum", nullptr, "there are: \"V-Larno MIDI 1\"" },
        { "", nullptr, "no MIDI output" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.wanted);
        const auto match = cli::findPortByName (ports, c.wanted, "output");

        if (c.found != nullptr)
        {
            EXPECT_EQ (match.name, c.found);
            // The index must lead back to the same name, as it, and not the name, picks the port
            // among the listed ones.
            EXPECT_EQ (ports[match.index], c.found);
        }
        else
        {
            // The index is -1 on failure, so a caller has to check it before using it on the list.
            EXPECT_EQ (match.index, -1);
            EXPECT_TRUE (match.error.contains (c.errorPart)) << match.error;
        }
    }
}

TEST_F (CliTest, BackupThenRestoreAndConfigGiveBackEveryModesBytes)
{
    // Every mode edited through its own file, Toggle and Slave, Note current.
    const juce::StringArray steps { "--mapping", "file0.zelmo", "--mode", "Live", "--mode", "Note", "--toggle", "--slave" };
    writeFile ("file0.zelmo", SessionCases::files[0]);

    auto backup = juce::StringArray { "backup", "gig" };
    // The same steps build the backup here and the direct config runs below, so each mode can be
    // compared with what it would have given without a backup.
    backup.addArray (steps);
    const auto written = runCli (backup, temp.getFolder());
    ASSERT_EQ (written.exitCode, 0) << written.err;
    ASSERT_TRUE (temp.getChildFile ("gig.zelmobackup").existsAsFile()) << "the extension is added";

    const auto restored = runCli ({ "restore", "gig.zelmobackup" }, temp.getFolder());
    ASSERT_EQ (restored.exitCode, 0) << restored.err;
    const auto lines = juce::StringArray::fromLines (restored.out.trimEnd());
    // restore without a port prints one line per mode. The loop below indexes lines by mode
    // number, hence the assertion.
    ASSERT_EQ (lines.size(), Mode::count) << restored.out;

    for (int m = 0; m < Mode::count; ++m)
    {
        const auto mode = shortModeName (Mode (m));
        // A copy is taken for each mode, since insert and addArray change the array. The added
        // --mode comes last and so decides which mode's bytes are printed.
        auto direct = steps;
        direct.insert (0, "config");
        direct.addArray ({ "--mode", mode });
        const auto expected = runCli (direct, temp.getFolder()).out.trimEnd();

        // A line is the mode name, a tab and the bytes, and the current mode has a further tab and
        // the word current. Note was chosen last in the steps, so it alone carries the mark.
        EXPECT_EQ (lines[m], mode + "\t" + expected + (m == Mode::Note ? "\tcurrent" : "")) << mode;
        EXPECT_EQ (runCli ({ "config", "--backup", "gig.zelmobackup", "--mode", mode }, temp.getFolder()).out.trimEnd(), expected) << mode;
    }

    // The current mode as it was, and through JSON.
    auto current = steps;
    current.insert (0, "config");
    EXPECT_EQ (runCli ({ "config", "--backup", "gig.zelmobackup" }, temp.getFolder()).out, runCli (current, temp.getFolder()).out);
    const auto json = juce::JSON::parse (runCli ({ "restore", "gig.zelmobackup", "--json" }, temp.getFolder()).out);
    EXPECT_EQ (json["current"].toString(), "Note");
    EXPECT_EQ (json["modes"].size(), Mode::count);
    // Everything after the first tab is compared, so this needs a mode that is not the current
    // one: the mark would otherwise stay in the text.
    EXPECT_EQ (json["modes"][2]["bytes"].toString(), lines[2].fromFirstOccurrenceOf ("\t", false, false));

    // To a controller: what "Import All" then "Send Data" would send.
    const auto sent = runCli ({ "restore", "gig.zelmobackup", "--port", "larno", "--simulate" }, temp.getFolder());
    EXPECT_EQ (sent.exitCode, 0) << sent.err;
    EXPECT_EQ (sent.out, "Done!\n");
    // With a port, restore sends the current mode's message alone, the same that config prints for
    // the original steps.
    EXPECT_TRUE (sent.err.contains (runCli (current, temp.getFolder()).out.trimEnd())) << sent.err;
}

TEST_F (CliTest, ARefusedBackupSaysWhyAndSendsNothing)
{
    // A single mode's mapping under the backup extension: the content decides and not the name,
    // and the message points to the command that does take such a file.
    writeFile ("one.zelmobackup", SessionCases::files[0]);
    writeFile ("newer.zelmobackup", "<zelmo-backup format=\"7\"/>");

    auto result = runCli ({ "restore", "one.zelmobackup", "--port", "larno", "--simulate" }, temp.getFolder());
    EXPECT_EQ (result.exitCode, 1);
    EXPECT_EQ (result.out, "");
    EXPECT_EQ (result.err, "zelmo: one.zelmobackup: Could not import backup: The file holds one mode's mapping, not a backup of every mode: "
                           "Load File takes it.\n");

    result = runCli ({ "config", "--backup", "newer.zelmobackup" }, temp.getFolder());
    EXPECT_EQ (result.exitCode, 1);
    // The format number is read and reported, so the user learns that a newer version is needed
    // and does not take the file for a damaged one.
    EXPECT_TRUE (result.err.contains ("written by a newer version (format 7)")) << result.err;

    result = runCli ({ "restore", "absent.zelmobackup" }, temp.getFolder());
    EXPECT_EQ (result.exitCode, 1);
    EXPECT_TRUE (result.err.startsWith ("zelmo: absent.zelmobackup: Could not import backup")) << result.err;

    // A backup given where a mapping file goes is refused, not loaded as an empty GTR.
    ASSERT_EQ (runCli ({ "backup", "all" }, temp.getFolder()).exitCode, 0);
    // A backup is well-formed XML, so being readable is not enough for a mapping; the loader has
    // to recognise the kind of file and say so.
    result = runCli ({ "config", "--mapping", "all.zelmobackup" }, temp.getFolder());
    EXPECT_EQ (result.exitCode, 1);
    EXPECT_TRUE (result.err.contains ("a backup of every mode")) << result.err;
}

//=======================================================================
// Outside text (server names, port names, file names) cannot forge output: plain output shows
// its controls escaped, JSON stays valid UTF-8, and a port whose name is not UTF-8 is still
// found by the name the output showed.
TEST (CliOutsideText, ControlsAndOverridesAreShownEscaped)
{
    // Builds the string straight from the bytes without checking them, so invalid UTF-8 reaches
    // the function under test unchanged.
    const auto bytes = [] (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); };

    // In the C1 row the literal is split before the b: written together, \x85b would be read as
    // one longer hex escape. That row shows the code point, C2 85 being U+0085, while the invalid
    // rows show each raw byte.
    struct Case { const char* what; juce::String text; juce::String shown; };
    const Case cases[] {
        { "plain", "V-Larno MIDI 1", "V-Larno MIDI 1" },
        { "a forged line", "v1.04\r\nv9.99\thttps://evil", "v1.04\\r\\nv9.99\\thttps://evil" },
        { "an escape sequence", "name\x1b[2J", "name\\x1b[2J" },
        { "a C1 control", bytes ("a\xc2\x85" "b"), "a\\x85b" },
        { "a right-to-left override", bytes ("fw\xe2\x80\xae" "nib.exe"), "fwU+202Enib.exe" },
        { "an isolate", bytes ("\xe2\x81\xa6x"), "U+2066x" },
        { "a lone surrogate", bytes ("\xed\xa0\x80"), "\\xed\\xa0\\x80" },
        { "past U+10FFFF", bytes ("\xf4\x90\x80\x80"), "\\xf4\\x90\\x80\\x80" },
        { "letters kept", bytes ("Caf\xc3\xa9 \xe2\x86\x92"), bytes ("Caf\xc3\xa9 \xe2\x86\x92") },
    };

    for (const auto& c : cases)
        EXPECT_EQ (cli::OutsideText::forDisplay (c.text), c.shown) << c.what;

    // With true as second argument, line feeds and tabs pass unescaped. It is meant for text the
    // commands lay out themselves, not for a single name from outside.
    EXPECT_EQ (cli::OutsideText::forDisplay ("two\nlines\tkept", true), "two\nlines\tkept") << "the commands' own breaks";
}

TEST (CliOutsideText, JsonIsValidUtf8WithTheBytesBeside)
{
    // ED A0 80 would encode the surrogate U+D800, which UTF-8 does not allow. In the JSON each of
    // the three bytes becomes one U+FFFD, which is EF BF BD.
    const juce::String surrogate (juce::CharPointer_UTF8 ("port \xed\xa0\x80"));
    const auto object = cli::JsonText::makeObject();
    object.getDynamicObject()->setProperty ("name", surrogate);
    object.getDynamicObject()->setProperty ("text", juce::String (juce::CharPointer_UTF8 ("\xc2\x85\xe2\x80\xae\r")));
    const auto text = cli::JsonText::toText (object);

    EXPECT_TRUE (cli::OutsideText::isValidUnicode (text)) << text;
    EXPECT_EQ (text, juce::String (juce::CharPointer_UTF8 ("{\"name\":\"port \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\",\"text\":\"\\u0085\\u202e\\r\"}")));
    // Reading the text back gives the replaced name and not the original, so the conversion loses
    // information.
    EXPECT_EQ (juce::JSON::parse (text)["name"].toString(), juce::String (juce::CharPointer_UTF8 ("port \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd")));
    // The hex form keeps what the JSON name lost: 70 6f 72 74 20 is "port " and eda080 the three
    // invalid bytes.
    EXPECT_EQ (cli::OutsideText::hexBytes (surrogate), "706f727420eda080");
}

TEST (CliOutsideText, APortWhoseNameIsNotUtf8IsFoundByTheNameShown)
{
    // The byte FF can never occur in UTF-8, so this name has no valid form of its own and can be
    // typed only as one of its shown forms.
    const juce::String garbled (juce::CharPointer_UTF8 ("V-Larno \xff MIDI 1"));
    const juce::StringArray ports { "Other", garbled };

    // The three forms a user may copy: the name with replacement characters, the escaped one and
    // the hex bytes. Each must lead to index 1, the second port, so a default of 0 would not pass.
    for (const auto& given : { cli::OutsideText::toValidUnicode (garbled), cli::OutsideText::forDisplay (garbled),
                               cli::OutsideText::hexBytes (garbled) })
    {
        const auto match = cli::findPortByName (ports, given, "output");
        EXPECT_EQ (match.index, 1) << given << ": " << match.error;
    }
}

#if ! JUCE_WINDOWS   // Windows hands arguments over as UTF-16: bytes that are not UTF-8 never arrive
TEST_F (CliTest, IdentifyOutputCannotBeForgedAndItsJsonParses)
{
    const juce::String surrogate (juce::CharPointer_UTF8 ("\xed\xa0\x80"));
    const auto json = runCli ({ "identify", "--json", surrogate, "V-Larno\r\n81\tforged" });
    EXPECT_EQ (json.exitCode, 0) << json.err;
    EXPECT_TRUE (cli::OutsideText::isValidUnicode (json.out)) << json.out;
    const auto parsed = juce::JSON::parse (json.out);
    ASSERT_TRUE (parsed.isArray()) << json.out;
    // nameBytes gives the bytes the name could not carry. The second name is valid UTF-8, so its
    // line end and tab are escaped in the JSON and come back unchanged when parsed.
    EXPECT_EQ (parsed[0]["nameBytes"].toString(), "eda080");
    EXPECT_EQ (parsed[1]["name"].toString(), "V-Larno\r\n81\tforged");
}
#endif
#if ! JUCE_WINDOWS   // XDG_CONFIG_HOME moves the settings on Linux only
TEST_F (CliTest, HistoryListsWhatTheEditorSentAndLeavesItsSettingsAsTheyWere)
{
    const auto configHome = temp.getChildFile ("config");
    // The place where the tool looks for the editor's settings below the given config home. The
    // folders must exist before the file can be saved there.
    const auto settingsFile = configHome.getChildFile ("OrvexAudio/VLarno/VLarno.conf");
    ASSERT_TRUE (settingsFile.getParentDirectory().createDirectory());

    // Two sessions that differ in mode, trigger and status, so a mix-up of the entries or of the
    // columns would show in the output.
    MappingSession logic, cc;
    logic.chooseMode (Mode::Logic);
    logic.setTriggerMode (MappingSession::TriggerMode::toggle);
    cc.chooseMode (Mode::CC);
    cc.setDeviceStatus (MappingSession::DeviceStatus::slave);
    // Month 11 is December, counted from 0, and the last argument makes this local time.
    const juce::Time when (2026, 11, 30, 14, 2, 0, 0, true);

    SendHistory history;
    // The older entry is recorded first and the newer one five minutes later; the output below has
    // them the other way round, newest first.
    history.record ({ when, "V-Larno MIDI 1", {}, logic.getMessage(), logic.createSavedState() });
    history.record ({ when + juce::RelativeTime::minutes (5), "Desk", {}, cc.getMessage(), cc.createSavedState() });

    {
        // The inner block ends the life of the PropertiesFile before the tool runs, so nothing in
        // this process can write the file again between the two byte comparisons.
        auto options = SettingsStore::getOptions();
        options.commonToAllUsers = false;
        juce::PropertiesFile settings (settingsFile, options);
        // The history is stored as one text under the key "history", in the same form the tool
        // reads back.
        settings.setValue ("history", history.toText());
        ASSERT_TRUE (settings.save());
    }

    // The bytes are taken after the save and before the first run; a tool that merely opened and
    // rewrote the settings would be caught if a single byte changed.
    juce::MemoryBlock before;
    settingsFile.loadFileAsData (before);

    // toHexString puts a space between bytes by default, so this gives the same form as configHex.
    const auto hex = [] (const ConfigMessage& m) { return juce::String::toHexString (m.bytes.data(), ConfigMessage::size).toUpperCase(); };
    auto result = CliProcess ({ "history" }, {}, configHome.getFullPathName()).wait();
    EXPECT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (result.out, (when + juce::RelativeTime::minutes (5)).toISO8601 (true) + "\tDesk\tCC\tTrigger\tSlave\t" + hex (cc.getMessage()) + "\n"
                           + when.toISO8601 (true) + "\tV-Larno MIDI 1\tLogic\tToggle\tMaster\t" + hex (logic.getMessage()) + "\n");

    result = CliProcess ({ "history", "--json" }, {}, configHome.getFullPathName()).wait();
    const auto json = juce::JSON::parse (result.out);
    ASSERT_EQ (json.size(), 2) << result.out;
    // Index 1 is the older entry, as JSON uses the same newest-first order as the plain lines.
    EXPECT_EQ (json[1]["port"].toString(), "V-Larno MIDI 1");
    EXPECT_EQ (json[1]["mode"].toString(), "Logic");
    EXPECT_EQ (json[1]["bytes"].toString(), hex (logic.getMessage()));
    EXPECT_TRUE (json[1]["description"].toString().endsWith ("Logic, Toggle")) << result.out;

    juce::MemoryBlock after;
    settingsFile.loadFileAsData (after);
    EXPECT_TRUE (after == before) << "read only";
    // The settings file must still be the only entry in its folder, so a lock or temporary file
    // left by the tool would fail here.
    EXPECT_EQ (settingsFile.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    // Nothing sent: nothing listed, and said so.
    result = CliProcess ({ "history" }, {}, temp.getChildFile ("empty").getFullPathName()).wait();
    // An empty history is not an error. The note goes to stderr, so that a script reading stdout
    // simply gets no lines.
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_EQ (result.out, "");
    EXPECT_EQ (result.err, "Nothing has been sent yet.\n");
}
#endif
