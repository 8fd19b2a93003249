#pragma once

#include "UpgradeOutcome.h"
#include <midi/MidiPortInfo.h>

namespace zelmo::orvex
{
    /** Switches controllers between their firmware and their upgrade mode: Erase's
        enter-upgrade-mode messages to one unit, and the reset that sends every unit shown as
        an upgrade port back to its firmware. */
    class UpgradeModeSwitch
    {
    public:
        /** The enter-upgrade-mode messages to the Connect port's own unit (its output), gapMs
            after each lead-in. A port that is gone or will not open is a failure that the
            wizard does not show. */
        static UpgradeOutcome enter (const MidiPortInfo& device, int productId, int gapMs);

        /** The lead-in and the reset frame to every upgrade port, gapMs between messages, then
            settleMs. turnLoop false: plain sleeps, for a caller that is being destroyed. */
        static void resetUpgradePorts (int gapMs, int settleMs, bool turnLoop);
    };
}
