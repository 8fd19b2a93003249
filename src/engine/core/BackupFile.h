#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace zelmo
{
    class MappingSession;

    /** Everything the editor holds in one ".zelmobackup" file: the seven mode trees, the current
        mode, the trigger mode and the device status, with a format version. The mapping file's
        XML form and its strict reader; a session's saved state (MappingSession::createSavedState)
        under a root of its own:

            <zelmo-backup format="1" current="Live" trigger="Toggle" status="Slave" filled="GTR Live">
              <map mode="GTR" name="GTR"> <controls> eight <control .../> </controls> </map>
              ... one "map" per mode, in mode order (GTR, Live, Logic, Samplitude, Note, CC, Program)
            </zelmo-backup> */
    class BackupFile
    {
    public:
        static constexpr int formatVersion = 1;
        static constexpr const char* extension = ".zelmobackup";

        /** Whether a parsed document's root is a backup's (whatever else it holds). */
        static bool isBackup (const juce::ValueTree&);

        /** The file's text for the session as it stands. */
        static juce::String toText (const MappingSession&);

        /** Through WholeFileWriter, as a mapping file. "Failed to write backup file <path>: <reason>". */
        static juce::Result write (const MappingSession&, const juce::File&);

        /** The saved state held by the file, ready for MappingSession::takeSavedState. Refused,
            with the reason in one sentence and the destination left as it was: anything the
            mapping file's reader refuses as a document, another root, no or another format
            version, a current mode, trigger mode or device status that is not one of the
            program's words, anything but the seven mode trees in order with their exact names,
            a channel or value out of range. */
        static juce::Result read (const juce::File&, juce::ValueTree& state);
        static juce::Result fromData (const void* data, size_t size, juce::ValueTree& state);

        /** read, with the text "Import All" and the command line show: "Could not import backup",
            then on a second line the path and the reason. */
        static juce::Result readForImport (const juce::File&, juce::ValueTree& state);

        /** Whether a saved state (root "modes") holds what read accepts: the options, the modes
            used and the seven trees; if not why, in one sentence. The history's revisions share it. */
        static juce::Result checkSavedState (const juce::ValueTree& state);

        /** The name a save writes to, by MappingSession::withMappingExtension's rule with this
            extension; File() for a name of blanks only. */
        static juce::File withExtension (const juce::File&);

        /** What taking the state would change in the session, one line each ("Logic: 3
            buttons", "Mode: GTR → Live", "Trigger mode: Trigger → Toggle"); empty when nothing. */
        static juce::StringArray describeChanges (const MappingSession&, const juce::ValueTree& state);
    };
}
