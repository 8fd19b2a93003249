/*
 * Offers the accepted MIDI output ports in a combo box and ends the surrounding dialog with the
 * user's answer. The constructor fills choices once, and the combo box items follow that vector
 * index for index, so takeSelection can turn the selected index into a port. Connect ends the
 * modal run with 1 and Cancel goes through the dialog's close button. The caller reads the chosen
 * port from this component afterwards, so the component must still exist then.
 */
#include "EditorDeviceSelectComponent.h"

#include <midi/MidiService.h>
#include <upgrade/ProductCatalogue.h>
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
        deviceList.setTooltip ("The MIDI ports whose names look like a V-Larno's; Return connects to the one shown");
        deviceList.setDescription (deviceList.getTooltip());

        choices = listAcceptedPorts();
        // Item ids start at 1 because JUCE keeps id 0 for "nothing selected".
        deviceList.addItemList (PortChoice::labelsOf (choices), 1);
        orvex::showNoPortsText (deviceList);
        deviceList.setSelectedItemIndex (0, juce::dontSendNotification);
        // The selection above was made without a notification and onChange is not set yet, so
        // chosen has to be filled by hand here.
        takeSelection();

        // An empty list says why, and Connect, which could only do nothing, is off.
        const auto empty = deviceList.getNumItems() == 0;
        connectButton.setEnabled (! empty);
        addChildComponent (reasonLabel);
        reasonLabel.setVisible (empty);
        reasonLabel.setJustificationType (juce::Justification::centred);
        reasonLabel.setColour (juce::Label::textColourId, juce::Colours::black);

        if (empty)
        {
            reasonLabel.setText (describeNoPorts (MidiService::get().getUnavailableReason()), juce::dontSendNotification);
            deviceList.setDescription (reasonLabel.getText());
        }

        keys.setDefault (deviceList, connectButton);
        keys.addButtons ({ &connectButton, &cancelButton });

        connectButton.onClick = [this] { connect(); };
        cancelButton.onClick = [this] { cancel(); };
        deviceList.onChange = [this] { takeSelection(); };

        setSize (300, 200);
    }

    EditorDeviceSelectComponent::~EditorDeviceSelectComponent() = default;

    bool EditorDeviceSelectComponent::isAcceptedPortName (const juce::String& name)
    {
        return orvex::isAcceptedPortName (name);
    }

    std::vector<PortChoice> EditorDeviceSelectComponent::listAcceptedPorts()
    {
        auto choices = PortChoice::listFor (MidiService::get().getOutputPorts());
        // The erase-remove pair keeps the remaining ports in their order, and each keeps the label
        // it was given before the filtering.
        choices.erase (std::remove_if (choices.begin(), choices.end(),
                                       [] (const PortChoice& c) { return ! isAcceptedPortName (c.port.name); }),
                       choices.end());
        return choices;
    }

    juce::String EditorDeviceSelectComponent::describeNoPorts (const juce::String& unavailableReason)
    {
        if (unavailableReason.isNotEmpty())
            return "No MIDI service: " + unavailableReason + ".";

        return "No V-Larno connected: plug it in, then click Connect again.";
    }

    void EditorDeviceSelectComponent::paint (juce::Graphics&) {}

    void EditorDeviceSelectComponent::resized()
    {
        orvex::layOutChooser (*this, deviceList, connectButton, cancelButton);
        // The label is 44 high and starts the list's height plus 24 above the list. With a list at
        // y 80 and 24 high it covers 32 to 76, just over it.
        reasonLabel.setBounds (deviceList.getBounds().translated (0, -deviceList.getHeight() - 24).withHeight (44));
    }

    void EditorDeviceSelectComponent::cancel()
    {
        // Same path as the window's own close button: the dialog hides and the modal run ends with 0.
        if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
            dialog->closeButtonPressed();
    }

    void EditorDeviceSelectComponent::connect()
    {
        if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>(); dialog != nullptr && isAcceptedPortName (chosen.name))
            dialog->exitModalState (1);
    }

    void EditorDeviceSelectComponent::takeSelection()
    {
        const auto index = deviceList.getSelectedItemIndex();
        // With nothing selected the index is -1, which fails the range check and resets chosen to
        // a default port instead of keeping the previous one.
        chosen = juce::isPositiveAndBelow (index, (int) choices.size()) ? choices[(size_t) index].port : MidiPortInfo();
    }
}
