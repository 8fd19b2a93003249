#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zelmo
{
    /** The content of the editor's "Select your device" dialog: the MIDI output ports whose
        names look like the controller's, and the one the user picked. */
    class EditorDeviceSelectComponent : public juce::Component,
                                  public juce::Button::Listener,
                                  public juce::ComboBox::Listener
    {
    public:
        EditorDeviceSelectComponent();
        ~EditorDeviceSelectComponent() override;

        /** The name shown in the list when the dialog closed (empty when no port is accepted). */
        juce::String getChosenDeviceName() const { return chosenName; }

        /** Case-sensitive: "V" and "Larn", or "ORVEX" and "Midi". */
        static bool isAcceptedPortName (const juce::String& name);

        /** The accepted output port names, in the system's order, each once, blanks dropped. */
        static juce::StringArray listAcceptedPorts();

        /** Pure form of listAcceptedPorts, for any list of names. */
        static juce::StringArray filterPortNames (juce::StringArray names);

        juce::ComboBox& getDeviceList() noexcept      { return deviceList; }
        juce::TextButton& getCancelButton() noexcept  { return cancelButton; }
        juce::TextButton& getConnectButton() noexcept { return connectButton; }

        void paint (juce::Graphics&) override;
        void resized() override;
        void buttonClicked (juce::Button*) override;
        void comboBoxChanged (juce::ComboBox*) override;

    private:
        juce::String chosenName;
        juce::ComboBox deviceList { juce::String() };
        juce::TextButton cancelButton;
        juce::TextButton connectButton;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorDeviceSelectComponent)
    };
}
