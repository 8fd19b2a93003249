#pragma once

#include <midi/PortChoice.h>
#include <dialogs/DialogKeys.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace zelmo
{
    /** The content of the editor's "Select your device" dialog: the MIDI output ports whose
        names look like the controller's, and the one the user picked. */
    class EditorDeviceSelectComponent : public juce::Component
    {
    public:
        EditorDeviceSelectComponent();
        ~EditorDeviceSelectComponent() override;

        /** The port's name chosen when the dialog closed (empty when no port is accepted). */
        juce::String getChosenDeviceName() const { return chosen.name; }

        /** The unit chosen: its port, the identifier included. */
        const MidiPortInfo& getChosenPort() const noexcept { return chosen; }

        /** Case-sensitive: "V" and "Larn", or "ORVEX" and "Midi". */
        static bool isAcceptedPortName (const juce::String& name);

        /** The accepted output ports, in the system's order, blanks dropped, units of one name
            told apart by their labels. */
        static std::vector<PortChoice> listAcceptedPorts();


        /** Why the list is empty, in one line: the MIDI service's own reason when it cannot be
            reached, else that no controller is plugged in. */
        static juce::String describeNoPorts (const juce::String& unavailableReason);

        juce::ComboBox& getDeviceList() noexcept      { return deviceList; }
        juce::TextButton& getCancelButton() noexcept  { return cancelButton; }
        juce::TextButton& getConnectButton() noexcept { return connectButton; }
        juce::Label& getReasonLabel() noexcept        { return reasonLabel; }

        void paint (juce::Graphics&) override;
        void resized() override;

    private:
        std::vector<PortChoice> choices;
        MidiPortInfo chosen;
        juce::ComboBox deviceList { juce::String() };
        juce::TextButton cancelButton;
        juce::TextButton connectButton;
        juce::Label reasonLabel;
        DialogKeys keys;

        void cancel();
        void connect();
        void takeSelection();

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorDeviceSelectComponent)
    };
}
