// A backup file and the settings' history are outside input. The first byte picks which the
// rest is. A backup either gives a saved state that a session takes whole, that writes and
// reads back the same, or is refused with the destination untouched; a history keeps only
// revisions whose state passes the backup's checks and gives the revision's own message, and
// writes back as the same revisions.
#include "FuzzCheck.h"

#include <core/BackupFile.h>
#include <core/MappingSession.h>
#include <core/SendHistory.h>

using namespace zelmo;

namespace
{
    /** A fresh session's state: the same for every input, so made once. */
    const juce::ValueTree& freshState()
    {
        static const auto state = MappingSession().createSavedState();
        return state;
    }

    void checkBackup (const uint8_t* data, size_t size)
    {
        juce::ValueTree state ("untouched");
        const auto result = BackupFile::fromData (data, size, state);

        if (result.failed())
        {
            ZELMO_FUZZ_CHECK (state.getType().toString() == "untouched", "a refused backup leaves the destination");
            ZELMO_FUZZ_CHECK (result.getErrorMessage().isNotEmpty(), "a refused backup says why");
            return;
        }

        ZELMO_FUZZ_CHECK (BackupFile::checkSavedState (state).wasOk(), "a taken backup passes its own checks");

        MappingSession session;
        session.takeSavedState (state, "Import All");
        const auto text = BackupFile::toText (session);
        juce::ValueTree again;
        ZELMO_FUZZ_CHECK (BackupFile::fromData (text.toRawUTF8(), text.getNumBytesAsUTF8(), again).wasOk(), "a written backup reads back");

        MappingSession restored;
        restored.takeSavedState (again, "Import All");
        ZELMO_FUZZ_CHECK (zelmofuzz::sameTrees (restored.createSavedState(), session.createSavedState()), "the same session");
        ZELMO_FUZZ_CHECK (restored.getMessage() == session.getMessage(), "the same bytes");

        session.undo();
        ZELMO_FUZZ_CHECK (zelmofuzz::sameTrees (session.createSavedState(), freshState()), "one undo step");
    }

    void checkHistory (const uint8_t* data, size_t size)
    {
        const auto history = SendHistory::fromText (zelmofuzz::textFromBytes (data, size));
        ZELMO_FUZZ_CHECK ((int) history.getRevisions().size() <= SendHistory::maxRevisions, "at most fifty");

        for (const auto& revision : history.getRevisions())
        {
            ZELMO_FUZZ_CHECK (BackupFile::checkSavedState (revision.state).wasOk(), "a kept revision's state");
            MappingSession session;
            session.takeSavedState (revision.state, "Restore Revision");
            ZELMO_FUZZ_CHECK (session.getMessage() == revision.message, "a kept revision gives its message");
        }

        const auto again = SendHistory::fromText (history.toText());
        ZELMO_FUZZ_CHECK (again.getRevisions().size() == history.getRevisions().size(), "written back whole");

        for (size_t i = 0; i < again.getRevisions().size(); ++i)
            ZELMO_FUZZ_CHECK (again.getRevisions()[i].message == history.getRevisions()[i].message
                                 && again.getRevisions()[i].portName == history.getRevisions()[i].portName, "the same revisions");
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    if ((data[0] & 1) == 0)
        checkBackup (data + 1, size - 1);
    else
        checkHistory (data + 1, size - 1);

    zelmofuzz::releaseUnusedIdentifiers();
    return 0;
}
