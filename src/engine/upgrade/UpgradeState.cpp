/*
 * Decides which upgrade step may start and keeps the figure for the progress bar. A step's caller
 * takes the run with begin, which asks mayStart, and gives it back with end; moveTo and
 * setLastDone record what was reached, and end leaves that record alone. All of this state is read
 * and written under one lock, so a reader never sees a new step with an old hold.
 */
#include "UpgradeState.h"

namespace zelmo::orvex
{
    namespace
    {
        using Step = UpgradeState::Step;
        using Hold = UpgradeState::Hold;

        struct HoldRule
        {
            Hold hold;
            std::array<bool, UpgradeState::numSteps> ruledOut; // by step: Connect .. Upgrade
        };

        // Each row lists the steps barred under one hold; mayStart applies it on top of the step
        // order. With activate done and imageStep held, Activate and Image may start, Connect and
        // Erase may not.
        constexpr std::array<HoldRule, 4> holdRules {{
            { Hold::none,            { false, false, false, false, false } },
            { Hold::upgradePortOpen, { true,  false, false, false, false } },
            { Hold::imageStep,       { true,  true,  false, false, false } },
            { Hold::finished,        { false, true,  true,  true,  true } },
        }};

        bool isRuledOut (Hold hold, Step step)
        {
            for (const auto& rule : holdRules)
                if (rule.hold == hold)
                    return rule.ruledOut[(size_t) step];

            return false;
        }

        double progressAfter (Step lastDone)
        {
            // The enum counts from 0 and none is -1, so nothing done gives 0 and erase gives 2 / 5
            // = 0.4.
            return ((int) lastDone + 1) / (double) UpgradeState::numSteps;
        }
    }

    UpgradeState::Step UpgradeState::stepAt (int index) noexcept
    {
        return index >= 0 && index < numSteps ? (Step) index : Step::none;
    }

    void UpgradeState::moveTo (Step newLastDone, Hold newHold)
    {
        const juce::ScopedLock sl (lock);
        lastDone = newLastDone;
        hold = newHold;
        progress = progressAfter (newLastDone);
    }

    void UpgradeState::setLastDone (Step newLastDone)
    {
        const juce::ScopedLock sl (lock);
        lastDone = newLastDone;
        progress = progressAfter (newLastDone);
    }

    UpgradeState::Step UpgradeState::getLastDone() const
    {
        const juce::ScopedLock sl (lock);
        return lastDone;
    }

    UpgradeState::Hold UpgradeState::getHold() const
    {
        const juce::ScopedLock sl (lock);
        return hold;
    }

    bool UpgradeState::mayStart (Step step) const
    {
        const juce::ScopedLock sl (lock);
        // The test for none must come before isRuledOut, which uses the step as an array index.
        return ! running && step != Step::none && (int) step <= (int) lastDone + 1 && ! isRuledOut (hold, step);
    }

    bool UpgradeState::begin (Step step)
    {
        // Test and mark happen under one lock, so two threads cannot both start a step; mayStart
        // takes the lock again, which a CriticalSection allows its owner.
        const juce::ScopedLock sl (lock);

        if (! mayStart (step))
            return false;

        running = true;
        return true;
    }

    void UpgradeState::end()
    {
        const juce::ScopedLock sl (lock);
        running = false;
    }

    double UpgradeState::getProgress() const
    {
        const juce::ScopedLock sl (lock);
        return progress;
    }

    void UpgradeState::setFlashProgress (int done, int total)
    {
        const juce::ScopedLock sl (lock);
        // 0.8 is the bar's value once image is done, so the bar goes on from there: 50 of 200
        // gives 0.85. A total of 0 or less stays at 0.8.
        progress = 0.8 + 0.2 * (total > 0 ? done / (double) total : 0.0);
    }
}
