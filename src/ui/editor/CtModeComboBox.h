#pragma once

#include <model/Mode.h>

#include <juce_gui_basics/juce_gui_basics.h>

/** The seven operating modes, in Mode order, item id = mode + 1. Starts on Veltro's current mode. */
class CtModeComboBox : public juce::ComboBox
{
public:
    CtModeComboBox();
    ~CtModeComboBox() override;

    /** The Mode of the selected item (GTR when nothing is selected). */
    Mode getSelectedMode() const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CtModeComboBox)
};
