/*
 * Walks the user through five firmware upgrade steps and leaves the device work to an
 * UpgradeSession. A button click goes to runStep, which asks the session whether the step may
 * start, runs it and refreshes the buttons. The session reports progress and status through
 * callbacks set in the constructor and cleared in the destructor. The steps open modal choosers
 * and alerts through Dialogs, and a count of running operations guards against closing the wizard
 * meanwhile. runWizardDialogModal wraps it all in a modal dialog.
 */
#include "FirmwareUpgradeComponent.h"

#include "UpgradeDeviceSelectComponent.h"
#include "FirmwareSelectComponent.h"
#include <upgrade/ProductCatalogue.h>

namespace zelmo::orvex
{
    namespace
    {
        const juce::String wizardTitle ("Firmware Upgrade");
        const juce::String deviceChooserTitle ("Choose Your Orvex Device");
        const juce::String makerWebSite ("www.orvex-audio.example");

        // Program-wide, as the T key is a switch of the upgrader rather than of one dialog.
        bool serviceMode = false;

        Dialogs::DialogOptions chooserOptions (const juce::String& title, juce::Component& content, juce::Component& centreAround)
        {
            Dialogs::DialogOptions options;
            options.title = title;
            options.content = &content;
            // The choosers are local variables of the callers, which read the user's choice from
            // them after the dialog has ended, so the dialog must not delete them.
            options.contentOwned = false;
            options.centreAround = &centreAround;
            options.escapeKeyCloses = true;
            options.nativeTitleBar = true;
            options.resizable = false;
            options.cornerResizer = false;
            return options;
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
        // A count is used because operations can nest: a click that runStep turns down during
        // another step raises it from 1 to 2 and back to 1, and the outer step stays guarded.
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
            // The SafePointer becomes null if the window is deleted first, and there is then no
            // listener left to remove.
            if (window != nullptr)
                window->removeKeyListener (this);
        }

        bool isOn (const juce::Component& top) const noexcept { return window == &top; }

        bool keyPressed (const juce::KeyPress& key, juce::Component*) override
        {
            // The focused component may be null, or may be the window itself or something else
            // outside the wizard; in those cases the key is handed over.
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
        // Steps count from 0 here while the labels show them from 1, so step 3 appears as "Step
        // 4". It is also the one step whose name depends on useServer.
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
            // The quoted name comes from getStepName, so the instruction and the button caption
            // cannot drift apart.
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

    // connectStep and activateStep read this flag when they call the session, so a press of T
    // between the two affects the later one alone.
    bool FirmwareUpgradeComponent::isServiceMode() noexcept { return serviceMode; }
    void FirmwareUpgradeComponent::setServiceMode (bool on) noexcept { serviceMode = on; }

    //==============================================================================
    FirmwareUpgradeComponent::FirmwareUpgradeComponent (int productIdToUse, bool useServerToUse)
        : session (productIdToUse),
          useServer (useServerToUse),
          useServerAtOpen (useServerToUse)
    {
        // These callbacks capture this, so they must be cleared before the wizard goes; the
        // destructor does that.
        session.onProgressChanged = [this]
        {
            progress = session.getProgress();
            updateStepButtons();
        };
        session.onStatusText = [this] (const juce::String& text) { setStatusText (text); };
        session.onDownloadProgress = [this] (juce::int64 received, juce::int64 total)
        { setStatusText (UpgradeSession::describeDownload (received, total)); };

        statusLabel.setText ("Upgrade Progress", juce::dontSendNotification);
        statusLabel.setJustificationType (juce::Justification::centred);
        addAndMakeVisible (statusLabel);

        progressBar.setPercentageDisplay (true);
        progressBar.setColour (juce::ProgressBar::foregroundColourId, juce::Colour (0xff87ceeb));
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
            // A minimum scale of 1 keeps JUCE from squeezing the letters to fit a long
            // instruction.
            stepTextLabels[index].setMinimumHorizontalScale (1.0f);

            stepButtons[index].setButtonText (getStepName (i, useServer));
            // The index is captured by value, since the loop variable is gone by the time a click
            // arrives.
            stepButtons[index].onClick = [this, i] { runStep (i); };

            addAndMakeVisible (stepHeaderLabels[index]);
            addAndMakeVisible (stepButtons[index]);
            addAndMakeVisible (stepRowLabels[index]);
            addAndMakeVisible (stepTextLabels[index]);
        }

        // Shown only while a download runs.
        cancelButton.onClick = [this] { session.cancel(); };
        addChildComponent (cancelButton);

        noteHeaderLabel.setText ("Note:", juce::dontSendNotification);
        noteHeaderLabel.setJustificationType (juce::Justification::topLeft);
        noteLabel.setText ("If your connected Orvex product model name does not appear on the pull-down menu, "
                           "select \"USB Audio Device\" as the MIDI In/Out device",
                           juce::dontSendNotification);
        noteLabel.setJustificationType (juce::Justification::topLeft);
        addAndMakeVisible (noteHeaderLabel);
        addAndMakeVisible (noteLabel);

        // This must come after the labels have been added, because it finds them among the
        // children; one added later would keep its default text colour. The cast skips the buttons
        // and the progress bar.
        for (auto* label : getChildren())
            if (auto* l = dynamic_cast<juce::Label*> (label))
                l->setColour (juce::Label::textColourId, juce::Colours::black);

        // Keys (T, M, F1) must reach the wizard even while every step button is disabled.
        setWantsKeyboardFocus (true);

        // The buttons start out enabled by default, so the session's view has to be applied once
        // before the first click.
        updateStepButtons();
        setSize (514, 464);
    }

    FirmwareUpgradeComponent::~FirmwareUpgradeComponent()
    {
        // The order matters: first the window stops passing keys on, then the session loses its
        // callbacks, so that nothing done by the port reset below can call into a wizard that is
        // being destroyed.
        windowKeys.reset();
        session.onProgressChanged = nullptr;
        session.onStatusText = nullptr;
        session.onDownloadProgress = nullptr;

        // A controller left in its bootloader (a run that failed, or a wizard closed after
        // Erase) is told to restart into its firmware. No loop turns here: the window that
        // held the wizard is going.
        session.resetUpgradePorts (false);
    }

    //==============================================================================
    void FirmwareUpgradeComponent::updateStepButtons()
    {
        // The session alone decides which steps are open; the buttons hold no rule of their own.
        for (int i = 0; i < numSteps; ++i)
            stepButtons[(size_t) i].setEnabled (session.isStepEnabled (i));
    }

    void FirmwareUpgradeComponent::setBusy (bool busy)
    {
        for (auto& button : stepButtons)
            button.setEnabled (! busy);
    }

    void FirmwareUpgradeComponent::setTitleStatus (const juce::String& text)
    {
        // An empty text brings back the bare title; "(3)" gives "Firmware Upgrade: (3)".
        setWindowTitle (text.isEmpty() ? wizardTitle : wizardTitle + ": " + text);
    }

    void FirmwareUpgradeComponent::showTitle (bool withModeMarker)
    {
        // The title is rebuilt from the constant each time, so markers do not pile up. With
        // service mode on, the server off and the marker asked for, it reads "Firmware Upgrade.
        // [M]".
        auto title = wizardTitle;

        if (serviceMode)
            title << ".";

        if (withModeMarker && ! useServer)
            title << " [M]";

        setWindowTitle (title);
    }

    void FirmwareUpgradeComponent::setWindowTitle (const juce::String& title)
    {
        // Without such a parent, for example before the wizard has been put in a window, the title
        // is dropped.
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

        const auto y1 = progressBar.getBottom() + 6;
        // At the width of 514 set in the constructor the five columns start at 17, 113, 209, 305
        // and 401, each 90 wide with a gap of 6, and the last ends at 491.
        const auto x0 = w / 2 - 480 / 2;

        for (int j = 0; j < numSteps; ++j)
        {
            const auto x = x0 + 96 * j;
            stepHeaderLabels[(size_t)j].setBounds (x, y1, 90, 20);
            stepButtons[(size_t)j].setBounds (x, y1 + 26, 90, 20);
        }

        auto y = stepButtons[0].getBottom() + 18;

        // The note sits directly below step 1, the step where the user first picks a device.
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
            // At the constructor's size the rows start at 130 and advance by 56, so the sixth ends
            // at 460, just inside the height of 464. A taller row or another one needs a larger
            // setSize.
            right->setBounds (x0 + 76, y, w - left->getRight() - 20, 50);
            y = right->getBottom() + 6;
        }
    }

    bool FirmwareUpgradeComponent::keyPressed (const juce::KeyPress& key)
    {
        // The key code is brought to upper case so that one comparison covers both "t" and "T".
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
            // firmwareStep reads this flag when it starts, so the key matters until then; running
            // Connect again puts back the value the wizard was opened with.
            useServer = ! useServer;
            showTitle (true);
        }

        // Every key goes on to the dialog, so that Escape closes it.
        return false;
    }

    void FirmwareUpgradeComponent::parentHierarchyChanged()
    {
        // JUCE calls this when the wizard or one of its ancestors gets another parent. With no
        // parent the top-level component is the wizard itself, and it needs no forwarding.
        // Otherwise the listener is replaced only if the top-level window is a different one, so
        // moves within a window leave it alone.
        auto* top = getTopLevelComponent();

        if (top == this)
            windowKeys.reset();
        else if (windowKeys == nullptr || ! windowKeys->isOn (*top))
            windowKeys = std::make_unique<WindowKeys> (*this, *top);
    }

    void FirmwareUpgradeComponent::showUpgraderAbout()
    {
        // The count stays raised until the alert call returns, so an F1 that arrives in the
        // meantime is ignored.
        const ScopedOperation operation (*this);
        showAlert (DialogIcon::NoIcon,
                   "\n \nOrvex Firmware Upgrader\n\nV1.28  Build " + juce::String ("6a").toUpperCase(),
                   "Copyright (c) Orvex. All rights reserved.");
    }

    void FirmwareUpgradeComponent::show (const UpgradeSession::Notice& notice)
    {
        // Steps can pass on their notice without checking the outcome: one that is marked as not
        // shown, or has no text, opens nothing. A detail goes on a new line under the text.
        if (notice.shown && notice.text.isNotEmpty())
            showAlert (notice.icon, notice.title, notice.detail.isEmpty() ? notice.text : notice.text + "\n" + notice.detail,
                       notice.async, notice.buttonText);
    }

    //==============================================================================
    void FirmwareUpgradeComponent::runStep (int step)
    {
        // The session says which steps may start: a click queued before a button was
        // disabled, or one sent past it, must not start a step out of turn, or a second step
        // inside the first one's waits.
        const ScopedOperation operation (*this);

        {
            // The extra braces end this guard before updateStepButtons runs, so the buttons are
            // set from the session's state after the step and not during it.
            const UpgradeSession::ScopedStep running (session, step);

            // A refused step changes nothing, so the buttons are left as they are.
            if (! running.started())
                return;

            switch (step)
            {
            case 0: connectStep(); break;
            case 1: eraseStep(); break;
            case 2: activateStep(); break;
            case 3: firmwareStep(); break;
            case 4: upgradeStep(); break;
            default: break;
            }
        }

        updateStepButtons();
    }

    bool FirmwareUpgradeComponent::askForDevice (juce::String& chosenName)
    {
        UpgradeDeviceSelectComponent chooser;

        // Any result but 1 counts as cancelled, including 0 from the close button, and chosenName
        // is then left untouched.
        if (Dialogs::get().runModalDialog (chooserOptions (deviceChooserTitle, chooser, *this)) != 1)
            return false;

        chosenName = chooser.getDeviceName();
        return true;
    }

    void FirmwareUpgradeComponent::connectStep()
    {
        // Connect starts the sequence afresh, so a source switched with M goes back to the one
        // given at opening.
        useServer = useServerAtOpen;
        // The session calls back with a number, which goes into the title: 2 gives "Firmware
        // Upgrade: (2)".
        session.startConnect ([this] (int n) { setTitleStatus ("(" + juce::String (n) + ")"); });

        juce::String chosenName;

        if (! askForDevice (chosenName))
        {
            // Removes any number the callback has left in the title.
            setTitleStatus ({});
            return;
        }

        const auto outcome = session.connect (chosenName, serviceMode);

        if (! outcome.ok)
        {
            show (outcome.notice);
            return;
        }

        // The id is read from the session after connecting and not from the constructor's
        // argument, so the title names the product the session now holds.
        setTitleStatus (getProductName (session.getProductId()));
    }

    void FirmwareUpgradeComponent::eraseStep()
    {
        // The button says "Erase", but what the session is asked for is the switch to upgrade
        // mode.
        show (session.enterUpgradeMode().notice);
    }

    void FirmwareUpgradeComponent::activateStep()
    {
        session.startActivate();

        juce::String chosenName;

        if (! askForDevice (chosenName))
        {
            // startActivate has already run by now, so a dismissed chooser must be reported to the
            // session before leaving.
            session.cancelActivate();
            return;
        }

        show (session.activate (chosenName, serviceMode).notice);
    }

    void FirmwareUpgradeComponent::firmwareStep()
    {
        session.startImageStep();

        if (useServer)
        {
            const auto fetched = session.fetchIndex();

            // The entries are tested before the outcome. An empty list falls through to the file
            // browser without a message, even when the fetch failed; a failed fetch that still
            // left entries shows its notice and ends the step.
            if (session.getFirmwares().getNumChildren() > 0)
            {
                if (! fetched.ok)
                {
                    show (fetched.notice);
                    return;
                }

                // Declared outside the inner block so that it outlives the chooser, which is
                // destroyed before the download starts.
                juce::URL url;

                {
                    FirmwareSelectComponent chooser (session.getFirmwares());

                    if (Dialogs::get().runModalDialog (chooserOptions ("Firmware Version", chooser, *this)) != 1)
                        return;

                    url = chooser.getSelectedFirmwareUrl();
                }

                downloadImage (url);
                return;
            }
        }

        // Reached with the server switched off or with no entries listed. The session's current
        // firmware file is passed as the starting point, and an empty File means the user
        // cancelled.
        const auto chosen = Dialogs::get().browseForFileToOpen ("Choose The Firmware File", session.getFirmwareFile(), "*.bin");

        if (chosen == juce::File())
            return;

        show (session.loadImage (chosen).notice);
    }

    void FirmwareUpgradeComponent::downloadImage (const juce::URL& url)
    {
        // Download progress is written to the same status label, so its old text is kept here and
        // put back before the notice appears.
        const auto statusBefore = getStatusText();
        cancelButton.setVisible (true);

        // The Cancel button is visible just for this call; a click on it reaches session.cancel()
        // while the download waits.
        const auto outcome = session.download (url);

        cancelButton.setVisible (false);
        setStatusText (statusBefore);
        show (outcome.notice);
    }

    void FirmwareUpgradeComponent::upgradeStep()
    {
        // Three ways lead on from here. A result that cannot be retried shows its notice and
        // finishes. One that can asks the user, and "Start Over" finishes too. "Try Again" leaves
        // early if the session accepts the retry, and otherwise shows why and finishes.
        const auto outcome = session.flash();
        setStatusText (wizardTitle);

        // The controller sits in its bootloader: another run on the same link beats a power
        // cycle and the five steps from the start.
        if (outcome.canRetry)
        {
            if (Dialogs::get().askOkCancel (outcome.notice.icon, outcome.notice.title,
                                            outcome.notice.text + "\n\n" + UpgradeSession::retryQuestion,
                                            "Try Again", "Start Over"))
            {
                const auto retry = session.retryOnSameLink();

                // Leaves without finishUpgrade, so the session is not wound up and the link stays
                // available for the next run.
                if (retry.ok)
                    return;

                show (retry.notice);
            }
        }
        else
        {
            show (outcome.notice);
        }

        session.finishUpgrade (outcome.ok);
        // Set again because the session can write to this label through onStatusText while it
        // finishes.
        setStatusText (wizardTitle);
    }

    //==============================================================================
    int runWizardDialogModal (int productId, juce::Component* centreAround, bool showWarning, bool useServer)
    {
        // The flag is program-wide and would otherwise carry over from an earlier wizard.
        FirmwareUpgradeComponent::setServiceMode (false);

        // Declining returns 0 before a wizard or its session has been created.
        if (showWarning && ! Dialogs::get().askOkCancel (DialogIcon::InfoIcon, "Firmware Upgrader about to start",
                                                         "\n* IMPORTANT WARNING! *\n\nFAILURE TO FOLLOW THESE INSTRUCTIONS COULD DAMAGE YOUR DEVICE!!\n\n"
                                                         "- Connect ONLY the device you want to update\n"
                                                         "- Make sure the power supply is connected (if any)\n"
                                                         "- Connect device directly to computer (no hub)\n"
                                                         "- Do not touch device during firmware update",
                                                         "OK", "Cancel"))
            return 0;

        // A bare new is right here: contentOwned below hands the wizard to the dialog, which
        // deletes it.
        auto* wizard = new FirmwareUpgradeComponent (productId, useServer);
        juce::Component::SafePointer<FirmwareUpgradeComponent> safeWizard (wizard);

        Dialogs::DialogOptions options;
        options.title = wizardTitle;
        options.content = wizard;
        options.contentOwned = true;
        options.centreAround = centreAround;
        options.escapeKeyCloses = true;
        options.nativeTitleBar = true;
        options.resizable = false;
        options.cornerResizer = false;
        // The dialog may ask this after its content has been deleted, hence the SafePointer; with
        // no wizard left there is nothing to protect and closing is allowed.
        options.mayClose = [safeWizard]
        { return safeWizard == nullptr || safeWizard->mayClose(); };

        return Dialogs::get().runModalDialog (options);
    }
}
