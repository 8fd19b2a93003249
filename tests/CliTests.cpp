// The zelmo command-line tool, run as a user runs it: each test spawns the built binary
// and reads its exit code, stdout and stderr. The parser's name rules are checked in-process.
#include "PortNameMatch.h"
#include "CliProcess.h"
#include "SessionCases.h"
#include "TestFirmwareServer.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

#include <core/SettingsPaths.h>

using namespace zelmo;

namespace
{
    // Starts the tool and blocks until it has ended, so a test can read the files it wrote
    // straight afterwards.
    CliResult runCli (const juce::StringArray& arguments, const juce::File& workingFolder = {})
    {
        return CliProcess (arguments, workingFolder).wait();
    }

    /** A fresh folder for the files a test gives the tool or gets from it. */
    struct CliTest : public testing::Test
    {
        ScopedTempFolder temp;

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

    // The same size and seed give the same bytes on each call. Different seeds keep the images of
    // one test apart, so a mix-up shows in the hash.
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
        // Rounds up to whole blocks: 1300 bytes give (1300 + 511) / 512 = 3 blocks, that is 1536
        // bytes with 236 of padding. An image that already fills its blocks gets none.
        const auto blocks = (padded.getSize() + 511) / 512;
        const auto oldSize = padded.getSize();
        padded.setSize (blocks * 512);
        // setSize leaves the added bytes undefined, so they are filled here; the old size had to
        // be noted before the block grew.
        memset (static_cast<char*> (padded.getData()) + oldSize, 0xFF, padded.getSize() - oldSize);

        return "simulated device: " + juce::String ((juce::int64) padded.getSize()) + " bytes, sha256 "
             + juce::SHA256 (padded).toHexString().toLowerCase();
    }

    /** The worked example's message, with the given bytes changed. */
    juce::String configHex (std::initializer_list<std::pair<int, int>> changes)
    {
        // Bytes 6 to 13 hold the eight controls' channels, counted from 0, and 14 to 21 their
        // values. Byte 22 holds the status nibble, 23 is 0x55 with --toggle, 24 is 1 with --slave,
        // and 29 is the mode. The elements not listed are zero.
        int bytes[40] = { 0xF0, 0x1D, 0x03, 0x00, 0x4E, 0x4E, 0, 0, 0, 0, 0, 0, 0, 0,
                          0x17, 0x18, 0x14, 0x15, 0x10, 0x11, 0x12, 0x13, 0x0B };
        bytes[39] = 0xF7;

        // Applied after the closing 0xF7 is in place. An index must stay within 0 to 39, and for a
        // repeated index the last pair counts.
        for (const auto& [index, value] : changes)
            bytes[index] = value;

        juce::StringArray hex;

        for (auto b : bytes)
            hex.add (juce::String::toHexString (b).paddedLeft ('0', 2).toUpperCase());

        return hex.joinIntoString (" ");
    }

    // What choosing Live changes in the plain message: the values become 40 to 47, and the status
    // nibble and the mode follow. It is shared by the tests that send or print the untouched Live
    // template.
    const std::initializer_list<std::pair<int, int>> liveBytes {
        { 14, 0x28 }, { 15, 0x29 }, { 16, 0x2A }, { 17, 0x2B }, { 18, 0x2C }, { 19, 0x2D }, { 20, 0x2E }, { 21, 0x2F },
        { 22, 0x09 }, { 29, 0x01 }
    };

    /** A failure's line: "zelmo: ", then the file or port it concerns, the text, and a cause
        after it unless the text is the cause. */
    void expectFailure (const CliResult& result, const juce::String& subject, const juce::String& text, bool causeFollows = false)
    {
        // Only the last line counts, because a flashing run writes its phases to stderr before it
        // fails.
        const auto line = result.lastErrLine();
        // 1 is a command that was understood and failed; a wrong command line gives 2.
        EXPECT_EQ (result.exitCode, 1) << result.err;
        EXPECT_TRUE (line.startsWith ("zelmo: ")) << line;
        EXPECT_TRUE (line.contains (subject)) << line;
        EXPECT_TRUE (line.contains (text)) << line;

        if (causeFollows)
        {
            // What follows the text is trimmed, so a bare ": " shrinks to one character and fails.
            // Three characters, a colon, a blank and one letter, are the least that passes.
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
    // Plain "config" and an explicit GTR give the same base bytes, so GTR is the mode the tool
    // starts in. Choosing a mode after --toggle and --slave leaves bytes 23 and 24 alone.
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
        // Compares the whole of stdout, so a stray extra line would fail as well.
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

    // --toggle stands before --mapping on purpose: loading a file must not take back a switch set
    // earlier. The file is named relative to the working folder, in the next run by its full path.
    auto result = runCli ({ "config", "--toggle", "--mapping", "logic.zelmo" }, temp.getFolder());
    EXPECT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (result.out, expected + "\n");

    // Saving after the load writes the Logic tree with the file's numbers.
    result = runCli ({ "save", "copy.zelmo", "--mapping", logic.getFullPathName() }, temp.getFolder());
    EXPECT_EQ (result.exitCode, 0) << result.err;
    // parseXML returns null for text that is not XML, hence the ASSERT before the first use.
    const auto saved = juce::parseXML (temp.getChildFile ("copy.zelmo"));
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("mode"), "Logic");
    // Child 1 is the second control. The file counts channels from 1 and the message from 0, so
    // "16" here is the 15 at byte 7 above.
    EXPECT_EQ (saved->getChildByName ("controls")->getChildElement (1)->getStringAttribute ("chan"), "16");

    // A file that is not XML is refused with the editor's text and why, and nothing on stdout.
    const auto broken = writeFile ("broken.zelmo", "<map mode=\"Logic\"><controls></map>");
    result = runCli ({ "config", "--mapping", "broken.zelmo" }, temp.getFolder());
    EXPECT_EQ (result.out, "");
    expectFailure (result, "broken.zelmo", "Could not load mapping data", true);
}

TEST_F (CliTest, EveryFailureSaysZelmoWhatItConcernsAndWhy)
{
    // The files each fail for a different reason: no content, a value one above the MIDI maximum
    // of 127, a folder in a file's place, and an image one byte short of a block. Only
    // v_larno_v1.bin is fit to use, for the cases that fail later on.
    writeFile ("empty.zelmo", "");
    writeFile ("range.zelmo", logicMappingFile().replace ("value=\"127\"", "value=\"128\""));
    temp.getChildFile ("folder.zelmo").createDirectory();
    writeImage ("v_larno_v1.bin", makeImage (1024, 41));
    writeImage ("small.bin", makeImage (511, 42));

    // subject is the file or port the line has to name, and causeFollows says whether a reason
    // must come after the text. Where no port matches or the device stays silent, the text is
    // itself the reason.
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

    // The save case with the out-of-range mapping would have created this file if the tool had
    // written before checking the load.
    EXPECT_FALSE (temp.getChildFile ("out.zelmo").exists()) << "a refused load saves nothing";
}

TEST_F (CliTest, OptionsActInOrderAsTheSessionTableSays)
{
    // The rows of the session's table that the options can express: the same bytes as the
    // session and the panel give, and a saved file that holds the current tree.
    for (size_t i = 0; i < SessionCases::files.size(); ++i)
        writeFile ("file" + juce::String ((int) i) + ".zelmo", SessionCases::files[i]);

    for (const auto& c : SessionCases::all())
    {
        // Rows with a step that has no option are left to the tests that can perform it.
        if (! c.cliCanRun())
            continue;

        SCOPED_TRACE (c.name);
        // The options are added in the order of the row's steps. That order is the thing under
        // test, so they must not be grouped or sorted.
        juce::StringArray args { "config" };

        for (const auto& step : c.steps)
        {
            switch (step.kind)
            {
                case SessionCases::Step::mode:    args.addArray ({ "--mode", shortModeName (Mode (step.a)) }); break;
                case SessionCases::Step::toggle:  args.add ("--toggle"); break;
                case SessionCases::Step::slave:   args.add ("--slave"); break;
                // The step's number is an index into SessionCases::files and matches the names the
                // files were written under above.
                case SessionCases::Step::load:    args.addArray ({ "--mapping", "file" + juce::String (step.a) + ".zelmo" }); break;
                // Reached only if cliCanRun lets a step through that this switch does not know; a
                // new kind of step has to be added in both places.
                default: FAIL() << "not an option";
            }
        }

        juce::StringArray expected;

        // Writes the table's bytes in the tool's format: two upper-case digits each, parted by one
        // blank.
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
    // The ".2" of "gig v1.2" is not taken for an extension, so the ending is added and not swapped
    // in. A name that already ends in .zelmo does not get a second one.
    const Case cases[] { { "out1", "out1.zelmo" }, { "gig v1.2", "gig v1.2.zelmo" }, { "kept.zelmo", "kept.zelmo" } };

    for (const auto& c : cases)
    {
        const auto result = runCli ({ "save", c.typed }, temp.getFolder());
        EXPECT_EQ (result.exitCode, 0) << result.err;
        EXPECT_TRUE (temp.getChildFile (c.written).existsAsFile()) << c.typed;

        // Where the ending was added, the name as typed must not exist too. For kept.zelmo both
        // names are the same, so the check would contradict the one above.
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

    // Only the last sequence loads this file; it shows that values from a mapping also survive a
    // mode change and a save.
    writeFile ("logic.zelmo", logicMappingFile());

    for (const auto& steps : sequences)
    {
        SCOPED_TRACE (steps.joinIntoString (" "));

        auto save = steps;
        save.insert (0, "saved.zelmo");
        // Inserted last so that it ends up first: the line becomes "save saved.zelmo" followed by
        // the steps.
        save.insert (0, "save");
        // Stops the test if the save fails. Otherwise the reload below would read the file an
        // earlier sequence left under the same name.
        ASSERT_EQ (runCli (save, temp.getFolder()).exitCode, 0);

        auto config = steps;
        config.insert (0, "config");
        const auto wire = runCli (config, temp.getFolder());
        const auto reloaded = runCli ({ "config", "--mapping", "saved.zelmo" }, temp.getFolder());

        EXPECT_EQ (wire.exitCode, 0);
        // No literal bytes are needed here: the message printed after the steps is the measure for
        // the one printed after the reload.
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
    // The file's values 23, 24, 20 and so on are the GTR bytes 0x17, 0x18, 0x14 that configHex
    // starts from. So only the status nibble and the mode differ, and the values must not be
    // replaced by Live's 40 to 47.
    EXPECT_EQ (result.out, configHex ({ { 22, 0x09 }, { 29, 0x01 } }) + "\n");

    // Saved again, the file comes back byte for byte.
    ASSERT_EQ (runCli ({ "save", "again.zelmo", "--mapping", "old-live.zelmo" }, temp.getFolder()).exitCode, 0);
    // Includes the CRLF line ends and the blank line after the XML declaration.
    EXPECT_EQ (temp.getChildFile ("again.zelmo").loadFileAsString(), temp.getChildFile ("old-live.zelmo").loadFileAsString());
}

TEST_F (CliTest, SaveWritesWhatSaveFileWouldWrite)
{
    const auto result = runCli ({ "save", "live.zelmo", "--mode", "Live", "--slave" }, temp.getFolder());
    ASSERT_EQ (result.exitCode, 0) << result.err;

    const auto text = temp.getChildFile ("live.zelmo").loadFileAsString();
    // Splitting at "\n" alone leaves the "\r" at the end of each line, so the comparisons below
    // also prove the CRLF line ends.
    const auto lines = juce::StringArray::fromTokens (text, "\n", {});
    // Guards the indexing below: declaration, blank line, map, controls, eight control lines and
    // two closing tags make 14.
    ASSERT_GE (lines.size(), 14);
    EXPECT_EQ (lines[0], "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r");
    EXPECT_EQ (lines[1], "\r");
    EXPECT_EQ (lines[2], "<map mode=\"Live\" name=\"Ableton Live\">\r");
    // The Live template, as the screen and the wire show it right after choosing Live.
    EXPECT_EQ (lines[4], "    <control id=\"1\" kind=\"button\" chan=\"1\" value=\"40\"/>\r");
    // 40 + 7 = 47, the 0x2F that liveBytes puts at byte 21.
    EXPECT_EQ (lines[11], "    <control id=\"8\" kind=\"button\" chan=\"1\" value=\"47\"/>\r");
    EXPECT_TRUE (text.endsWith ("</map>\r\n"));

    // A name beyond ASCII (and, on Windows, beyond the ANSI code page) reaches the disk as typed.
    const auto named = juce::String::fromUTF8 ("R\xc3\xb6" "ck \xce\xbb\xe2\x99\xab.zelmo");
    // The name above is split into two literals before "ck": a hex escape takes in every hex digit
    // that follows, and c is one.
    const auto saved = runCli ({ "save", named }, temp.getFolder());
    EXPECT_EQ (saved.exitCode, 0) << saved.err;
    EXPECT_TRUE (temp.getChildFile (named).existsAsFile());

    // A folder that does not exist: the editor's text, nothing written.
    const auto failed = runCli ({ "save", "no/such/folder/x.zelmo" }, temp.getFolder());
    expectFailure (failed, "no/such/folder/x.zelmo", "Failed to write mapping file", true);
    // The message holds the full path although the name was typed relative to the working folder,
    // followed by a colon for the cause.
    EXPECT_TRUE (failed.lastErrLine().contains ("Failed to write mapping file "
                                                + temp.getChildFile ("no/such/folder/x.zelmo").getFullPathName() + ": "))
        << failed.lastErrLine();
    // Not even the first of the missing folders may be left behind by the failed save.
    EXPECT_FALSE (temp.getChildFile ("no").exists());
}

TEST_F (CliTest, IdentifyNamesModels)
{
    // Gives one line for each argument, in order, and an empty argument gets one too. Blanks
    // around a name do not matter, and an unknown name is an answer, not a failure, so the exit
    // code stays 0.
    const auto result = runCli ({ "identify", "V-Larno MIDI 1", "  v larno  ", "Dralm Kor RT", "Olvenbrak 2T hmz",
                                  "Olvenbrak 2", "USB Audio Device", "" });
    EXPECT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (result.out, "81\tV-Larno\n81\tV-Larno\n130\tDralmKor RT\n133\tOlvenbrak 2T (TamBlore VII)\n"
                           "2000\tUnknown\n2000\tUnknown\n2000\tUnknown\n");
}

TEST_F (CliTest, SimulatedControllerShowsItsPortsAndTakesTheConfiguration)
{
    // The option stands before the command here and after it in the next run; both are accepted.
    auto result = runCli ({ "--simulate", "ports" });
    EXPECT_EQ (result.exitCode, 0) << result.err;
    // The fields are parted by tabs: direction, port name, product id, product name, with outputs
    // before inputs.
    EXPECT_EQ (result.out, "out\tV-Larno MIDI 1\t81\tV-Larno\nin\tV-Larno MIDI 1\t81\tV-Larno\n");

    // flash finds the controller in its upgrade mode instead.
    result = runCli ({ "ports", "--simulate" });
    EXPECT_EQ (result.exitCode, 0);

    // A part of the name is enough; the device reports what it received.
    result = runCli ({ "send", "--port", "larno", "--mode", "Live", "--simulate" });
    EXPECT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (result.out, "Done!\n");
    // The device's report goes to stderr, so stdout keeps just the tool's own "Done!".
    EXPECT_TRUE (result.err.contains ("simulated device received: " + configHex (liveBytes))) << result.err;

    // In normal mode the simulated controller offers no upgrade port, so the name matches nothing.
    // The error then has to list the port that does exist.
    result = runCli ({ "send", "--port", "Orvex", "--simulate" });
    EXPECT_EQ (result.out, "");
    expectFailure (result, "\"Orvex\"", "\"V-Larno MIDI 1\"");
}

TEST_F (CliTest, FirmwareCheckTellsWhy)
{
    // The sizes sit at the limits: 63487 bytes pass and 63488 do not, and 511 is one below the
    // least. The capitals in some names also show that the name rule ignores case.
    writeImage ("v_larno_v1.04.bin", makeImage (1000, 1));
    writeImage ("V_Larno_big.bin", makeImage (63488, 2));
    writeImage ("V_Larno_edge.bin", makeImage (63487, 3));
    writeImage ("v_larno_small.bin", makeImage (511, 4));
    writeImage ("firmware.bin", makeImage (1000, 5));

    // An empty text marks a file that has to pass. firmware.bin fails for product 81 but passes
    // for 170, which has no name rule.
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
        EXPECT_EQ (result.out, "");

        if (c.text.isNotEmpty())
        {
            // args[2] is the file's name, which the error line has to contain.
            expectFailure (result, c.args[2], c.text, true);
            EXPECT_TRUE (result.lastErrLine().contains (c.cause)) << result.lastErrLine();
        }
    }
}

TEST_F (CliTest, FirmwareListReadsTheServer)
{
    // The entry for product 130 stands between the two for 81, so the list must skip it and keep
    // the others in the server's order.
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
    // Each line is the name with its version, a tab, and the server's address joined with the
    // entry's fw text.
    EXPECT_EQ (result.out, "V-Larno v1.04\t" + base + "v_larno/v_larno_v1.04.bin\n"
                           "V-Larno v1.03\t" + base + "v_larno/v_larno_v1.03.bin\n");

    // The server and the product, then the editor's text.
    result = runCli ({ "firmware", "list", "--product", "117", "--server", base });
    EXPECT_EQ (result.out, "");
    expectFailure (result, base + " (product id 117)", "No firmware matches in the server, please try again manually!");

    result = runCli ({ "firmware", "list", "--product", "2000", "--server", base });
    expectFailure (result, base + " (product id 2000)", "Cannot fetch firmware details for Unknown product");

    // This address makes the index itself unavailable. The tool must say so and not claim that no
    // firmware matches.
    result = runCli ({ "firmware", "list", "--product", "81", "--server", server.getBaseUrl ("status/404") });
    expectFailure (result, server.getBaseUrl ("status/404"), "The firmware server is currently unavailable.");
}

TEST_F (CliTest, FlashAndUpgradeLeaveTheImageInTheSimulatedDevice)
{
    // 1300 bytes do not fill their last block, so the device's line also proves the padding.
    const auto image = makeImage (1300, 7);
    writeImage ("v_larno_v1.05.bin", image);

    // flash names the upgrade port and finds the controller already there, whereas the upgrade run
    // below names the normal port and has to switch the mode first. Both must leave the same
    // image.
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
    // The device's line is printed after a refusal as well; zero bytes with the hash of an empty
    // block show that nothing was written.
    EXPECT_EQ (result.lastOutLine(), "simulated device: 0 bytes, sha256 " + juce::SHA256 (juce::MemoryBlock()).toHexString());
}

TEST_F (CliTest, UpgradeLatestDownloadsTheServersFirstEntry)
{
    // The two files differ in size as well as content, so taking the wrong entry shows in the byte
    // count of the device's line.
    const auto newest = makeImage (2048, 11);
    temp.getChildFile ("files").createDirectory();
    writeImage ("files/v_larno_v2.bin", newest);
    writeImage ("files/v_larno_v1.bin", makeImage (1024, 12));
    temp.getChildFile ("firmware.xml").replaceWithText (
        "<firmwares>"
        "<fw pid=\"81\" name=\"V-Larno\" version=\"2\" fw=\"files/v_larno_v2.bin\"/>"
        "<fw pid=\"81\" name=\"V-Larno\" version=\"1\" fw=\"files/v_larno_v1.bin\"/>"
        "</firmwares>");

    TestFirmwareServer server (temp.getFolder());
    ASSERT_TRUE (server.isRunning());

    // No file name is given, so the image must come from the server, and the port name supplies
    // the product to look up.
    const auto result = runCli ({ "upgrade", "--latest", "--port", "V-Larno MIDI 1", "--server", server.getBaseUrl(), "--simulate" });
    EXPECT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (result.lastOutLine(), expectedDeviceLine (newest));
}

TEST_F (CliTest, FaultsEndWithTheFlashingRunsText)
{
    // 1536 bytes are three full blocks, so corrupt-block=1 hits the middle one, after one block
    // was written.
    writeImage ("v_larno_v1.bin", makeImage (1536, 21));

    // This is also the beginning of the power-off text. The check below therefore looks for the
    // text with its line end, which keeps the two outcomes apart.
    const juce::String upgraded ("Your firmware has been upgraded!");
    const juce::String powerOff ("Your firmware has been upgraded! Power off your unit and wait for 5 seconds, then turn back on for changes to take effect");

    // A null lastErr stands for a run that succeeds and an empty out for one that prints no
    // success text.
    const struct { const char* fault; int exitCode; const char* lastErr; juce::String out; } cases[] = {
        { "silent-connect", 1, "Could not connect to hardware", {} },
        { "silent-erase", 1, "Could not erase existing firmware", {} },
        { "corrupt-block=1", 1, "Could not write new firmware", {} },
        { "power-cycle", 0, nullptr, powerOff },   // the image is written whole: switching off and on is all that is left
        { "silent-reset", 0, nullptr, upgraded },  // no answer to reset counts as success
        { "latency=40", 0, nullptr, upgraded },
    };

    // The time-outs are the protocol's own (6 to 12 s), so the cases run side by side.
    std::vector<std::unique_ptr<CliProcess>> running;

    // All the processes are started before the first is waited for, so the test takes about as
    // long as its slowest case. They share the image file but each simulates a device of its own.
    for (const auto& c : cases)
        running.push_back (std::make_unique<CliProcess> (juce::StringArray { "flash", "v_larno_v1.bin", "--port", "orvex",
                                                                            "--simulate=" + juce::String (c.fault) },
                                                         temp.getFolder()));

    // running was filled in the order of the table, so the same index gives the case and its
    // process.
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

        // Holds for the failed runs too: the device's state is the last line whatever the outcome.
        EXPECT_TRUE (result.lastOutLine().startsWith ("simulated device: ")) << result.out;
    }
}

#if ! JUCE_WINDOWS   // the test needs a pseudo-terminal, which Windows does not have
TEST_F (CliTest, ProgressBarOnATerminal)
{
    // Progress counts the image's own 1300 bytes and not the 1536 that are sent with padding.
    // After the first block it stands at 512 / 1300, which is 39 percent.
    writeImage ("v_larno_v1.bin", makeImage (1300, 31));

    const auto result = CliProcess ({ "flash", "v_larno_v1.bin", "--port", "orvex", "--simulate" },
                                    temp.getFolder(), {}, true).wait();
    EXPECT_EQ (result.exitCode, 0) << result.err;

    // Redrawn in place: percentage, the image's bytes and phase, ending full.
    EXPECT_TRUE (result.err.contains ("\r[############------------------]  39%  512/1300 bytes  Installing...")) << result.err;
    EXPECT_TRUE (result.err.contains ("100%  1300/1300 bytes  Done")) << result.err;
    EXPECT_TRUE (result.err.contains ("0/1300 bytes  Connecting...")) << result.err;
    // The escape sequence clears the rest of the line. Without it the shorter "Erasing..." would
    // leave the tail of "Connecting..." on the screen.
    EXPECT_TRUE (result.err.contains ("Erasing...\x1b[K")) << result.err;
}
#endif

TEST_F (CliTest, UsageErrorsExitWithTwo)
{
    // Besides unknown words and missing values, the rows hold a port given twice, upgrade with
    // neither a file nor --latest and with both, and a silent-block fault without its number. This
    // test writes no x.bin, yet 2 is expected and not 1: the command line is judged before a file
    // is opened.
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
        // stdout stays empty, so a script that captures it does not take the usage text for
        // output.
        EXPECT_EQ (result.out, "");
        EXPECT_TRUE (result.lastErrLine().startsWith ("usage: zelmo")) << result.err;
    }

    // Asked-for help is a success and goes to stdout, unlike the usage text after an error. It
    // wins over missing options: "send" alone is an error, "send --help" is not.
    for (const juce::StringArray& args : { juce::StringArray { "--help" }, { "send", "--help" }, { "firmware", "-h" } })
    {
        SCOPED_TRACE (args.joinIntoString (" "));
        const auto result = runCli (args);
        EXPECT_EQ (result.exitCode, 0);
        EXPECT_TRUE (result.out.contains ("usage: zelmo")) << result.out;
    }
}

TEST_F (CliTest, VersionIsTheProjectsAnywhereOnTheLine)
{
    // With "ports" in front, the exact comparison shows that the version is printed in place of
    // the list of ports.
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
    // Runs without --simulate, so the result depends on the machine. An empty list is not a
    // failure: the exit code is 0 and the explanation goes to stderr.
    const auto result = runCli ({ "ports" });
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_FALSE (result.err.contains ("ALSA lib")) << "ALSA's own error printing is silenced: " << result.err;

#if JUCE_WINDOWS
    // The test prefix turns Wine's MIDI driver off; Windows gives no reason for an empty list.
    EXPECT_EQ (result.out, "");
    EXPECT_EQ (result.err, "No MIDI ports available.\n");
#else
    // Where the sequencer device exists the tool may find real ports, and the fixed texts below
    // would not hold.
    if (juce::File ("/dev/snd/seq").exists())
        GTEST_SKIP() << "this machine has an ALSA sequencer";

    EXPECT_EQ (result.out, "");
    EXPECT_EQ (result.err, "No MIDI ports available: the ALSA sequencer cannot be opened (No such file or directory).\n");
#endif
}

#if ! JUCE_WINDOWS   // XDG_CONFIG_HOME moves the settings on Linux only
TEST_F (CliTest, LeavesTheEditorsSettingsAlone)
{
    // The folder stands in for the user's settings folder and starts out empty. A settings file,
    // even one in a subfolder, would leave at least one entry at the top level, which the count
    // finds.
    const auto configHome = temp.getChildFile ("config");
    configHome.createDirectory();

    const auto result = CliProcess ({ "config", "--mode", "Logic" }, {}, configHome.getFullPathName()).wait();
    EXPECT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (configHome.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}
#endif

//==============================================================================
TEST (CliPortNames, ExactFirstThenOneUniquePart)
{
    // The list is built to be awkward: the first name is a part of the second, and the last one
    // appears twice.
    const juce::StringArray ports { "V-Larno MIDI 1", "V-Larno MIDI 10", "USB Audio Device", "Orvex firmware upgrade",
                                    "Orvex firmware upgrade" };

    // A row has either a name to be found or a part of the expected error. "v-larno" fits two
    // different ports and is refused with both listed. The blank at the end of "v-larno midi 1 "
    // counts, so it matches neither, and an empty name is refused although it is a part of each.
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
            // The index has to lead back to the same name, since callers open ports by position.
            // For the name listed twice either position would pass.
            EXPECT_EQ (ports[match.index], c.found);
        }
        else
        {
            // A failed match gives -1, so check it before using the index on a list of ports.
            EXPECT_EQ (match.index, -1);
            EXPECT_TRUE (match.error.contains (c.errorPart)) << match.error;
        }
    }
}
