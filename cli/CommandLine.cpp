#include "CommandLine.h"

#include "Commands.h"
#include "Simulation.h"

#include <model/Mode.h>

namespace zelmo::cli
{
    namespace
    {
        const OptionInfo* findOption (const juce::String& name)
        {
            for (const auto& entry : getOptions())
                if (name == entry.name)
                    return &entry;

            return nullptr;
        }

        const OptionInfo* findShortOption (juce::juce_wchar letter)
        {
            for (const auto& entry : getOptions())
                if (entry.shortName != 0 && letter == (juce::juce_wchar) entry.shortName)
                    return &entry;

            return nullptr;
        }

        bool isAllowed (const CommandInfo& command, Option option)
        {
            for (auto allowed : command.allowed)
                if (allowed == option)
                    return true;

            return false;
        }

        const CommandInfo* findCommand (const juce::String& name)
        {
            for (const auto& command : getCommands())
                if (name == command.name)
                    return &command;

            return nullptr;
        }

        bool isTopicWord (const juce::String& word)
        {
            for (const auto& command : getCommands())
                if (juce::String (command.name).startsWith (word + " "))
                    return true;

            return false;
        }

        juce::String describeWordCount (const CommandInfo& command)
        {
            if (command.maxWords == 0)
                return "takes no arguments";

            if (command.minWords == command.maxWords)
                return "takes " + juce::String (command.maxWords) + (command.maxWords == 1 ? " argument" : " arguments");

            if (command.maxWords < 0)
                return "needs at least " + juce::String (command.minWords) + (command.minWords == 1 ? " argument" : " arguments");

            return "takes at most " + juce::String (command.maxWords) + (command.maxWords == 1 ? " argument" : " arguments");
        }

        juce::String getOptionsHelp()
        {
            juce::String text ("Options of config, send, save, monitor and verify, applied in the order given, as the editor would:\n");

            for (const auto& entry : getOptions())
            {
                if (entry.stepHelp == nullptr)
                    continue;

                const auto given = juce::String ("--") + entry.name + (entry.valueName != nullptr ? juce::String (" ") + entry.valueName : juce::String());
                text << "  " << given.paddedRight (' ', 17)
                     << juce::String (entry.stepHelp).replace ("%modes", getShortModeNames().joinIntoString (", ")) << "\n";
            }

            return text;
        }

        bool takesSteps (const CommandInfo& command)
        {
            for (auto option : command.allowed)
                if (getOptionInfo (option).stepHelp != nullptr)
                    return true;

            return false;
        }

        constexpr const char* globalHelp =
            "Global options:\n"
            "  --simulate[=FAULT[,FAULT...]]  use a simulated V-Larno instead of the MIDI ports; faults:\n"
            "      silent-connect, silent-erase, silent-block=K, silent-reset, power-cycle,\n"
            "      latency=MS, corrupt-block=K, duplicate-ack=K; stray-bootloader adds a second unit\n"
            "      already in upgrade mode; press=K presses foot switch K (1 to 8) once the\n"
            "      command's port is open (repeatable: --simulate=press=3,press=5)\n"
            "  -j, --json                     ports, identify, config, firmware list, firmware check,\n"
            "                                 monitor and verify print JSON (see the man page for the fields)\n"
            "  -p NAME                        the same as --port NAME;  -q: --quiet (send)\n"
            "  Options go before or after the command; a FILE of - is stdin or stdout.\n"
            "  -h, --help                     this text, or a command's own with COMMAND --help\n"
            "  -V, --version                  the version, as the editor's About box shows it\n";
    }

    //==============================================================================
    const std::vector<OptionInfo>& getOptions()
    {
        static const std::vector<OptionInfo> options {
            { Option::port,    "port",    "NAME", false, nullptr, 'p' },
            { Option::product, "product", "ID",   false, nullptr },
            { Option::server,  "server",  "URL",  false, nullptr },
            { Option::mode,    "mode",    "NAME", true,  "choose that mode after start-up (%modes)" },
            { Option::mapping, "mapping", "FILE", true,  "load that .zelmo file as \"Load File\" does (it also selects the file's mode; - reads stdin)" },
            { Option::backup,  "backup",  "FILE", true,  "take that backup's seven mappings, mode and options as \"Import All\" does" },
            { Option::toggle,  "toggle",  nullptr, true, "trigger mode Toggle (default Trigger)" },
            { Option::slave,   "slave",   nullptr, true, "device status Slave (default Master)" },
            { Option::latest,  "latest",  nullptr, true, nullptr },
            { Option::json,    "json",    nullptr, true, nullptr, 'j' },
            { Option::count,   "count",   "N",    false, nullptr },
            { Option::seconds, "seconds", "S",    false, nullptr },
            { Option::upgradePort, "upgrade-port", "NAME", false, nullptr },
            { Option::resend,  "resend",  nullptr, true, nullptr },
            { Option::transcript, "transcript", "FILE", false, nullptr },
            { Option::syx,     "syx",     "FILE", false, nullptr },
            { Option::quiet,   "quiet",   nullptr, true, nullptr, 'q' },
            { Option::timestamps, "timestamps", nullptr, true, nullptr },
        };

        return options;
    }

    const std::vector<CommandInfo>& getCommands()
    {
        using O = Option;

        static const std::vector<CommandInfo> commands {
            { "ports", "ports [--json]",
              "List MIDI outputs and inputs: \"out|in <TAB> name <TAB> product id <TAB> model name\".",
              0, 0, { O::json }, {}, runPorts, false },
            { "identify", "identify [--json] NAME...",
              "Recognise models from port names: \"product id <TAB> model name\" per name.",
              1, -1, { O::json }, {}, runIdentify, false },
            { "config", "config [--mode NAME] [--mapping FILE] [--backup FILE] [--toggle] [--slave] [--json | --syx FILE]",
              "Print the 40-byte configuration message as upper-case hex bytes; --syx writes its raw bytes as a .syx file instead.",
              0, 0, { O::mode, O::mapping, O::backup, O::toggle, O::slave, O::json, O::syx }, {}, runConfig, false },
            { "send", "send --port NAME [--mode NAME] [--mapping FILE] [--backup FILE] [--toggle] [--slave] [--syx FILE] [--quiet]",
              "Send the configuration message to an output port (--syx: the one a .syx file holds); prints \"Done!\" unless --quiet.",
              0, 0, { O::port, O::mode, O::mapping, O::backup, O::toggle, O::slave, O::syx, O::quiet }, { O::port }, runSend, false },
            { "save", "save FILE [--mode NAME] [--mapping FILE] [--backup FILE] [--toggle] [--slave]",
              "Write the .zelmo file that the editor's \"Save File\" would write (FILE - : to stdout).",
              1, 1, { O::mode, O::mapping, O::backup, O::toggle, O::slave }, {}, runSave, false },
            { "backup", "backup FILE [--mode NAME] [--mapping FILE] [--backup FILE] [--toggle] [--slave]",
              "Write a .zelmobackup file of every mode, the mode and the options, as \"Export All\" would.",
              1, 1, { O::mode, O::mapping, O::backup, O::toggle, O::slave }, {}, runBackup, false },
            { "restore", "restore FILE [--port NAME] [--mode NAME] [--mapping FILE] [--backup FILE] [--toggle] [--slave] [--json]",
              "Check a backup; print each mode's message from it (\"mode <TAB> hex bytes\"), or send it to --port.",
              1, 1, { O::port, O::mode, O::mapping, O::backup, O::toggle, O::slave, O::json }, {}, runRestore, false },
            { "history", "history [--json]",
              "List what the editor sent, newest first: \"time <TAB> port <TAB> mode <TAB> trigger <TAB> status <TAB> hex bytes\".",
              0, 0, { O::json }, {}, runHistory, false },
            { "firmware list", "firmware list --product ID [--server URL] [--json]",
              "List the server's firmware for a product: \"name vversion <TAB> download URL\".",
              0, 0, { O::product, O::server, O::json }, { O::product }, runFirmwareList, false },
            { "firmware check", "firmware check FILE --product ID [--json]",
              "Exit 0 when the file's name fits the product and its size can be flashed, else 1 and why.",
              1, 1, { O::product, O::json }, { O::product }, runFirmwareCheck, false },
            { "flash", "flash FILE --port NAME [--product ID] [--transcript FILE]",
              "Write a firmware image to a controller already in upgrade mode (product id default 81).",
              1, 1, { O::port, O::product, O::transcript }, { O::port }, runFlash, true },
            { "upgrade", "upgrade (FILE | --latest) --port NAME [--upgrade-port NAME] [--server URL] [--transcript FILE] [--resend [--mode NAME] [--mapping FILE] [--toggle] [--slave]]",
              "Enter upgrade mode, find the \"Orvex firmware upgrade\" port that appears, flash, report; --resend then sends the mapping again.",
              0, 1, { O::port, O::latest, O::server, O::upgradePort, O::transcript, O::resend, O::mode, O::mapping, O::toggle, O::slave }, { O::port }, runUpgrade, false },
            { "monitor", "monitor --port NAME [--mode NAME] [--mapping FILE] [--backup FILE] [--count N] [--seconds S] [--timestamps] [--json]",
              "Print each incoming message as it arrives: \"hex bytes <TAB> button or - <TAB> words\" (--timestamps: seconds since the start first).",
              0, 0, { O::port, O::mode, O::mapping, O::backup, O::count, O::seconds, O::timestamps, O::json }, { O::port }, runMonitor, false },
            { "verify", "verify --port NAME [--mode NAME] [--mapping FILE] [--backup FILE] [--toggle] [--slave] [--seconds S] [--json]",
              "Ask for each button in turn and check what it sends against the mapping (each waits S seconds, default 30); exit 1 when any differs or was skipped.",
              0, 0, { O::port, O::mode, O::mapping, O::backup, O::toggle, O::slave, O::seconds, O::json }, { O::port }, runVerify, false },
        };

        return commands;
    }

    const OptionInfo& getOptionInfo (Option option)
    {
        for (const auto& entry : getOptions())
            if (entry.option == option)
                return entry;

        jassertfalse;
        return getOptions().front();
    }

    bool CommandLine::has (Option option) const
    {
        for (const auto& given : options)
            if (given.option == option)
                return true;

        return false;
    }

    juce::String CommandLine::get (Option option) const
    {
        for (const auto& given : options)
            if (given.option == option)
                return given.value;

        return {};
    }

    //==============================================================================
    CommandLine parseCommandLine (const juce::StringArray& arguments)
    {
        CommandLine line;
        juce::String firstWord;       // "firmware" while its second word is still missing
        bool optionsEnded = false;

        auto fail = [&line] (const juce::String& text)
        {
            if (line.error.isEmpty())
                line.error = text;
        };

        for (int i = 0; i < arguments.size(); ++i)
        {
            const auto& argument = arguments[i];

            if (! optionsEnded && argument == "--")
            {
                optionsEnded = true;
                continue;
            }

            if (! optionsEnded && argument.startsWith ("-") && argument != "-")
            {
                if (argument == "-h" || argument == "--help")
                {
                    line.helpWanted = true;
                    continue;
                }

                if (argument == "-V" || argument == "--version")
                {
                    line.versionWanted = true;
                    continue;
                }

                // "-p NAME", "-pNAME", "-j", "-q": the short names of a few long options.
                const OptionInfo* entry = nullptr;
                juce::String name, inlineValue;
                bool hasInlineValue = false;

                if (! argument.startsWith ("--"))
                {
                    entry = findShortOption (argument[1]);

                    if (entry == nullptr || (entry->valueName == nullptr && argument.length() > 2))
                    {
                        fail ("unknown option " + argument.quoted());
                        continue;
                    }

                    name = entry->name;
                    hasInlineValue = argument.length() > 2;
                    inlineValue = argument.substring (2);
                }
                else
                {
                    const auto body = argument.substring (2);
                    name = body.upToFirstOccurrenceOf ("=", false, false);
                    hasInlineValue = body.containsChar ('=');
                    inlineValue = body.fromFirstOccurrenceOf ("=", false, false);

                    if (name == "list")
                    {
                        if (hasInlineValue)
                            line.listWanted = inlineValue;
                        else if (i + 1 < arguments.size())
                            line.listWanted = arguments[++i];

                        if (line.listWanted.isEmpty())
                            fail ("--list needs modes, commands, options or faults");

                        continue;
                    }

                    if (name == "simulate")
                    {
                        line.simulate = true;

                        if (hasInlineValue)
                        {
                            if (inlineValue.isEmpty())
                                fail ("--simulate= needs a fault name");

                            line.faults.addTokens (inlineValue, ",", {});
                        }

                        continue;
                    }

                    entry = findOption (name);
                }

                // Whether the command takes it is known once the command is: options may come
                // before it as well as after.
                if (entry == nullptr)
                {
                    fail ("unknown option " + ("--" + name).quoted());
                    continue;
                }

                juce::String value;

                if (entry->valueName == nullptr)
                {
                    if (hasInlineValue)
                        fail ("--" + name + " takes no value");
                }
                else if (hasInlineValue)
                {
                    value = inlineValue;
                }
                else if (i + 1 < arguments.size())
                {
                    value = arguments[++i];
                }
                else
                {
                    fail ("--" + name + " needs a " + entry->valueName);
                    continue;
                }

                if (entry->valueName != nullptr && value.isEmpty())
                    fail ("--" + name + " needs a " + entry->valueName);

                if (! entry->mayRepeat && line.has (entry->option))
                    fail ("--" + name + " given twice");

                line.options.add ({ entry->option, value });
                continue;
            }

            // A word: the command (one or two words), then its arguments.
            if (line.command == nullptr && firstWord.isEmpty())
            {
                if (auto* command = findCommand (argument))
                    line.command = command;
                else if (isTopicWord (argument))
                    firstWord = argument;
                else
                    fail ("unknown command " + argument.quoted());

                continue;
            }

            if (line.command == nullptr && firstWord.isNotEmpty())
            {
                if (auto* command = findCommand (firstWord + " " + argument))
                    line.command = command;
                else
                    fail ("unknown command " + (firstWord + " " + argument).quoted());

                firstWord.clear();
                continue;
            }

            if (line.command != nullptr)
                line.words.add (argument);
        }

        if (line.helpWanted)
        {
            line.helpTopic = firstWord;
            line.error.clear();
            return line;
        }

        if (line.versionWanted || (line.listWanted.isNotEmpty() && line.error.isEmpty()))
        {
            line.error.clear();
            return line;
        }

        if (line.error.isNotEmpty())
            return line;

        if (line.command == nullptr)
        {
            fail (firstWord.isNotEmpty() ? firstWord.quoted() + " needs a second word"
                                         : juce::String ("no command given"));
            return line;
        }

        const auto& command = *line.command;

        for (const auto& given : line.options)
        {
            if (! isAllowed (command, given.option))
            {
                fail ("--" + juce::String (getOptionInfo (given.option).name) + " is not an option of " + juce::String (command.name));
                return line;
            }
        }

        if (line.words.size() < command.minWords || (command.maxWords >= 0 && line.words.size() > command.maxWords))
        {
            fail (juce::String (command.name) + " " + describeWordCount (command));
            return line;
        }

        for (auto option : command.required)
            if (! line.has (option))
                fail (juce::String (command.name) + " needs --" + getOptionInfo (option).name);

        return line;
    }

    std::optional<int> parseProductId (const juce::String& text)
    {
        const auto digits = text.startsWithChar ('-') || text.startsWithChar ('+') ? text.substring (1) : text;

        if (digits.isEmpty() || digits.length() > 10 || ! digits.containsOnly ("0123456789"))
            return std::nullopt;

        const auto value = text.getLargeIntValue();

        if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
            return std::nullopt;

        return (int) value;
    }

    juce::String getUsageLine (const CommandInfo* command)
    {
        if (command != nullptr)
            return "usage: zelmo " + juce::String (command->synopsis) + "  [--simulate[=FAULT]]";

        return "usage: zelmo [--simulate[=FAULT]] COMMAND [ARGUMENTS] [OPTIONS]   (zelmo --help lists the commands)";
    }

    std::optional<juce::StringArray> getList (const juce::String& what)
    {
        juce::StringArray list;

        if (what == "modes")
            return getShortModeNames();

        if (what == "faults")
            return Simulation::getFaultNames();

        if (what == "commands")
        {
            for (const auto& command : getCommands())
            {
                juce::StringArray options;

                for (auto option : command.allowed)
                    options.add (juce::String ("--") + getOptionInfo (option).name);

                list.add (juce::String (command.name) + "\t" + options.joinIntoString (" "));
            }

            return list;
        }

        if (what == "options")
        {
            for (const auto& entry : getOptions())
                list.add (juce::String ("--") + entry.name + (entry.valueName != nullptr ? juce::String ("\t") + entry.valueName : juce::String()));

            return list;
        }

        return std::nullopt;
    }

    juce::String getHelpText (const CommandInfo* command, const juce::String& topic)
    {
        juce::String text;

        if (command != nullptr)
        {
            text << "usage: zelmo " << command->synopsis << "\n\n" << command->summary << "\n";

            if (takesSteps (*command))
                text << "\n" << getOptionsHelp();

            return text << "\n" << globalHelp;
        }

        if (topic.isNotEmpty())
        {
            for (const auto& c : getCommands())
                if (juce::String (c.name).startsWith (topic + " "))
                    text << "usage: zelmo " << c.synopsis << "\n    " << c.summary << "\n";

            return text << "\n" << globalHelp;
        }

        text << "zelmo: the V-Larno Zelmo editor's core on the command line.\n\n"
             << "usage: zelmo [--simulate[=FAULT]] COMMAND [ARGUMENTS] [OPTIONS]\n\nCommands:\n";

        for (const auto& c : getCommands())
            text << "  zelmo " << c.synopsis << "\n      " << c.summary << "\n";

        text << "\n" << getOptionsHelp() << "\n" << globalHelp
             << "\nPort names: an exact name first, else a unique part of one (letter case ignored).\n"
             << "Exit codes: 0 success, 1 the operation failed (reason on stderr), 2 usage error.\n";

        return text;
    }
}
