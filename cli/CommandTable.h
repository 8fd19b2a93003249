#pragma once

// The tool's commands and options, each described once: parsing, help, dispatch and the completion read them.

#include <juce_core/juce_core.h>

#include <vector>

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
}
