#pragma once

#include "MappingSession.h"
#include "SentConfigurations.h"

namespace zelmo
{
    /** The process's document: the editing session and the settings it is kept in between runs
        (the seven mode trees, the current mode, the options, the last-used folder). A process-wide
        singleton, created at most once per run. */
    class Veltro
    {
    public:
        virtual ~Veltro();

        /** The instance, created on first call; null after deleteInstance or while being created. */
        static Veltro* getInstance();

        /** Deletes the instance (writing the settings, unless switched off); later getInstance
            calls return null. */
        static void deleteInstance();

        /** Whether deleting the instance writes the settings: the editor does; the command line,
            which never touches the user's settings, switches it off. On by default. */
        static void setWritesSettings (bool);

        /** The session every view and command edits. */
        MappingSession& getSession() noexcept;

        /** Reads the session and the last-used folder back from the settings: the editor does at
            start-up, the command line never. The session is taken only when SavedModes::read
            accepts the stored value whole, else the fresh one stays. True when it was restored. */
        bool restoreSettings();

        /** The folder a file was last loaded from or saved to (kept in the settings); a default File if none. */
        juce::File getLastFolder() const;
        void setLastFolder (const juce::File&);

        /** Sends the session's message to its port (MappingSession::send) and, when that worked,
            records it under the port's name with the time: what that controller now holds. */
        juce::Result sendMapping();

        /** What each port was last sent, with the time (kept in the settings). */
        const SentConfigurations& getSentConfigurations() const;

        /** Whether the session's message differs from the last one sent to its port, in words. */
        SentConfigurations::State describeSendState() const;

        class Impl;

    private:
        Veltro();

        std::unique_ptr<Impl> impl;

        JUCE_DECLARE_NON_COPYABLE (Veltro)
    };
}
