// zelmo: the editor's core on the command line.
#include "Arguments.h"
#include "Commands.h"
#include "Console.h"
#include "Simulation.h"

#include <core/Veltro.h>

#include <ZelmoVersion.h>

#include <juce_events/juce_events.h>

namespace zelmo::cli
{
    namespace
    {
        using namespace cli;

        struct CommandFunction
        {
            const char* name;
            int (*run) (const Context&);
        };

        // The names must equal the parser's command names exactly, including the single space in
        // the two-word ones. A command without a row here ends in the assertion in runCommand.
        constexpr CommandFunction commandFunctions[] = {
            { "ports",          runPorts },
            { "identify",       runIdentify },
            { "config",         runConfig },
            { "send",           runSend },
            { "save",           runSave },
            { "firmware list",  runFirmwareList },
            { "firmware check", runFirmwareCheck },
            { "flash",          runFlash },
            { "upgrade",        runUpgrade },
            { "monitor",        runMonitor },
        };

        // Needs line.command to be set, as it is dereferenced at once; main has dealt with help,
        // version and parse errors before calling this.
        int runCommand (const CommandLine& line, const Simulation::Options& simulated)
        {
            const juce::String name (line.command->name);

            // With --simulate, flash finds the controller already in its upgrade mode; every
            // other command finds it in normal mode.
            std::unique_ptr<Simulation> simulation;

            if (line.simulate)
                simulation = std::make_unique<Simulation> (name == "flash", simulated);

            // The command gets a bare pointer to the simulation, null without --simulate. The
            // simulation belongs to this function and is destroyed after the command has returned.
            for (const auto& command : commandFunctions)
                if (name == command.name)
                    return command.run ({ line, simulation.get() });

            jassertfalse;
            return exitUsage;
        }
    }
}

int main (int argc, char* argv[])
{
    using namespace zelmo;
    using namespace zelmo::cli;

    const auto line = parseCommandLine (getArguments (argc, argv));

    // Help and version are answered before the error is looked at, so they win even when the same
    // command line also holds a mistake.
    if (line.helpWanted)
    {
        Console::out (getHelpText (line.command, line.helpTopic).trimEnd());
        return exitOk;
    }

    if (line.versionWanted)
    {
        Console::out (juce::String ("zelmo ") + ZelmoVersion::number);
        return exitOk;
    }

    if (line.error.isNotEmpty())
        return reportUsageError (line.command, line.error);

    Simulation::Options simulated;

    // The fault options are checked before JUCE is started or a port touched, so a bad one is a
    // plain usage error.
    if (const auto result = Simulation::parseOptions (line.faults, simulated); result.failed())
        return reportUsageError (line.command, result.getErrorMessage());

    Veltro::setWritesSettings (false);   // the user's settings are the editor's alone
    int exitCode = exitFailed;

    {
        // The message loop turns during flashing waits and downloads; no window is ever opened.
        const juce::ScopedJuceInitialiser_GUI juce;
        exitCode = runCommand (line, simulated);
        // Deleted inside the scope, while JUCE is still initialised; the initialiser shuts JUCE
        // down at the closing brace.
        Veltro::deleteInstance();
    }

    return exitCode;
}
