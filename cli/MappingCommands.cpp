/*
 * Runs the commands that build a configuration from the command line: print it, hand it to a
 * caller, send it or save it. Each follows the same path: checkModeNames first, then a fresh
 * MappingSession, then applySteps, and last the session's message, send or saveFile. The session
 * lives for one command only. checkModeNames has to come before applySteps, which dereferences the
 * result of findMode without a test.
 */
#include "Commands.h"
#include "Console.h"
#include "JsonOutput.h"
#include "PortNameMatch.h"
#include "Simulation.h"

#include <core/MappingSession.h>
#include <midi/MidiService.h>

namespace zelmo::cli
{
    namespace
    {
        /** A mode by its short name, letter case ignored. */
        std::optional<Mode> findMode (const juce::String& name)
        {
            // The given name is trimmed and must match in full, not by prefix; the first mode that
            // matches wins.
            for (int m = 0; m < Mode::count; ++m)
                if (shortModeName (Mode (m)).equalsIgnoreCase (name.trim()))
                    return Mode (m);

            return std::nullopt;
        }

        juce::String listModeNames()
        {
            juce::StringArray names;

            for (int m = 0; m < Mode::count; ++m)
                names.add (shortModeName (Mode (m)));

            return names.joinIntoString (", ");
        }

        /** Checks --mode names before anything happens: a wrong one is a usage error. */
        bool checkModeNames (const Context& context)
        {
            // Looks at the whole option list because --mode may stand in it more than once.
            for (const auto& given : context.line.options)
            {
                if (given.option == Option::mode && ! findMode (given.value).has_value())
                {
                    // The error is printed here, so callers just return exitUsage and must not
                    // report it again.
                    reportUsageError (context.line.command,
                                      "unknown mode " + given.value.quoted() + "; modes: " + listModeNames());
                    return false;
                }
            }

            return true;
        }

        /** The session after the options' steps, in the order given, as the editor's selectors
            and "Load File" would take them. Fails with the text of a refused mapping file. */
        juce::Result applySteps (const Context& context, MappingSession& session)
        {
            // Steps run in command-line order, so an option acts on what the ones before it left:
            // with --mode before --mapping the file is loaded after the mode is chosen, and the
            // other way round the mode is chosen on top of the file.
            for (const auto& given : context.line.options)
            {
                switch (given.option)
                {
                    case Option::mode:
                        session.chooseMode (*findMode (given.value));
                        break;

                    case Option::mapping:
                        // Stops at the first refused file. Earlier steps stay applied to the
                        // session, so callers give it up on failure. The text names the file as
                        // typed, not the resolved path.
                        if (const auto result = session.loadFile (resolvePath (given.value)); result.failed())
                            return juce::Result::fail (describeMappingFileFailure (given.value, result.getErrorMessage(), false));

                        break;

                    case Option::toggle:  session.setTriggerMode (MappingSession::TriggerMode::toggle);   break;
                    case Option::slave:   session.setDeviceStatus (MappingSession::DeviceStatus::slave);  break;

                    // These options do not change the mapping. With no default label, a compiler
                    // that checks enum switches can point out a new option that is not handled
                    // here.
                    case Option::port:
                    case Option::product:
                    case Option::server:
                    case Option::latest:
                    case Option::json:
                    case Option::count:
                    case Option::seconds:
                        break;
                }
            }

            return juce::Result::ok();
        }
    }

    // Opens no port, so it works without a controller connected.
    int runConfig (const Context& context)
    {
        if (! checkModeNames (context))
            return exitUsage;

        MappingSession session;

        if (const auto result = applySteps (context, session); result.failed())
            return reportFailure (result.getErrorMessage());

        const auto message = session.getMessage();

        if (JsonOutput::isWanted (context))
        {
            JsonOutput::printConfiguration (message);
            return exitOk;
        }

        Console::out (toHexBytes (message.bytes.data(), ConfigMessage::size));
        return exitOk;
    }

    // Gives another command the same configuration that runConfig would print. Failures are
    // already reported when this returns, and config is assigned only on exitOk, so the caller can
    // pass any other code straight on.
    int buildConfiguration (const Context& context, ConfigMessage& config)
    {
        if (! checkModeNames (context))
            return exitUsage;

        MappingSession session;

        if (const auto result = applySteps (context, session); result.failed())
            return reportFailure (result.getErrorMessage());

        config = session.getMessage();
        return exitOk;
    }

    int runSend (const Context& context)
    {
        if (! checkModeNames (context))
            return exitUsage;

        // The port is looked up before the steps, so when both the port and a mapping file are
        // wrong, the port is the one reported.
        const auto port = findPortByName (MidiService::get().getOutputNames(), context.line.get (Option::port), "output");

        if (port.index < 0)
            return reportFailure (port.error);

        MappingSession session;

        if (const auto result = applySteps (context, session); result.failed())
            return reportFailure (result.getErrorMessage());

        // Uses the name the lookup returned, not the text typed after --port. It has to be set
        // before send.
        session.setPortName (port.name);

        if (const auto result = session.send(); result.failed())
            return reportFailure (result.getErrorMessage());

        Console::out ("Done!");

        // Goes to stderr, so stdout carries the same "Done!" with or without a simulation.
        if (context.simulation != nullptr)
            Console::err ("simulated device received: " + context.simulation->describeLastConfiguration());

        return exitOk;
    }

    int runSave (const Context& context)
    {
        if (! checkModeNames (context))
            return exitUsage;

        MappingSession session;

        // All steps must succeed before the target is touched, so a refused mapping file leaves an
        // existing target as it was.
        if (const auto result = applySteps (context, session); result.failed())
            return reportFailure (result.getErrorMessage());

        // As "Save File" does: the name gets ".zelmo" unless it ends in it already.
        const auto target = MappingSession::withMappingExtension (resolvePath (context.line.words[0]));

        // The failure names the file as typed, without an extension that may have been added.
        if (const auto result = session.saveFile (target); result.failed())
            return reportFailure (describeMappingFileFailure (context.line.words[0], result.getErrorMessage(), true));

        return exitOk;
    }
}
