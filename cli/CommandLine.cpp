/*
 * Turns the raw argument list into a command, its words and its options, and builds the usage and
 * help text, both driven by two static tables: one of options, one of commands. The parser walks
 * the arguments once from left to right, so an option is judged against the command already found
 * before it. Problems do not stop the walk: the first is kept as the error, and help or version
 * wanted anywhere on the line clears it. Word counts and required options are checked after the
 * walk, when no error stands. Results point into the command table, which lives as long as the
 * program.
 */
#include "CommandLine.h"

namespace zelmo::cli
{
    namespace
    {
        // A null value name marks a switch, and the parser relies on it to decide whether the next
        // argument belongs to the option. A value name also ends up in messages, as in "--port
        // needs a NAME". Each Option needs a row here, because getOptionInfo falls back to the
        // first row for one it cannot find.
        const OptionInfo optionTable[] = {
            { Option::port,    "port",    "NAME" },
            { Option::product, "product", "ID" },
            { Option::server,  "server",  "URL" },
            { Option::mode,    "mode",    "NAME" },
            { Option::mapping, "mapping", "FILE" },
            { Option::toggle,  "toggle",  nullptr },
            { Option::slave,   "slave",   nullptr },
            { Option::latest,  "latest",  nullptr },
            { Option::json,    "json",    nullptr },
            { Option::count,   "count",   "N" },
            { Option::seconds, "seconds", "S" },
        };

        // Names are compared whole and with letter case, so "Port" or "por" gives null. The
        // pointer leads into the static table and needs no owner.
        const OptionInfo* findOption (const juce::String& name)
        {
            for (const auto& entry : optionTable)
                if (name == entry.name)
                    return &entry;

            return nullptr;
        }

        // --mode and --mapping are steps taken in order, --toggle and --slave are harmless
        // twice; a second port, product or server is a contradiction.
        bool mayRepeat (Option option)
        {
            // Options refused here are read through get, which returns the first value given; a
            // second --count would otherwise be dropped without a word.
            return option != Option::port && option != Option::product && option != Option::server
                && option != Option::count && option != Option::seconds;
        }

        // Looks only at the command's own list. --simulate, --help and --version never get here,
        // as the parser handles them before it consults the table.
        bool isAllowed (const CommandInfo& command, Option option)
        {
            for (auto allowed : command.allowed)
                if (allowed == option)
                    return true;

            return false;
        }

        // Expects the full name, with one blank between the words of a two-word command. The
        // pointer stays valid because getCommands returns a static vector that is not changed
        // after it is built.
        const CommandInfo* findCommand (const juce::String& name)
        {
            for (const auto& command : getCommands())
                if (name == command.name)
                    return &command;

            return nullptr;
        }

        // The added blank makes the match end at a word boundary: "firmware" matches "firmware
        // list", while "firm" matches nothing and "send" is no topic, since nothing follows it in
        // its name.
        bool isTopicWord (const juce::String& word)
        {
            for (const auto& command : getCommands())
                if (juce::String (command.name).startsWith (word + " "))
                    return true;

            return false;
        }

        // Words the rule that the count broke, not the count itself. The tests go from special to
        // general: a maximum of 0 must be caught before the equal case, which would otherwise say
        // "takes 0 arguments".
        juce::String describeWordCount (const CommandInfo& command)
        {
            if (command.maxWords == 0)
                return "takes no arguments";

            if (command.minWords == command.maxWords)
                return "takes " + juce::String (command.maxWords) + (command.maxWords == 1 ? " argument" : " arguments");

            if (command.maxWords < 0)
                return "needs at least " + juce::String (command.minWords) + (command.minWords == 1 ? " argument" : " arguments");

            // Left for a range with a real upper limit, such as upgrade with 0 to 1 words: "takes
            // at most 1 argument".
            return "takes at most " + juce::String (command.maxWords) + (command.maxWords == 1 ? " argument" : " arguments");
        }

        constexpr const char* optionsHelp =
            "Options of config, send and save, applied in the order given, as the editor would:\n"
            "  --mode NAME      choose that mode after start-up (GTR, Live, Logic, Samplitude, Note, CC, Program)\n"
            "  --mapping FILE   load that .zelmo file as \"Load File\" does (it also selects the file's mode)\n"
            "  --toggle         trigger mode Toggle (default Trigger)\n"
            "  --slave          device status Slave (default Master)\n";

        constexpr const char* globalHelp =
            "Global options:\n"
            "  --simulate[=FAULT[,FAULT...]]  use a simulated V-Larno instead of the MIDI ports; faults:\n"
            "      silent-connect, silent-erase, silent-block=K, silent-reset, power-cycle,\n"
            "      latency=MS, corrupt-block=K; press=K presses foot switch K (1 to 8) once the\n"
            "      command's port is open (repeatable: --simulate=press=3,press=5)\n"
            "  --json                         ports, identify, config, firmware list, firmware check and\n"
            "                                 monitor print JSON (see the man page for the fields)\n"
            "  -h, --help                     this text, or a command's own with COMMAND --help\n"
            "  -V, --version                  the version, as the editor's About box shows it\n";
    }

    //==============================================================================
    const std::vector<CommandInfo>& getCommands()
    {
        using O = Option;

        // Static, because CommandLine::command keeps a pointer to a row after parsing. The parser
        // enforces the word limits and the two option lists, while the synopsis is only printed,
        // so a change to one needs the same change in the other. A required option must also be in
        // the allowed list, or the parser would refuse the option it demands. For upgrade the
        // limits 0 and 1 admit a line with neither FILE nor --latest, so passing the parser does
        // not settle that choice.
        static const std::vector<CommandInfo> commands {
            { "ports", "ports [--json]",
              "List MIDI outputs and inputs: \"out|in <TAB> name <TAB> product id <TAB> model name\".",
              0, 0, { O::json }, {} },
            { "identify", "identify [--json] NAME...",
              "Recognise models from port names: \"product id <TAB> model name\" per name.",
              1, -1, { O::json }, {} },
            { "config", "config [--mode NAME] [--mapping FILE] [--toggle] [--slave] [--json]",
              "Print the 40-byte configuration message as upper-case hex bytes.",
              0, 0, { O::mode, O::mapping, O::toggle, O::slave, O::json }, {} },
            { "send", "send --port NAME [--mode NAME] [--mapping FILE] [--toggle] [--slave]",
              "Send the configuration message to an output port; prints \"Done!\".",
              0, 0, { O::port, O::mode, O::mapping, O::toggle, O::slave }, { O::port } },
            { "save", "save FILE [--mode NAME] [--mapping FILE] [--toggle] [--slave]",
              "Write the .zelmo file that the editor's \"Save File\" would write.",
              1, 1, { O::mode, O::mapping, O::toggle, O::slave }, {} },
            { "firmware list", "firmware list --product ID [--server URL] [--json]",
              "List the server's firmware for a product: \"name vversion <TAB> download URL\".",
              0, 0, { O::product, O::server, O::json }, { O::product } },
            { "firmware check", "firmware check FILE --product ID [--json]",
              "Exit 0 when the file's name fits the product and its size can be flashed, else 1 and why.",
              1, 1, { O::product, O::json }, { O::product } },
            { "flash", "flash FILE --port NAME [--product ID]",
              "Write a firmware image to a controller already in upgrade mode (product id default 81).",
              1, 1, { O::port, O::product }, { O::port } },
            { "upgrade", "upgrade (FILE | --latest) --port NAME [--server URL]",
              "Enter upgrade mode, find the \"Orvex firmware upgrade\" port, flash, report.",
              0, 1, { O::port, O::latest, O::server }, { O::port } },
            { "monitor", "monitor --port NAME [--mode NAME] [--mapping FILE] [--count N] [--seconds S] [--json]",
              "Print each incoming message as it arrives: \"hex bytes <TAB> button or - <TAB> words\".",
              0, 0, { O::port, O::mode, O::mapping, O::count, O::seconds, O::json }, { O::port } },
        };

        return commands;
    }

    const OptionInfo& getOptionInfo (Option option)
    {
        for (const auto& entry : optionTable)
            if (entry.option == option)
                return entry;

        // Reached only by an Option without a table row. A debug build stops here; a release build
        // goes on with the port row, so that the reference returned is still valid.
        jassertfalse;
        return optionTable[0];
    }

    // Tells whether the option was given at all, which is the only way to read a switch, as its
    // stored value is empty.
    bool CommandLine::has (Option option) const
    {
        for (const auto& given : options)
            if (given.option == option)
                return true;

        return false;
    }

    // Returns the first match, which is enough for options that may not repeat. For --mode and
    // --mapping, walk the options array instead, since their order and repeats count.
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

        // Keeps the first problem only, because later ones are often its consequences. Parsing
        // goes on after a failure so that a later --help or --version is still seen.
        auto fail = [&line] (const juce::String& text)
        {
            if (line.error.isEmpty())
                line.error = text;
        };

        for (int i = 0; i < arguments.size(); ++i)
        {
            const auto& argument = arguments[i];

            // Only the first "--" ends the options; a second one is an ordinary word. After it, a
            // file name that begins with a dash can be given.
            if (! optionsEnded && argument == "--")
            {
                optionsEnded = true;
                continue;
            }

            // A lone "-" counts as a word, not as an option.
            if (! optionsEnded && argument.startsWith ("-") && argument != "-")
            {
                if (argument == "-h" || argument == "--help")
                {
                    // No early return: in "--help send" the command comes later and must still be
                    // found for its own help to be shown.
                    line.helpWanted = true;
                    continue;
                }

                if (argument == "-V" || argument == "--version")
                {
                    line.versionWanted = true;
                    continue;
                }

                if (! argument.startsWith ("--"))
                {
                    fail ("unknown option " + argument.quoted());
                    continue;
                }

                const auto body = argument.substring (2);
                // Split at the first "=" only, so "--port=A=B" gives the name "port" and the value
                // "A=B".
                const auto name = body.upToFirstOccurrenceOf ("=", false, false);
                // Kept apart from the value so that "--port=", an empty value, is not mistaken for
                // "--port", which takes its value from the next argument.
                const bool hasInlineValue = body.containsChar ('=');
                const auto inlineValue = body.fromFirstOccurrenceOf ("=", false, false);

                // Handled before the table lookup because it belongs to no command, and so may
                // stand before or after one.
                if (name == "simulate")
                {
                    line.simulate = true;

                    if (hasInlineValue)
                    {
                        if (inlineValue.isEmpty())
                            fail ("--simulate= needs a fault name");

                        // Tokens are appended, so repeated --simulate options add up.
                        // "press=3,press=5" becomes two faults, each with its own "=" intact; the
                        // fault names are not checked here.
                        line.faults.addTokens (inlineValue, ",", {});
                    }

                    continue;
                }

                const auto* entry = findOption (name);

                // The command must already be known here, since the same option can be valid for
                // one command and wrong for another.
                if (entry == nullptr || line.command == nullptr || ! isAllowed (*line.command, entry->option))
                {
                    if (entry == nullptr)
                        fail ("unknown option " + ("--" + name).quoted());
                    else if (line.command == nullptr)
                        fail ("--" + name + " goes after the command");
                    else
                        fail ("--" + name + " is not an option of " + juce::String (line.command->name));

                    // The error is already set, so this matters for --help: in "--port send
                    // --help" the word "send" is the port's value and must not select the send
                    // command's help.
                    if (entry != nullptr && entry->valueName != nullptr && ! hasInlineValue)
                        ++i;   // skip its value, so it is not taken for a word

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
                    // The next argument is taken whatever it looks like, even with a leading dash,
                    // and the increment keeps the loop from reading it again.
                    value = arguments[++i];
                }
                else
                {
                    fail ("--" + name + " needs a " + entry->valueName);
                    continue;
                }

                // Catches both "--port=" and an empty argument after "--port".
                if (entry->valueName != nullptr && value.isEmpty())
                    fail ("--" + name + " needs a " + entry->valueName);

                // Must come before the option is added, or it would find itself.
                if (! mayRepeat (entry->option) && line.has (entry->option))
                    fail ("--" + name + " given twice");

                line.options.add ({ entry->option, value });
                continue;
            }

            // A word: the command (one or two words), then its arguments.
            if (line.command == nullptr && firstWord.isEmpty())
            {
                // A complete command name wins over a topic word; only a topic word makes the
                // parser wait for a second word.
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

                // Cleared on success and on failure alike: what remains at the end means a topic
                // word still waiting, and it becomes the help topic.
                firstWord.clear();
                continue;
            }

            if (line.command != nullptr)
                line.words.add (argument);
        }

        // Help comes before the version and before every error, so a half-typed line can still be
        // explained. For "firmware --help" the command is null and the topic is "firmware".
        if (line.helpWanted)
        {
            line.helpTopic = firstWord;
            line.error.clear();
            return line;
        }

        if (line.versionWanted)
        {
            line.error.clear();
            return line;
        }

        // The checks below assume a line that was read without problems; after an error, a missing
        // word or option may just be its result.
        if (line.error.isNotEmpty())
            return line;

        if (line.command == nullptr)
        {
            fail (firstWord.isNotEmpty() ? firstWord.quoted() + " needs a second word"
                                         : juce::String ("no command given"));
            return line;
        }

        const auto& command = *line.command;

        // A negative maximum means no upper limit. "identify" without names has 0 words against a
        // minimum of 1 and yields "identify needs at least 1 argument".
        if (line.words.size() < command.minWords || (command.maxWords >= 0 && line.words.size() > command.maxWords))
        {
            fail (juce::String (command.name) + " " + describeWordCount (command));
            return line;
        }

        // All required options are tested, but only the first one missing is reported, as fail
        // keeps the first text.
        for (auto option : command.required)
            if (! line.has (option))
                fail (juce::String (command.name) + " needs --" + getOptionInfo (option).name);

        return line;
    }

    std::optional<int> parseProductId (const juce::String& text)
    {
        const auto digits = text.startsWithChar ('-') || text.startsWithChar ('+') ? text.substring (1) : text;

        // The characters are checked first because the conversion below would stop quietly at the
        // first non-digit. Ten digits are enough for any 32-bit number and cannot overflow the
        // 64-bit value; a number padded with zeros beyond ten digits is refused too.
        if (digits.isEmpty() || digits.length() > 10 || ! digits.containsOnly ("0123456789"))
            return std::nullopt;

        const auto value = text.getLargeIntValue();

        // Ten digits can still be too large: 2147483648 passes the length check and is refused
        // here, one above the largest int.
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

    // The command decides first, then the topic; with neither, the whole tool is described. Each
    // form ends with the global options or includes them.
    juce::String getHelpText (const CommandInfo* command, const juce::String& topic)
    {
        juce::String text;

        if (command != nullptr)
        {
            text << "usage: zelmo " << command->synopsis << "\n\n" << command->summary << "\n";

            // --mode in the allowed list decides whether the shared block is added, so config
            // shows it and ports does not.
            for (auto option : command->allowed)
                if (option == Option::mode)
                {
                    text << "\n" << optionsHelp;
                    break;
                }

            return text << "\n" << globalHelp;
        }

        if (topic.isNotEmpty())
        {
            // The same prefix test as isTopicWord, so a topic the parser accepted lists at least
            // one command.
            for (const auto& c : getCommands())
                if (juce::String (c.name).startsWith (topic + " "))
                    text << "usage: zelmo " << c.synopsis << "\n    " << c.summary << "\n";

            return text << "\n" << globalHelp;
        }

        text << "zelmo: the V-Larno Zelmo editor's core on the command line.\n\n"
             << "usage: zelmo [--simulate[=FAULT]] COMMAND [ARGUMENTS] [OPTIONS]\n\nCommands:\n";

        for (const auto& c : getCommands())
            text << "  zelmo " << c.synopsis << "\n      " << c.summary << "\n";

        text << "\n" << optionsHelp << "\n" << globalHelp
             << "\nPort names: an exact name first, else a unique part of one (letter case ignored).\n"
             << "Exit codes: 0 success, 1 the operation failed (reason on stderr), 2 usage error.\n";

        return text;
    }
}
