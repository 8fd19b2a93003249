#include "UpgradeDeviceSelectComponent.h"

#include "ChooserLayout.h"
#include <upgrade/ProductCatalogue.h>
#include <upgrade/UpgradeWait.h>

namespace zelmo::orvex
{
    UpgradeDeviceSelectComponent::UpgradeDeviceSelectComponent()
        : UpgradeDeviceSelectComponent (getMidiPortChoices (false))
    {
    }

    UpgradeDeviceSelectComponent::UpgradeDeviceSelectComponent (std::vector<PortChoice> choicesToOffer)
        : juce::Component ("DeviceSelectComponent"),
          choices (std::move (choicesToOffer))
    {
        addAndMakeVisible (okButton);
        addAndMakeVisible (cancelButton);
        addAndMakeVisible (comboBox);

        comboBox.setTitle ("MIDI port");
        comboBox.setTooltip ("The MIDI input ports of this computer; Return takes the one shown");
        comboBox.setDescription (comboBox.getTooltip());
        comboBox.addItemList (PortChoice::labelsOf (choices), 1);
        showNoPortsText (comboBox);
        comboBox.setSelectedItemIndex (0, juce::dontSendNotification);

        const auto choose = [this]
        {
            const auto index = comboBox.getSelectedItemIndex();
            chosen = juce::isPositiveAndBelow (index, (int) choices.size()) ? choices[(size_t) index].port : MidiPortInfo();
        };
        choose();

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
                UpgradeWait::pause (cancelPauseMs);
                dialog->closeButtonPressed();
            }
        };

        comboBox.onChange = choose;
        keys.setDefault (comboBox, okButton);
        keys.addButtons ({ &okButton, &cancelButton });
        setSize (300, 200);
    }

    int UpgradeDeviceSelectComponent::getProduct() const
    {
        return identifyProduct (chosen.name);
    }

    void UpgradeDeviceSelectComponent::resized()
    {
        layOutChooser (*this, comboBox, okButton, cancelButton);
    }
}
