#pragma once

#include "UpgradeQuestions.h"
#include "UpgradeProgressDisplay.h"
#include "UpgradeStepControls.h"
#include "UpgradeStepTexts.h"
#include <dialogs/DialogKeys.h>
#include <upgrade/UpgradeSession.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace zelmo::orvex
{
    class MidiInputHandler;
    class WizardWindowKeys;

    /** The firmware upgrader's five-step modal dialog, a view of an UpgradeSession: Connect
        (pick the controller's port), Erase (switch it into firmware-upgrade mode), Activate
        (open its upgrade port), Select Version or Load File (get the image) and Upgrade
        (flash it). While a step runs every step button is disabled and the dialog refuses
        to close (see mayClose); the session's waits keep the window painting. */
    class FirmwareUpgradeComponent final : public juce::Component
    {
    public:
        static constexpr int numSteps = UpgradeSession::numSteps;
        using Timings = UpgradeSession::Timings;

        FirmwareUpgradeComponent (int productId, bool useServer);
        ~FirmwareUpgradeComponent() override;

        //==============================================================================
        static juce::String getStepName (int step, bool useServer) { return UpgradeStepTexts::getName (step, useServer); }
        static juce::String getStepInstruction (int step, bool useServer) { return UpgradeStepTexts::getInstruction (step, useServer); }
        static juce::String getStepTooltip (int step, bool useServer) { return UpgradeStepTexts::getTooltip (step, useServer); }
        juce::String describeCompletedStep (int step) const { return UpgradeStepTexts::describeCompletedStep (step, session); }

        static juce::String describeBytesWritten (const juce::String& phase, int done, int size)
        {
            return UpgradeStepTexts::describeBytesWritten (phase, done, size);
        }

        /** Whether the name contains "Orvex firmware upgrade", case ignored. */
        static bool isUpgradePort (const juce::String& portName) { return UpgradeSession::isUpgradePort (portName); }

        /** The T key's switch: any port is accepted at Connect and Activate. Cleared
            whenever a wizard opens. */
        static bool isServiceMode() noexcept;
        static void setServiceMode (bool) noexcept;

        //==============================================================================
        /** step < 0: nothing completed, bar empty; else steps 0..step are done. */
        void setCompletedStep (int step) { session.setCompletedStep (step); }

        /** Enables the buttons of the steps the session allows now. */
        void updateStepButtons();

        /** The enclosing dialog's title: "Firmware Upgrade", or "Firmware Upgrade: " + text. */
        void setTitleStatus (const juce::String& text);

        /** False while a step (or any alert the wizard shows) is running: closing then
            would destroy the wizard under it. */
        bool mayClose() const noexcept { return activeOperations == 0; }

        //==============================================================================
        int getProductId() const { return session.getProductId(); }
        void setFlashProgress (int done, int total) { session.setFlashProgress (done, total); }
        void setStatusText (const juce::String& text);

        int getCurrentStep() const { return session.getCompletedStep(); }
        double getProgress() const { return session.getProgress(); }
        juce::TextButton& getStepButton (int step) { return steps.getButton (step); }
        juce::TextButton& getCancelButton() noexcept { return cancelButton; }
        juce::TextButton& getCloseButton() noexcept { return closeButton; }
        juce::TextButton& getFromFileButton() noexcept { return fromFileButton; }
        juce::String getStatusText() const { return progressDisplay.getStatusText(); }
        const juce::String& getDeviceName() const noexcept { return session.getDeviceName(); }
        const juce::String& getUpgradePortName() const noexcept { return session.getUpgradePortName(); }
        const juce::File& getFirmwareFile() const noexcept { return session.getFirmwareFile(); }
        bool isUsingServer() const noexcept { return useServer; }
        int getDefaultProductId() const noexcept { return session.getDefaultProductId(); }
        MidiInputHandler* getLink() const noexcept { return session.getLink(); }
        juce::Label& getStepHeaderLabel (int step) { return steps.getHeaderLabel (step); }
        juce::Label& getStepRowLabel (int step) { return steps.getRowLabel (step); }
        juce::Label& getStepTextLabel (int step) { return steps.getTextLabel (step); }
        juce::Label& getNoteHeaderLabel() noexcept { return noteHeaderLabel; }
        juce::Label& getNoteLabel() noexcept { return noteLabel; }
        juce::Label& getStatusLabel() noexcept { return progressDisplay.getStatusLabel(); }
        juce::ProgressBar& getProgressBar() noexcept { return progressDisplay.getProgressBar(); }

        void setTimings (const Timings& t) noexcept { session.setTimings (t); }
        void setFlashTimings (const FlashTimings& t) { session.setFlashTimings (t); }

        /** Whether the flashing run pauses between messages; read from the system when the
            wizard opens. */
        void setPacing (bool shouldPace) { session.setPacing (shouldPace); }

        //==============================================================================
        void paint (juce::Graphics&) override {}
        bool keyPressed (const juce::KeyPress&) override;
        void parentHierarchyChanged() override;
        void resized() override;

        /** The wizard passes the focus on to the step button that can be pressed next. */
        void focusGained (FocusChangeType) override;

        /** The highest enabled step button: the one a user presses next; null while a step runs. */
        juce::TextButton* getNextStepButton();

    private:
        UpgradeSession session;
        bool useServer;
        bool useServerAtOpen;
        UpgradeProgressDisplay progressDisplay;
        UpgradeStepControls steps;
        juce::Label noteHeaderLabel, noteLabel;
        juce::TextButton cancelButton { "Cancel" };
        juce::TextButton closeButton { "Close" };   // shown once an upgrade has finished
        juce::TextButton fromFileButton;            // step 4 from a file, beside the server's "Select Version"

        int activeOperations = 0;
        DialogKeys keys;

        void showFlashProgress (int done);

        struct ScopedOperation;
        std::unique_ptr<WizardWindowKeys> windowKeys;
        UpgradeQuestions questions { *this };

        void runStep (int step, bool fromFile = false);
        void focusNextStep();
        void connectStep();
        void eraseStep();
        void activateStep();
        void firmwareStep (bool fromFile = false);
        void loadImageFromFile();
        void showStepTexts();
        void downloadImage (const juce::URL&, const juce::String& label);
        void upgradeStep();
        void sendMappingAgain();

        void show (const UpgradeSession::Notice&);
        void showTitle (bool withModeMarker);
        void setWindowTitle (const juce::String&);
        void showUpgraderAbout();

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FirmwareUpgradeComponent)
    };

    /** Shows the upgrade warning (when asked to) and then the wizard as a modal dialog
        centred on the component; returns the dialog's modal result, 0 when the warning
        was cancelled. */
    int runWizardDialogModal (int productId, juce::Component* centreAround, bool showWarning, bool useServer);
}
