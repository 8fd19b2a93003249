#pragma once

namespace zelmo
{
    /** A lost X connection (logout, an X server crash, a dropped ssh -X) ends the process inside
        libX11's handler, which JUCE's does not prevent. Ours first writes what changed in the
        settings and says on stderr why the editor ends; then it exits with status 1. */
    class DisplayLoss
    {
    public:
        /** After JUCE has opened the display (its own handler is in place by then). */
        static void install (const char* programName);
    };
}
