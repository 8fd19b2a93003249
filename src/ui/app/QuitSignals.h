#pragma once

#include <juce_events/juce_events.h>

namespace zelmo
{
    /** SIGTERM, SIGINT and SIGHUP (logout, kill, Ctrl+C, a closed terminal) ask the application
        to quit through the message loop, as the close button does, so the settings are written.
        A second signal of the same kind ends the process at once. */
    class QuitSignals
    {
    public:
        QuitSignals();
        ~QuitSignals();

    private:
        int pipeEnds[2] { -1, -1 };

        JUCE_DECLARE_NON_COPYABLE (QuitSignals)
    };
}
