#pragma once

#include <juce_core/juce_core.h>

namespace zelmo::orvex
{
    /** Whether the flashing run pauses 1 ms after every second message. Some Windows 10
        and later MIDI drivers drop messages sent back to back; other systems need no pause. */
    bool isPacingWanted (juce::SystemStats::OperatingSystemType) noexcept;

    /** Counts the messages of a flashing run, lead-in messages included, and says
        after which of them the pause is due. */
    class MessagePacer
    {
    public:
        explicit MessagePacer (bool enabled) noexcept : pacing (enabled) {}

        /** Counts one sent message; true when a pause is due now. */
        bool countMessage() noexcept
        {
            if (! pacing || ++counter < 2)
                return false;

            counter = 0;
            return true;
        }

    private:
        bool pacing;
        int counter = 0;
    };
}
