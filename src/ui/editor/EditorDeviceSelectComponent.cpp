/*
 * Offers the accepted MIDI output ports and records the user's pick. The constructor fills the
 * list and preselects its first entry; later changes arrive through comboBoxChanged. The buttons
 * end the surrounding dialog, with result 1 for a confirmed port, after which the caller can read
 * the stored name.
 */
#include "EditorDeviceSelectComponent.h"

#include <midi/MidiService.h>
#include <wizard/ChooserLayout.h>

namespace zelmo
{
    EditorDeviceSelectComponent::EditorDeviceSelectComponent()
    {
        setName ("DeviceSelectComponent");

        addAndMakeVisible (connectButton);
        connectButton.setButtonText ("Connect");
        addAndMakeVisible (cancelButton);
        cancelButton.setButtonText ("Cancel");
        addAndMakeVisible (deviceList);
        deviceList.setTitle ("MIDI port");

        deviceList.addItemList (listAcceptedPorts(), 1);
        orvex::showNoPortsText (deviceList);
        deviceList.setSelectedItemIndex (0, juce::dontSendNotification);
        // The selection above sends no notification and the listener is not attached yet, so the
        // first name has to be copied by hand. With no accepted port it is empty.
        chosenName = deviceList.getText();

        connectButton.addListener (this);
        cancelButton.addListener (this);
        deviceList.addListener (this);

        setSize (300, 200);
    }

    EditorDeviceSelectComponent::~EditorDeviceSelectComponent() = default;

    bool EditorDeviceSelectComponent::isAcceptedPortName (const juce::String& name)
    {
        const juce::String productName ("V-Larno");

        // Both parts must match: "V-Larno MIDI 1" passes, while "Larno" alone fails for lack of a
        // "V".
        if (name.containsChar (productName[0]) && name.contains ("Larn"))
            return true;

        return name.contains ("ORVEX") && name.contains ("Midi");
    }

    juce::StringArray EditorDeviceSelectComponent::filterPortNames (juce::StringArray names)
    {
        // The false makes the comparison case-sensitive, so "Port" and "port" both stay. The true
        // below also drops names made of spaces alone.
        names.removeDuplicates (false);
        names.removeEmptyStrings (true);

        juce::StringArray accepted;

        for (const auto& name : names)
            if (isAcceptedPortName (name))
                accepted.add (name);

        return accepted;
    }

    juce::StringArray EditorDeviceSelectComponent::listAcceptedPorts()
    {
        return filterPortNames (MidiService::get().getOutputNames());
    }

    void EditorDeviceSelectComponent::paint (juce::Graphics&) {}

    void EditorDeviceSelectComponent::resized()
    {
        orvex::layOutChooser (*this, deviceList, connectButton, cancelButton);
    }

    void EditorDeviceSelectComponent::buttonClicked (juce::Button* button)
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
            // An empty list gives an empty text, which is not accepted, so Connect then leaves the
            // dialog open.
            if (isAcceptedPortName (deviceList.getText()))
                dialog->exitModalState (1);
        }
    }

    void EditorDeviceSelectComponent::comboBoxChanged (juce::ComboBox* box)
    {
        if (box == &deviceList)
            chosenName = deviceList.getText();
    }
}
