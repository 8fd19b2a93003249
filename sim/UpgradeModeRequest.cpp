/*
 * Matches two messages in a row: an enter-upgrade-mode message sets started only if its code fits,
 * and whatever follows completes the request or clears it.
 */
#include "UpgradeModeRequest.h"

#include <upgrade/UpgradeModeMessage.h>

namespace zelmo::sim
{
    bool UpgradeModeRequest::isCompletedBy (const juce::MidiMessage& message, int code)
    {
        int received = 0;

        if (orvex::parseEnterUpgradeModeMessage (message, received))
        {
            started = received == code;
            return false;
        }

        const auto completed = started && orvex::isLeadInMessage (message);
        started = false;
        return completed;
    }
}
