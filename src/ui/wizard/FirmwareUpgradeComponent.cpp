#include "FirmwareUpgradeComponent.h"

#include "WizardWindowKeys.h"
#include <core/Veltro.h>
#include <flashing/MidiInputHandler.h>
#include <upgrade/ProductCatalogue.h>

namespace zelmo::orvex
{
    namespace
    {
        const juce::String wizardTitle ("Firmware Upgrade");

        // Program-wide, as the T key is a switch of the upgrader rather than of one dialog.
        bool serviceMode = false;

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
        // A count is used because operations can nest: a click that runStep turns down during
        // another step raises it from 1 to 2 and back to 1, and the outer step stays guarded.
        explicit ScopedOperation (FirmwareUpgradeComponent& w) : wizard (w) { ++wizard.activeOperations; }
        ~ScopedOperation() { --wizard.activeOperations; }

        FirmwareUpgradeComponent& wizard;
    };

    void FirmwareUpgradeComponent::showFlashProgress (int done)
    {
        auto* link = session.getLink();

        if (link == nullptr)
            return;

        progressDisplay.showBytesWritten (done, (int) link->getFirmwareSize());
    }

    // connectStep and activateStep read this flag when they call the session, so a press of T
    // between the two affects the later one alone.
    bool FirmwareUpgradeComponent::isServiceMode() noexcept { return serviceMode; }
    void FirmwareUpgradeComponent::setServiceMode (bool on) noexcept { serviceMode = on; }

    //==============================================================================
    FirmwareUpgradeComponent::FirmwareUpgradeComponent (int productIdToUse, bool useServerToUse)
        : session (productIdToUse),
          useServer (useServerToUse),
          useServerAtOpen (useServerToUse),
          steps (useServerToUse, [this] (int step) { runStep (step); })
    {
        session.setRemembersInstalls (true);

        session.onProgressChanged = [this]
        {
            progressDisplay.setProgress (session.getProgress());
            updateStepButtons();
        };
        session.onStatusText = [this] (const juce::String& text)
        {
            progressDisplay.setPhase (text);
        };
        session.onFlashProgress = [this] (int done, int) { showFlashProgress (done); };
        session.onDownloadProgress = [this] (juce::int64 received, juce::int64 total)
        { setStatusText (UpgradeSession::describeDownload (received, total)); };

        progressDisplay.addTo (*this);
        steps.addTo (*this);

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

        for (int i = 0; i < numSteps; ++i)
            keys.addButtons ({ &steps.getButton (i) });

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
        steps.enableAllowed (session);

        closeButton.setVisible (session.isFinished());
        fromFileButton.setVisible (useServer);
        fromFileButton.setEnabled (session.isStepEnabled ((int) UpgradeSession::Step::image));
    }

    void FirmwareUpgradeComponent::showStepTexts()
    {
        // Each step's button says what it does: the M key changes what step 4 does.
        steps.showImageStep (useServer);
        updateStepButtons();
    }

    juce::TextButton* FirmwareUpgradeComponent::getNextStepButton()
    {
        if (auto* next = steps.getLastEnabledButton())
            return next;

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
        progressDisplay.setStatusText (text);
    }

    //==============================================================================
    void FirmwareUpgradeComponent::resized()
    {
        const auto w = getWidth();

        progressDisplay.layOut (w);
        cancelButton.setBounds (w - 90, 8, 80, 24);
        closeButton.setBounds (cancelButton.getBounds());

        steps.layOut (w, getProgressBar().getBottom() + 6, noteHeaderLabel, noteLabel, fromFileButton);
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
            windowKeys = std::make_unique<WizardWindowKeys> (*this, *top);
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
        progressDisplay.endRun();

        if (session.getCompletedStep() == step)
            if (const auto done = describeCompletedStep (step); done.isNotEmpty())
                setStatusText (done);

        focusNextStep();
    }

    void FirmwareUpgradeComponent::connectStep()
    {
        useServer = useServerAtOpen;
        showStepTexts();
        session.startConnect ([this] (int n) { setTitleStatus ("(" + juce::String (n) + ")"); });

        MidiPortInfo chosen;

        if (! questions.askForPort (getMidiPortChoices (false), chosen))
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
        // The button says "Erase", but what the session is asked for is the switch to upgrade
        // mode.
        show (session.enterUpgradeMode().notice);
    }

    void FirmwareUpgradeComponent::activateStep()
    {
        session.startActivate();

        MidiPortInfo chosen;

        if (! questions.askForPort (session.getActivateChoices(), chosen))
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

                if (! questions.askForVersion (session.getFirmwares(), url, label))
                    return;

                downloadImage (url, label);
                return;
            }
        }

        loadImageFromFile();
    }

    void FirmwareUpgradeComponent::loadImageFromFile()
    {
        const auto chosen = questions.askForFirmwareFile (session);

        if (chosen == juce::File())
            return;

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

    void FirmwareUpgradeComponent::upgradeStep()
    {
        const auto outcome = session.flash();
        setStatusText (wizardTitle);

        // The controller sits in its bootloader: another run on the same link beats a power
        // cycle and the five steps from the start.
        if (outcome.canRetry)
        {
            if (UpgradeQuestions::askToTryAgain (outcome.notice, session.getTranscript()))
            {
                const auto retry = session.retryOnSameLink();

                if (retry.ok)
                    return;

                show (retry.notice);
            }
        }
        else if (outcome.ok)
        {
            const auto again = UpgradeQuestions::askToSendMappingAgain (outcome.notice);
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

        if (showWarning && ! UpgradeQuestions::askToStart())
            return 0;

        auto* wizard = new FirmwareUpgradeComponent (productId, useServer);
        juce::Component::SafePointer<FirmwareUpgradeComponent> safeWizard (wizard);

        auto options = Dialogs::DialogOptions::fixedSize (wizardTitle, wizard, true, centreAround);
        options.mayClose = [safeWizard]
        { return safeWizard == nullptr || safeWizard->mayClose(); };

        return Dialogs::get().runModalDialog (options);
    }
}
