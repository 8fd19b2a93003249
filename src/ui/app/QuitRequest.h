#pragma once

namespace zelmo
{
    /** Whether this run has been asked to quit (a quit signal, the close button, Escape). From
        then on the editor takes no more hand-overs: a start after the quit must open its own
        window, not hand over to one that is closing. Safe to note from a signal handler. */
    class QuitRequest
    {
    public:
        static void note() noexcept;
        static bool isNoted() noexcept;
    };
}
