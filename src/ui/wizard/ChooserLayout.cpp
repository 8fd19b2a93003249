/*
 * Places the controls shared by the chooser dialogs and sets the combo box's placeholder texts.
 */
#include "ChooserLayout.h"

namespace zelmo::orvex
{
    void layOutChooser (juce::Component& chooser, juce::ComboBox& comboBox, juce::Button& confirmButton, juce::Button& cancelButton)
    {
        const auto w = chooser.getWidth();
        const auto h = chooser.getHeight();

        comboBox.setBounds (8, h / 2 - 24, w - 16, 24);

        // For a 300 by 200 chooser the strip spans y 160 to 190 and ends at x 290, so Cancel takes
        // 190 to 290 and the confirming button 90 to 190.
        auto strip = chooser.getLocalBounds().removeFromBottom (30).translated (-10, -10);
        cancelButton.setBounds (strip.removeFromRight (100));
        confirmButton.setBounds (strip.removeFromRight (100));
    }

    void showNoPortsText (juce::ComboBox& comboBox)
    {
        const juce::String text ("No MIDI ports found");
        comboBox.setTextWhenNothingSelected (text);
        comboBox.setTextWhenNoChoicesAvailable (text);
    }
}
