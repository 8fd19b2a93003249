#pragma once

#include <juce_core/juce_core.h>

namespace zelmo::cli
{
    /** What the tool returns to the shell. */
    enum ExitCode
    {
        exitOk = 0,        // the operation succeeded
        exitFailed = 1,    // the operation failed; the failure text is on stderr
        exitUsage = 2      // the command line was wrong; a usage line is on stderr
    };

    /** The options a command may take. */
    enum class Option
    {
        port,
        product,
        server,
        mode,
        mapping,
        backup,
        toggle,
        slave,
        latest,
        json,
        count,
        seconds,
        upgradePort,
        resend,
        transcript,
        syx,
        quiet,
        timestamps
    };

    struct OptionInfo
    {
        Option option;
        const char* name;        // without the leading "--"
        const char* valueName;   // null for a switch
        bool mayRepeat;          // --mode and --mapping are steps taken in order; a second port is a contradiction
        const char* stepHelp;    // a step of config, send and save: its line in the help; "%modes" is the mode list
        char shortName = 0;      // 'p' for "-p", the same as --port; 0 for none
    };

    struct Context;

    /** One command: everything parsing, usage, help, dispatch and the completion know of it. */
    struct CommandInfo
    {
        const char* name;        // "firmware list" for the two-word commands
        const char* synopsis;    // the usage line after "zelmo "
        const char* summary;
        int minWords, maxWords;  // positional arguments; maxWords -1: no limit
        std::vector<Option> allowed;
        std::vector<Option> required;
        int (*run) (const Context&);   // returns the exit code
        bool simulatedInUpgradeMode;   // with --simulate the controller is already in its upgrade mode
    };

    /** The command table, in the order the help lists it. */
    const std::vector<CommandInfo>& getCommands();

    /** The option table, in the order --list options prints it. */
    const std::vector<OptionInfo>& getOptions();

    const OptionInfo& getOptionInfo (Option);

    /** One option as given, in command-line order. */
    struct GivenOption
    {
        Option option;
        juce::String value;
    };

    /** A command line split into its command, its words and its options. When error is not
        empty the line was unusable and nothing else should be trusted. */
    struct CommandLine
    {
        const CommandInfo* command = nullptr;
        juce::StringArray words;
        juce::Array<GivenOption> options;    // in the order given: --mode and --mapping act in that order
        bool helpWanted = false;
        bool versionWanted = false;          // -V or --version anywhere
        bool simulate = false;
        juce::StringArray faults;            // from --simulate=FAULT[,FAULT...], possibly repeated
        juce::String error;
        juce::String helpTopic;              // "firmware" for "zelmo firmware --help"
        juce::String listWanted;             // --list WHAT, for the build: modes, commands, options, faults

        bool has (Option) const;

        /** The value of a single-valued option, empty when absent. */
        juce::String get (Option) const;
    };

    /** Splits the arguments (without the program name). Never fails: problems land in error. */
    CommandLine parseCommandLine (const juce::StringArray& arguments);

    /** A product id as typed: optional sign and decimal digits only, within 32 bits. */
    std::optional<int> parseProductId (const juce::String&);

    /** "usage: zelmo ..." for a command, or the general one for null. */
    juce::String getUsageLine (const CommandInfo*);

    /** What --list prints, one entry a line, for the completion and the manual page made at
        build time: "modes" (short names), "commands" (name, tab, its options), "options" (--name,
        tab, value name), "faults" (as typed); nullopt for anything else. */
    std::optional<juce::StringArray> getList (const juce::String& what);

    /** The text of --help: the whole tool, one command, or the commands under a topic word. */
    juce::String getHelpText (const CommandInfo*, const juce::String& topic = {});
}
