/*
 * Keeps each operation as a step with the session state before and after it. The operation has
 * already happened when record gets both states; undo and redo hand one of them to the apply
 * callback and move topStep along.
 */
#include "SessionHistory.h"

#include <utility>

namespace zelmo
{
    class SessionHistory::Step : public juce::UndoableAction
    {
    public:
        // topStep is read here, before perform moves it: after steps 1 and 2 and an undo, a new
        // step has number 3 and numberBefore 1.
        Step (SessionHistory& h, State b, State a, int n)
            : history (h), before (std::move (b)), after (std::move (a)), number (n), numberBefore (h.topStep) {}

        bool perform() override
        {
            // The first perform is the operation itself, already done.
            if (! std::exchange (firstPerform, false))
                history.apply (after);

            history.topStep = number;
            return true;
        }

        bool undo() override
        {
            history.apply (before);
            history.topStep = numberBefore;
            return true;
        }

    private:
        SessionHistory& history;
        const State before, after;
        const int number, numberBefore;
        bool firstPerform = true;
    };

    bool SessionHistory::State::isSameAs (const State& other) const
    {
        // Compares the blocks' bytes, not the pointers, so neither may be null.
        return currentMode == other.currentMode && triggerMode == other.triggerMode
            && deviceStatus == other.deviceStatus && filled == other.filled && *modes == *other.modes;
    }

    SessionHistory::SessionHistory (std::function<void (const State&)> applyState) : apply (std::move (applyState)) {}

    std::shared_ptr<const juce::MemoryBlock> SessionHistory::capture (const juce::ValueTree& modes) const
    {
        juce::MemoryOutputStream out;
        modes.writeToStream (out);

        if (lastCapturedModes == nullptr || *lastCapturedModes != out.getMemoryBlock())
            lastCapturedModes = std::make_shared<const juce::MemoryBlock> (out.getMemoryBlock());

        return lastCapturedModes;
    }

    int SessionHistory::record (const juce::String& stepName, State before, State after)
    {
        if (before.isSameAs (after))
            return 0;

        const auto number = nextStepNumber++;
        // Without a new transaction JUCE would join this step to the last one, and one undo would
        // take back both.
        undoManager.beginNewTransaction (stepName);
        undoManager.perform (new Step (*this, std::move (before), std::move (after), number));
        return number;
    }

    // nextStepNumber runs on, so a number handed out before the clear does not come to mean a
    // later step.
    void SessionHistory::clear()
    {
        undoManager.clearUndoHistory();
        topStep = 0;
    }
}
