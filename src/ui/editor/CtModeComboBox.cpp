/*
 * Fills a combo box with one item per mode in number order, so that an item's index equals its
 * mode's number and the two convert directly.
 */
#include "CtModeComboBox.h"

namespace zelmo
{
    CtModeComboBox::CtModeComboBox() : juce::ComboBox (juce::String())
    {
        // JUCE keeps item id 0 for "nothing selected", so ids start at 1: mode 0 gets id 1.
        for (int m = 0; m < Mode::count; ++m)
            addItem (modeDisplayName (Mode (m)), m + 1);
    }

    CtModeComboBox::~CtModeComboBox() = default;

    Mode CtModeComboBox::getSelectedMode() const
    {
        const auto index = getSelectedItemIndex();

        // With nothing selected the index is -1, hence the validity check.
        const Mode mode (index);
        return mode.isValid() ? mode : Mode (Mode::GTR);
    }

    void CtModeComboBox::showMode (Mode mode)
    {
        setSelectedItemIndex (mode.toInt(), juce::dontSendNotification);
    }

    bool CtModeComboBox::keyPressed (const juce::KeyPress& key)
    {
        for (const auto code : { juce::KeyPress::upKey, juce::KeyPress::downKey, juce::KeyPress::leftKey, juce::KeyPress::rightKey })
            if (key.getKeyCode() == code)
                return false;

        return juce::ComboBox::keyPressed (key);
    }

    bool CtModeComboBox::keyStateChanged (bool)
    {
        return false;   // the arrows are not ours (see keyPressed)
    }
}
