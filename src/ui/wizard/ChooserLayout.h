#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zelmo::orvex
{
    /** The layout every chooser shares (the editor's device chooser and the upgrader's two):
        a combo box across the middle, the confirming button and "Cancel" in the bottom right
        corner. */
    void layOutChooser (juce::Component& chooser, juce::ComboBox&, juce::Button& confirmButton, juce::Button& cancelButton);

    /** A port list says "No MIDI ports found" rather than nothing when it is empty. */
    void showNoPortsText (juce::ComboBox&);
}
