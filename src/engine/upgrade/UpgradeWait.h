#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace zelmo::orvex
{
    /** The upgrade's waits: on the message thread each keeps the loop turning, so windows
        paint and clicks arrive; elsewhere it sleeps. */
    class UpgradeWait
    {
    public:
        /** Waits ms (whole, even if the loop is asked to quit meanwhile). */
        static void pause (int ms);

        /** The message loop has been asked to stop (the window's close button, SIGTERM). */
        static bool isQuitRequested();

        /** Asks done every sliceMs until it says yes (true) or waitMs have passed (false); with
            endOnQuit, a quit request ends the wait too. done is asked at least once. */
        static bool until (const std::function<bool()>& done, int waitMs, int sliceMs, bool endOnQuit);
    };
}
