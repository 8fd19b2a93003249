#include "Commands.h"
#include "Console.h"
#include "JsonOutput.h"
#include "PortNameMatch.h"

#include <core/BackupFile.h>
#include <core/MappingSession.h>
#include <midi/MidiService.h>

namespace zelmo::cli
{
    int runBackup (const Context& context)
    {
        MappingSession session;

        if (const auto code = buildSession (context, session); code != exitOk)
            return code;

        // As "Export All" does: the name gets the extension unless it ends in it already.
        const auto& path = context.line.words[0];

        if (const auto result = BackupFile::write (session, BackupFile::withExtension (resolvePath (path))); result.failed())
            return reportFailure (describeMappingFileFailure (path, result.getErrorMessage(), true));

        return exitOk;
    }

    int runRestore (const Context& context)
    {
        // The command line never writes the editor's settings: a restore goes to a controller
        // (--port: what "Import All" then "Send Data" would send) or is printed, mode by mode.
        const auto& path = context.line.words[0];

        if (context.line.has (Option::port))
        {
            const auto port = findPort (MidiService::get().getOutputPortsWithoutDetails(), context.line.get (Option::port), "output");

            if (port.index < 0)
                return reportFailure (port.error);

            MappingSession session;

            if (const auto code = buildSession (context, session, path); code != exitOk)
                return code;

            return sendSession (context, session, port.port);
        }

        MappingSession restored;

        if (const auto code = buildSession (context, restored, path); code != exitOk)
            return code;

        // Each mode as choosing it after the restore shows it (a mode not used yet from its template).
        std::vector<ConfigMessage> messages;

        for (int m = 0; m < Mode::count; ++m)
        {
            MappingSession session;
            session.restoreSavedState (restored.createSavedState());
            session.chooseMode (Mode (m));
            messages.push_back (session.getMessage());
        }

        if (JsonOutput::isWanted (context))
        {
            JsonOutput::printBackup (messages, restored.getCurrentMode());
            return exitOk;
        }

        for (int m = 0; m < Mode::count; ++m)
            Console::out (shortModeName (Mode (m)) + "\t" + toHexBytes (messages[(size_t) m].bytes.data(), ConfigMessage::size)
                          + (restored.getCurrentMode() == Mode (m) ? "\tcurrent" : ""));

        return exitOk;
    }
}
