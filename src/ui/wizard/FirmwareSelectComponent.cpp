#include "FirmwareSelectComponent.h"

#include "ChooserLayout.h"
#include <upgrade/FirmwareIndex.h>

namespace orvex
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
            comboBox.addItem (entry["name"].toString() + " v" + entry["version"].toString(), i + 1);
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

        if (index < 0 || index >= firmwares.getNumChildren())
            return {};

        return juce::URL (firmwareServerBaseUrl() + firmwares.getChild (index)["fw"].toString());
    }

    void FirmwareSelectComponent::resized()
    {
        layOutChooser (*this, comboBox, okButton, cancelButton);
    }
} // namespace orvex
