/*
 * Fills the mode list and translates between its items and Mode values. The constructor adds the
 * items in Mode order, so showMode can use a mode's integer as an item index, and getSelectedMode
 * looks the index up in a table of the same order. The key overrides leave the arrows to other
 * components.
 */
#include "CtModeComboBox.h"

#include <array>

namespace zelmo
{
    namespace
    {
        // Item index → Mode.
        constexpr std::array<Mode::Value, Mode::count> modeForItemIndex {
            Mode::GTR, Mode::Live, Mode::Logic, Mode::Samplitude, Mode::Note, Mode::CC, Mode::Program
        };
    }

    CtModeComboBox::CtModeComboBox() : juce::ComboBox (juce::String())
    {
        for (int m = 0; m < Mode::count; ++m)
        {
            const auto name = modeDisplayName (Mode (m));

            // JUCE reserves item id 0 for "nothing selected", so mode 0 gets id 1.
            if (name.isNotEmpty())
                addItem (name, m + 1);
        }
    }

    CtModeComboBox::~CtModeComboBox() = default;

    Mode CtModeComboBox::getSelectedMode() const
    {
        const auto index = getSelectedItemIndex();

        // JUCE gives index -1 when nothing is selected.
        if (index < 0 || index >= (int) modeForItemIndex.size())
            return Mode::GTR;

        return modeForItemIndex[(size_t) index];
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
