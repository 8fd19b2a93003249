#pragma once

#include "MappingSession.h"
#include "SendHistory.h"

namespace zelmo
{
    /** Veltro: the name the design gives the program's central object; here, the process's
        document: the editing session and the settings it is kept in between runs
        (the seven mode trees, the current mode, the options, the last-used folder). A process-wide
        singleton, created at most once per run. */
    class Veltro
    {
    public:
        virtual ~Veltro();

        /** The instance, created on first call; null after deleteInstance or while being created. */
        static Veltro* getInstance();

        /** Deletes the instance (writing the settings, unless switched off); later getInstance
            calls return null. While it lives, the settings are also written once the user
            pauses after a change (Impl::pauseMs, at most Impl::saveDelayMs later). */
        static void deleteInstance();

        /** Whether deleting the instance writes the settings: the editor does; the command line,
            which never touches the user's settings, switches it off. On by default. */
        static void setWritesSettings (bool);

        /** The session every view and command edits. */
        MappingSession& getSession() noexcept;

        /** What a start got back from the settings. */
        struct RestoreReport
        {
            bool restored = false;          // the modes came back, whole or in part
            juce::StringArray problems;     // what did not, in the user's words
            juce::File damagedCopy;         // the file as it was, kept beside it when it was damaged
            juce::String copyFailure;       // why that copy could not be made

            /** Empty when everything came back; else "Some saved settings could not be read: …",
                naming the copy of the file. */
            juce::String describe() const;
        };

        /** Reads the session and the last-used folder back from the settings: the editor does at
            start-up, the command line never. Every mode, control and option that is usable comes
            back (SavedModes::restore); when anything did not, the file as it was is first copied
            to "VLarno.conf.damaged" beside it, before any write can replace it. */
        RestoreReport restoreSettings();

        /** Writes what changed now, without waiting for the user's pause (a lost display);
            nothing when the settings are not written or nothing changed. */
        void saveSettingsNow();

        /** The folder a file was last loaded from or saved to (kept in the settings); a default File if none. */
        juce::File getLastFolder() const;
        void setLastFolder (const juce::File&);

        /** The folder the last firmware file came from (kept in the settings); a default File if none. */
        juce::File getLastFirmwareFolder() const;
        void setLastFirmwareFolder (const juce::File&);

        /** Sends the session's message to its port (MappingSession::send) and, when that worked,
            keeps a revision in the history: what that controller now holds. */
        juce::Result sendMapping();

        /** Every send that worked, newest first (the last SendHistory::maxRevisions, kept in the settings). */
        const SendHistory& getHistory() const;

        /** Takes a revision's whole state back into the session as one undoable step
            ("Restore Revision"); an index outside the history does nothing. */
        void restoreRevision (int index);

        /** Whether the session's message differs from the last revision of its port, in words. */
        SendHistory::State describeSendState() const;

        class Impl;

    private:
        Veltro();

        std::unique_ptr<Impl> impl;

        JUCE_DECLARE_NON_COPYABLE (Veltro)
    };
}
