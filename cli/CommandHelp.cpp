/*
 * Builds the texts the tool shows about itself and returns them as strings, printing none. Usage
 * lines, help and lists are put together from getCommands() and getOptions() at the time of the
 * call, so a new command turns up in them with no change here. The text in globalHelp is the
 * exception: it is typed out by hand and has to follow changes to the global options and the
 * faults. Callers pass a table entry or null, and null selects the text for the whole tool or for
 * a topic.
 */
#include "CommandHelp.h"

#include "Simulation.h"

#include <model/Mode.h>

namespace zelmo::cli
{
    namespace
    {
        juce::String getOptionsHelp()
        {
            juce::String text ("Options of config, send, save, monitor and verify, applied in the order given, as the editor would:\n");

            for (const auto& entry : getOptions())
            {
                // An option without step help is not one of the settings applied in order, so it
                // is left out here; "--list options" still names it.
                if (entry.stepHelp == nullptr)
                    continue;

                // paddedRight fills up to 17 characters and cuts nothing: a text of 11 characters
                // gets six spaces, one of 17 or more gets none, so a longer option needs a larger
                // width.
                const auto given = juce::String ("--") + entry.name + (entry.valueName != nullptr ? juce::String (" ") + entry.valueName : juce::String());
                text << "  " << given.paddedRight (' ', 17)
                     << juce::String (entry.stepHelp).replace ("%modes", getShortModeNames().joinIntoString (", ")) << "\n";
            }

            return text;
        }

        // One option with step help is enough to bring in the whole options section, even the
        // options this command does not take.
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

                // The tab ends the command's name because a name can hold a space itself:
                // "firmware list", a tab, then its options parted by spaces.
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

        // nullopt tells an unknown word apart from a known list that happens to be empty.
        return std::nullopt;
    }

    juce::String getHelpText (const CommandInfo* command, const juce::String& topic)
    {
        juce::String text;

        // A command wins over a topic: when both are given, the topic is ignored.
        if (command != nullptr)
        {
            text << "usage: zelmo " << command->synopsis << "\n\n" << command->summary << "\n";

            if (takesSteps (*command))
                text << "\n" << getOptionsHelp();

            return text << "\n" << globalHelp;
        }

        if (topic.isNotEmpty())
        {
            // The added space makes the topic match a whole first word: "firmware" finds "firmware
            // list", while "firm" finds nothing and leaves just the global options.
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
