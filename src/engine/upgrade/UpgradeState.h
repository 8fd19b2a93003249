#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace zelmo::orvex
{
    /** Where one upgrade stands: the last step done, what the workflow rules out for now, the
        step running and the progress bar; from these it says which steps may start. */
    class UpgradeState
    {
    public:
        /** The steps in the wizard's order (its buttons are numbered so). */
        enum class Step
        {
            none = -1, // as the last step done: nothing done yet
            connect,
            erase,
            activate,
            image,
            upgrade
        };

        static constexpr int numSteps = 5;

        /** What the last step rules out until another one moves the upgrade on. */
        enum class Hold
        {
            none,
            upgradePortOpen, // the controller shows only its upgrade port: Connect would find nothing
            imageStep,       // the image step began: no new Connect, no second Erase
            finished         // the upgrade is done: only a new Connect
        };

        /** The last step done and the hold, together; the bar shows the steps done. */
        void moveTo (Step lastDone, Hold);

        /** The last step done (the bar with it); the hold stays. */
        void setLastDone (Step);

        Step getLastDone() const;
        Hold getHold() const;
        bool isFinished() const { return getHold() == Hold::finished; }

        /** Every step up to the one after the last done, less those the hold rules out; none
            while a step runs. */
        bool mayStart (Step) const;

        /** Marks a step as running, if it may start; false if not. */
        bool begin (Step);
        void end();

        /** The steps done as a fraction, or during Upgrade the run's bytes on its last fifth. */
        double getProgress() const;
        void setFlashProgress (int done, int total);

        /** The step of a wizard button or of a count (out of range: none). */
        static Step stepAt (int index) noexcept;

    private:
        juce::CriticalSection lock;
        Step lastDone = Step::none;
        Hold hold = Hold::none;
        bool running = false;
        double progress = 0.0;
    };
}
