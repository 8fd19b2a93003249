// zelmo: the editor's core on the command line.
#include "Arguments.h"
#include "CommandHelp.h"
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
        // The simulation, when there is one, lives only for this call: a command gets a plain
        // pointer to it and must not keep it after returning. Without --simulate that pointer is
        // null.
        int runCommand (const CommandLine& line, const Simulation::Options& simulated)
        {
            std::unique_ptr<Simulation> simulation;

            if (line.simulate)
                simulation = std::make_unique<Simulation> (line.command->simulatedInUpgradeMode, simulated);

            return line.command->run ({ line, simulation.get() });
        }
    }
}

// Help and version come before the error test, so a line that has a mistake but also asks for help
// still gets the help. All the checks that can end the run early stand before JUCE is initialised.
int main (int argc, char* argv[])
{
    using namespace zelmo;
    using namespace zelmo::cli;

    const auto line = parseCommandLine (getArguments (argc, argv));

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

    if (line.listWanted.isNotEmpty())
    {
        const auto list = getList (line.listWanted);

        if (! list.has_value())
            return reportUsageError (nullptr, "--list needs modes, commands, options or faults");

        Console::out (list->joinIntoString ("\n"));
        return exitOk;
    }

    Simulation::Options simulated;

    // Fault options are parsed whether or not a simulation was asked for, so a malformed one is
    // always a usage error.
    if (const auto result = Simulation::parseOptions (line.faults, simulated); result.failed())
        return reportUsageError (line.command, result.getErrorMessage());

    // Has to come before the command runs, since a command may use the settings from its first
    // step.
    Veltro::setWritesSettings (false);   // the user's settings are the editor's alone
    int exitCode = exitFailed;

    {
        // The message loop turns during flashing waits and downloads; no window is ever opened.
        const juce::ScopedJuceInitialiser_GUI juce;
        exitCode = runCommand (line, simulated);
        // Deleted inside the block, so the instance goes while JUCE is still initialised; the
        // scoped initialiser shuts it down at the closing brace.
        Veltro::deleteInstance();
    }

    return exitCode;
}
