/*
 * Lists firmware entries in a combo box and turns the chosen one into a download URL. Items are
 * added in the order of the tree's children, so an item index is also a child index. The buttons
 * end the surrounding dialog, and the caller reads the URL afterwards while the chooser still
 * exists.
 */
#include "FirmwareSelectComponent.h"

#include "ChooserLayout.h"
#include <upgrade/FirmwareIndex.h>

namespace zelmo::orvex
{
    FirmwareSelectComponent::FirmwareSelectComponent (const juce::ValueTree& firmwareTree)
        : juce::Component ("FirmwareSelectComponent"),
          firmwares (firmwareTree)
    {
        addAndMakeVisible (okButton);
        addAndMakeVisible (cancelButton);
        addAndMakeVisible (comboBox);

        for (int i = 0; i < firmwares.getNumChildren(); ++i)
        {
            const auto entry = firmwares.getChild (i);
            // Ids start at 1 since JUCE keeps 0 for "no selection"; child 0 becomes item index 0
            // with id 1.
            comboBox.addItem (getFirmwareEntryLabel (entry), i + 1);
        }

        comboBox.setSelectedItemIndex (0, juce::dontSendNotification);

        okButton.onClick = [this]
        {
            if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
                dialog->exitModalState (1);
        };

        cancelButton.onClick = [this]
        {
            if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
                dialog->closeButtonPressed();
        };

        setSize (300, 200);
    }

    juce::URL FirmwareSelectComponent::getSelectedFirmwareUrl() const
    {
        const auto index = comboBox.getSelectedItemIndex();

        // With an empty tree the index is -1, which ends here.
        if (index < 0 || index >= firmwares.getNumChildren())
            return {};

        return juce::URL (getFirmwareEntryUrl (firmwares.getChild (index)));
    }

    void FirmwareSelectComponent::resized()
    {
        layOutChooser (*this, comboBox, okButton, cancelButton);
    }
}
