/*
 * Prints the configurations that the editor's settings record as sent, as tab-separated lines or
 * as JSON. Each run rebuilds the history from the stored settings, then hands it to exactly one of
 * the two output forms. An empty history is no failure: the plain form puts a notice on stderr,
 * leaving stdout empty, and the JSON form prints an empty array.
 */
#include "Commands.h"
#include "Console.h"
#include "JsonOutput.h"

#include <core/MappingSession.h>
#include <core/SendHistory.h>
#include <core/SettingsStore.h>
#include <model/ModelIds.h>

namespace zelmo::cli
{
    namespace
    {
        /** The editor's history as its settings hold it. Read only: the command line never writes them. */
        SendHistory readEditorsHistory()
        {
            SettingsStore store;
            const auto entries = store.readStored().entries;
            // The "history" entry wins whenever its key exists, even with an empty value;
            // "sentConfigurations" is read only when that key is absent.
            return entries.containsKey ("history") ? SendHistory::fromText (entries["history"])
                                                   : SendHistory::fromSentConfigurations (entries["sentConfigurations"]);
        }
    }

    int runHistory (const Context& context)
    {
        const auto history = readEditorsHistory();

        if (JsonOutput::isWanted (context))
        {
            JsonOutput::printHistory (history);
            return exitOk;
        }

        if (history.getRevisions().empty())
            Console::err ("Nothing has been sent yet.");

        for (const auto& revision : history.getRevisions())
        {
            const auto& state = revision.state;
            Console::out (revision.time.toISO8601 (true) + "\t" + revision.portName + "\t" + state[ModelIds::current].toString()
                          + "\t" + state[ModelIds::trigger].toString() + "\t" + state[ModelIds::status].toString() + "\t"
                          + toHexBytes (revision.message.bytes.data(), ConfigMessage::size));
        }

        return exitOk;
    }
}
