#pragma once

#include <model/Mode.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace zelmo
{
    /** CtModeComboBox: the controller's ("Ct") mode selector, named so by the design. The seven
        operating modes, in Mode order (modeTable), item id = mode + 1. */
    class CtModeComboBox : public juce::ComboBox
    {
    public:
        CtModeComboBox();
        ~CtModeComboBox() override;

        /** The Mode of the selected item (GTR when nothing is selected). */
        Mode getSelectedMode() const;

        /** Shows the mode without a change notification. */
        void showMode (Mode);

        /** The arrow keys pass on: a closed box never changes the mode under them (the open list
            takes them itself). Return and Space still open it. */
        bool keyPressed (const juce::KeyPress&) override;
        bool keyStateChanged (bool isKeyDown) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CtModeComboBox)
    };
}
