// zelmo verify, run as a user runs it, each button pressed twice on the simulated unit (which
// holds the GTR default: control changes on channel 1, Trigger).
#include "CliProcess.h"
#include "TestFirmwareServer.h"

#include <gtest/gtest.h>

using namespace zelmo;

namespace
{
    // Starts the program and blocks until it has exited, so exit code and both output streams are
    // complete when a test reads them.
    CliResult runCli (const juce::StringArray& arguments, const juce::File& workingFolder = {})
    {
        return CliProcess (arguments, workingFolder).wait();
    }

    // One single argument carries all sixteen presses, in button order.
    const juce::String eachPressedTwice = "--simulate=press=1,press=1,press=2,press=2,press=3,press=3,press=4,press=4,"
                                          "press=5,press=5,press=6,press=6,press=7,press=7,press=8,press=8";

    // Counts lines, not occurrences. Callers put tabs round the word so that just the result
    // column matches: the summary "differs in 8 buttons" would otherwise make the count 9.
    int countLinesWith (const CliResult& result, const juce::String& text)
    {
        int count = 0;

        for (const auto& line : result.outLines())
            count += line.contains (text) ? 1 : 0;

        return count;
    }
}

TEST (CliVerify, PassesWhereTheUnitHoldsTheMappingAndNamesTheButtonsWhereNot)
{
    auto result = runCli ({ "verify", "--port", "V-Larno", eachPressedTwice });
    EXPECT_EQ (result.exitCode, 0) << result.err;
    // Eight button lines and the summary.
    ASSERT_EQ (result.outLines().size(), 9) << result.out;
    EXPECT_EQ (result.outLines()[0], "Button 1\tmatches\tCC 23 on channel 1, Trigger");
    EXPECT_EQ (result.outLines()[7], "Button 8\tmatches\tCC 19 on channel 1, Trigger");
    EXPECT_EQ (result.lastOutLine(), "The V-Larno holds this mapping");
    // The prompts go to the error stream, which leaves standard output to the results.
    EXPECT_TRUE (result.err.contains ("Press button 1")) << result.err;

    // The option stands before the command here, so the parser must accept either order.
    result = runCli ({ eachPressedTwice, "verify", "--port", "V-Larno", "--mode", "Live" });
    EXPECT_EQ (result.exitCode, 1) << result.err;
    EXPECT_EQ (countLinesWith (result, "\tdiffers\t"), 8) << result.out;
    EXPECT_EQ (result.outLines()[2], "Button 3\tdiffers\tsends CC 20 on channel 1; the mapping says Note 42 on channel 1");
    EXPECT_EQ (result.lastOutLine(), "The V-Larno differs in 8 buttons: Send Data to update it");

    // The mapping of a file that differs from the unit in button 6 alone.
    const ScopedTempFolder temp;
    // Button 6 has channel 5 and value 7 where the unit sends CC 17 on channel 1; the other seven
    // controls equal the unit's own. The command below names the file without a folder, so it is
    // found through the working folder passed to runCli.
    temp.getChildFile ("gtr.zelmo").replaceWithText (
        "<map mode=\"GTR\" name=\"GTR\"><controls>"
        "<control id=\"1\" chan=\"1\" value=\"23\"/><control id=\"2\" chan=\"1\" value=\"24\"/>"
        "<control id=\"3\" chan=\"1\" value=\"20\"/><control id=\"4\" chan=\"1\" value=\"21\"/>"
        "<control id=\"5\" chan=\"1\" value=\"16\"/><control id=\"6\" chan=\"5\" value=\"7\"/>"
        "<control id=\"7\" chan=\"1\" value=\"18\"/><control id=\"8\" chan=\"1\" value=\"19\"/></controls></map>");
    result = runCli ({ "verify", "--port", "larno", "--mapping", "gtr.zelmo", eachPressedTwice }, temp.getFolder());
    EXPECT_EQ (result.exitCode, 1) << result.err;
    EXPECT_EQ (countLinesWith (result, "\tmatches\t"), 7) << result.out;
    EXPECT_EQ (result.outLines()[5], "Button 6\tdiffers\tsends CC 17 on channel 1; the mapping says CC 7 on channel 5");
    EXPECT_EQ (result.lastOutLine(), "The V-Larno differs in 1 button: Send Data to update it");

    // The trigger mode counts too.
    result = runCli ({ "verify", "--port", "larno", "--toggle", eachPressedTwice });
    // Number and channel agree here, and the trigger mode alone is enough to make a button differ
    // and the exit code 1.
    EXPECT_EQ (result.exitCode, 1) << result.err;
    EXPECT_EQ (result.outLines()[0], "Button 1\tdiffers\tsends CC 23 on channel 1 as Trigger; the mapping says Toggle");
}

TEST (CliVerify, JsonTimeoutsAndUsage)
{
    auto result = runCli ({ "verify", "--port", "larno", "--json", eachPressedTwice });
    EXPECT_EQ (result.exitCode, 0) << result.err;
    juce::var json;
    // The whole of standard output has to parse, so nothing else may be printed there with --json.
    ASSERT_TRUE (juce::JSON::parse (result.out, json).wasOk()) << result.out;
    EXPECT_EQ (json["port"].toString(), "V-Larno MIDI 1");
    EXPECT_TRUE ((bool) json["holdsMapping"]);
    EXPECT_EQ (json["buttons"].size(), 8);
    // The array counts from 0, so entry 4 is button 5.
    EXPECT_EQ (json["buttons"][4]["result"].toString(), "matches");

    // Buttons never pressed wait their time, then count as not verified.
    result = runCli ({ "verify", "--port", "larno", "--seconds", "0.2", "--simulate=press=1,press=1" });
    // Button 1 had its two presses and matches; the other seven time out, which gives the 7 in the
    // summary.
    EXPECT_EQ (result.exitCode, 1) << result.err;
    EXPECT_EQ (result.outLines()[1], "Button 2\ttimed out\tnothing came in 0.2 s");
    EXPECT_EQ (result.lastOutLine(), "7 buttons not verified; the others match this mapping");

    // In turn: no port, a zero wait, an unknown mode and a stray word. Usage errors exit with 2
    // and print nothing on standard output.
    const juce::StringArray usageErrors[] = {
        { "verify", "--simulate" },
        { "verify", "--port", "larno", "--seconds", "0", "--simulate" },
        { "verify", "--port", "larno", "--mode", "Jazz", "--simulate" },
        { "verify", "extra", "--port", "larno", "--simulate" },
    };

    for (const auto& arguments : usageErrors)
    {
        result = runCli (arguments);
        EXPECT_EQ (result.exitCode, 2) << arguments.joinIntoString (" ") << "\n" << result.err;
        EXPECT_EQ (result.out, "");
    }

    // The command is well formed but its port does not exist, so this is a failure with exit code
    // 1, not a usage error with 2.
    result = runCli ({ "verify", "--port", "nothing such", "--simulate" });
    EXPECT_EQ (result.exitCode, 1);
    EXPECT_TRUE (result.lastErrLine().startsWith ("zelmo: ")) << result.err;
}
