#pragma once

#include <upgrade/UpgradeSession.h>

namespace zelmo
{
    /** The upgrade workflow with its pauses at zero and the flashing waits in 1 ms slices, so a
        missing reply costs 180 ms and a missing block acknowledgement 360 ms: the session's and
        the wizard's tests run the same timings. */
    inline orvex::UpgradeSession::Timings quickTimings()
    {
        orvex::UpgradeSession::Timings t;
        t.connectWaitMs = t.eraseSettleMs = t.activatePauseMs = t.afterFlashMs = 0;
        t.afterSuccessMs = t.beforeIdleMs = t.afterIdleMs = t.closeSettleMs = 0;
        return t;
    }

    inline orvex::FlashTimings quickFlashTimings()
    {
        orvex::FlashTimings t;
        t.sliceMs = 1.0;
        return t;
    }
}
