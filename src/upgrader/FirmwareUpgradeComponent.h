#pragma once

#include "FirmwareAcquisition.h"
#include "flashing/FlashTimings.h"
#include "flashing/UpgradeLinkOwner.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace orvex
{
    class MidiInputHandler;

    /** The firmware upgrader's five-step modal dialog: Connect (pick the controller's port),
        Erase (switch it into firmware-upgrade mode), Activate (open its upgrade port),
        Select Version or Load File (get the image) and Upgrade (flash it).
        Every step runs inside its button's click handler; the dialog refuses to close
        while one is running (see mayClose). */
    class FirmwareUpgradeComponent final : public juce::Component,
                                           public juce::Button::Listener,
                                           public UpgradeLinkOwner
    {
    public:
        static constexpr int numSteps = 5;

        /** The text the controller's ports carry while it is in firmware-upgrade mode. */
        static constexpr const char* upgradePortText = "Orvex firmware upgrade";

        /** The wizard's own pauses, in ms. The defaults are the product's; tests shorten them. */
        struct Timings
        {
            int connectWaitMs = 1000;  // per try while no MIDI input exists (5 tries)
            int eraseGapMs = 2;        // after each enter-upgrade-mode message and its lead-in
            int eraseSettleMs = 1350;  // after Erase, for the controller to restart
            int activatePauseMs = 500; // before Activate asks for the port
            int afterFlashMs = 800;
            int afterSuccessMs = 600;
            int beforeIdleMs = 300;
            int afterIdleMs = 600;
            int closeResetGapMs = 1; // between the messages of the reset sent on closing
            int closeSettleMs = 50;
        };

        FirmwareUpgradeComponent (int productId, bool useServer);
        ~FirmwareUpgradeComponent() override;

        //==============================================================================
        static juce::String getStepName (int step, bool useServer);
        static juce::String getStepInstruction (int step, bool useServer);

        /** Whether the name contains "Orvex firmware upgrade", case ignored. */
        static bool isUpgradePort (const juce::String& portName);

        /** The T key's switch: any port is accepted at Connect and Activate. Cleared
            whenever a wizard opens. */
        static bool isServiceMode() noexcept;
        static void setServiceMode (bool) noexcept;

        //==============================================================================
        /** step < 0: nothing completed, bar empty; else steps 0..step are done. */
        void setCompletedStep (int step);

        /** Enables the buttons that the current step allows: every step up to the next one. */
        void updateStepButtons();

        /** Disables (true) or enables (false) all five step buttons. */
        void setBusy (bool busy);

        /** The enclosing dialog's title: "Firmware Upgrade", or "Firmware Upgrade: " + text. */
        void setTitleStatus (const juce::String& text);

        /** False while a step (or any alert the wizard shows) is running: closing then
            would destroy the wizard under it. */
        bool mayClose() const noexcept { return activeOperations == 0; }

        //==============================================================================
        // What the flashing run reports (UpgradeLinkOwner).
        int getProductId() const override { return productId; }
        void setFlashProgress (int done, int total) override;
        void setStatusText (const juce::String& text) override;

        //==============================================================================
        int getCurrentStep() const;
        double getProgress() const;
        juce::TextButton& getStepButton (int step) { return stepButtons[(size_t)step]; }
        juce::String getStatusText() const { return statusLabel.getText(); }
        const juce::String& getDeviceName() const noexcept { return deviceName; }
        const juce::String& getUpgradePortName() const noexcept { return upgradePortName; }
        const juce::File& getFirmwareFile() const noexcept { return firmwareFile; }
        bool isUsingServer() const noexcept { return useServer; }
        int getDefaultProductId() const noexcept { return defaultProductId; }
        MidiInputHandler* getLink() const noexcept { return link.get(); }
        juce::Label& getStepHeaderLabel (int step) { return stepHeaderLabels[(size_t)step]; }
        juce::Label& getStepRowLabel (int step) { return stepRowLabels[(size_t)step]; }
        juce::Label& getStepTextLabel (int step) { return stepTextLabels[(size_t)step]; }
        juce::Label& getNoteHeaderLabel() noexcept { return noteHeaderLabel; }
        juce::Label& getNoteLabel() noexcept { return noteLabel; }
        juce::Label& getStatusLabel() noexcept { return statusLabel; }
        juce::ProgressBar& getProgressBar() noexcept { return progressBar; }

        void setTimings (const Timings& t) noexcept { timings = t; }
        void setFlashTimings (const FlashTimings&);

        /** Whether the flashing run pauses between messages; read from the system when the
            wizard opens. */
        void setPacing (bool shouldPace);

        //==============================================================================
        void paint (juce::Graphics&) override {}
        bool keyPressed (const juce::KeyPress&) override;
        void parentHierarchyChanged() override;
        void resized() override;
        void buttonClicked (juce::Button*) override;

    private:
        bool useServer;
        bool useServerAtOpen;
        int productId;
        std::array<juce::Label, numSteps> stepHeaderLabels, stepRowLabels, stepTextLabels;
        std::array<juce::TextButton, numSteps> stepButtons;
        juce::Label noteHeaderLabel, noteLabel;
        juce::Label statusLabel;
        juce::CriticalSection progressLock;
        int currentStep = -1;
        double progress = 0.0;
        juce::ProgressBar progressBar{progress};
        juce::String deviceName;
        juce::String upgradePortName;
        juce::File firmwareFile;
        const int defaultProductId;
        juce::ValueTree firmwares;
        std::unique_ptr<MidiInputHandler> link;

        FirmwareAcquisition acquisition;
        Timings timings;
        std::unique_ptr<FlashTimings> flashTimings;
        bool pacing;
        bool firmwareStepBusy = false;
        int activeOperations = 0;

        struct ScopedOperation;
        class WindowKeys;
        std::unique_ptr<WindowKeys> windowKeys;

        void connectStep();
        void eraseStep();
        void activateStep();
        void firmwareStep();
        void upgradeStep();

        MidiInputHandler& getOrCreateLink();
        void enableButton (int step, bool enabled);
        void showTitle (bool withModeMarker);
        void showUpgraderAbout();
        void sendResetToUpgradePorts();
        bool askForDevice (juce::String& chosenName, int& chosenProduct);

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FirmwareUpgradeComponent)
    };

    /** Shows the upgrade warning (when asked to) and then the wizard as a modal dialog
        centred on the component; returns the dialog's modal result, 0 when the warning
        was cancelled. */
    int runWizardDialogModal (int productId, juce::Component* centreAround, bool showWarning, bool useServer);
} // namespace orvex
