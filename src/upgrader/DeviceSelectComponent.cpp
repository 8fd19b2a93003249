/*
 * Offers the MIDI input ports in a list and reports the chosen name and its product id to whoever
 * runs the dialog. The port listing and the layout are free functions, so other choosers can share
 * them. The choice is read at construction and on each change of the list; OK ends the dialog with
 * 1, Cancel pauses and closes it.
 */
#include "DeviceSelectComponent.h"

#include "ProductCatalogue.h"

#include <midi/MidiService.h>

namespace orvex
{
    juce::StringArray getMidiPortNames (bool outputs)
    {
        auto& service = MidiService::get();
        const auto all = outputs ? service.getOutputNames() : service.getInputNames();

        juce::StringArray names;

        // Blank names are dropped and a repeated name is listed once; the names stay untrimmed, as
        // the port reports them.
        for (const auto& name : all)
            if (name.trim().isNotEmpty() && ! names.contains (name))
                names.add (name);

        return names;
    }

    // At 300 by 200 the list lies at (8, 76), 284 by 24. The bottom strip moves up and left by 10,
    // which puts Cancel at x 190 to 290 and OK at 90 to 190, both at y 160.
    void layOutChooser (juce::Component& chooser, juce::ComboBox& comboBox, juce::Button& okButton, juce::Button& cancelButton)
    {
        const auto w = chooser.getWidth();
        const auto h = chooser.getHeight();

        comboBox.setBounds (8, h / 2 - 24, w - 16, 24);

        auto strip = chooser.getLocalBounds().removeFromBottom (30).translated (-10, -10);
        cancelButton.setBounds (strip.removeFromRight (100));
        okButton.setBounds (strip.removeFromRight (100));
    }

    DeviceSelectComponent::DeviceSelectComponent()
        : juce::Component ("DeviceSelectComponent")
    {
        addAndMakeVisible (okButton);
        addAndMakeVisible (cancelButton);
        addAndMakeVisible (comboBox);

        const auto names = getMidiPortNames (false);

        for (int i = 0; i < names.size(); ++i)
            comboBox.addItem (names[i], i + 1);

        comboBox.setSelectedItemIndex (0, juce::dontSendNotification);
        // The selection sends no notification, so the first name is copied here; it is empty
        // without ports.
        deviceName = comboBox.getText();

        okButton.addListener (this);
        cancelButton.addListener (this);
        comboBox.addListener (this);
        setSize (300, 200);
    }

    DeviceSelectComponent::~DeviceSelectComponent()
    {
        comboBox.removeListener (this);
        cancelButton.removeListener (this);
        okButton.removeListener (this);
    }

    int DeviceSelectComponent::getProduct() const
    {
        return identifyProduct (deviceName);
    }

    void DeviceSelectComponent::resized()
    {
        layOutChooser (*this, comboBox, okButton, cancelButton);
    }

    void DeviceSelectComponent::buttonClicked (juce::Button* button)
    {
        auto* dialog = findParentComponentOfClass<juce::DialogWindow>();

        if (dialog == nullptr)
            return;

        if (button == &okButton)
        {
            dialog->exitModalState (1);
        }
        else if (button == &cancelButton)
        {
            juce::Thread::sleep (cancelPauseMs);
            dialog->closeButtonPressed();
        }
    }

    void DeviceSelectComponent::comboBoxChanged (juce::ComboBox* box)
    {
        if (box == &comboBox)
            deviceName = comboBox.getText();
    }
} // namespace orvex
