/*
 * Turns the argument list into a CommandLine in one pass from left to right, then checks the
 * result against the command's table entry. The first error is kept and the pass goes on, because
 * a --help or --version further along overrides it. Options may be gathered before the command is
 * known, so whether they fit it is checked at the end. The result points into the table from
 * getCommands(), which therefore has to outlive it.
 */
#include "CommandLine.h"

namespace zelmo::cli
{
    namespace
    {
        // Names have to match in full: a shortened "--sec" is not taken for "--seconds".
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

        // True for the first word of a two-word command. The added space keeps "firm" from
        // matching "firmware list".
        bool isTopicWord (const juce::String& word)
        {
            for (const auto& command : getCommands())
                if (juce::String (command.name).startsWith (word + " "))
                    return true;

            return false;
        }

        // Called once the count of words is out of range. A negative maxWords means no upper
        // limit: a minimum and maximum of 1 and 1 give "takes 1 argument", 1 and -1 "needs at
        // least 1 argument", 0 and 2 "takes at most 2 arguments".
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
    }

    //==============================================================================
    bool CommandLine::has (Option option) const
    {
        for (const auto& given : options)
            if (given.option == option)
                return true;

        return false;
    }

    // Gives the first value when an option was repeated, and an empty string when it is absent;
    // has() tells that apart from an option that takes no value.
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

            // Just the first "--" is swallowed; what follows it is a word even with a leading
            // dash, including a second "--".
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

                    // Short options cannot be joined: "-jq" is refused because -j takes no value,
                    // while "-pNAME" carries its value from the third character on.
                    if (entry == nullptr || (entry->valueName == nullptr && argument.length() > 2))
                    {
                        fail ("unknown option " + argument.quoted());
                        continue;
                    }

                    // The long name serves the messages below, so a bare "-p" is reported as
                    // "--port".
                    name = entry->name;
                    hasInlineValue = argument.length() > 2;
                    inlineValue = argument.substring (2);
                }
                else
                {
                    const auto body = argument.substring (2);
                    // The first "=" splits and later ones stay in the value: "--simulate=press=3"
                    // gives the name "simulate" and the value "press=3". Without one, the name is
                    // the whole body.
                    name = body.upToFirstOccurrenceOf ("=", false, false);
                    hasInlineValue = body.containsChar ('=');
                    inlineValue = body.fromFirstOccurrenceOf ("=", false, false);

                    // --list and --simulate are dealt with before the lookup and not added to
                    // options, so the check against the command's allowed options does not touch
                    // them.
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

                        // Without "=" the next argument is left alone, so "--simulate ports" still
                        // has ports as its command. The faults of repeated --simulate options add
                        // up, and "press=3,press=5" makes two.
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
                    // The next argument is taken whatever it looks like, so a product id may be
                    // "-5", and "--port --help" asks for a port named "--help".
                    value = arguments[++i];
                }
                else
                {
                    fail ("--" + name + " needs a " + entry->valueName);
                    continue;
                }

                if (entry->valueName != nullptr && value.isEmpty())
                    fail ("--" + name + " needs a " + entry->valueName);

                // Has to come before the add below, or the option would find itself. Both
                // spellings share one entry, so -p followed by --port counts as a repeat.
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

                // Cleared so that --help with a full command name sets no topic: "firmware --help"
                // has the topic "firmware", "firmware list --help" has none.
                firstWord.clear();
                continue;
            }

            if (line.command != nullptr)
                line.words.add (argument);
        }

        // Help needs no valid line, so it comes first and drops the error; command may still be
        // null.
        if (line.helpWanted)
        {
            line.helpTopic = firstWord;
            line.error.clear();
            return line;
        }

        // --version drops an error too, but --list gives way to one. Both return before the checks
        // below, as neither needs a command.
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

        // fail keeps the first text, so with two required options missing, the one listed earlier
        // in the table is named.
        for (auto option : command.required)
            if (! line.has (option))
                fail (juce::String (command.name) + " needs --" + getOptionInfo (option).name);

        return line;
    }

    std::optional<int> parseProductId (const juce::String& text)
    {
        const auto digits = text.startsWithChar ('-') || text.startsWithChar ('+') ? text.substring (1) : text;

        // At most 10 digits keep the number well inside 64 bits, so it can be read before it is
        // compared with the range of int: "2147483648" has 10 digits, passes here and is turned
        // down below.
        if (digits.isEmpty() || digits.length() > 10 || ! digits.containsOnly ("0123456789"))
            return std::nullopt;

        const auto value = text.getLargeIntValue();

        if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
            return std::nullopt;

        return (int) value;
    }
}
