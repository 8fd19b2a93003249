// Every list the program prints or packages is made from its tables: the modes (modeTable),
// the commands and their options (the CLI's command table). Each check walks the table, so a
// row added there must show up in the help, the JSON, the completion and the manual page.
#include "CliProcess.h"

#include <gtest/gtest.h>

#include <CommandLine.h>
#include <model/Mode.h>

using namespace zelmo;

namespace
{
    // Starts the program as a child process and waits for its end, so the checks see the standard
    // output and exit code a shell would get.
    CliResult runCli (const juce::StringArray& arguments)
    {
        return CliProcess (arguments).wait();
    }

    // Keeps the table's order. The lists are compared as joined strings, so a changed order fails
    // just like a missing name.
    juce::StringArray modeShortNames()
    {
        juce::StringArray names;

        for (const auto& mode : modeTable)
            names.add (mode.shortName);

        return names;
    }

    // One line per command: its name, a tab, then its options with "--" in front and a space
    // between. A command that allows none still has the tab, which the completion test relies on
    // to split the line.
    juce::StringArray commandLines()
    {
        juce::StringArray lines;

        for (const auto& command : cli::getCommands())
        {
            juce::StringArray options;

            for (auto option : command.allowed)
                options.add (juce::String ("--") + cli::getOptionInfo (option).name);

            lines.add (juce::String (command.name) + "\t" + options.joinIntoString (" "));
        }

        return lines;
    }

   #if ZELMO_PACKAGING
    // Completion offers the first word of a command before the rest, so "firmware check" counts as
    // "firmware", and further commands with the same first word add nothing.
    juce::StringArray firstWords()
    {
        juce::StringArray words;

        for (const auto& command : cli::getCommands())
            words.addIfNotAlreadyThere (juce::String (command.name).upToFirstOccurrenceOf (" ", false, false));

        return words;
    }
   #endif
}

TEST (TableLists, ListsPrintTheTables)
{
    EXPECT_EQ (runCli ({ "--list", "modes" }).out, modeShortNames().joinIntoString ("\n") + "\n");
    EXPECT_EQ (runCli ({ "--list", "commands" }).out, commandLines().joinIntoString ("\n") + "\n");

    const auto unknown = runCli ({ "--list", "colours" });
    EXPECT_EQ (unknown.exitCode, 2);
    // The error must stay off standard output, where a script that reads the list would take it
    // for an entry.
    EXPECT_EQ (unknown.out, "");
}

TEST (TableLists, HelpNamesEveryModeAndCommand)
{
    const auto help = runCli ({ "--help" }).out;
    EXPECT_TRUE (help.contains ("(" + modeShortNames().joinIntoString (", ") + ")")) << help;

    // The two spaces before and the line end after make this match a whole help line, not a
    // synopsis that is merely the beginning of a longer one.
    for (const auto& command : cli::getCommands())
        EXPECT_TRUE (help.contains (juce::String ("  zelmo ") + command.synopsis + "\n")) << command.name;
}

TEST (TableLists, JsonNamesEveryMode)
{
    for (const auto& mode : modeTable)
    {
        SCOPED_TRACE (mode.shortName);
        // The program is run once for each row, with the short name as argument, and its answer
        // must lead back to the same row.
        const auto json = juce::JSON::parse (runCli ({ "config", "--json", "--mode", mode.shortName }).out);
        EXPECT_EQ (json["mode"].toString(), mode.shortName);
        EXPECT_EQ (json["modeName"].toString(), mode.displayName);
        EXPECT_EQ (json["type"].toString(), messageTypeName (mode.messageType));
    }
}

#if ZELMO_PACKAGING
TEST (TableLists, CompletionAndManualPageComeFromTheTables)
{
    const juce::File packaging (ZELMO_PACKAGING_DIR);
    // A file that cannot be read gives an empty string, so a packaging folder without it fails the
    // checks below.
    const auto completion = packaging.getChildFile ("zelmo.bash-completion").loadFileAsString();
    const auto manual = packaging.getChildFile ("zelmo.1").loadFileAsString();

    // The closing quote is part of the match, so a name left over after the table's last one fails
    // too.
    EXPECT_TRUE (completion.contains ("local modes=\"" + modeShortNames().joinIntoString (" ") + "\""));
    EXPECT_TRUE (completion.contains ("local commands=\"" + firstWords().joinIntoString (" ") + "\""));

    for (const auto& line : commandLines())
    {
        const auto name = line.upToFirstOccurrenceOf ("\t", false, false);
        // In a bash case pattern a space has to be quoted, so a two-word command is expected as
        // "firmware check") and a one-word command without quotes.
        const auto quoted = name.containsChar (' ') ? name.quoted() : name;
        EXPECT_TRUE (completion.contains (quoted + ") options=\"" + line.fromFirstOccurrenceOf ("\t", false, false) + "\""))
            << name;
    }

    // The .BR macro alternates bold and roman arguments, so the names are joined with a quoted
    // comma as an argument of its own: a ", " b.
    EXPECT_TRUE (manual.contains (".BR " + modeShortNames().joinIntoString (" \", \" ") + "\n")) << manual;
}
#endif
