/*
 * Waits without freezing the window: pause lets the message loop run when called on its thread and
 * sleeps on others, and until builds a polled wait with a time limit from it. Other callbacks can
 * therefore run inside a wait on the message thread, and callers must be ready for that.
 */
#include "UpgradeWait.h"

namespace zelmo::orvex
{
    void UpgradeWait::pause (int ms)
    {
        if (ms <= 0)
            return;

        auto* mm = juce::MessageManager::getInstanceWithoutCreating();

        if (mm != nullptr && mm->isThisTheMessageThread())
        {
            // runDispatchLoopUntil can come back early when the loop is asked to quit; the
            // controller's pauses keep their length whatever the window does.
            const auto end = juce::Time::getMillisecondCounterHiRes() + ms;

            // The time left is measured anew each round. Below a millisecond the cast would give
            // 0, hence the minimum of 1.
            for (auto left = (double) ms; left > 0.5; left = end - juce::Time::getMillisecondCounterHiRes())
                if (! mm->runDispatchLoopUntil (juce::jmax (1, (int) left)))
                    juce::Thread::sleep (juce::jmax (1, (int) left));
        }
        else
        {
            juce::Thread::sleep (ms);
        }
    }

    bool UpgradeWait::isQuitRequested()
    {
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        return mm != nullptr && mm->hasStopMessageBeenSent();
    }

    bool UpgradeWait::until (const std::function<bool()>& done, int waitMs, int sliceMs, bool endOnQuit)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();

        for (;;)
        {
            if (done())
                return true;

            // Checked after done, so the wait can overrun by about a slice: 100 ms in slices of 40
            // asks at about 0, 40, 80 and 120.
            if (juce::Time::getMillisecondCounterHiRes() - start > waitMs || (endOnQuit && isQuitRequested()))
                return false;

            pause (sliceMs);
        }
    }
}
