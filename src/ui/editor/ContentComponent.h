#pragma once

#include "CommandButton.h"
#include "ControlSection.h"
#include "CtModeComboBox.h"
#include "EditorLookAndFeel.h"
#include "ButtonLights.h"
#include "MapComboBox.h"

#include <core/SentConfigurations.h>
#include <midi/TestInput.h>

#include <core/MappingSession.h>

namespace zelmo
{
    /** The whole client area of the main window: a picture of the controller with its eight
        buttons, the selectors that edit the selected button and the controller-wide options,
        and the commands (connect, send, load, save, upgrade). A view over the editing session:
        every action is one of its operations, and whatever changes it is shown again from it. */
    class ContentComponent : public juce::Component,
                             public juce::Button::Listener,
                             public juce::ComboBox::Listener,
                             private MappingSession::Listener
    {
    public:
        /** Over Veltro's session (a session of its own when there is no Veltro). */
        ContentComponent();

        explicit ContentComponent (MappingSession&);
        ~ContentComponent() override;

        MappingSession& getSession() noexcept                { return session; }

        void mouseMove (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        void paintOverChildren (juce::Graphics&) override;
        bool keyPressed (const juce::KeyPress&) override;
        void resized() override;
        void parentHierarchyChanged() override;

        void buttonClicked (juce::Button*) override;
        void comboBoxChanged (juce::ComboBox*) override;

        /** Where the logo is drawn (half its size) and where a click opens the About box. */
        juce::Rectangle<int> getLogoArea() const;

        /** Where the product artwork is drawn at its natural size. */
        juce::Rectangle<int> getProductArea() const;

        bool isLogoHovered() const noexcept { return logoHover; }

        // The widgets, for tests and accessibility tools.
        ControlSection& getControlSection() noexcept         { return controlSection; }
        CtModeComboBox& getModeSelector() noexcept           { return modeSelector; }
        MapComboBox& getChannelSelector() noexcept           { return channelSelector; }
        MapComboBox& getValueSelector() noexcept             { return valueSelector; }
        MapComboBox& getTriggerModeSelector() noexcept       { return triggerModeSelector; }
        MapComboBox& getDeviceStatusSelector() noexcept      { return deviceStatusSelector; }
        juce::Label& getValueLabel() noexcept                { return valueLabel; }
        CommandButton& getSaveButton() noexcept              { return saveButton; }
        CommandButton& getLoadButton() noexcept              { return loadButton; }
        CommandButton& getSendButton() noexcept              { return sendButton; }
        CommandButton& getUpgradeButton() noexcept           { return upgradeButton; }
        CommandButton& getConnectButton() noexcept           { return connectButton; }
        juce::TextButton& getTestButton() noexcept           { return testButton; }
        juce::Label& getStatusLine() noexcept                { return statusLine; }

        /** Whether what the panel shows differs from what the chosen port was last sent (the dot
            on "Send Data"). */
        bool isNotSentMarked() const noexcept                { return sendState.changed; }

        static constexpr juce::uint32 notSentColour = 0xffe07a10;

        /** Gives the key focus to the first control in Tab order (the last one backwards). */
        bool focusFirstControl (bool forwards);

        EditorLookAndFeel& getEditorLookAndFeel() noexcept   { return lookAndFeel; }

        /** The selected button (toggle state on), or null. */
        MappableButton* getSelectedButton() const;

    private:
        std::unique_ptr<MappingSession> ownSession;   // only without Veltro
        MappingSession& session;
        EditorLookAndFeel lookAndFeel;   // outlives every widget that uses it
        juce::TooltipWindow tooltipWindow { nullptr, 700 };
        juce::Point<float> lastMousePosition;
        juce::Image logoImage;
        juce::Image productImage;

        juce::Label triggerModeLabel, deviceStatusLabel, modeLabel, channelLabel, valueLabel;

        CtModeComboBox modeSelector;
        MapComboBox channelSelector;
        MapComboBox valueSelector;
        MapComboBox triggerModeSelector;
        MapComboBox deviceStatusSelector;

        CommandButton saveButton, loadButton, sendButton, upgradeButton, connectButton;

        ControlSection controlSection;
        bool logoHover = false;

        // Test: the controller's input, open only while the toggle is on.
        juce::TextButton testButton;
        juce::Label statusLine;
        ButtonLights lights;
        TestInput testInput;           // after lights: its callbacks use them
        juce::String testText;         // the status line while testing
        juce::String note;             // a one-line note (why Test ended), until the next change
        SentConfigurations::State sendState;

        void setUpTestAndStatus();
        void setTesting (bool);
        void endTest (const juce::String& noteText);
        void showTestMessages (const std::vector<juce::MidiMessage>&, const TestInput::Overflow*);
        void refreshSendState();
        void showStatus();
        MappableButton* buttonForId (int id);

        // Right after start (and after a click on the bare window) the window itself holds the
        // key focus, so R and F1 would never reach the panel: this listener on the window hands
        // over the keys that did not come through the panel.
        class WindowKeys;
        std::unique_ptr<WindowKeys> windowKeys;
        bool keyPassedPanel = false;   // set by keyPressed, cleared by the window's listener next in line

        void handleKey (const juce::KeyPress&);

        void initialise();
        void mappingSessionChanged (MappingSession&) override;
        void showSession();
        void resetMode();
        void deselectAllButtons();
        void selectButton (MappableButton&);
        void showAssignment (const MappableButton&);
        void setValueLabelText (const juce::String&);
        void showAboutBox();
        void layoutSelectors();
        void layoutCommandButtons();
        void drawArtwork (juce::Graphics&);

        void connectToDevice();
        void sendData();
        void loadFile();
        juce::File chooserStartFolder() const;
        void saveFile();

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContentComponent)
    };
}
