#pragma once

#include <upgrade/UpgradeSession.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace zelmo::orvex
{
    /** The upgrade wizard's question "which MIDI port is the controller?": a list of the
        MIDI input ports with "OK" and "Cancel", shown as the content of a modal dialog.
        Not the editor's chooser of the same name. */
    class UpgradeDeviceSelectComponent final : public juce::Component
    {
    public:
        UpgradeDeviceSelectComponent();

        /** The chosen port name; empty when there was nothing to choose. */
        const juce::String& getDeviceName() const noexcept { return deviceName; }

        /** The catalogue product id of the chosen port (identifyProduct). */
        int getProduct() const;

        juce::ComboBox& getComboBox() noexcept { return comboBox; }
        juce::TextButton& getOkButton() noexcept { return okButton; }
        juce::TextButton& getCancelButton() noexcept { return cancelButton; }

        /** Pause before Cancel closes the dialog, in ms (tests shorten it). */
        void setCancelPauseMs (int ms) noexcept { cancelPauseMs = ms; }

        void paint (juce::Graphics&) override {}
        void resized() override;

    private:
        juce::String deviceName;
        juce::ComboBox comboBox;
        juce::TextButton cancelButton{"Cancel"};
        juce::TextButton okButton{"OK"};
        int cancelPauseMs = 300;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpgradeDeviceSelectComponent)
    };
}
