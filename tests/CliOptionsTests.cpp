// The zelmo tool's .syx files and the habits of other MIDI command-line tools: short options,
// options before the command, "-" for stdin and stdout, monitor --timestamps. Run as a user
// runs it, against the simulated controller.
#include "CliProcess.h"
#include "TestFirmwareServer.h"

#include <gtest/gtest.h>

using namespace zelmo;

namespace
{
    // Spawns the built tool and blocks until it ends, so a test can use its files and output
    // straight after the call. Tests that give relative file names pass their temp folder as
    // workingFolder; the rest leave it empty.
    CliResult runCli (const juce::StringArray& arguments, const juce::File& workingFolder = {})
    {
        return CliProcess (arguments, workingFolder).wait();
    }

    // Turns raw bytes into the text form that config prints, two upper-case digits per byte with
    // one space between: F0 1D 03 becomes "F0 1D 03". There is no trailing space or line end, so
    // callers add "\n" before comparing with whole output.
    juce::String hexOf (const juce::MemoryBlock& data)
    {
        juce::StringArray bytes;

        for (size_t i = 0; i < data.getSize(); ++i)
            bytes.add (juce::String::toHexString ((juce::uint8) data[i]).paddedLeft ('0', 2).toUpperCase());

        return bytes.joinIntoString (" ");
    }

    // The start of the stderr line on which the simulated controller reports a message it took.
    // Tests append the expected bytes to it, or check that it is absent to prove that nothing was
    // sent.
    const juce::String received = "simulated device received: ";

   #if ! JUCE_WINDOWS
    /** A shell line, for stdin from a file or a pipe: its exit code and stdout. */
    std::pair<int, juce::String> runShell (const juce::String& commandLine, const juce::File& folder)
    {
        juce::ChildProcess process;
        // The && keeps the command from running in the wrong folder if cd fails. The folder is
        // quoted for the shell, while commandLine goes in as it is, so callers can use pipes and
        // redirections and must quote their own paths.
        const auto line = "cd " + folder.getFullPathName().quoted ('\'') + " && " + commandLine;

        // Only stdout is captured; a line whose stderr matters has to redirect it with 2>&1. A
        // shell that cannot be started gives -1, which no real exit code equals.
        if (! process.start (juce::StringArray { "sh", "-c", line }, juce::ChildProcess::wantStdOut))
            return { -1, {} };

        // The output is read to its end before the wait. The other way round, a child that fills
        // the pipe would block on writing while this side waits for it to finish.
        const auto out = process.readAllProcessOutput();
        process.waitForProcessToFinish (30000);
        return { (int) process.getExitCode(), out };
    }

    juce::String zelmoPath() { return juce::String (ZELMO_CLI_PATH).quoted ('\''); }
   #endif
}

TEST (CliOptions, SyxFileHoldsExactlyTheMessageConfigPrintsAndSendsIt)
{
    const ScopedTempFolder temp;
    // The empty first entry covers the message config gives with no options at all; the others add
    // a mode, Toggle and Slave in different combinations.
    const juce::StringArray steps[] = {
        {}, { "--mode", "Live", "--toggle" }, { "--mode", "Logic", "--slave" }, { "--mode", "Program", "--toggle", "--slave" },
    };

    for (const auto& stepsGiven : steps)
    {
        SCOPED_TRACE (stepsGiven.joinIntoString (" "));
        auto printArguments = juce::StringArray { "config" };
        printArguments.addArray (stepsGiven);
        const auto printed = runCli (printArguments);
        ASSERT_EQ (printed.exitCode, 0) << printed.err;

        // The write run repeats the print run's arguments and adds only --syx, so a difference
        // between the two results can come only from the output form.
        auto writeArguments = printArguments;
        writeArguments.addArray ({ "--syx", "out.syx" });
        const auto written = runCli (writeArguments, temp.getFolder());
        ASSERT_EQ (written.exitCode, 0) << written.err;
        EXPECT_EQ (written.out, "");

        // Each round writes the same out.syx, so this comparison also shows that an earlier
        // round's bytes were replaced and not appended to.
        juce::MemoryBlock file;
        ASSERT_TRUE (temp.getChildFile ("out.syx").loadFileAsData (file));
        EXPECT_EQ (hexOf (file) + "\n", printed.out) << "the raw bytes, as amidi -s sends and amidi -r records them";

        const auto sent = runCli ({ "send", "--syx", "out.syx", "-p", "larno", "--simulate" }, temp.getFolder());
        EXPECT_EQ (sent.exitCode, 0) << sent.err;
        EXPECT_EQ (sent.out, "Done!\n");
        // The bytes printed by config, less their line end, must be the ones the simulated device
        // reports. This closes the circle: printed text, file and wire hold one message.
        EXPECT_TRUE (sent.err.contains (received + printed.out.trim())) << sent.err;
    }

    // "-" is stdout: the same bytes.
    const auto toStdout = runCli ({ "config", "--mode", "CC", "--syx", "-" });
    EXPECT_EQ (toStdout.exitCode, 0);
    const auto cc = runCli ({ "config", "--mode", "CC" });
    // Each byte takes three characters in the printed form, two digits and a space, and the last
    // one has no space after it. The first 22 bytes are therefore 22 * 3 - 1 = 65 characters.
    EXPECT_EQ (hexOf (juce::MemoryBlock (toStdout.out.toRawUTF8(), 22)), cc.out.substring (0, 22 * 3 - 1));
}

TEST (CliOptions, SendRefusesAnyOtherFileWithTheReasonAndSendsNothing)
{
    const ScopedTempFolder temp;
    const auto config = runCli ({ "config", "--syx", "good.syx" }, temp.getFolder());
    ASSERT_EQ (config.exitCode, 0) << config.err;
    juce::MemoryBlock good;
    temp.getChildFile ("good.syx").loadFileAsData (good);
    // The valid file is doubled, so both halves are well formed and only the number of messages
    // can be the reason for refusal.
    juce::MemoryBlock twice (good);
    twice.append (good.getData(), good.getSize());
    temp.getChildFile ("twice.syx").replaceWithData (twice.getData(), twice.getSize());
    // This is the hex text and not the bytes: the file starts with the letter F, 0x46, where a
    // .syx file has the byte 0xF0.
    temp.getChildFile ("text.syx").replaceWithText ("F0 1D 03 00 4E 4E");
    temp.getChildFile ("folder.syx").createDirectory();

    const struct { const char* file; const char* line; } cases[] = {
        { "twice.syx", "zelmo: twice.syx: it holds 2 messages; a configuration file holds exactly one" },
        { "text.syx", "zelmo: text.syx: it does not start with F0: not a system-exclusive (.syx) file" },
        { "missing.syx", "zelmo: missing.syx: no such file" },
        { "folder.syx", "zelmo: folder.syx: it is a folder" },
    };

    for (const auto& c : cases)
    {
        // The port exists and the simulated device would answer, so the file is the only thing
        // that can stop these runs. The expected lines name the file as it was typed, not by its
        // full path.
        const auto result = runCli ({ "send", "--port", "larno", "--syx", c.file, "--simulate" }, temp.getFolder());
        EXPECT_EQ (result.exitCode, 1) << c.file;
        EXPECT_EQ (result.out, "");
        EXPECT_EQ (result.lastErrLine(), c.line);
        EXPECT_FALSE (result.err.contains (received));
    }

    // The file is sent as it is: the steps that build a message have no place beside it.
    for (const auto& step : { juce::StringArray { "--mode", "Live" }, juce::StringArray { "--toggle" } })
    {
        // good.syx would be accepted alone, as the first test shows for such a file. Exit code 2
        // marks a wrong use of the options, against 1 for the unusable files above.
        auto arguments = juce::StringArray { "send", "--port", "larno", "--syx", "good.syx", "--simulate" };
        arguments.addArray (step);
        const auto result = runCli (arguments, temp.getFolder());
        EXPECT_EQ (result.exitCode, 2) << step[0];
        EXPECT_TRUE (result.err.contains ("--syx sends the file as it is")) << result.err;
    }

    // Two output forms at once are a usage error, and it is found before the file is created.
    EXPECT_EQ (runCli ({ "config", "--syx", "a.syx", "--json" }, temp.getFolder()).exitCode, 2);
    EXPECT_FALSE (temp.getChildFile ("a.syx").exists());
}

TEST (CliOptions, ShortOptionsAndOptionsBeforeTheCommand)
{
    // Four spellings of one command: options after the command, before it, on both sides of it,
    // and with the value joined on as -plarno and --mode=Live. All must lead to the same send.
    const juce::StringArray sameSends[] = {
        { "send", "--port", "larno", "--mode", "Live", "--simulate" },
        { "--simulate", "--port", "larno", "send", "--mode", "Live" },
        { "-p", "larno", "--mode", "Live", "send", "--simulate" },
        { "send", "-plarno", "--mode=Live", "--simulate" },
    };

    for (const auto& arguments : sameSends)
    {
        const auto result = runCli (arguments);
        EXPECT_EQ (result.exitCode, 0) << arguments.joinIntoString (" ") << "\n" << result.err;
        EXPECT_EQ (result.out, "Done!\n");
        // These are the first 16 bytes of the message: the header, eight zero channel bytes from
        // index 6, then the first two Live values, 0x28 and 0x29, which are 40 and 41.
        EXPECT_TRUE (result.err.contains (received + "F0 1D 03 00 4E 4E 00 00 00 00 00 00 00 00 28 29")) << result.err;
    }

    auto quiet = runCli ({ "-q", "send", "-p", "larno", "--simulate" });
    EXPECT_EQ (quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ (quiet.out, "");
    quiet = runCli ({ "send", "--quiet", "-p", "larno", "--simulate" });
    EXPECT_EQ (quiet.out, "");

    const auto json = runCli ({ "-j", "ports", "--simulate" });
    EXPECT_EQ (json.exitCode, 0);
    EXPECT_TRUE (json.out.startsWith ("{\"outputs\":")) << json.out;
    // --json before the command and -j after it must give identical text, not merely both give
    // JSON.
    EXPECT_EQ (runCli ({ "--json", "config" }).out, runCli ({ "config", "-j" }).out);

    // An option known to one command is still refused by another. Short options cannot be bundled:
    // -jq is one unknown option, not -j and -q. A missing value after -p is reported under the
    // long name, --port.
    const struct { juce::StringArray arguments; const char* error; } usageErrors[] = {
        { { "-q", "config" }, "zelmo: --quiet is not an option of config" },
        { { "--count", "3", "ports" }, "zelmo: --count is not an option of ports" },
        { { "-x", "ports" }, "zelmo: unknown option \"-x\"" },
        { { "-jq", "send", "-p", "larno" }, "zelmo: unknown option \"-jq\"" },
        { { "send", "-p" }, "zelmo: --port needs a NAME" },
    };

    for (const auto& c : usageErrors)
    {
        const auto result = runCli (c.arguments);
        EXPECT_EQ (result.exitCode, 2) << c.arguments.joinIntoString (" ");
        // Only the start is compared, because a usage error prints more on stderr after its first
        // line.
        EXPECT_TRUE (result.err.startsWith (c.error)) << result.err;
    }
}

TEST (CliOptions, MonitorTimestampsCountSecondsSinceTheStart)
{
    const auto result = runCli ({ "--simulate=press=3", "monitor", "-p", "larno", "--count", "2", "--timestamps" });
    EXPECT_EQ (result.exitCode, 0) << result.err;
    const auto lines = result.outLines();
    // An assertion and not an expectation, since the last check reads lines[0] and lines[1] by
    // index.
    ASSERT_EQ (lines.size(), 2);

    for (const auto& line : lines)
    {
        // A line is the time, a tab, then the message bytes. The time must have three digits after
        // its point, so "0.512" passes and "0.51" does not. B0 is a control change on MIDI channel
        // 1, and 14 is controller 20.
        const auto time = line.upToFirstOccurrenceOf ("\t", false, false);
        EXPECT_TRUE (time.containsOnly ("0123456789.") && time.fromFirstOccurrenceOf (".", false, false).length() == 3) << line;
        EXPECT_TRUE (line.fromFirstOccurrenceOf ("\t", false, false).startsWith ("B0 14 ")) << line;
    }

    // Equal times are allowed, as two messages can fall within the same thousandth of a second.
    // getDoubleValue reads the leading number and stops at the tab.
    EXPECT_LE (lines[0].getDoubleValue(), lines[1].getDoubleValue());
}

#if ! JUCE_WINDOWS
TEST (CliOptions, DashIsStdinAndStdoutWhereAFileIsNamed)
{
    const ScopedTempFolder temp;
    const auto zelmo = zelmoPath();

    // save - writes the file "Save File" would write; config --mapping - reads one.
    ASSERT_EQ (runCli ({ "save", "logic.zelmo", "--mode", "Logic", "--toggle" }, temp.getFolder()).exitCode, 0);
    const auto [saveCode, saved] = runShell (zelmo + " save - --mode Logic --toggle", temp.getFolder());
    EXPECT_EQ (saveCode, 0);
    EXPECT_EQ (saved, temp.getChildFile ("logic.zelmo").loadFileAsString());

    const auto logic = runCli ({ "config", "--mode", "Logic" });
    // The shell gives a pipeline the exit code of its last command, so pipeCode tells how config
    // ended. A failed save would show as wrong or missing output instead.
    const auto [pipeCode, piped] = runShell (zelmo + " save - --mode Logic | " + zelmo + " config --mapping -", temp.getFolder());
    EXPECT_EQ (pipeCode, 0);
    EXPECT_EQ (piped, logic.out);

    // Empty standard input is a failure, not a default mapping: exit code 1 and nothing on stdout.
    const auto [emptyCode, empty] = runShell (zelmo + " config --mapping - < /dev/null", temp.getFolder());
    EXPECT_EQ (emptyCode, 1);
    EXPECT_EQ (empty, "");

    // send --syx - takes the message from stdin, with the same checks.
    const auto [syxCode, syxOut] = runShell (zelmo + " config --mode Live --syx - | " + zelmo + " send --simulate -p larno --syx -", temp.getFolder());
    EXPECT_EQ (syxCode, 0);
    EXPECT_EQ (syxOut, "Done!\n");
    // printf writes the two characters F and 0, so the first byte is 0x46 and the message is
    // refused for the same reason as text.syx.
    const auto [badCode, badOut] = runShell ("printf 'F0' | " + zelmo + " send --simulate -p larno --syx -", temp.getFolder());
    EXPECT_EQ (badCode, 1);
    EXPECT_EQ (badOut, "");
}

#if JUCE_LINUX
// libasound is opened when MIDI is first used, so the commands that use no port start without it.
TEST (CliOptions, OnlyTheCommandsThatUseAPortOpenTheAlsaLibrary)
{
    const ScopedTempFolder temp;
    const struct { const char* arguments; bool opensAlsa; } commands[] = {
        { "--version", false },
        { "config", false },
        { "save out.zelmo --mode Live", false },
        { "ports", true },
    };

    for (const auto& command : commands)
    {
        // In the command below, 2>&1 stands before >/dev/null: stderr is first pointed at the
        // captured pipe and only then is stdout dropped. In the reverse order both would be lost.
        SCOPED_TRACE (command.arguments);
        // The loader names each object it opens on stderr.
        const auto [code, out] = runShell ("LD_DEBUG=files " + zelmoPath() + " " + command.arguments + " 2>&1 >/dev/null", temp.getFolder());
        EXPECT_EQ (code, 0) << out;
        EXPECT_EQ (out.contains ("file=libasound.so.2"), command.opensAlsa) << out;
    }
}

TEST (CliOptions, WithoutTheAlsaLibraryThePortCommandsSaySoAndTheOthersWork)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to hide the library in a mount namespace of its own";

    const ScopedTempFolder temp;
    // The library's file covered by an empty one, for this shell alone: opening it fails.
    const auto hidden = [&] (const juce::String& arguments)
    {
        // The whole script sits in single quotes, so the bare path is used: the quotes zelmoPath
        // adds would end the script early. The -e test skips a pattern that matched no file. The
        // last 2>&1 is outside the script and so covers unshare and mount errors too.
        return runShell ("unshare -m sh -c 'for f in /lib/*/libasound.so.2 /usr/lib/*/libasound.so.2; do [ -e \"$f\" ] && mount --bind /dev/null \"$f\"; done; "
                         + juce::String (ZELMO_CLI_PATH) + " " + arguments + "' 2>&1", temp.getFolder());
    };

    const auto [portsCode, ports] = hidden ("ports");
    // Listing ports without the library still succeeds and explains the empty list, whereas send
    // needs a port and ends with 1.
    EXPECT_EQ (portsCode, 0);
    EXPECT_EQ (ports, "No MIDI ports available: the ALSA sequencer cannot be opened (libasound.so.2 is not installed).\n");

    const auto [sendCode, send] = hidden ("send -p larno");
    EXPECT_EQ (sendCode, 1);
    EXPECT_EQ (send, "zelmo: no MIDI output called \"larno\" (there are none)\n");

    const auto [configCode, config] = hidden ("config");
    EXPECT_EQ (configCode, 0);
    EXPECT_EQ (config, runCli ({ "config" }).out);
}
#endif
#endif
