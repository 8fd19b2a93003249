/*
 * Offers the accepted MIDI outputs in a list and ends the surrounding dialog with 1 for Connect or
 * 0 for Cancel. The ports are read once, in the constructor, and chosenName follows the selection
 * from then on.
 */
#include "DeviceSelectComponent.h"

#include <midi/MidiService.h>
#include <upgrader/ChooserLayout.h>

DeviceSelectComponent::DeviceSelectComponent()
{
    setName ("DeviceSelectComponent");

    addAndMakeVisible (connectButton);
    connectButton.setButtonText ("Connect");
    addAndMakeVisible (cancelButton);
    cancelButton.setButtonText ("Cancel");
    addAndMakeVisible (deviceList);
    deviceList.setTitle ("MIDI port");

    // Ids start at 1 because a ComboBox keeps 0 for no selection.
    deviceList.addItemList (listAcceptedPorts(), 1);
    orvex::showNoPortsText (deviceList);
    deviceList.setSelectedItemIndex (0, juce::dontSendNotification);
    // The selection above sends no notification, so the first name is stored by hand.
    chosenName = deviceList.getText();

    connectButton.addListener (this);
    cancelButton.addListener (this);
    deviceList.addListener (this);

    // This triggers resized, which lays out the children.
    setSize (300, 200);
}

DeviceSelectComponent::~DeviceSelectComponent() = default;

bool DeviceSelectComponent::isAcceptedPortName (const juce::String& name)
{
    const juce::String productName ("V-Larno");

    // Case counts: "V-Larno 1" passes, "v-larno 1" does not.
    if (name.containsChar (productName[0]) && name.contains ("Larn"))
        return true;

    // "ORVEX Midi" passes, "ORVEX MIDI" does not.
    return name.contains ("ORVEX") && name.contains ("Midi");
}

juce::StringArray DeviceSelectComponent::filterPortNames (juce::StringArray names)
{
    // Ports of the same name become one entry, as only the name is passed on.
    names.removeDuplicates (false);
    names.removeEmptyStrings (true);

    juce::StringArray accepted;

    for (const auto& name : names)
        if (isAcceptedPortName (name))
            accepted.add (name);

    return accepted;
}

juce::StringArray DeviceSelectComponent::listAcceptedPorts()
{
    return filterPortNames (MidiService::get().getOutputNames());
}

void DeviceSelectComponent::paint (juce::Graphics&) {}

void DeviceSelectComponent::resized()
{
    orvex::layOutChooser (*this, deviceList, connectButton, cancelButton);
}

void DeviceSelectComponent::buttonClicked (juce::Button* button)
{
    auto* dialog = findParentComponentOfClass<juce::DialogWindow>();

    if (dialog == nullptr)
        return;

    if (button == &cancelButton)
    {
        // Same path as the window's own close button: the dialog hides and the modal run ends with 0.
        dialog->closeButtonPressed();
    }
    else if (button == &connectButton)
    {
        // With no accepted name showing, Connect does nothing and the dialog stays open.
        if (isAcceptedPortName (deviceList.getText()))
            dialog->exitModalState (1);
    }
}

void DeviceSelectComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (box == &deviceList)
        chosenName = deviceList.getText();
}
