#include "FirmwareUpgradeComponent.h"

#include "UpgradeDeviceSelectComponent.h"
#include "FirmwareSelectComponent.h"
#include <core/Veltro.h>
#include <flashing/MidiInputHandler.h>
#include <upgrade/ProductCatalogue.h>

namespace zelmo::orvex
{
    namespace
    {
        const juce::String wizardTitle ("Firmware Upgrade");
        const juce::String saveReportText (juce::CharPointer_UTF8 ("Save Report\xe2\x80\xa6"));
        const juce::String deviceChooserTitle ("Choose Your Orvex Device");
        const juce::String makerWebSite ("www.orvex-audio.example");

        // Program-wide, as the T key is a switch of the upgrader rather than of one dialog.
        bool serviceMode = false;

        Dialogs::DialogOptions chooserOptions (const juce::String& title, juce::Component& content, juce::Component& centreAround)
        {
            return Dialogs::DialogOptions::fixedSize (title, &content, false, &centreAround);
        }

        /** The tooltip is also what a screen reader says about the control. */
        template <typename Control>
        void explain (Control& control, const juce::String& text)
        {
            control.setTooltip (text);
            control.setDescription (text);
        }

        void showAlert (DialogIcon icon, const juce::String& title, const juce::String& text, bool async = false,
                        const juce::String& buttonText = {})
        {
            Dialogs::get().showMessage (icon, title, text, buttonText, async);
        }
    }

    /** Counts a running step (or alert) so that the dialog is not closed under it. */
    struct FirmwareUpgradeComponent::ScopedOperation
    {
        explicit ScopedOperation (FirmwareUpgradeComponent& w) : wizard (w) { ++wizard.activeOperations; }
        ~ScopedOperation() { --wizard.activeOperations; }

        FirmwareUpgradeComponent& wizard;
    };

    /** A modal dialog takes the keyboard focus itself, so keys typed while nothing inside
        the wizard has the focus reach the window, not the wizard: pass those on. */
    class FirmwareUpgradeComponent::WindowKeys final : public juce::KeyListener
    {
    public:
        WindowKeys (FirmwareUpgradeComponent& w, juce::Component& top) : wizard (w), window (&top)
        {
            top.addKeyListener (this);
        }

        ~WindowKeys() override
        {
            if (window != nullptr)
                window->removeKeyListener (this);
        }

        bool isOn (const juce::Component& top) const noexcept { return window == &top; }

        bool keyPressed (const juce::KeyPress& key, juce::Component*) override
        {
            auto* focused = juce::Component::getCurrentlyFocusedComponent();

            // Keys typed inside the wizard have already been through its keyPressed.
            if (focused != nullptr && (focused == &wizard || wizard.isParentOf (focused)))
                return false;

            return wizard.keyPressed (key);
        }

    private:
        FirmwareUpgradeComponent& wizard;
        juce::Component::SafePointer<juce::Component> window;
    };

    //==============================================================================
    juce::String FirmwareUpgradeComponent::getStepName (int step, bool useServer)
    {
        switch (step)
        {
        case 0:
            return "Connect";
        case 1:
            return "Erase";
        case 2:
            return "Activate";
        case 3:
            return useServer ? "Select Version" : "Load File";
        case 4:
            return "Upgrade";
        default:
            return "Invalid Step";
        }
    }

    juce::String FirmwareUpgradeComponent::getStepInstruction (int step, bool useServer)
    {
        switch (step)
        {
        case 0:
            return "Please connect your Orvex device and click \"" + getStepName (0, false) + "\" button to create the connection.";
        case 1:
            return "Click \"" + getStepName (1, false) + "\" button to enter into \"Firmware upgrade mode\".";
        case 2:
            return "Click \"" + getStepName (2, false) + "\" button to activate the \"Firmware upgrade mode\".";
        case 3:
            if (useServer)
                return "Click \"Select Version\", the process will automatically search for the most up to date firmware for your device at our website.";

            return "Download the latest firmware for your device from " + makerWebSite + ", then click the \"" + getStepName (3, false) + "\" button to browse the firmware file.";
        case 4:
            return "Click \"" + getStepName (4, false) + "\" to start the file upload process.";
        default:
            return {};
        }
    }

    juce::String FirmwareUpgradeComponent::getStepTooltip (int step, bool useServer)
    {
        switch (step)
        {
        case 0:
            return "Choose the controller's MIDI port; its model is recognised from the port's name";
        case 1:
            return "Erase switches the controller into its firmware-upgrade mode; nothing is erased until Upgrade";
        case 2:
            return "Choose and open the port the controller shows in its firmware-upgrade mode (\""
                   + juce::String (UpgradeSession::upgradePortText) + "\")";
        case 3:
            if (useServer)
                return "Fetch the list of firmware for your model from the maker's server, choose a version and download it";

            return "Choose a firmware file (.bin) that you downloaded for your model";
        case 4:
            return "Write the firmware to the controller; leave it plugged in until the wizard says it is done";
        default:
            return {};
        }
    }

    juce::String FirmwareUpgradeComponent::describeCompletedStep (int step) const
    {
        switch (step)
        {
        case 0:
            // What this computer last installed on the unit says more than that it is there.
            if (const auto installed = session.getLastInstalled())
                return installed->describe();

            return "Connected: " + getProductName (session.getProductId()) + " on " + session.getDeviceName();
        case 1:
            return "Erase sent: the controller is switching to its firmware-upgrade mode";
        case 2:
            return "Upgrade port open: " + session.getUpgradePortName();
        case 3:
            if (auto* link = session.getLink())
                return "Firmware ready: " + juce::String ((int) link->getFirmwareSize()) + " bytes";

            return "Firmware ready";
        default:
            return {};
        }
    }

    juce::String FirmwareUpgradeComponent::describeBytesWritten (const juce::String& phase, int done, int size)
    {
        const auto written = phase == "Installing..." ? juce::jlimit (0, size, done) : phase == "Resetting..." ? size : 0;
        return juce::String (written) + " of " + juce::String (size) + " bytes written";
    }

    void FirmwareUpgradeComponent::showFlashProgress (int done)
    {
        auto* link = session.getLink();

        if (link == nullptr)
            return;

        const auto bytes = describeBytesWritten (flashPhase, done, (int) link->getFirmwareSize());

        progressBar.setTextToDisplay (bytes);
        statusLabel.setText (flashPhase.isEmpty() ? bytes : flashPhase + " " + bytes, juce::dontSendNotification);
    }

    bool FirmwareUpgradeComponent::isServiceMode() noexcept { return serviceMode; }
    void FirmwareUpgradeComponent::setServiceMode (bool on) noexcept { serviceMode = on; }

    //==============================================================================
    FirmwareUpgradeComponent::FirmwareUpgradeComponent (int productIdToUse, bool useServerToUse)
        : session (productIdToUse),
          useServer (useServerToUse),
          useServerAtOpen (useServerToUse)
    {
        session.setRemembersInstalls (true);

        session.onProgressChanged = [this]
        {
            progress = session.getProgress();
            updateStepButtons();
        };
        session.onStatusText = [this] (const juce::String& text)
        {
            flashPhase = text;
            setStatusText (text);
        };
        session.onFlashProgress = [this] (int done, int) { showFlashProgress (done); };
        session.onDownloadProgress = [this] (juce::int64 received, juce::int64 total)
        { setStatusText (UpgradeSession::describeDownload (received, total)); };

        statusLabel.setText ("Upgrade Progress", juce::dontSendNotification);
        statusLabel.setJustificationType (juce::Justification::centred);
        addAndMakeVisible (statusLabel);

        progressBar.setPercentageDisplay (true);
        progressBar.setColour (juce::ProgressBar::foregroundColourId, juce::Colour (0xff87ceeb));
        explain (progressBar, "How far the upgrade has come: a fifth for each finished step; during Upgrade, the bytes written");
        explain (statusLabel, "What the last step did, or what the running one is doing");
        addAndMakeVisible (progressBar);

        for (int i = 0; i < numSteps; ++i)
        {
            const auto index = (size_t)i;
            const auto stepText = "Step " + juce::String (i + 1);

            stepHeaderLabels[index].setText (stepText, juce::dontSendNotification);
            stepHeaderLabels[index].setJustificationType (juce::Justification::centred);

            stepRowLabels[index].setText (stepText + ":", juce::dontSendNotification);
            stepRowLabels[index].setJustificationType (juce::Justification::topLeft);

            stepTextLabels[index].setText (getStepInstruction (i, useServer), juce::dontSendNotification);
            stepTextLabels[index].setJustificationType (juce::Justification::topLeft);
            stepTextLabels[index].setMinimumHorizontalScale (1.0f);

            stepButtons[index].setButtonText (getStepName (i, useServer));
            explain (stepButtons[index], getStepTooltip (i, useServer));
            stepButtons[index].onClick = [this, i] { runStep (i); };

            addAndMakeVisible (stepHeaderLabels[index]);
            addAndMakeVisible (stepButtons[index]);
            addAndMakeVisible (stepRowLabels[index]);
            addAndMakeVisible (stepTextLabels[index]);
        }

        // Shown only while a download runs.
        cancelButton.onClick = [this] { session.cancel(); };
        explain (cancelButton, "Stop the download; the controller stays in its firmware-upgrade mode");
        addChildComponent (cancelButton);

        fromFileButton.setButtonText (juce::String (juce::CharPointer_UTF8 ("From File\xe2\x80\xa6")));
        fromFileButton.onClick = [this] { runStep ((int) UpgradeSession::Step::image, true); };
        explain (fromFileButton, "Choose a firmware file (.bin) on this computer in place of the maker's server");
        addAndMakeVisible (fromFileButton);

        closeButton.onClick = [this]
        {
            if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
                dialog->closeButtonPressed();
        };
        explain (closeButton, "Close the wizard: the upgrade is done");
        addChildComponent (closeButton);

        noteHeaderLabel.setText ("Note:", juce::dontSendNotification);
        noteHeaderLabel.setJustificationType (juce::Justification::topLeft);
        noteLabel.setText ("If your connected Orvex product model name does not appear on the pull-down menu, "
                           "select \"USB Audio Device\" as the MIDI In/Out device",
                           juce::dontSendNotification);
        noteLabel.setJustificationType (juce::Justification::topLeft);

        // The note's advice is for other systems; here the controller's port has its own name.
        explain (noteLabel, "On this computer the controller's port carries its own name (\"V-Larno MIDI 1\"); "
                            "if it is missing, plug the controller in directly and click Connect again");
        addAndMakeVisible (noteHeaderLabel);
        addAndMakeVisible (noteLabel);

        for (auto* label : getChildren())
            if (auto* l = dynamic_cast<juce::Label*> (label))
                l->setColour (juce::Label::textColourId, juce::Colours::black);

        // Keys (T, M, F1) must reach the wizard even while every step button is disabled. Tab
        // goes round its own buttons (the wizard, which wants the focus too, never in the round).
        setWantsKeyboardFocus (true);
        setFocusContainerType (FocusContainerType::keyboardFocusContainer);

        for (auto& button : stepButtons)
            keys.addButtons ({ &button });

        keys.addButtons ({ &fromFileButton, &closeButton });

        updateStepButtons();
        setSize (514, 464);
    }

    FirmwareUpgradeComponent::~FirmwareUpgradeComponent()
    {
        // A focused step button, destroyed after the ones behind it, would hand the focus back
        // here, and focusGained would then look at buttons already gone.
        giveAwayKeyboardFocus();
        windowKeys.reset();
        session.onProgressChanged = nullptr;
        session.onStatusText = nullptr;
        session.onFlashProgress = nullptr;
        session.onDownloadProgress = nullptr;

        // A controller left in its bootloader (a run that failed, or a wizard closed after
        // Erase) is told to restart into its firmware. No loop turns here: the window that
        // held the wizard is going.
        session.resetUpgradePorts (false);
    }

    //==============================================================================
    void FirmwareUpgradeComponent::updateStepButtons()
    {
        for (int i = 0; i < numSteps; ++i)
            stepButtons[(size_t) i].setEnabled (session.isStepEnabled (i));

        closeButton.setVisible (session.isFinished());
        fromFileButton.setVisible (useServer);
        fromFileButton.setEnabled (session.isStepEnabled ((int) UpgradeSession::Step::image));
    }

    void FirmwareUpgradeComponent::showStepTexts()
    {
        // Each step's button says what it does: the M key changes what step 4 does.
        stepButtons[3].setButtonText (getStepName (3, useServer));
        stepTextLabels[3].setText (getStepInstruction (3, useServer), juce::dontSendNotification);
        updateStepButtons();
    }

    juce::TextButton* FirmwareUpgradeComponent::getNextStepButton()
    {
        for (int i = numSteps; --i >= 0;)
            if (stepButtons[(size_t) i].isEnabled())
                return &stepButtons[(size_t) i];

        // Once finished, what is left to press is Close.
        return closeButton.isVisible() ? &closeButton : nullptr;
    }

    void FirmwareUpgradeComponent::focusNextStep()
    {
        // Never from under a chooser or an alert: the focus would pull this window in front of it.
        if (! isShowing() || isCurrentlyBlockedByAnotherModalComponent())
            return;

        if (auto* next = getNextStepButton())
            next->grabKeyboardFocus();
    }

    void FirmwareUpgradeComponent::focusGained (FocusChangeType)
    {
        if (hasKeyboardFocus (false))
            focusNextStep();
    }

    void FirmwareUpgradeComponent::setTitleStatus (const juce::String& text)
    {
        setWindowTitle (text.isEmpty() ? wizardTitle : wizardTitle + ": " + text);
    }

    void FirmwareUpgradeComponent::showTitle (bool withModeMarker)
    {
        auto title = wizardTitle;

        if (serviceMode)
            title << ".";

        if (withModeMarker && ! useServer)
            title << " [M]";

        setWindowTitle (title);
    }

    void FirmwareUpgradeComponent::setWindowTitle (const juce::String& title)
    {
        if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
            dialog->setName (title);
        else if (auto* window = findParentComponentOfClass<juce::DocumentWindow>())
            window->setName (title);
    }

    void FirmwareUpgradeComponent::setStatusText (const juce::String& text)
    {
        statusLabel.setText (text, juce::dontSendNotification);
    }

    //==============================================================================
    void FirmwareUpgradeComponent::resized()
    {
        const auto w = getWidth();

        statusLabel.setBounds (0, 10, w, 20);
        progressBar.setBounds (40, 36, w - 80, 24);
        cancelButton.setBounds (w - 90, 8, 80, 24);
        closeButton.setBounds (cancelButton.getBounds());

        const auto y1 = progressBar.getBottom() + 6;
        const auto x0 = w / 2 - 480 / 2;

        for (int j = 0; j < numSteps; ++j)
        {
            const auto x = x0 + 96 * j;
            stepHeaderLabels[(size_t)j].setBounds (x, y1, 90, 20);
            stepButtons[(size_t)j].setBounds (x, y1 + 26, 90, 20);
        }

        auto y = stepButtons[0].getBottom() + 18;

        const std::array<std::pair<juce::Label*, juce::Label*>, 6> rows{{
            {&stepRowLabels[0], &stepTextLabels[0]},
            {&noteHeaderLabel, &noteLabel},
            {&stepRowLabels[1], &stepTextLabels[1]},
            {&stepRowLabels[2], &stepTextLabels[2]},
            {&stepRowLabels[3], &stepTextLabels[3]},
            {&stepRowLabels[4], &stepTextLabels[4]},
        }};

        for (const auto& [left, right] : rows)
        {
            left->setBounds (x0, y, 70, 20);
            right->setBounds (x0 + 76, y, w - left->getRight() - 20, 50);
            y = right->getBottom() + 6;
        }

        // "From File…" at the end of step 4's row, its text beside it.
        auto& imageRow = stepTextLabels[3];
        fromFileButton.setBounds (imageRow.getRight() - 90, imageRow.getY(), 90, 20);
        imageRow.setSize (imageRow.getWidth() - 96, imageRow.getHeight());
    }

    bool FirmwareUpgradeComponent::keyPressed (const juce::KeyPress& key)
    {
        const auto code = juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key.getKeyCode());
        const auto mods = key.getModifiers();

        // Shift only changes the letter's case; with Ctrl, Alt or Cmd it is another shortcut.
        const auto plain = ! (mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown());

        if (key.isKeyCode (juce::KeyPress::F1Key))
        {
            // A modal box opened inside a running step would hold up its waits until it is
            // dismissed, long enough for the flashing run to time out.
            if (activeOperations == 0)
                showUpgraderAbout();
        }
        else if (plain && code == 'T')
        {
            serviceMode = ! serviceMode;
            showTitle (false);
        }
        else if (plain && code == 'M')
        {
            useServer = ! useServer;
            showTitle (true);
            showStepTexts();
        }

        // Every key goes on to the dialog, so that Escape closes it.
        return false;
    }

    void FirmwareUpgradeComponent::parentHierarchyChanged()
    {
        auto* top = getTopLevelComponent();

        if (top == this)
            windowKeys.reset();
        else if (windowKeys == nullptr || ! windowKeys->isOn (*top))
            windowKeys = std::make_unique<WindowKeys> (*this, *top);
    }

    void FirmwareUpgradeComponent::showUpgraderAbout()
    {
        const ScopedOperation operation (*this);
        showAlert (DialogIcon::NoIcon,
                   "\n \nOrvex Firmware Upgrader\n\nV1.28  Build " + juce::String ("6a").toUpperCase(),
                   "Copyright (c) Orvex. All rights reserved.");
    }

    void FirmwareUpgradeComponent::show (const UpgradeSession::Notice& notice)
    {
        if (notice.shown && notice.text.isNotEmpty())
            showAlert (notice.icon, notice.title, notice.detail.isEmpty() ? notice.text : notice.text + "\n" + notice.detail,
                       notice.async, notice.buttonText);
    }

    //==============================================================================
    void FirmwareUpgradeComponent::runStep (int step, bool fromFile)
    {
        // The session says which steps may start: a click queued before a button was
        // disabled, or one sent past it, must not start a step out of turn, or a second step
        // inside the first one's waits.
        const ScopedOperation operation (*this);

        {
            const UpgradeSession::ScopedStep running (session, step);

            if (! running.started())
                return;

            switch (step)
            {
            case 0: connectStep(); break;
            case 1: eraseStep(); break;
            case 2: activateStep(); break;
            case 3: firmwareStep (fromFile); break;
            case 4: upgradeStep(); break;
            default: break;
            }
        }

        updateStepButtons();

        // The bar shows its percentage again; the status line says what the step did.
        flashPhase.clear();
        progressBar.setTextToDisplay ({});

        if (session.getCompletedStep() == step)
            if (const auto done = describeCompletedStep (step); done.isNotEmpty())
                setStatusText (done);

        focusNextStep();
    }

    bool FirmwareUpgradeComponent::askForDevice (std::vector<PortChoice> choices, MidiPortInfo& chosen)
    {
        UpgradeDeviceSelectComponent chooser (std::move (choices));

        if (Dialogs::get().runModalDialog (chooserOptions (deviceChooserTitle, chooser, *this)) != 1)
            return false;

        chosen = chooser.getChosenPort();
        return true;
    }

    void FirmwareUpgradeComponent::connectStep()
    {
        useServer = useServerAtOpen;
        showStepTexts();
        session.startConnect ([this] (int n) { setTitleStatus ("(" + juce::String (n) + ")"); });

        MidiPortInfo chosen;

        if (! askForDevice (getMidiPortChoices (false), chosen))
        {
            setTitleStatus ({});
            return;
        }

        const auto outcome = session.connect (chosen, serviceMode);

        if (! outcome.ok)
        {
            show (outcome.notice);
            return;
        }

        setTitleStatus (getProductName (session.getProductId()));
    }

    void FirmwareUpgradeComponent::eraseStep()
    {
        show (session.enterUpgradeMode().notice);
    }

    void FirmwareUpgradeComponent::activateStep()
    {
        session.startActivate();

        MidiPortInfo chosen;

        if (! askForDevice (session.getActivateChoices(), chosen))
        {
            session.cancelActivate();
            return;
        }

        show (session.activate (chosen, serviceMode).notice);
    }

    void FirmwareUpgradeComponent::firmwareStep (bool fromFile)
    {
        session.startImageStep();

        if (useServer && ! fromFile)
        {
            const auto fetched = session.fetchIndex();

            if (session.getFirmwares().getNumChildren() > 0)
            {
                if (! fetched.ok)
                {
                    show (fetched.notice);
                    return;
                }

                juce::URL url;
                juce::String label;

                {
                    FirmwareSelectComponent chooser (session.getFirmwares());

                    if (Dialogs::get().runModalDialog (chooserOptions ("Firmware Version", chooser, *this)) != 1)
                        return;

                    url = chooser.getSelectedFirmwareUrl();
                    label = chooser.getSelectedFirmwareLabel();
                }

                downloadImage (url, label);
                return;
            }
        }

        loadImageFromFile();
    }

    void FirmwareUpgradeComponent::loadImageFromFile()
    {
        auto* veltro = Veltro::getInstance();
        const auto start = session.getFirmwareChooserStart (veltro != nullptr ? veltro->getLastFirmwareFolder() : juce::File());
        const auto chosen = Dialogs::get().browseForFileToOpen ("Choose The Firmware File", start, "*.bin");

        if (chosen == juce::File())
            return;

        if (veltro != nullptr)
            veltro->setLastFirmwareFolder (chosen.getParentDirectory());

        show (session.loadImage (chosen).notice);
    }

    void FirmwareUpgradeComponent::downloadImage (const juce::URL& url, const juce::String& label)
    {
        const auto statusBefore = getStatusText();
        cancelButton.setVisible (true);

        const auto outcome = session.download (url, label);

        cancelButton.setVisible (false);
        setStatusText (statusBefore);
        show (outcome.notice);
    }

    void FirmwareUpgradeComponent::saveReport()
    {
        const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
        const auto file = Dialogs::get().browseForFileToSave ("Save Report", documents.getChildFile ("zelmo-upgrade-report.txt"), "*.txt", true);

        if (file == juce::File())
            return;

        if (const auto written = session.getTranscript().writeTo (file); written.failed())
            showAlert (DialogIcon::WarningIcon, "Save Report", "Could not save the report\n" + written.getErrorMessage(), false, "OK");
    }

    void FirmwareUpgradeComponent::upgradeStep()
    {
        const auto outcome = session.flash();
        setStatusText (wizardTitle);

        // The controller sits in its bootloader: another run on the same link beats a power
        // cycle and the five steps from the start.
        if (outcome.canRetry)
        {
            // "Save Report..." keeps the question open: the report first, then the choice.
            int choice;

            while ((choice = Dialogs::get().askThreeWay (outcome.notice.icon, outcome.notice.title,
                                                         outcome.notice.text + "\n\n" + UpgradeSession::retryQuestion,
                                                         "Try Again", saveReportText, "Start Over")) == 2)
                saveReport();

            if (choice == 1)
            {
                const auto retry = session.retryOnSameLink();

                if (retry.ok)
                    return;

                show (retry.notice);
            }
        }
        else if (outcome.ok)
        {
            // The unit may come back with its factory mapping: the box offers to put it back.
            const auto& notice = outcome.notice;
            const auto again = Dialogs::get().askOkCancel (notice.icon, notice.title, notice.text + "\n" + notice.detail,
                                                           "Send Mapping Again", "OK");
            session.finishUpgrade (true);
            setStatusText (wizardTitle);

            if (again)
                sendMappingAgain();

            return;
        }
        else
        {
            show (outcome.notice);
        }

        session.finishUpgrade (outcome.ok);
        setStatusText (wizardTitle);
    }

    void FirmwareUpgradeComponent::sendMappingAgain()
    {
        setStatusText ("Waiting for " + session.getDeviceName() + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6")));

        // Through Veltro, as "Send Data" goes: the editor's configuration, kept in its history.
        const auto sent = session.resendMapping ([] (const MidiPortInfo& output)
                                                 {
            auto* veltro = Veltro::getInstance();

            if (veltro == nullptr)
                return juce::Result::fail ("No mapping to send");

            veltro->getSession().setPort (output);
            return veltro->sendMapping(); });

        setStatusText (wizardTitle);
        auto notice = sent.notice;
        notice.async = sent.ok;   // "Done!" as the editor shows it
        show (notice);
    }

    //==============================================================================
    int runWizardDialogModal (int productId, juce::Component* centreAround, bool showWarning, bool useServer)
    {
        FirmwareUpgradeComponent::setServiceMode (false);

        if (showWarning && ! Dialogs::get().askOkCancel (DialogIcon::InfoIcon, "Firmware Upgrader about to start",
                                                         "\n* IMPORTANT WARNING! *\n\nFAILURE TO FOLLOW THESE INSTRUCTIONS COULD DAMAGE YOUR DEVICE!!\n\n"
                                                         "- Connect ONLY the device you want to update\n"
                                                         "- Make sure the power supply is connected (if any)\n"
                                                         "- Connect device directly to computer (no hub)\n"
                                                         "- Do not touch device during firmware update",
                                                         "OK", "Cancel"))
            return 0;

        auto* wizard = new FirmwareUpgradeComponent (productId, useServer);
        juce::Component::SafePointer<FirmwareUpgradeComponent> safeWizard (wizard);

        auto options = Dialogs::DialogOptions::fixedSize (wizardTitle, wizard, true, centreAround);
        options.mayClose = [safeWizard]
        { return safeWizard == nullptr || safeWizard->mayClose(); };

        return Dialogs::get().runModalDialog (options);
    }
}
