/*
 * Lists the MIDI input ports and keeps the text of the chosen one, from which the product id is
 * worked out on request. OK ends the enclosing dialog with result 1; Cancel waits a moment and
 * then closes it. Outside a dialog both buttons do nothing.
 */
#include "UpgradeDeviceSelectComponent.h"

#include "ChooserLayout.h"
#include <upgrade/ProductCatalogue.h>

namespace zelmo::orvex
{
    UpgradeDeviceSelectComponent::UpgradeDeviceSelectComponent()
        : juce::Component ("DeviceSelectComponent")
    {
        addAndMakeVisible (okButton);
        addAndMakeVisible (cancelButton);
        addAndMakeVisible (comboBox);

        // Ids start at 1 because a combo box reserves 0 for no selection.
        comboBox.addItemList (getMidiPortNames (false), 1);
        showNoPortsText (comboBox);
        comboBox.setSelectedItemIndex (0, juce::dontSendNotification);
        // Set by hand, as the silent selection above does not reach onChange.
        deviceName = comboBox.getText();

        okButton.onClick = [this]
        {
            if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
                dialog->exitModalState (1);
        };

        cancelButton.onClick = [this]
        {
            if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
            {
                // The pause keeps the window painting; OK must not end the dialog meanwhile.
                okButton.setEnabled (false);
                UpgradeSession::pause (cancelPauseMs);
                dialog->closeButtonPressed();
            }
        };

        comboBox.onChange = [this] { deviceName = comboBox.getText(); };
        setSize (300, 200);
    }

    int UpgradeDeviceSelectComponent::getProduct() const
    {
        return identifyProduct (deviceName);
    }

    void UpgradeDeviceSelectComponent::resized()
    {
        layOutChooser (*this, comboBox, okButton, cancelButton);
    }
}
