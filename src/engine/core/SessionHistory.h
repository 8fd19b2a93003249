#pragma once

#include "SessionOptions.h"

#include <model/Mode.h>

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

namespace zelmo
{
    /** The undo history of a MappingSession: numbered steps, each the whole session before and
        after its operation. A session is a few KiB, so a snapshot per step is simpler and surer
        than a reverse of each operation. */
    class SessionHistory
    {
    public:
        /** Everything an undo step puts back: all but the port. The trees in JUCE's binary form
            (types kept), shared between steps where equal: a step costs a few KiB, not a copy of
            every node twice. */
        struct State
        {
            std::shared_ptr<const juce::MemoryBlock> modes;
            Mode currentMode;
            SessionOptions::TriggerMode triggerMode;
            SessionOptions::DeviceStatus deviceStatus;
            std::array<bool, Mode::count> filled;

            bool isSameAs (const State&) const;
        };

        static constexpr int maxSteps = 200;

        /** apply puts a state back into the session, for undo and redo. */
        explicit SessionHistory (std::function<void (const State&)> apply);

        /** The "modes" tree in binary form, the last snapshot's block when it is the same. */
        std::shared_ptr<const juce::MemoryBlock> capture (const juce::ValueTree& modes) const;

        /** Keeps an operation as the step named stepName: its number, or 0 (and no step) when
            the operation changed nothing. */
        int record (const juce::String& stepName, State before, State after);

        bool canUndo() const             { return undoManager.canUndo(); }
        bool canRedo() const             { return undoManager.canRedo(); }
        bool undo()                      { return undoManager.undo(); }
        bool redo()                      { return undoManager.redo(); }
        juce::String getUndoName() const { return undoManager.getUndoDescription(); }
        juce::String getRedoName() const { return undoManager.getRedoDescription(); }

        /** The number of the step undo would take back; 0 for none. */
        int getTopStep() const noexcept  { return topStep; }

        void clear();

    private:
        class Step;

        std::function<void (const State&)> apply;
        juce::UndoManager undoManager { 0, maxSteps };
        mutable std::shared_ptr<const juce::MemoryBlock> lastCapturedModes;
        int nextStepNumber = 1;
        int topStep = 0;

        JUCE_DECLARE_NON_COPYABLE (SessionHistory)
    };
}
