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

        comboBox.setTitle ("Firmware version");
        comboBox.setTooltip ("The versions the maker's server offers for your model, its first one preselected; Return takes the one shown");
        comboBox.setDescription (comboBox.getTooltip());

        for (int i = 0; i < firmwares.getNumChildren(); ++i)
        {
            const auto entry = firmwares.getChild (i);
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

        keys.setDefault (comboBox, okButton);
        keys.addButtons ({ &okButton, &cancelButton });
        setSize (300, 200);
    }

    juce::String FirmwareSelectComponent::getSelectedFirmwareLabel() const
    {
        const auto index = comboBox.getSelectedItemIndex();
        return juce::isPositiveAndBelow (index, firmwares.getNumChildren()) ? getFirmwareEntryLabel (firmwares.getChild (index))
                                                                            : juce::String();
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
