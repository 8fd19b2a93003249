#pragma once

#include "SettingsStore.h"
#include "Veltro.h"

namespace zelmo
{
    /** Veltro's state. Members in this order: the settings store is destroyed last.
        The settings are written once the user pauses after a change (at most saveDelayMs after
        the first unsaved one) and at exit, so a lost display, a crash or a kill costs no more
        than the last moments. Nothing is written while nothing changed: not at start-up, not
        on idle wake-ups (the timer runs only while a change waits). */
    class Veltro::Impl : private MappingSession::Listener, private juce::Timer
    {
    public:
        Impl();
        ~Impl() override;

        /** A pause this long after the last change saves it... */
        static constexpr int pauseMs = 1000;
        /** ...and a change never waits longer than this. */
        static constexpr int saveDelayMs = 2000;

        void saveSettings();
        RestoreReport restoreSettings();

        /** A change to keep: saved after the pause, when the settings are written at all. */
        void changedSettings();

        /** Writes what changed now, as the pause would. */
        void saveNow();

        SettingsStore settings;
        MappingSession session;
        juce::File lastFolder, lastFirmwareFolder;
        SendHistory history;

    private:
        void mappingSessionChanged (MappingSession&) override;
        void timerCallback() override;

        /** What the settings would hold, to tell a change that needs writing from one that does not. */
        juce::String describeState() const;

        juce::String savedState;            // as last written or read back
        juce::uint32 firstUnsavedChange = 0;
        bool changePending = false;
    };
}
