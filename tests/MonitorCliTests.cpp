// zelmo monitor and --json, run as a user runs them, against the simulated controller's presses.
#include "CliProcess.h"
#include "TestFirmwareServer.h"

#include <gtest/gtest.h>

#if ! JUCE_WINDOWS
 #include <csignal>
 #include <poll.h>
 #include <sys/wait.h>
 #include <unistd.h>
#endif

using namespace zelmo;

namespace
{
    // Blocks until the command line program has ended, so the exit code, stdout and stderr are
    // complete when the checks read them. Only the firmware check runs pass a working folder,
    // because they name their image files without a path.
    CliResult runCli (const juce::StringArray& arguments, const juce::File& workingFolder = {})
    {
        return CliProcess (arguments, workingFolder).wait();
    }

    // A middle dot (bytes C2 B7 in UTF-8) with a space on each side. CharPointer_UTF8 tells
    // juce::String the encoding, since its plain char constructor expects ASCII.
    const juce::String dot (juce::CharPointer_UTF8 (" \xc2\xb7 "));

    // A line that does not parse fails the test without ending it, and the void value returned
    // makes every property read from it void as well. The offending line is printed with the
    // failure.
    juce::var parseLine (const juce::String& line)
    {
        juce::var value;
        EXPECT_TRUE (juce::JSON::parse (line, value).wasOk()) << line;
        return value;
    }
}

TEST (CliMonitor, PrintsEachPressWithItsButton)
{
    // Foot switches 3 and 5 of a controller that holds the GTR default: CC 20 and CC 16, on and off.
    auto result = runCli ({ "--simulate=press=3,press=5", "monitor", "--port", "larno", "--count", "4" });
    // Standard error is printed with a wrong exit code, as that is where the program says why it
    // stopped.
    EXPECT_EQ (result.exitCode, 0) << result.err;
    // Three columns with tabs between them: the bytes in hex, the button, the message in words. B0
    // 14 7F is a control change on channel 1 with number 0x14 = 20 and value 0x7F = 127. Each
    // press gives two messages, so two presses fill the count of 4 exactly and the watch ends by
    // itself.
    EXPECT_EQ (result.out, "B0 14 7F\t3\tCC 20" + dot + "ch 1" + dot + "127\n"
                           "B0 14 00\t3\tCC 20" + dot + "ch 1" + dot + "0\n"
                           "B0 10 7F\t5\tCC 16 Gp Control #1" + dot + "ch 1" + dot + "127\n"
                           "B0 10 00\t5\tCC 16 Gp Control #1" + dot + "ch 1" + dot + "0\n");

    // Read against Live's mapping (notes) nothing the device sends is a button of it.
    result = runCli ({ "--simulate=press=1", "monitor", "--port", "V-Larno MIDI 1", "--mode", "Live", "--count", "2" });
    // Finding no button is not a failure: the messages are still printed, counted and answered
    // with exit code 0.
    EXPECT_EQ (result.exitCode, 0) << result.err;
    // 0x17 is 23, the number switch 1 sends. The button column holds a dash instead of being left
    // out, so a line has the same columns with or without a match.
    EXPECT_EQ (result.out, "B0 17 7F\t-\tCC 23" + dot + "ch 1" + dot + "127\n"
                           "B0 17 00\t-\tCC 23" + dot + "ch 1" + dot + "0\n");

    // --seconds ends a quiet watch; the presses combine with the bootloader's faults.
    result = runCli ({ "--simulate=latency=5,press=2", "monitor", "--port", "larno", "--seconds", "0.5" });
    // No count is given here, so the time limit is what ends the run, and that too counts as
    // success.
    EXPECT_EQ (result.exitCode, 0) << result.err;
    // One press, two messages: the on and the off.
    EXPECT_EQ (result.outLines().size(), 2);
}

TEST (CliMonitor, JsonGivesOneObjectPerMessage)
{
    // The option may be repeated, and its presses play in the order given. The count of 3 cuts the
    // second press in half: on and off of switch 8, then only the on of switch 4.
    const auto result = runCli ({ "--simulate=press=8", "--simulate=press=4", "monitor", "--port", "larno", "--count", "3", "--json" });
    EXPECT_EQ (result.exitCode, 0) << result.err;
    const auto lines = result.outLines();
    // Fatal, because the lines are read by index below.
    ASSERT_EQ (lines.size(), 3);

    const auto first = parseLine (lines[0]);
    // 0x13 is 19, the number expected further down; the hex bytes and the decoded fields have to
    // describe the same message.
    EXPECT_EQ (first["bytes"].toString(), "B0 13 7F");
    EXPECT_EQ ((int) first["button"], 8);
    EXPECT_EQ (first["buttons"].size(), 1);
    EXPECT_EQ (first["type"].toString(), "cc");
    EXPECT_EQ ((int) first["channel"], 1);
    EXPECT_EQ ((int) first["number"], 19);
    EXPECT_EQ ((int) first["value"], 127);
    EXPECT_EQ (first["text"].toString(), "CC 19 Gp Control #4" + dot + "ch 1" + dot + "127");
    // JSON has one kind of number, but the parser gives an int when there is no fraction and a
    // double otherwise, so a time that falls on a whole number has to pass too.
    EXPECT_TRUE (first["time"].isDouble() || first["time"].isInt());

    // The third line is the first message of the second press, which shows that switch 4 follows
    // switch 8.
    EXPECT_EQ ((int) parseLine (lines[2])["button"], 4);

    // Without a match the button is null.
    const auto other = runCli ({ "--simulate=press=1", "monitor", "--port", "larno", "--mode", "Note", "--count", "1", "--json" });
    // JUCE's parser turns a JSON null into a void value. The whole output is printed on failure,
    // as the line itself may be what is wrong.
    EXPECT_TRUE (parseLine (other.outLines()[0])["button"].isVoid()) << other.out;
}

TEST (CliMonitor, MissingPortsAndBadLimits)
{
    // The exit code tells two kinds of failure apart: 1 when the command is well formed but its
    // port is not there, 2 when the command line itself is refused, be it a missing port option, a
    // limit that is not a usable number, an unknown mode, a press that is out of range or has no
    // number, or an option the command does not take.
    const struct { juce::StringArray args; int exitCode; } cases[] = {
        { { "--simulate", "monitor", "--port", "Nope" }, 1 },
        { { "--simulate", "monitor", "--port", "Orvex" }, 1 },             // only in upgrade mode
        { { "monitor", "--port", "V-Larno MIDI 1", "--seconds", "1" }, 1 },  // no such port on this machine
        { { "monitor" }, 2 },
        { { "--simulate", "monitor", "--port", "larno", "--count", "0" }, 2 },
        { { "--simulate", "monitor", "--port", "larno", "--count", "many" }, 2 },
        { { "--simulate", "monitor", "--port", "larno", "--seconds", "-1" }, 2 },
        { { "--simulate", "monitor", "--port", "larno", "--seconds", "1.2.3" }, 2 },
        { { "--simulate", "monitor", "--port", "larno", "--mode", "Bogus" }, 2 },
        { { "--simulate=press=9", "monitor", "--port", "larno" }, 2 },
        { { "--simulate=press", "monitor", "--port", "larno" }, 2 },
        { { "config", "--count", "3" }, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto result = runCli (c.args);
        EXPECT_EQ (result.exitCode, c.exitCode) << result.err;
        // Nothing may reach stdout on a failure, so a script reading it never mistakes an error
        // for a message; the reason goes to stderr.
        EXPECT_EQ (result.out, "");
        EXPECT_TRUE (result.err.isNotEmpty());
    }
}

#if ! JUCE_WINDOWS
// Forks by hand instead of going through runCli, which returns only once the program has ended:
// here it must be caught while it is still listening, and its process id is needed for the signal.
TEST (CliMonitor, CtrlCEndsWithExitZero)
{
    int errPipe[2];
    ASSERT_EQ (pipe (errPipe), 0);
    const auto pid = fork();

    if (pid == 0)
    {
        // From here on the child's stderr arrives in the parent's pipe; its stdout stays that of
        // the test.
        dup2 (errPipe[1], STDERR_FILENO);
        close (errPipe[0]);
        // The path is given twice, as the file to run and as the program's own first argument. The
        // terminating null needs the cast because execl is variadic and reads a char pointer
        // there.
        execl (ZELMO_CLI_PATH, ZELMO_CLI_PATH, "--simulate", "monitor", "--port", "larno", (char*) nullptr);
        // Reached only when execl fails. _exit skips the exit handlers and buffered output that
        // the child copied from the test process; 127 is the shell's code for a command that
        // cannot be run.
        _exit (127);
    }

    // The parent must give up its copy of the write end. While it stays open, read would never
    // report the end of the pipe, even after the child had died.
    close (errPipe[1]);
    std::string err;

    // Interrupted once it says it listens, as a user would press Ctrl+C.
    while (err.find ("Listening to") == std::string::npos)
    {
        pollfd p { errPipe[0], POLLIN, 0 };

        // Waits up to 30 seconds for each piece of output. A timeout (0) and an error (-1) both
        // leave the loop, so a silent child cannot hang the test here.
        if (poll (&p, 1, 30000) <= 0)
            break;

        char buffer[256];
        // A read may return only part of the line, so the pieces are collected and the whole text
        // is searched again each time.
        const auto n = read (errPipe[0], buffer, sizeof (buffer));

        if (n <= 0)
            break;

        err.append (buffer, (size_t) n);
    }

    // Not fatal on purpose: even if the line never came, the child still has to be signalled and
    // waited for below.
    EXPECT_NE (err.find ("Listening to V-Larno MIDI 1"), std::string::npos) << err;
    kill (pid, SIGINT);

    int status = 0;
    ASSERT_EQ (waitpid (pid, &status, 0), pid);
    close (errPipe[0]);
    // True only when the program caught the interrupt and returned by itself. Left to the default
    // action, SIGINT would end it as a signalled process with no exit code at all.
    ASSERT_TRUE (WIFEXITED (status)) << "ended by the signal itself";
    EXPECT_EQ (WEXITSTATUS (status), 0);
}
#endif

TEST (CliMonitor, JsonForTheOtherCommands)
{
    auto result = runCli ({ "--simulate", "ports", "--json" });
    EXPECT_EQ (result.exitCode, 0) << result.err;
    // The simulated controller is listed with the same object as an output and as an input.
    const juce::String port ("{\"name\":\"V-Larno MIDI 1\",\"productId\":81,\"model\":\"V-Larno\","
                             "\"id\":\"sim1:normal\",\"card\":1,\"usbPath\":\"1-1\",\"serial\":\"VL0001\"}");
    // Compared as text, not parsed, so the order of the keys and the single line without spaces
    // are part of what is held fixed.
    EXPECT_EQ (result.out, "{\"outputs\":[" + port + "],\"inputs\":[" + port + "],\"unavailable\":null}\n");

    // Works from the names alone, with no simulated controller. The second name holds a real tab
    // and real quotes, which must come out escaped for the line to stay valid JSON.
    result = runCli ({ "identify", "--json", "V-Larno MIDI 1", "Tab\there \"quoted\"" });
    EXPECT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (result.out, "[{\"name\":\"V-Larno MIDI 1\",\"productId\":81,\"model\":\"V-Larno\"},"
                           "{\"name\":\"Tab\\there \\\"quoted\\\"\",\"productId\":2000,\"model\":\"Unknown\"}]\n");

    // The same bytes as the plain form, and the assignment in words.
    const auto plain = runCli ({ "config", "--mode", "Live", "--toggle" });
    result = runCli ({ "config", "--mode", "Live", "--toggle", "--json" });
    EXPECT_EQ (result.exitCode, 0) << result.err;
    const auto config = parseLine (result.out.trimEnd());
    // The plain output ends in a newline that the JSON field does not have, so it is added before
    // comparing.
    EXPECT_EQ (config["bytes"].toString() + "\n", plain.out);
    EXPECT_EQ (config["mode"].toString(), "Live");
    EXPECT_EQ (config["modeName"].toString(), "Ableton Live");
    EXPECT_EQ (config["type"].toString(), "note");
    EXPECT_EQ (config["triggerMode"].toString(), "Toggle");
    EXPECT_EQ (config["deviceStatus"].toString(), "Master");
    ASSERT_EQ (config["buttons"].size(), 8);
    // Index 2 is the third button. Note 42 is 3 × 12 + 6, which is F sharp; the octave in the
    // label is 42 / 12 - 1 = 2.
    EXPECT_EQ ((int) config["buttons"][2]["number"], 42);
    EXPECT_EQ (config["buttons"][2]["label"].toString(), "F#(2)");

    // With no mode given, the third button sends CC 20, as in the first test.
    const auto gtr = parseLine (runCli ({ "config", "--json" }).out.trimEnd());
    EXPECT_TRUE (gtr["buttons"][2]["label"].isVoid()) << "CC 20 has no name in the table";
}

TEST (CliMonitor, JsonForTheFirmwareCommands)
{
    const ScopedTempFolder temp;
    temp.getChildFile ("firmware.xml").replaceWithText (
        "<firmwares><fw pid=\"81\" name=\"V-Larno\" version=\"1.04\" fw=\"v_larno/v_larno_v1.04.bin\"/></firmwares>");
    TestFirmwareServer server (temp.getFolder());
    ASSERT_TRUE (server.isRunning());
    // Ends in a slash: the expected address below is put together without adding one.
    const auto base = server.getBaseUrl();

    auto result = runCli ({ "firmware", "list", "--product", "81", "--server", base, "--json" });
    EXPECT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (result.out, "[{\"name\":\"V-Larno\",\"version\":\"1.04\",\"url\":\"" + base + "v_larno/v_larno_v1.04.bin\"}]\n");

    // Both files are written from this one block, so they differ in name only and the two opposite
    // answers below must come from the name.
    juce::MemoryBlock image (1000);
    temp.getChildFile ("v_larno_v1.bin").replaceWithData (image.getData(), image.getSize());
    temp.getChildFile ("other.bin").replaceWithData (image.getData(), image.getSize());

    result = runCli ({ "firmware", "check", "v_larno_v1.bin", "--product", "81", "--json" }, temp.getFolder());
    EXPECT_EQ (result.exitCode, 0) << result.err;
    auto check = parseLine (result.out.trimEnd());
    EXPECT_TRUE ((bool) check["fits"]);
    EXPECT_EQ ((int) check["size"], 1000);
    EXPECT_EQ ((int) check["blocks"], 2);
    // The key for an error holds null when the image fits, so a reader can test that one field.
    EXPECT_TRUE (check["error"].isVoid());

    // A refusal: exit 1, the object on stdout, the failure line still last on stderr.
    result = runCli ({ "firmware", "check", "other.bin", "--product", "81", "--json" }, temp.getFolder());
    EXPECT_EQ (result.exitCode, 1);
    check = parseLine (result.out.trimEnd());
    EXPECT_FALSE ((bool) check["fits"]);
    EXPECT_EQ (check["error"].toString(), "Not the matching firmware!");
    EXPECT_TRUE (check["reason"].toString().contains ("other.bin"));
    // The same refusal in words, for a person at the terminal; JSON on stdout does not replace it.
    EXPECT_TRUE (result.lastErrLine().startsWith ("zelmo: other.bin: Not the matching firmware!")) << result.err;
}
