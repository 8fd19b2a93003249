#pragma once

namespace zelmo::orvex
{
    /** The flashing run's waits and pauses. The defaults are the protocol's; tests
        shorten the slice so that a time-out does not take seconds. */
    struct FlashTimings
    {
        double sliceMs = 33.0;         // one wait slice
        int replySlices = 180;         // connect, erase and reset wait this many slices
        int blockWaits = 2;            // a block waits replySlices this many times
        int phasePauseMs = 18;         // blocking pause between phases and at the end
    };
}
