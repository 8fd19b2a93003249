#pragma once

#include <dialogs/DialogKeys.h>
#include <upgrade/UpgradeSession.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace zelmo::orvex
{
    /** The upgrade wizard's question "which MIDI port is the controller?": a list of the
        MIDI input ports (by default all of them, as getMidiPortChoices labels them) with "OK"
        and "Cancel", shown as the content of a modal dialog. Not the editor's chooser of the
        same name. */
    class UpgradeDeviceSelectComponent final : public juce::Component
    {
    public:
        UpgradeDeviceSelectComponent();
        explicit UpgradeDeviceSelectComponent (std::vector<PortChoice>);

        /** The chosen port name; empty when there was nothing to choose. */
        const juce::String& getDeviceName() const noexcept { return chosen.name; }

        /** The chosen port, its identifier included. */
        const MidiPortInfo& getChosenPort() const noexcept { return chosen; }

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
        std::vector<PortChoice> choices;
        MidiPortInfo chosen;
        juce::ComboBox comboBox;
        juce::TextButton cancelButton{"Cancel"};
        juce::TextButton okButton{"OK"};
        int cancelPauseMs = 300;
        DialogKeys keys;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpgradeDeviceSelectComponent)
    };
}
