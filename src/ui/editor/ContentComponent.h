#pragma once

#include "ControlKeys.h"
#include "ControlSection.h"
#include "CtModeComboBox.h"
#include "EditorActions.h"
#include "EditorCommandButtons.h"
#include "EditorCommands.h"
#include "EditorLookAndFeel.h"
#include "EditorSelectors.h"
#include "MapComboBox.h"
#include "MessageListComponent.h"
#include "WindowKeyForwarder.h"

#include <core/MappingSession.h>
#include <core/SendHistory.h>
#include <midi/LiveListener.h>

namespace zelmo
{
    /** The whole client area of the main window: a picture of the controller with its eight
        buttons, the selectors that edit the selected button and the controller-wide options,
        and the commands (connect, send, load, save, upgrade). A view over the editing session:
        every action is one of its operations, and whatever changes it is shown again from it. */
    class ContentComponent : public juce::Component,
                             public juce::TooltipClient,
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

        /** Over the logo: what a click there does. */
        juce::String getTooltip() override;

        /** A command's key: Ctrl+K Connect, Ctrl+Return Send Data, Ctrl+O Load File, Ctrl+S Save
            File, Ctrl+T Test, Ctrl+U Firmware Upgrade (Cmd on a Mac); true when the key was one. */
        bool runShortcut (const juce::KeyPress&);

        /** Where the logo is drawn (half its size) and where a click opens the About box. */
        juce::Rectangle<int> getLogoArea() const;

        /** Where the product artwork is drawn at its natural size. */
        juce::Rectangle<int> getProductArea() const;

        bool isLogoHovered() const noexcept { return logoHover; }

        // The widgets, for tests and accessibility tools.
        ControlSection& getControlSection() noexcept         { return controlSection; }
        CtModeComboBox& getModeSelector() noexcept           { return selectors.getModeSelector(); }
        MapComboBox& getChannelSelector() noexcept           { return selectors.getChannelSelector(); }
        MapComboBox& getValueSelector() noexcept             { return selectors.getValueSelector(); }
        MapComboBox& getTriggerModeSelector() noexcept       { return selectors.getTriggerModeSelector(); }
        MapComboBox& getDeviceStatusSelector() noexcept      { return selectors.getDeviceStatusSelector(); }
        juce::Label& getValueLabel() noexcept                { return selectors.getValueLabel(); }
        /** The button of a command row: a CommandButton, Test a toggle. */
        juce::TextButton& getCommandButton (EditorCommand::Id id) { return commandButtons.get (id); }
        juce::TextButton& getSaveButton() noexcept           { return getCommandButton (EditorCommand::Id::save); }
        juce::TextButton& getLoadButton() noexcept           { return getCommandButton (EditorCommand::Id::load); }
        juce::TextButton& getSendButton() noexcept           { return getCommandButton (EditorCommand::Id::send); }
        juce::TextButton& getUpgradeButton() noexcept        { return getCommandButton (EditorCommand::Id::upgrade); }
        juce::TextButton& getConnectButton() noexcept        { return getCommandButton (EditorCommand::Id::connect); }
        juce::TextButton& getTestButton() noexcept           { return getCommandButton (EditorCommand::Id::test); }
        juce::TextButton& getMoreButton() noexcept           { return getCommandButton (EditorCommand::Id::more); }
        juce::TextButton& getVerifyButton() noexcept         { return getCommandButton (EditorCommand::Id::verify); }

        /** While testing, under the panel: the last messages that came. */
        MessageListComponent& getMessageList() noexcept      { return messageList; }

        /** What the commands do, the "More" menu's included. */
        EditorActions& getActions() noexcept                 { return actions; }
        juce::Label& getStatusLine() noexcept                { return statusLine; }

        /** Whether what the panel shows differs from what the chosen port was last sent (the dot
            on "Send Data"). */
        bool isNotSentMarked() const noexcept                { return sendState.changed; }

        static constexpr juce::uint32 notSentColour = 0xffe07a10;

        /** Test's input: messages waiting for the message thread, and how often the port list is read. */
        static constexpr int testQueueSize = 512;
        static constexpr int testPortCheckIntervalMs = 500;

        /** Gives the key focus to the first control in Tab order (the last one backwards). */
        bool focusFirstControl (bool forwards);

        EditorLookAndFeel& getEditorLookAndFeel() noexcept   { return lookAndFeel; }

        /** The selected button (toggle state on), or null. */
        MappableButton* getSelectedButton() const noexcept   { return selectedButton; }

    private:
        std::unique_ptr<MappingSession> ownSession;   // only without Veltro
        MappingSession& session;
        EditorLookAndFeel lookAndFeel;   // outlives every widget that uses it
        juce::TooltipWindow tooltipWindow { nullptr, 700 };
        juce::Point<float> lastMousePosition;
        juce::Image logoImage;
        juce::Image productImage;

        EditorSelectors selectors { session };
        EditorActions actions { session, *this };
        EditorCommandButtons commandButtons;
        juce::String sendTooltip;

        ControlSection controlSection;
        MappableButton* selectedButton = nullptr;
        bool logoHover = false;

        // Test: the controller's input, open only while the toggle is on.
        juce::Label statusLine;
        LiveListener listener { testQueueSize, testPortCheckIntervalMs };
        juce::String note;             // a one-line note (why Test ended), until the next change
        SendHistory::State sendState;
        MessageListComponent messageList;

        void setUpCommands();
        void explainControls();
        void setUpTestAndStatus();
        void setTesting (bool);
        void endTest (const juce::String& noteText);
        void showMessageList (bool);
        void refreshSendState();
        void showStatus();

        WindowKeyForwarder windowKeys;   // R and F1 while the window itself holds the focus
        ControlKeys controlKeys { [this] (const juce::KeyPress& key) { return runShortcut (key); } };

        void handleKey (const juce::KeyPress&);

        void initialise();
        void mappingSessionChanged (MappingSession&) override;
        void showSession();
        void selectButton (MappableButton&);
        void drawArtwork (juce::Graphics&);

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContentComponent)
    };
}
