/*
 * Walks the user through five steps that put an Orvex controller into firmware upgrade mode and
 * flash an image to it. Each button click runs one step to its end on the message thread, and
 * currentStep decides which buttons open next. Connect fixes the product and port, Erase sends the
 * mode switch, Activate opens the upgrade port on the link, the fourth step loads an image into
 * that link, and Upgrade flashes it and returns to the start. The link is made on first need and
 * shared by the last three steps, so its product must match Connect's.
 */
#include "FirmwareUpgradeComponent.h"

#include "DeviceSelectComponent.h"
#include "FirmwareIndex.h"
#include "FirmwareSelectComponent.h"
#include "ProductCatalogue.h"
#include "UpgradeModeMessage.h"
#include "flashing/BootloaderFrames.h"
#include "flashing/FlashPacing.h"
#include "flashing/MidiInputHandler.h"

#include <dialogs/Dialogs.h>
#include <midi/MidiService.h>

namespace orvex
{
    namespace
    {
        const juce::String wizardTitle ("Firmware Upgrade");
        const juce::String deviceChooserTitle ("Choose Your Orvex Device");
        const juce::String makerWebSite ("www.orvex-audio.example");

        // Program-wide, as the T key is a switch of the upgrader rather than of one dialog.
        bool serviceMode = false;

        // Blocks the calling thread, so nothing repaints during the wait. A timing of 0 or less
        // skips it.
        void pause (int ms)
        {
            if (ms > 0)
                juce::Thread::sleep (ms);
        }

        // The choosers are local objects of the step that opens them, so the dialog must not take
        // ownership of the content.
        Dialogs::DialogOptions chooserOptions (const juce::String& title, juce::Component& content, juce::Component& centreAround)
        {
            Dialogs::DialogOptions options;
            options.title = title;
            options.content = &content;
            options.contentOwned = false;
            options.centreAround = &centreAround;
            options.escapeKeyCloses = true;
            options.nativeTitleBar = true;
            options.resizable = false;
            options.cornerResizer = false;
            return options;
        }

        void showAlert (DialogIcon icon, const juce::String& title, const juce::String& text, bool async = false)
        {
            Dialogs::get().showMessage (icon, title, text, {}, async);
        }

        std::unique_ptr<MidiOutputPort> openOutputNamed (const juce::String& name)
        {
            return MidiService::get().openOutputNamed (name);
        }
    } // namespace

    /** Counts a running step (or alert) so that the dialog is not closed under it. */
    struct FirmwareUpgradeComponent::ScopedOperation
    {
        // A count rather than a flag lets operations nest. The destructor writes to the wizard, so
        // the wizard has to outlive each operation.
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

        // The window may be destroyed before this listener; the SafePointer is then null and there
        // is nothing to unregister from.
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
        // Steps count from 0 here but from 1 on screen: index 3 is the button under "Step 4". It
        // is the one name that depends on where the image comes from.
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
        // Except in the server text, the button names are taken from getStepName, so renaming a
        // button there changes its instruction too.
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

    bool FirmwareUpgradeComponent::isUpgradePort (const juce::String& portName)
    {
        return portName.containsIgnoreCase (upgradePortText);
    }

    bool FirmwareUpgradeComponent::isServiceMode() noexcept { return serviceMode; }
    void FirmwareUpgradeComponent::setServiceMode (bool on) noexcept { serviceMode = on; }

    //==============================================================================
    FirmwareUpgradeComponent::FirmwareUpgradeComponent (int productIdToUse, bool useServerToUse)
        : useServer (useServerToUse),
          useServerAtOpen (useServerToUse),
          productId (productIdToUse),
          defaultProductId (productIdToUse),
          acquisition ([this] (const juce::File& file)
                       { getOrCreateLink().loadFirmware (file); }),
          pacing (isPacingWanted (juce::SystemStats::getOperatingSystemType()))
    {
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
            // A scale of 1 keeps the label from squeezing long instructions sideways to fit.
            stepTextLabels[index].setMinimumHorizontalScale (1.0f);

            stepButtons[index].setButtonText (getStepName (i, useServer));
            stepButtons[index].addListener (this);

            addAndMakeVisible (stepHeaderLabels[index]);
            addAndMakeVisible (stepButtons[index]);
            addAndMakeVisible (stepRowLabels[index]);
            addAndMakeVisible (stepTextLabels[index]);
        }

        noteHeaderLabel.setText ("Note:", juce::dontSendNotification);
        noteHeaderLabel.setJustificationType (juce::Justification::topLeft);
        noteLabel.setText ("If your connected Orvex product model name does not appear on the pull-down menu, "
                           "select \"USB Audio Device\" as the MIDI In/Out device",
                           juce::dontSendNotification);
        noteLabel.setJustificationType (juce::Justification::topLeft);
        addAndMakeVisible (noteHeaderLabel);
        addAndMakeVisible (noteLabel);

        // Covers the labels added so far, so a label added after this loop would keep the
        // look-and-feel's colour.
        for (auto* label : getChildren())
            if (auto* l = dynamic_cast<juce::Label*> (label))
                l->setColour (juce::Label::textColourId, juce::Colours::black);

        // Keys (T, M, F1) must reach the wizard even while every step button is disabled.
        setWantsKeyboardFocus (true);

        updateStepButtons();
        setSize (514, 464);
    }

    FirmwareUpgradeComponent::~FirmwareUpgradeComponent()
    {
        windowKeys.reset();

        for (auto& button : stepButtons)
            button.removeListener (this);

        // A controller left in its bootloader (a run that failed, or a wizard closed after
        // Erase) is told to restart into its firmware.
        sendResetToUpgradePorts();
        pause (timings.closeSettleMs);
        link.reset();
    }

    void FirmwareUpgradeComponent::sendResetToUpgradePorts()
    {
        // One frame is built and sent to each output port whose name marks it as an upgrade port;
        // ports that do not open are passed over.
        const auto resetFrame = bootloader::makeCommandFrame (bootloader::resetCode, 0);

        for (const auto& name : getMidiPortNames (true))
        {
            if (! isUpgradePort (name))
                continue;

            if (auto port = openOutputNamed (name))
            {
                // The lead-in goes first, then the frame one byte per MIDI message, with a gap
                // after each so the messages are spaced out.
                port->sendMessageNow (makeLeadInMessage());
                pause (timings.closeResetGapMs);

                for (auto byte : resetFrame)
                {
                    port->sendMessageNow (bootloader::encodeFrameByte (byte));
                    pause (timings.closeResetGapMs);
                }
            }
        }
    }

    //==============================================================================
    void FirmwareUpgradeComponent::setCompletedStep (int step)
    {
        {
            // Step and progress change together under the lock, which is released before the
            // buttons are touched. Completed step 2 gives 3 / 5 = 0.6; a negative step is stored
            // as -1 with an empty bar.
            const juce::ScopedLock sl (progressLock);

            if (step < 0)
            {
                currentStep = -1;
                progress = 0.0;
            }
            else
            {
                progress = (step + 1) / (double)numSteps;
                currentStep = step;
            }
        }

        updateStepButtons();
    }

    void FirmwareUpgradeComponent::updateStepButtons()
    {
        const auto step = getCurrentStep();
        // A completed step leaves itself and its predecessors open for repeating and opens the
        // next: -1 gives 1 button, 0 gives 2, 3 gives all 5, and 4 gives 6, which the loop bound
        // cuts to 5. A step outside that range gives none. Callers that must close earlier buttons
        // do so after setCompletedStep.
        const auto count = step == -1 ? 1 : (step >= 0 && step < numSteps ? step + 2 : 0);

        for (int i = 0; i < numSteps; ++i)
            enableButton (i, i < count);
    }

    void FirmwareUpgradeComponent::setBusy (bool busy)
    {
        // Ignores the completed step: false enables all five, so call setCompletedStep afterwards
        // to bring back the right set.
        for (int i = 0; i < numSteps; ++i)
            enableButton (i, ! busy);
    }

    void FirmwareUpgradeComponent::enableButton (int step, bool enabled)
    {
        stepButtons[(size_t)step].setEnabled (enabled);
    }

    void FirmwareUpgradeComponent::setTitleStatus (const juce::String& text)
    {
        const auto title = text.isEmpty() ? wizardTitle : wizardTitle + ": " + text;

        if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
            dialog->setName (title);
        else if (auto* window = findParentComponentOfClass<juce::DocumentWindow>())
            window->setName (title);
    }

    void FirmwareUpgradeComponent::showTitle (bool withModeMarker)
    {
        auto title = wizardTitle;

        // A trailing dot is the sign of service mode, and [M] that the image will come from a
        // file; both together give "Firmware Upgrade. [M]".
        if (serviceMode)
            title << ".";

        if (withModeMarker && ! useServer)
            title << " [M]";

        if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
            dialog->setName (title);
        else if (auto* window = findParentComponentOfClass<juce::DocumentWindow>())
            window->setName (title);
    }

    int FirmwareUpgradeComponent::getCurrentStep() const
    {
        const juce::ScopedLock sl (progressLock);
        return currentStep;
    }

    double FirmwareUpgradeComponent::getProgress() const
    {
        const juce::ScopedLock sl (progressLock);
        return progress;
    }

    void FirmwareUpgradeComponent::setFlashProgress (int done, int total)
    {
        const juce::ScopedLock sl (progressLock);
        // Flashing fills the last fifth of the bar, starting at the 0.8 that completed step 3
        // leaves: 50 of 200 gives 0.85. A total of 0 counts as no progress.
        progress = 0.8 + 0.2 * (total > 0 ? done / (double)total : 0.0);
    }

    void FirmwareUpgradeComponent::setStatusText (const juce::String& text)
    {
        statusLabel.setText (text, juce::dontSendNotification);
    }

    void FirmwareUpgradeComponent::setFlashTimings (const FlashTimings& t)
    {
        // A link can be dropped and made again, so the timings are kept to be applied to the next
        // one too.
        flashTimings = std::make_unique<FlashTimings> (t);

        if (link != nullptr)
            link->setTimings (t);
    }

    void FirmwareUpgradeComponent::setPacing (bool shouldPace)
    {
        pacing = shouldPace;

        if (link != nullptr)
            link->setPacing (shouldPace);
    }

    // The reference is good until the link is dropped, which connectStep does on a change of
    // product and the destructor at the end.
    MidiInputHandler& FirmwareUpgradeComponent::getOrCreateLink()
    {
        if (link == nullptr)
        {
            link = std::make_unique<MidiInputHandler> (*this);
            link->setPacing (pacing);

            if (flashTimings != nullptr)
                link->setTimings (*flashTimings);
        }

        return *link;
    }

    //==============================================================================
    void FirmwareUpgradeComponent::resized()
    {
        const auto w = getWidth();

        statusLabel.setBounds (0, 10, w, 20);
        progressBar.setBounds (40, 36, w - 80, 24);

        const auto y1 = progressBar.getBottom() + 6;
        // The five 96-pixel columns make a 480-pixel block centred in the width; at 514 it starts
        // at x 17, and the last button ends at 491.
        const auto x0 = w / 2 - 480 / 2;

        for (int j = 0; j < numSteps; ++j)
        {
            const auto x = x0 + 96 * j;
            stepHeaderLabels[(size_t)j].setBounds (x, y1, 90, 20);
            stepButtons[(size_t)j].setBounds (x, y1 + 26, 90, 20);
        }

        // Each row takes 50 pixels plus a gap of 6. At the size set in the constructor the first
        // row starts at y 130 and the sixth ends at 460, just inside the height of 464, so a
        // further row needs a taller window.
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
    }

    bool FirmwareUpgradeComponent::keyPressed (const juce::KeyPress& key)
    {
        const auto code = juce::CharacterFunctions::toUpperCase ((juce::juce_wchar)key.getKeyCode());
        const auto plain = ! key.getModifiers().isAnyModifierKeyDown() || key.getModifiers().isShiftDown();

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
            // Lasts until the next Connect, which goes back to the source chosen at opening. The
            // labels keep their first wording, so the title is where the change shows.
            useServer = ! useServer;
            showTitle (true);
        }

        // Every key goes on to the dialog, so that Escape closes it.
        return false;
    }

    void FirmwareUpgradeComponent::parentHierarchyChanged()
    {
        auto* top = getTopLevelComponent();

        // Outside a window the wizard is its own top level and needs no listener. Otherwise the
        // listener follows the wizard to a new window, and isOn keeps it when the window has not
        // changed.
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

    void FirmwareUpgradeComponent::buttonClicked (juce::Button* button)
    {
        // Held for the whole step, so the choosers and alerts a step opens are covered as well.
        const ScopedOperation operation (*this);

        if (button == &stepButtons[0])
            connectStep();
        else if (button == &stepButtons[1])
            eraseStep();
        else if (button == &stepButtons[2])
            activateStep();
        else if (button == &stepButtons[3])
            firmwareStep();
        else if (button == &stepButtons[4])
            upgradeStep();
    }

    //==============================================================================
    bool FirmwareUpgradeComponent::askForDevice (juce::String& chosenName, int& chosenProduct)
    {
        DeviceSelectComponent chooser;

        if (Dialogs::get().runModalDialog (chooserOptions (deviceChooserTitle, chooser, *this)) != 1)
            return false;

        chosenName = chooser.getDeviceName();
        chosenProduct = chooser.getProduct();
        return true;
    }

    void FirmwareUpgradeComponent::connectStep()
    {
        useServer = useServerAtOpen;
        // The old port and step are cleared before asking, so a cancel leaves only Connect
        // enabled.
        deviceName = {};
        setCompletedStep (-1);

        // Waits up to five times for an input port to appear, showing (1) to (5) in the title. The
        // chooser opens afterwards even when there is still none.
        for (int n = 1; n <= 5 && getMidiPortNames (false).isEmpty(); ++n)
        {
            pause (timings.connectWaitMs);
            setTitleStatus ("(" + juce::String (n) + ")");
        }

        juce::String chosenName;
        int chosenProduct = noProduct;

        if (! askForDevice (chosenName, chosenProduct))
        {
            setTitleStatus ({});
            return;
        }

        deviceName = chosenName;
        productId = chosenProduct;

        // Without service mode an unknown port ends the step here with nothing completed. In
        // service mode the product given at opening stands in for it.
        if (! isKnownProduct (productId))
        {
            if (! serviceMode)
            {
                showAlert (DialogIcon::InfoIcon, wizardTitle,
                           deviceName.contains (upgradePortText)
                               ? "It looks like your device is already in firmware upgrade mode. \nPlease turn off and turn on the device and try again."
                               : "This device is not able to be upgraded by this software.");
                return;
            }

            productId = defaultProductId;
        }

        // The link takes its product at creation and uses it for the erase parameter and the
        // file check: a link made for another model must not flash this one.
        if (link != nullptr && link->getProductId() != productId)
            link.reset();

        setTitleStatus (getProductName (productId));
        setCompletedStep (0);
    }

    void FirmwareUpgradeComponent::eraseStep()
    {
        // Going back to step 0 makes a repeated Erase start from the same state, with Activate
        // closed until the messages are sent.
        setCompletedStep (0);

        // The name was picked from the input ports, so the output must carry the same name. If it
        // does not open, the step ends silently with Erase still to be done.
        auto output = openOutputNamed (deviceName);

        if (output == nullptr)
            return;

        for (const auto& message : buildEnterUpgradeModeSequence (productId, getUpgradeModeCode (productId)))
        {
            output->sendMessageNow (message);

            // Only a lead-in is followed by a gap; the messages after it go out back to back.
            if (isLeadInMessage (message))
                pause (timings.eraseGapMs);
        }

        // No reply is awaited: the step counts as done once everything is sent. The port is held
        // until the settle time is over, as output goes out of scope only after it.
        setCompletedStep (1);
        pause (timings.eraseSettleMs);
    }

    void FirmwareUpgradeComponent::activateStep()
    {
        setCompletedStep (1);
        pause (timings.activatePauseMs);
        auto& upgradeLink = getOrCreateLink();
        enableButton (0, false);
        enableButton (1, false);

        juce::String chosenName;
        int chosenProduct = noProduct;

        // Only the port name is used. The product stays the one set at Connect, whatever this
        // port's name would map to.
        if (! askForDevice (chosenName, chosenProduct))
        {
            // A cancel, a wrong port and a failed open all end like this: back at completed step
            // 1, so Activate can be tried again or the device connected anew.
            setCompletedStep (1);
            enableButton (0, true);
            return;
        }

        upgradePortName = chosenName;

        if (! serviceMode && ! upgradePortName.contains (upgradePortText))
        {
            showAlert (DialogIcon::WarningIcon, "Step 3", "Please select the unit \"Orvex firmware upgrade\"");
            setCompletedStep (1);
            enableButton (0, true);
            return;
        }

        upgradeLink.openDevices (upgradePortName);

        if (upgradeLink.isOpen())
        {
            // This opens the buttons up to the fourth; Connect is closed again because it can drop
            // the link whose port is now open.
            setCompletedStep (2);
            enableButton (0, false);
        }
        else
        {
            showAlert (DialogIcon::InfoIcon, "Midi Device",
                       "Could not open the selected MIDI input device: " + upgradePortName);
            setCompletedStep (1);
            enableButton (0, true);
        }
    }

    void FirmwareUpgradeComponent::firmwareStep()
    {
        // setCompletedStep (2) leaves this step's own button enabled, and the choosers and the
        // download keep handling messages, so a second click can arrive while the first is still
        // running.
        if (firmwareStepBusy)
            return;

        const juce::ScopedValueSetter<bool> busy (firmwareStepBusy, true);

        setCompletedStep (2);
        enableButton (0, false);
        enableButton (1, false);
        auto& upgradeLink = getOrCreateLink();

        // Runs after the acquisition has succeeded, when its loader has already passed the file to
        // the link. Activate, the fourth step and Upgrade stay open.
        const auto imageLoaded = [this]
        {
            firmwareFile = acquisition.getFirmwareFile();
            setCompletedStep (3);
            enableButton (0, false);
            enableButton (1, false);
        };

        if (useServer)
        {
            firmwares = juce::ValueTree ("firmwares");
            const auto fetched = fetchFirmwareList (productId, firmwares);

            // With entries and no error the user picks a version; with entries and an error the
            // error is shown and the step ends; with no entries at all the step falls through to
            // choosing a local file.
            if (firmwares.getNumChildren() > 0)
            {
                if (fetched.failed())
                {
                    showAlert (DialogIcon::NoIcon, wizardTitle, fetched.getErrorMessage(), true);
                    return;
                }

                juce::URL url;

                {
                    // The block destroys the chooser before the download starts, once the URL has
                    // been copied out.
                    FirmwareSelectComponent chooser (firmwares);

                    if (Dialogs::get().runModalDialog (chooserOptions ("Firmware Version", chooser, *this)) != 1)
                        return;

                    url = chooser.getSelectedFirmwareUrl();
                }

                const auto downloaded = acquisition.downloadFirmware (url);
                // After a download this path is a record only: the temporary file is gone once
                // downloadFirmware returns, and the loader has run before that.
                firmwareFile = acquisition.getFirmwareFile();

                if (downloaded)
                    imageLoaded();

                return;
            }
        }

        // The last file is where browsing starts. A file that fails the name check is still
        // remembered, so the next attempt opens at it.
        acquisition.setFirmwareFile (firmwareFile);
        const auto chosen = acquisition.chooseFirmwareFile (upgradeLink.getProductId());
        firmwareFile = acquisition.getFirmwareFile();

        if (chosen)
            imageLoaded();
    }

    void FirmwareUpgradeComponent::upgradeStep()
    {
        setCompletedStep (3);
        enableButton (0, false);
        enableButton (1, false);
        auto& upgradeLink = getOrCreateLink();
        // Comes after setCompletedStep, which would otherwise enable the buttons again.
        setBusy (true);

        const auto result = upgradeLink.flashFirmware();
        // The ports are closed on success and failure alike, before the result is shown, so a
        // further run has to go through Activate again.
        upgradeLink.closeDevices();
        pause (timings.afterFlashMs);
        setStatusText (wizardTitle);

        if (result.wasOk())
        {
            showAlert (DialogIcon::InfoIcon, "Firmware Upgrade Success", "Your firmware has been upgraded!");
            pause (timings.afterSuccessMs);
            setCompletedStep (4);
        }
        else
        {
            showAlert (DialogIcon::WarningIcon, "Firmware Upgrade Error", result.getErrorMessage());
        }

        // Both outcomes return to the start. setBusy (false) opens all five buttons and
        // setCompletedStep (-1) then narrows them to Connect, so the order matters.
        pause (timings.beforeIdleMs);
        setBusy (false);
        setCompletedStep (-1);
        pause (timings.afterIdleMs);
        deviceName = {};
        upgradePortName = {};
        setStatusText (wizardTitle);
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

        Dialogs::DialogOptions options;
        options.title = wizardTitle;
        options.content = wizard;
        options.contentOwned = true;
        options.centreAround = centreAround;
        options.escapeKeyCloses = true;
        options.nativeTitleBar = true;
        options.resizable = false;
        options.cornerResizer = false;
        // The dialog owns the wizard and may ask after deleting it; the SafePointer is null by
        // then and closing is allowed.
        options.mayClose = [safeWizard]
        { return safeWizard == nullptr || safeWizard->mayClose(); };

        return Dialogs::get().runModalDialog (options);
    }
} // namespace orvex
