/*
 * Takes one controller through a firmware upgrade: connect, switch to upgrade mode, open the
 * upgrade port, get an image, flash. Step methods return an Outcome and move the completed step,
 * which together with lockedSteps decides what may run next and how far the progress stands. The
 * product found by connect selects the upgrade-mode code and the link, and the link then holds
 * both the image and the open ports until the flash. The image may therefore be loaded before or
 * after the switch to upgrade mode, but connect has to come first. Pauses on the message thread
 * keep dispatching messages, so callbacks can run in the middle of a step.
 */
#include "UpgradeSession.h"

#include "FirmwareCheck.h"
#include "FirmwareIndex.h"
#include "ProductCatalogue.h"
#include "UpgradeModeMessage.h"
#include <flashing/BootloaderFrames.h>
#include <flashing/FlashPacing.h>
#include <flashing/MidiInputHandler.h>

#include <midi/MidiService.h>

namespace zelmo::orvex
{
    namespace
    {
        const juce::String wizardTitle ("Firmware Upgrade");

        // Given to the index fetch as its wait slice, so that a window keeps responding while the
        // request runs.
        void turnLoopOnce()
        {
            UpgradeSession::pause (20);
        }

        // Bits of lockedSteps; the bit position is the step number that isStepEnabled tests, 0 for
        // Connect and 1 for Erase.
        constexpr int connectBit = 1 << 0, eraseBit = 1 << 1;

        bool isQuitRequested()
        {
            // Asks for an existing message manager only: a run without one must not create it
            // here, and simply counts as not quitting.
            auto* mm = juce::MessageManager::getInstanceWithoutCreating();
            return mm != nullptr && mm->hasStopMessageBeenSent();
        }
    }

    juce::StringArray getMidiPortNames (bool outputs)
    {
        auto& service = MidiService::get();
        const auto all = outputs ? service.getOutputNames() : service.getInputNames();

        juce::StringArray names;

        // Devices that share a name appear once, in the order first seen. Names are trimmed only
        // for the blank test and returned unchanged, because ports are opened by their exact name.
        for (const auto& name : all)
            if (name.trim().isNotEmpty() && ! names.contains (name))
                names.add (name);

        return names;
    }

    UpgradeSession::Outcome UpgradeSession::Outcome::failure (DialogIcon icon, const juce::String& title, const juce::String& text, bool shown)
    {
        Outcome outcome;
        outcome.ok = false;
        outcome.notice.icon = icon;
        outcome.notice.title = title;
        outcome.notice.text = text;
        outcome.notice.shown = shown;
        return outcome;
    }

    //==============================================================================
    UpgradeSession::UpgradeSession (int productIdToUse)
        : productId (productIdToUse),
          defaultProductId (productIdToUse),
          acquisition ([this] (const juce::MemoryBlock& bytes) { downloaded = bytes; }),
          pacing (isPacingWanted (juce::SystemStats::getOperatingSystemType()))
    {
    }

    UpgradeSession::~UpgradeSession()
    {
        // The link was built with a reference to this session, so it goes first, while all the
        // other members still exist.
        link.reset();
    }

    bool UpgradeSession::isUpgradePort (const juce::String& portName)
    {
        return portName.containsIgnoreCase (upgradePortText);
    }

    void UpgradeSession::pause (int ms)
    {
        // Zero or less returns at once, without turning the message loop even once.
        if (ms <= 0)
            return;

        auto* mm = juce::MessageManager::getInstanceWithoutCreating();

        if (mm != nullptr && mm->isThisTheMessageThread())
        {
            // runDispatchLoopUntil can come back early when the loop is asked to quit; the
            // controller's pauses keep their length whatever the window does.
            const auto end = juce::Time::getMillisecondCounterHiRes() + ms;

            // Measures what is left against a fixed end time, so early returns do not add up: if a
            // 100 ms pause comes back after 30 ms, the next round asks for 70. When the loop is
            // quitting, a plain sleep takes over for the rest. Less than half a millisecond is
            // dropped, and a slice is at least 1 ms so that the loop cannot spin.
            for (auto left = (double) ms; left > 0.5; left = end - juce::Time::getMillisecondCounterHiRes())
                if (! mm->runDispatchLoopUntil (juce::jmax (1, (int) left)))
                    juce::Thread::sleep (juce::jmax (1, (int) left));
        }
        else
        {
            juce::Thread::sleep (ms);
        }
    }

    juce::String UpgradeSession::describeDownload (juce::int64 received, juce::int64 total)
    {
        const auto kib = [] (juce::int64 bytes) { return juce::String (juce::roundToInt ((double) bytes / 1024.0)); };
        const juce::String downloading (juce::CharPointer_UTF8 ("Downloading\xe2\x80\xa6 "));

        // A negative total means that the length is unknown. 3072 of 10240 bytes reads "3 of 10
        // KiB", and without a total just "3 KiB".
        return total >= 0 ? downloading + kib (received) + " of " + kib (total) + " KiB"
                          : downloading + kib (received) + " KiB";
    }

    //==============================================================================
    bool UpgradeSession::isStepEnabled (int step) const
    {
        const auto completed = getCompletedStep();
        // Number of steps open, counted from step 0: the completed ones, which may be repeated,
        // and the next. With nothing completed (-1) only step 0 is open; with step 1 completed the
        // count is 3, so steps 0 to 2 are.
        const auto count = completed == -1 ? 1 : (completed >= 0 && completed < numSteps ? completed + 2 : 0);

        // A running step blocks all steps, since a pause inside it can dispatch a click that would
        // start another.
        return ! stepRunning && step >= 0 && step < count && (lockedSteps & (1 << step)) == 0;
    }

    UpgradeSession::ScopedStep::ScopedStep (UpgradeSession& s, int step)
    {
        // A refused step leaves session null, which tells the destructor that there is nothing to
        // end.
        if (! s.isStepEnabled (step))
            return;

        session = &s;
        session->stepRunning = true;
        session->progressChanged();
    }

    UpgradeSession::ScopedStep::~ScopedStep()
    {
        if (session == nullptr)
            return;

        // Runs on each way out of the scope, early returns included, so a failed step cannot leave
        // the others blocked.
        session->stepRunning = false;
        session->progressChanged();
    }

    //==============================================================================
    void UpgradeSession::setCompletedStep (int step)
    {
        {
            // The lock covers just the two values and is released before the callback, so a
            // listener is never called while another thread waits to read the progress.
            const juce::ScopedLock sl (progressLock);
            completedStep = step < 0 ? -1 : step;
            // Steps count from 0, so completing step 0 already gives one share of the bar; a
            // negative step empties it.
            progress = step < 0 ? 0.0 : (step + 1) / (double) numSteps;
        }

        progressChanged();
    }

    int UpgradeSession::getCompletedStep() const
    {
        const juce::ScopedLock sl (progressLock);
        return completedStep;
    }

    double UpgradeSession::getProgress() const
    {
        const juce::ScopedLock sl (progressLock);
        return progress;
    }

    void UpgradeSession::setFlashProgress (int done, int total)
    {
        {
            const juce::ScopedLock sl (progressLock);
            // Flashing fills the last fifth of the bar: 50 of 200 gives 0.8 + 0.2 * 0.25 = 0.85. A
            // total of zero stays at 0.8 instead of dividing by it.
            progress = 0.8 + 0.2 * (total > 0 ? done / (double) total : 0.0);
        }

        if (onFlashProgress != nullptr)
            onFlashProgress (done, total);

        progressChanged();
    }

    void UpgradeSession::setStatusText (const juce::String& text)
    {
        if (onStatusText != nullptr)
            onStatusText (text);
    }

    void UpgradeSession::progressChanged()
    {
        if (onProgressChanged != nullptr)
            onProgressChanged();
    }

    void UpgradeSession::setFlashTimings (const FlashTimings& t)
    {
        // Keeps a copy for a link that is made later, and for the one that replaces it when the
        // model changes; an existing link takes the values now.
        flashTimings = std::make_unique<FlashTimings> (t);

        if (link != nullptr)
            link->setTimings (t);
    }

    void UpgradeSession::setPacing (bool shouldPace)
    {
        // Remembered for the same reason as the timings: getOrCreateLink hands it to each new
        // link.
        pacing = shouldPace;

        if (link != nullptr)
            link->setPacing (shouldPace);
    }

    // Makes the link on first use, so its product is whatever productId holds at that moment. A
    // new link has no image; a caller that needs one must load it again.
    MidiInputHandler& UpgradeSession::getOrCreateLink()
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
    void UpgradeSession::startConnect (const std::function<void (int)>& onTry)
    {
        deviceName = {};
        lockedSteps = 0;
        setCompletedStep (-1);

        // Waits up to five times for an input port to appear and stops as soon as one does. onTry
        // gets 1 to 5 after each wait, and is not called if a port is there from the start.
        // Running out of tries is not reported; the caller sees it from the port list.
        for (int n = 1; n <= 5 && getMidiPortNames (false).isEmpty(); ++n)
        {
            pause (timings.connectWaitMs);

            if (onTry != nullptr)
                onTry (n);
        }
    }

    UpgradeSession::Outcome UpgradeSession::connect (const juce::String& portName, bool anyPort)
    {
        deviceName = portName;
        productId = identifyProduct (portName);

        // An unknown name is refused with one of two texts, because a controller already in
        // upgrade mode shows a port name that does not tell its model.
        if (! isKnownProduct (productId))
        {
            if (! anyPort)
                return Outcome::failure (DialogIcon::InfoIcon, wizardTitle,
                                         deviceName.contains (upgradePortText)
                                             ? "It looks like your device is already in firmware upgrade mode. \nPlease turn off and turn on the device and try again."
                                             : "This device is not able to be upgraded by this software.");

            // With anyPort the caller vouches for the device, and the product given to the
            // constructor stands in for the unknown one.
            productId = defaultProductId;
        }

        // The link takes its product at creation and uses it for the erase parameter and the
        // file check: a link made for another model must not flash this one.
        if (link != nullptr && link->getProductId() != productId)
            link.reset();

        setCompletedStep (0);
        return Outcome::success();
    }

    UpgradeSession::Outcome UpgradeSession::enterUpgradeMode()
    {
        // Goes back to the state after Connect, so a failure below leaves Erase as the next step
        // to try again.
        lockedSteps = 0;
        setCompletedStep (0);

        auto& midi = MidiService::get();
        // Looks the name up before opening, so the failure text can tell a vanished device from
        // one that would not open.
        auto output = midi.getOutputNames().contains (deviceName) ? midi.openOutputNamed (deviceName) : nullptr;

        if (output == nullptr)
            return Outcome::failure (DialogIcon::WarningIcon, wizardTitle,
                                     deviceName + (midi.getOutputNames().contains (deviceName) ? ": could not open device"
                                                                                               : ": device does not exist"),
                                     false);

        for (const auto& message : buildEnterUpgradeModeSequence (productId, getUpgradeModeCode (productId)))
        {
            output->sendMessageNow (message);

            // The gap follows each pair, not each message. Products 101..104 get two pairs and
            // thus two gaps.
            if (isLeadInMessage (message))
                pause (timings.eraseGapMs);
        }

        // Closes the port before the settling time, in which the controller gives up this port for
        // its upgrade port.
        output.reset();
        setCompletedStep (1);
        pause (timings.eraseSettleMs);
        return Outcome::success();
    }

    void UpgradeSession::startActivate()
    {
        lockedSteps = 0;
        setCompletedStep (1);
        // Gives the upgrade port time to show up before the caller lists the ports to choose from.
        pause (timings.activatePauseMs);
        getOrCreateLink();
    }

    UpgradeSession::Outcome UpgradeSession::activate (const juce::String& portName, bool anyPort)
    {
        upgradePortName = portName;
        auto& upgradeLink = getOrCreateLink();

        // Flash data must not go to an ordinary port, so the name has to carry the upgrade text
        // unless the caller allows any port. The completed step returns to 1, which leaves
        // Activate open for another choice.
        if (! anyPort && ! upgradePortName.contains (upgradePortText))
        {
            setCompletedStep (1);
            return Outcome::failure (DialogIcon::WarningIcon, "Step 3", "Please select the unit \"Orvex firmware upgrade\"");
        }

        upgradeLink.openDevices (upgradePortName);

        if (! upgradeLink.isOpen())
        {
            // Lets go of whatever was opened before the attempt failed, so that the next try
            // starts with closed ports.
            upgradeLink.closeDevices();
            setCompletedStep (1);
            return Outcome::failure (DialogIcon::InfoIcon, "Midi Device", "Could not open the selected MIDI input device: " + upgradePortName);
        }

        // The controller now shows only its upgrade port: a new Connect would find nothing.
        lockedSteps = connectBit;
        setCompletedStep (2);
        return Outcome::success();
    }

    void UpgradeSession::cancelActivate()
    {
        setCompletedStep (1);
    }

    void UpgradeSession::startImageStep()
    {
        // Activating locked Connect alone; from here Erase is locked as well. With step 2
        // completed, steps 0 to 3 would be open, and the two bits take away 0 and 1.
        lockedSteps = connectBit | eraseBit;
        setCompletedStep (2);
        getOrCreateLink();
    }

    UpgradeSession::Outcome UpgradeSession::fetchIndex()
    {
        // Starts from an empty list, so a failed fetch does not leave the firmwares of an earlier
        // product on offer.
        firmwares = juce::ValueTree ("firmwares");

        FirmwareIndexOptions options;
        options.waitSlice = turnLoopOnce;
        // Returning false cancels the request, so a quit does not have to wait for the server.
        options.watch = [] (juce::int64, juce::int64) { return ! isQuitRequested(); };
        const auto fetched = fetchFirmwareList (productId, firmwares, options);

        // A quit ended the fetch: nothing to tell a window that is going.
        if (isQuitRequested())
            return Outcome::failure (DialogIcon::NoIcon, wizardTitle, "Cancelled", false);

        if (fetched.failed())
        {
            auto outcome = Outcome::failure (DialogIcon::NoIcon, wizardTitle, fetched.getErrorMessage());
            outcome.notice.async = true;
            return outcome;
        }

        return Outcome::success();
    }

    UpgradeSession::Outcome UpgradeSession::download (const juce::URL& url)
    {
        // The image arrives through the callback set up in the constructor, not as a result.
        // Clearing the block first keeps an earlier image from passing for this one.
        downloaded.reset();

        const auto result = acquisition.download (url, [this] (juce::int64 received, juce::int64 total)
                                                  {
            if (onDownloadProgress != nullptr)
                onDownloadProgress (received, total); });

        // Takes the image out of the session before any return below, so no path keeps a second
        // copy; the reset leaves the moved-from block empty.
        auto image = std::move (downloaded);
        downloaded.reset();

        if (result == FirmwareAcquisition::DownloadResult::cancelled)
        {
            setCompletedStep (2);
            return Outcome::failure (DialogIcon::NoIcon, wizardTitle, "Download cancelled", false);
        }

        // Prepared as the answer to every other failure. A bad size only replaces its text and
        // detail, and a good image returns before it is used.
        auto outcome = Outcome::failure (DialogIcon::WarningIcon, "Firmware Donwload", "Could not download firmware file");
        outcome.notice.buttonText = "OK";

        if (result == FirmwareAcquisition::DownloadResult::loaded)
        {
            if (const auto problem = checkImageSize ((juce::int64) image.getSize()); problem.exists())
            {
                outcome.notice.text = problem.text;
                outcome.notice.detail = problem.reason;
            }
            else
            {
                // Step 3 is completed only once the link holds the image, since that opens the
                // flash step.
                getOrCreateLink().setFirmware (image);
                setCompletedStep (3);
                return Outcome::success();
            }
        }

        setCompletedStep (2);
        return outcome;
    }

    void UpgradeSession::cancel()
    {
        // Only asks the download to stop. The completed step and the notice are settled by
        // download() when it returns as cancelled.
        acquisition.cancelDownload();
    }

    UpgradeSession::Outcome UpgradeSession::loadImage (const juce::File& file, bool requireMatchingName)
    {
        firmwareFile = file;
        auto& upgradeLink = getOrCreateLink();

        juce::MemoryBlock image;

        // Checks against the link's product rather than productId, because the link is what will
        // flash the image. On a problem the completed step stays as it was and the link keeps any
        // image it already had.
        if (const auto problem = readFirmwareFile (file, upgradeLink.getProductId(), requireMatchingName, image); problem.exists())
        {
            auto outcome = Outcome::failure (DialogIcon::WarningIcon, "Load File", problem.text);
            outcome.notice.detail = problem.reason;
            outcome.notice.buttonText = "OK";
            return outcome;
        }

        upgradeLink.setFirmware (image, file);
        setCompletedStep (3);
        return Outcome::success();
    }

    UpgradeSession::Outcome UpgradeSession::flash()
    {
        setCompletedStep (3);
        auto& upgradeLink = getOrCreateLink();

        // Unlocks Connect and Erase for after the run, since the ports are closed whatever the
        // result; retryOnSameLink locks them again.
        lockedSteps = 0;
        const auto result = upgradeLink.flashFirmware();
        upgradeLink.closeDevices();
        pause (timings.afterFlashMs);

        if (result.wasOk())
        {
            // Uses failure() merely to fill in the notice, then turns the outcome into a success.
            auto outcome = Outcome::failure (DialogIcon::InfoIcon, "Firmware Upgrade Success", "Your firmware has been upgraded!");
            outcome.ok = true;
            outcome.written = true;
            return outcome;
        }

        auto outcome = Outcome::failure (DialogIcon::WarningIcon, "Firmware Upgrade Error", result.getErrorMessage());
        // The link reports this case as an error, yet the image counts as written. It is
        // recognised by its text alone, so the link must return powerCycleText unchanged.
        outcome.written = result.getErrorMessage() == MidiInputHandler::powerCycleText;

        // Still in its bootloader, still listed: the same port can take another run.
        auto& midi = MidiService::get();
        // One name opens both directions, so it has to be listed as input and as output. An image
        // that counts as written is not offered again.
        outcome.canRetry = ! outcome.written && upgradePortName.isNotEmpty()
                           && midi.getInputNames().contains (upgradePortName)
                           && midi.getOutputNames().contains (upgradePortName);
        return outcome;
    }

    UpgradeSession::Outcome UpgradeSession::retryOnSameLink()
    {
        // Does not create a link: a new one would have no image, and the retry relies on the one
        // still held from the failed run.
        if (link != nullptr && upgradePortName.isNotEmpty() && link->getFirmwareSize() > 0)
        {
            link->openDevices (upgradePortName);

            if (link->isOpen())
            {
                // Restores the state that an image step leaves behind, so flash() can follow
                // directly.
                lockedSteps = connectBit | eraseBit;
                setCompletedStep (3);
                return Outcome::success();
            }

            link->closeDevices();
        }

        return Outcome::failure (DialogIcon::InfoIcon, "Midi Device", "Could not open the selected MIDI input device: " + upgradePortName);
    }

    void UpgradeSession::finishUpgrade (bool succeeded)
    {
        // Success shows the last step as completed for a while before the session goes idle; a
        // failure goes straight to the idle pause.
        if (succeeded)
        {
            pause (timings.afterSuccessMs);
            setCompletedStep (4);
        }

        pause (timings.beforeIdleMs);
        setCompletedStep (-1);
        pause (timings.afterIdleMs);
        // The names are cleared last, after the pauses, so they stay readable while callbacks can
        // still run.
        deviceName = {};
        upgradePortName = {};
    }

    juce::String UpgradeSession::waitForUpgradePort (int waitMs)
    {
        auto& midi = MidiService::get();
        const auto start = juce::Time::getMillisecondCounterHiRes();

        for (;;)
        {
            const auto outputs = midi.getOutputNames();

            // The port counts only when both directions are listed, as the two may not appear at
            // the same moment.
            for (const auto& name : midi.getInputNames())
                if (isUpgradePort (name) && outputs.contains (name))
                    return name;

            // Tested after the look at the ports, so even a wait of zero checks once. An empty
            // name means that time ran out.
            if (juce::Time::getMillisecondCounterHiRes() - start > waitMs)
                return {};

            pause (50);
        }
    }

    UpgradeSession::Outcome UpgradeSession::runUnattended (const juce::String& portName, const Unattended& plan)
    {
        const auto activateFirstUpgradePort = [this, &plan]
        {
            const auto port = waitForUpgradePort (plan.upgradePortWaitMs);

            if (port.isEmpty())
                return Outcome::failure (DialogIcon::WarningIcon, wizardTitle,
                                         "No \"" + juce::String (upgradePortText) + "\" port appeared: the device did not enter firmware upgrade mode");

            startActivate();
            return activate (port);
        };

        // The image comes before Erase: if it is missing or refused, the run ends while the
        // controller is still in its normal mode. It survives the later steps because the link
        // holds it, although Erase and Activate set the completed step back to 1 and 2.
        const std::pair<int, std::function<Outcome()>> steps[] = {
            { connectStep, [&] { return connect (portName); } },
            { imageStep, [&] { return plan.getImage != nullptr ? plan.getImage (*this) : Outcome::failure (DialogIcon::WarningIcon, wizardTitle, "No image"); } },
            { eraseStep, [&] { return enterUpgradeMode(); } },
            { activateStep, activateFirstUpgradePort },
            { upgradeStep, [&] { return flash(); } },
        };

        Outcome outcome;

        for (const auto& [step, run] : steps)
        {
            if (plan.onStep != nullptr)
                plan.onStep (step);

            outcome = run();

            if (! outcome.ok)
                break;
        }

        // The outcome of the step that failed, or that of flash() when all went well. The session
        // is not returned to idle here.
        return outcome;
    }

    void UpgradeSession::resetUpgradePorts (bool turnLoop)
    {
        // Without turnLoop the waits are plain sleeps, so no message is dispatched and no callback
        // can start anything during the reset.
        const auto wait = [turnLoop] (int ms)
        {
            if (! turnLoop)
            {
                if (ms > 0)
                    juce::Thread::sleep (ms);
            }
            else
                pause (ms);
        };

        const auto resetFrame = BootloaderFrames::makeCommandFrame (BootloaderFrames::resetCode, 0);

        for (const auto& name : getMidiPortNames (true))
        {
            if (! isUpgradePort (name))
                continue;

            // A port that cannot be opened is skipped, and the remaining ones still get their
            // reset.
            if (auto port = MidiService::get().openOutputNamed (name))
            {
                port->sendMessageNow (makeLeadInMessage());
                wait (timings.closeResetGapMs);

                // Each byte of the frame travels as a MIDI message of its own, with a gap after
                // it, following the lead-in that announces a command.
                for (auto byte : resetFrame)
                {
                    port->sendMessageNow (BootloaderFrames::encodeFrameByte (byte));
                    wait (timings.closeResetGapMs);
                }
            }
        }

        // Waits even if no port was found, after the last port has been closed.
        wait (timings.closeSettleMs);
    }
}
