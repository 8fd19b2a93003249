/*
 * Turns command-line options into a mapping session and prints, sends or saves what comes out of
 * it. Options that are steps are applied one after the other to a MappingSession, whose message or
 * file tree is then the result. Mode names have to be checked before the steps run, because the
 * steps look them up again without testing. Helpers return a juce::Result holding the finished
 * failure line, and the command functions turn that into an exit code: exitUsage for a wrong
 * command line, another code for work that failed. A .syx file given to send goes round the
 * session altogether.
 */
#include "Commands.h"
#include "Console.h"
#include "JsonOutput.h"
#include "PortNameMatch.h"
#include "Simulation.h"

#include <core/BackupFile.h>
#include <core/ControllerLink.h>
#include <core/MappingFile.h>
#include <core/MappingSession.h>
#include <core/SysExFile.h>
#include <midi/MidiService.h>

namespace zelmo::cli
{
    namespace
    {
        /** A mode by its short name, letter case ignored. */
        std::optional<Mode> findMode (const juce::String& name)
        {
            // The index is the mode's number, so the first match in mode order is returned. Blanks
            // around the name are ignored as well as case.
            for (int m = 0; m < Mode::count; ++m)
                if (shortModeName (Mode (m)).equalsIgnoreCase (name.trim()))
                    return Mode (m);

            return std::nullopt;
        }

        /** Checks --mode names before anything happens: a wrong one is a usage error. */
        bool checkModeNames (const Context& context)
        {
            // Looks at every --mode given, not just the last, since each one is a step of its own.
            // The first unknown name is reported and ends the check.
            for (const auto& given : context.line.options)
            {
                if (given.option == Option::mode && ! findMode (given.value).has_value())
                {
                    reportUsageError (context.line.command,
                                      "unknown mode " + given.value.quoted() + "; modes: " + getShortModeNames().joinIntoString (", "));
                    return false;
                }
            }

            return true;
        }

        /** --mapping FILE, or stdin for "-"; fails with the failure line. */
        juce::Result loadMapping (MappingSession& session, const juce::String& path)
        {
            if (Console::isStandardStream (path))
            {
                // The mapping's own size limit is passed on to the read, so stdin is held to the
                // same bound as MappingFile sets.
                const auto& input = Console::readInput (MappingFile::maxFileSize);

                if (const auto result = session.loadData (input.getData(), input.getSize()); result.failed())
                    return juce::Result::fail (Console::describeFailure ("stdin", result.getErrorMessage()));

                return juce::Result::ok();
            }

            if (const auto result = session.loadFile (resolvePath (path)); result.failed())
                return juce::Result::fail (describeMappingFileFailure (path, result.getErrorMessage(), false));

            return juce::Result::ok();
        }

        /** --syx FILE, or stdin for "-", as one configuration message; fails with the failure line. */
        juce::Result readSysEx (const juce::String& path, ConfigMessage& message)
        {
            if (Console::isStandardStream (path))
            {
                const auto& input = Console::readInput (SysExFile::maxFileSize);
                const auto result = SysExFile::parse (input.getData(), input.getSize(), message);
                // A good result is passed on as it is; a failed one is wrapped again so that the
                // line names "stdin", where there is no path to show.
                return result.wasOk() ? result : juce::Result::fail (Console::describeFailure ("stdin", result.getErrorMessage()));
            }

            const auto result = SysExFile::read (resolvePath (path), message);
            return result.wasOk() ? result : juce::Result::fail (Console::describeFailure (path, result.getErrorMessage()));
        }

        /** A .syx file is sent as it is: the steps that build a message have no place beside it. */
        bool checkNoStepsBesideSysEx (const Context& context)
        {
            for (const auto& given : context.line.options)
            {
                // The option table decides what a step is: any option with a stepHelp text counts.
                // A new step is therefore refused beside --syx without a change here, but it also
                // needs its case in applySteps().
                if (getOptionInfo (given.option).stepHelp != nullptr)
                {
                    reportUsageError (context.line.command, "--syx sends the file as it is; --"
                                        + juce::String (getOptionInfo (given.option).name) + " cannot change it");
                    return false;
                }
            }

            return true;
        }

        // The file is read into a separate tree first, so a backup that cannot be read leaves the
        // session as it was.
        juce::Result importBackup (MappingSession& session, const juce::String& path)
        {
            juce::ValueTree state;

            if (const auto result = BackupFile::readForImport (resolvePath (path), state); result.failed())
                return juce::Result::fail (describeMappingFileFailure (path, result.getErrorMessage(), false));

            session.takeSavedState (state, "Import All");
            return juce::Result::ok();
        }

        /** The session after the options' steps, in the order given, as the editor's selectors
            and "Load File" would take them. Fails with the text of a refused mapping file. */
        juce::Result applySteps (const Context& context, MappingSession& session)
        {
            // Order matters, as each step works on what the earlier ones left: a --mode after
            // --mapping chooses within the loaded file, one before it acts on the session as it
            // stood until then. When a step fails, those before it stay applied, so callers give
            // up the session instead of using it.
            for (const auto& given : context.line.options)
            {
                switch (given.option)
                {
                    case Option::mode:
                        // The optional is dereferenced untested, so checkModeNames() must have
                        // accepted the line first; buildSession() and runSend() both see to that.
                        session.chooseMode (*findMode (given.value));
                        break;

                    case Option::mapping:
                        if (const auto result = loadMapping (session, given.value); result.failed())
                            return result;

                        break;

                    case Option::backup:
                        if (const auto result = importBackup (session, given.value); result.failed())
                            return result;

                        break;

                    case Option::toggle:  session.setTriggerMode (MappingSession::TriggerMode::toggle);   break;
                    case Option::slave:   session.setDeviceStatus (MappingSession::DeviceStatus::slave);  break;
                    default:              break;   // not a step
                }
            }

            return juce::Result::ok();
        }
    }

    // Fills the session for commands that need no port. Mode names are checked before any file is
    // read, so a misspelt mode is a usage error even when a file is also missing. A firstBackup
    // goes in ahead of all the steps, which then change it; an empty path means there is none.
    int buildSession (const Context& context, MappingSession& session, const juce::String& firstBackup)
    {
        if (! checkModeNames (context))
            return exitUsage;

        if (firstBackup.isNotEmpty())
            if (const auto result = importBackup (session, firstBackup); result.failed())
                return reportFailure (result.getErrorMessage());

        if (const auto result = applySteps (context, session); result.failed())
            return reportFailure (result.getErrorMessage());

        return exitOk;
    }

    int runConfig (const Context& context)
    {
        // Tested before the session is built, so no file is read or written for a line that asks
        // for both forms.
        if (context.line.has (Option::syx) && context.line.has (Option::json))
            return reportUsageError (context.line.command, "--syx and --json are two forms of the output: give one");

        MappingSession session;

        if (const auto code = buildSession (context, session); code != exitOk)
            return code;

        const auto message = session.getMessage();

        if (context.line.has (Option::syx))
        {
            const auto path = context.line.get (Option::syx);

            if (Console::isStandardStream (path))
            {
                // The raw message bytes go out here, not the hex text of the plain form, so the
                // output can be piped into a command that reads .syx data.
                Console::outBytes (message.bytes.data(), message.bytes.size());
                return exitOk;
            }

            if (const auto result = SysExFile::write (resolvePath (path), message); result.failed())
                return reportFailureAbout (path, "Could not write the .syx file", result.getErrorMessage());

            return exitOk;
        }

        if (JsonOutput::isWanted (context))
        {
            JsonOutput::printConfiguration (message);
            return exitOk;
        }

        Console::out (toHexBytes (message.bytes.data(), ConfigMessage::size));
        return exitOk;
    }

    // The config is assigned only on success; after any other exit code it still holds what the
    // caller put there.
    int buildConfiguration (const Context& context, ConfigMessage& config)
    {
        MappingSession session;

        if (const auto code = buildSession (context, session); code != exitOk)
            return code;

        config = session.getMessage();
        return exitOk;
    }

    int runSend (const Context& context)
    {
        const bool fromSysEx = context.line.has (Option::syx);

        // Both checks print their own usage error, so only the code is returned here. The second
        // one runs only with --syx, and after the mode names: an unknown mode beside --syx is
        // reported as an unknown mode.
        if (! checkModeNames (context) || (fromSysEx && ! checkNoStepsBesideSysEx (context)))
            return exitUsage;

        // The port is looked for before any file or stdin is read, so a wrong port name ends the
        // run without using up piped input.
        const auto port = findPort (MidiService::get().getOutputPortsWithoutDetails(), context.line.get (Option::port), "output");

        // A negative index marks a failed search, and port.error then holds the reason; port.port
        // is used only past this point.
        if (port.index < 0)
            return reportFailure (port.error);

        if (fromSysEx)
        {
            ConfigMessage message;

            if (const auto result = readSysEx (context.line.get (Option::syx), message); result.failed())
                return reportFailure (result.getErrorMessage());

            // The message goes straight to the link with no session involved, so nothing rebuilds
            // or adjusts the bytes read from the file.
            if (const auto result = ControllerLink::sendConfiguration (port.port, message); result.failed())
                return reportFailure (result.getErrorMessage());

            return reportSent (context);
        }

        MappingSession session;

        // Calls applySteps() directly instead of buildSession(), because the mode names were
        // already checked at the top, before the port was looked up.
        if (const auto result = applySteps (context, session); result.failed())
            return reportFailure (result.getErrorMessage());

        return sendSession (context, session, port.port);
    }

    // The session sends to the port it holds, so the port has to be set before send(). It is set
    // after the steps have run, so none of them can replace it.
    int sendSession (const Context& context, MappingSession& session, const MidiPortInfo& port)
    {
        session.setPort (port);

        if (const auto result = session.send(); result.failed())
            return reportFailure (result.getErrorMessage());

        return reportSent (context);
    }

    // Shared end of both ways of sending. --quiet drops only the "Done!" on stdout; what the
    // simulated device received is still shown, on stderr, so it does not mix with the command's
    // output.
    int reportSent (const Context& context)
    {
        if (! context.line.has (Option::quiet))
            Console::out ("Done!");

        if (context.simulation != nullptr)
            Console::err ("simulated device received: " + context.simulation->describeLastConfiguration());

        return exitOk;
    }

    int runSave (const Context& context)
    {
        MappingSession session;

        if (const auto code = buildSession (context, session); code != exitOk)
            return code;

        if (Console::isStandardStream (context.line.words[0]))
        {
            const auto text = MappingFile::toText (session.createFileTree());

            // An empty text means the tree could not be turned into a file, so it is reported as a
            // failure instead of leaving the reader of the pipe with an empty mapping.
            if (text.isEmpty())
                return reportFailure ("Could not save current mapping to disk");

            // The length is counted in UTF-8 bytes, not characters, which differ as soon as a name
            // has a letter outside ASCII: "é" is one character but two bytes.
            Console::outBytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
            return exitOk;
        }

        // As "Save File" does: the name gets ".zelmo" unless it ends in it already.
        const auto target = MappingSession::withMappingExtension (resolvePath (context.line.words[0]));

        // The failure names the path as the user typed it, not the target, which may have gained
        // the extension and been made absolute. The last argument is true here, where a file is
        // written, and false where the loaders above read one.
        if (const auto result = session.saveFile (target); result.failed())
            return reportFailure (describeMappingFileFailure (context.line.words[0], result.getErrorMessage(), true));

        return exitOk;
    }
}
