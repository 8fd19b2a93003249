/*
 * Lets the user pick one entry of a firmware list and turns the pick into a download URL. Each
 * child of the tree becomes one list item at the same position, so the selected index leads
 * straight back to its entry. OK ends the enclosing dialog with 1; Cancel closes it.
 */
#include "FirmwareSelectComponent.h"

#include "DeviceSelectComponent.h"
#include "FirmwareIndex.h"

namespace orvex
{
    FirmwareSelectComponent::FirmwareSelectComponent (const juce::ValueTree& firmwareTree)
        : juce::Component ("DeviceSelectComponent"),
          firmwares (firmwareTree)
    {
        addAndMakeVisible (okButton);
        addAndMakeVisible (cancelButton);
        addAndMakeVisible (comboBox);

        // An entry named Pro with version 1.2 would read "Pro v1.2"; ids are the child index plus
        // 1, since 0 means no selection.
        for (int i = 0; i < firmwares.getNumChildren(); ++i)
        {
            const auto entry = firmwares.getChild (i);
            comboBox.addItem (entry["name"].toString() + " v" + entry["version"].toString(), i + 1);
        }

        comboBox.setSelectedItemIndex (0, juce::sendNotificationAsync);

        okButton.addListener (this);
        cancelButton.addListener (this);
        comboBox.addListener (this);
        setSize (300, 200);
    }

    FirmwareSelectComponent::~FirmwareSelectComponent()
    {
        comboBox.removeListener (this);
        cancelButton.removeListener (this);
        okButton.removeListener (this);
    }

    juce::URL FirmwareSelectComponent::getSelectedFirmwareUrl() const
    {
        const auto index = comboBox.getSelectedItemIndex();

        // The index is -1 when nothing is selected, as with an empty list; the result is then an
        // empty URL.
        if (index < 0 || index >= firmwares.getNumChildren())
            return {};

        return juce::URL (firmwareServerBaseUrl() + firmwares.getChild (index)["fw"].toString());
    }

    void FirmwareSelectComponent::resized()
    {
        layOutChooser (*this, comboBox, okButton, cancelButton);
    }

    void FirmwareSelectComponent::buttonClicked (juce::Button* button)
    {
        auto* dialog = findParentComponentOfClass<juce::DialogWindow>();

        if (dialog == nullptr)
            return;

        if (button == &okButton)
            dialog->exitModalState (1);
        else if (button == &cancelButton)
            dialog->closeButtonPressed();
    }
} // namespace orvex
