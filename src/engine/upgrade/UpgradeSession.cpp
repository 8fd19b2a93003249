/*
 * Carries one controller through a firmware upgrade as a set of operations that move the shared
 * step state, wait, talk to MIDI or the flashing link, and hand back an Outcome instead of showing
 * anything. connect settles the port and the product, enterUpgradeMode notes the listed upgrade
 * ports before it sends the erase, activate opens the new port on the link, download or loadImage
 * put the image into that same link, and flash needs both. The link is made on first use and kept
 * between steps. runUnattended chains these operations, taking the image before the erase.
 */
#include "UpgradeSession.h"

#include "ProductCatalogue.h"
#include "UpgradeModeSwitch.h"
#include "UpgradeWait.h"
#include <flashing/FlashPacing.h>
#include <flashing/MidiInputHandler.h>

#include <midi/MidiService.h>

#include <ZelmoVersion.h>

namespace zelmo::orvex
{
    namespace
    {
        using Hold = UpgradeState::Hold;
    }

    std::vector<PortChoice> getMidiPortChoices (bool outputs)
    {
        auto& service = MidiService::get();
        return PortChoice::listFor (outputs ? service.getOutputPorts() : service.getInputPorts());
    }

    //==============================================================================
    UpgradeSession::UpgradeSession (int productIdToUse)
        : productId (productIdToUse),
          defaultProductId (productIdToUse),
          pacing (isPacingWanted (juce::SystemStats::getOperatingSystemType()))
    {
        // Needs productId, which the initialisers have set; connect starts the transcript afresh
        // once the port's name has given the model.
        startTranscript();
    }

    UpgradeSession::~UpgradeSession()
    {
        // link is declared before transcript, image and state, so left to itself it would be
        // destroyed after them, while it still holds a pointer to the transcript and this session
        // as its owner. Ending it here keeps them alive for its destructor.
        link.reset();
    }

    bool UpgradeSession::isUpgradePort (const juce::String& portName)
    {
        // Looser than activate, which wants the exact letter case: a name that differs only in
        // case passes here and is still refused there unless anyPort is set.
        return UpgradePortName::matches (portName, UpgradePortName::LetterCase::ignored);
    }

    juce::String UpgradeSession::describeDownload (juce::int64 received, juce::int64 total)
    {
        const auto kib = [] (juce::int64 bytes) { return juce::String (juce::roundToInt ((double) bytes / 1024.0)); };
        // The escapes are the UTF-8 bytes of an ellipsis, so the literal has to be wrapped as
        // UTF-8 rather than given to juce::String as plain text.
        const juce::String downloading (juce::CharPointer_UTF8 ("Downloading\xe2\x80\xa6 "));

        // Bytes are rounded to whole KiB: 12700 of 63488 gives "12 of 62 KiB" (12.4 and 62.0). A
        // total of 0 counts as known; only a negative one drops the "of" part.
        return total >= 0 ? downloading + kib (received) + " of " + kib (total) + " KiB"
                          : downloading + kib (received) + " KiB";
    }

    //==============================================================================
    bool UpgradeSession::isStepEnabled (int step) const
    {
        return state.mayStart (UpgradeState::stepAt (step));
    }

    UpgradeSession::ScopedStep::ScopedStep (UpgradeSession& s, int step)
    {
        // A refused step leaves session null, which is what started() reports and what keeps the
        // destructor from acting.
        if (! s.state.begin (UpgradeState::stepAt (step)))
            return;

        session = &s;
        session->progressChanged();
    }

    UpgradeSession::ScopedStep::~ScopedStep()
    {
        // Without this check, a scope refused because another step was running would end that
        // other step.
        if (session == nullptr)
            return;

        // The step ends before the views are told, so a view that asks isStepEnabled from the
        // callback no longer finds it running.
        session->state.end();
        session->progressChanged();
    }

    //==============================================================================
    void UpgradeSession::setCompletedStep (int step)
    {
        setLastDone (UpgradeState::stepAt (step));
    }

    void UpgradeSession::setLastDone (Step lastDone)
    {
        state.setLastDone (lastDone);
        progressChanged();
    }

    void UpgradeSession::moveTo (Step lastDone, UpgradeState::Hold hold)
    {
        // Replaces the hold along with the last step done; setLastDone passes no hold, so what was
        // ruled out before stays so.
        state.moveTo (lastDone, hold);
        progressChanged();
    }

    void UpgradeSession::setFlashProgress (int done, int total)
    {
        // The state takes the figures before either callback runs, so a view that reads
        // getProgress from one sees the new value.
        state.setFlashProgress (done, total);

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
        // A copy is kept because the link may not exist yet, or may be dropped by connect;
        // getOrCreateLink gives it to the next one. While it is null, a new link is left with its
        // own timings.
        flashTimings = std::make_unique<FlashTimings> (t);

        if (link != nullptr)
            link->setTimings (t);
    }

    void UpgradeSession::setPacing (bool shouldPace)
    {
        pacing = shouldPace;

        if (link != nullptr)
            link->setPacing (shouldPace);
    }

    void UpgradeSession::startTranscript()
    {
        transcript.clear();
        transcript.add ("program", juce::String ("V-Larno Zelmo ") + ZelmoVersion::number + " ("
                                       + juce::SystemStats::getOperatingSystemName() + ")");
        // The model line is written from the current productId, so a caller that changes the
        // product must do so before starting the transcript.
        transcript.add ("model", juce::String (productId) + " " + getProductName (productId));
    }

    void UpgradeSession::recordPorts (const juce::String& when)
    {
        auto& midi = MidiService::get();

        // Each line carries the caller's tag, so the "before-erase" and "after-erase" lists can be
        // compared to see which port came or went.
        for (const auto& port : midi.getInputPorts())
            transcript.add ("port", when + " in " + port.name + " [" + port.identifier + "]");

        for (const auto& port : midi.getOutputPorts())
            transcript.add ("port", when + " out " + port.name + " [" + port.identifier + "]");
    }

    MidiInputHandler& UpgradeSession::getOrCreateLink()
    {
        if (link == nullptr)
        {
            // The product is fixed in the link here, so productId must already be the one to
            // flash. Transcript, pacing and timings are handed over at once, before a caller can
            // open a port on it.
            link = std::make_unique<MidiInputHandler> (*this);
            link->setTranscript (&transcript);
            link->setPacing (pacing);

            if (flashTimings != nullptr)
                link->setTimings (*flashTimings);
        }

        return *link;
    }

    //==============================================================================
    void UpgradeSession::startConnect (const std::function<void (int)>& onTry)
    {
        device = {};
        moveTo (Step::none, Hold::none);

        // The list is checked before each wait, so a port that is already there costs no time.
        // With none and the default 1000 ms, the loop gives up after about 5 s; it reports no
        // failure, so the caller has to look at the ports itself.
        for (int n = 1; n <= 5 && getMidiPortChoices (false).empty(); ++n)
        {
            UpgradeWait::pause (timings.connectWaitMs);

            if (onTry != nullptr)
                onTry (n);
        }
    }

    UpgradeSession::Outcome UpgradeSession::connect (const juce::String& portName, bool anyPort)
    {
        return connect (MidiPortInfo (portName, {}), anyPort);
    }

    UpgradeSession::Outcome UpgradeSession::connect (const MidiPortInfo& input, bool anyPort)
    {
        device = input;
        const auto& deviceName = device.name;
        productId = identifyProduct (deviceName);
        startTranscript();
        transcript.add ("connect", deviceName + (device.identifier.isEmpty() ? juce::String() : " [" + device.identifier + "]"));

        if (! isKnownProduct (productId))
        {
            // A unit already in upgrade mode shows it by its port name, which tells no model; it
            // gets the advice to restart it rather than the general refusal.
            if (! anyPort)
                return Outcome::failure (DialogIcon::InfoIcon, wizardTitle,
                                         UpgradePortName::matches (deviceName, UpgradePortName::LetterCase::exact)
                                             ? "It looks like your device is already in firmware upgrade mode. \nPlease turn off and turn on the device and try again."
                                             : "This device is not able to be upgraded by this software.");

            productId = defaultProductId;
        }

        // The link takes its product at creation and uses it for the erase parameter and the
        // file check: a link made for another model must not flash this one.
        if (link != nullptr && link->getProductId() != productId)
            link.reset();

        setLastDone (Step::connect);
        return Outcome::success();
    }

    UpgradeSession::Outcome UpgradeSession::enterUpgradeMode()
    {
        // Going back to Connect first means that a failed send leaves Erase as the next step,
        // ready to be started again.
        moveTo (Step::connect, Hold::none);

        recordPorts ("before-erase");
        transcript.add ("erase", device.name);
        // Must come before the messages are sent: once the unit has switched over, its own upgrade
        // port could be listed too and would be taken for another unit's.
        upgradePorts.rememberBeforeErase();

        if (auto sent = UpgradeModeSwitch::enter (device, productId, timings.eraseGapMs); ! sent.ok)
            return sent;

        setLastDone (Step::erase);
        UpgradeWait::pause (timings.eraseSettleMs);
        return Outcome::success();
    }

    void UpgradeSession::startActivate()
    {
        moveTo (Step::erase, Hold::none);
        UpgradeWait::pause (timings.activatePauseMs);
        getOrCreateLink();
    }

    UpgradeSession::Outcome UpgradeSession::activate (const juce::String& portName, bool anyPort)
    {
        return activate (MidiPortInfo (portName, {}), anyPort);
    }

    UpgradeSession::Outcome UpgradeSession::activate (const MidiPortInfo& input, bool anyPort)
    {
        // Kept beyond this call: flash looks whether this port is still listed, and
        // retryOnSameLink opens it again.
        upgradePort = input;
        const auto& upgradePortName = upgradePort.name;
        auto& upgradeLink = getOrCreateLink();
        recordPorts ("after-erase");
        transcript.add ("activate", upgradePortName + (upgradePort.identifier.isEmpty() ? juce::String() : " [" + upgradePort.identifier + "]"));

        // The name is judged before the port is opened, so a refused choice never reaches the
        // link.
        if (! anyPort && ! UpgradePortName::matches (upgradePortName, UpgradePortName::LetterCase::exact))
        {
            setLastDone (Step::erase);
            return Outcome::failure (DialogIcon::WarningIcon, "Step 3", "Please select the unit \"Orvex firmware upgrade\"");
        }

        upgradeLink.openDevices (upgradePort);

        if (! upgradeLink.isOpen())
        {
            // Whether opening worked is read from isOpen; the link is closed after a failure so
            // that nothing it may have taken stays held, and the step falls back to Erase for
            // another choice.
            upgradeLink.closeDevices();
            setLastDone (Step::erase);
            return Outcome::failure (DialogIcon::InfoIcon, "Midi Device", "Could not open the selected MIDI input device: " + upgradePortName);
        }

        moveTo (Step::activate, Hold::upgradePortOpen);
        return Outcome::success();
    }

    void UpgradeSession::cancelActivate()
    {
        setLastDone (Step::erase);
    }

    void UpgradeSession::startImageStep()
    {
        moveTo (Step::activate, Hold::imageStep);
        getOrCreateLink();
    }

    UpgradeSession::Outcome UpgradeSession::fetchIndex()
    {
        return image.fetchIndex (productId);
    }

    UpgradeSession::Outcome UpgradeSession::takeImage (Outcome outcome, const juce::MemoryBlock& bytes, const juce::File& source)
    {
        // Both image sources end here. Only a good outcome replaces the link's firmware; a failed
        // one passes through, and the image before stays in the link.
        if (outcome.ok)
        {
            getOrCreateLink().setFirmware (bytes, source);
            setLastDone (Step::image);
        }

        return outcome;
    }

    UpgradeSession::Outcome UpgradeSession::download (const juce::URL& url, const juce::String& label)
    {
        juce::MemoryBlock bytes;
        const auto outcome = image.download (url, label, productId, [this] (juce::int64 received, juce::int64 total)
        {
            // The callback is looked up at each report, so a view may set or clear it while the
            // download runs.
            if (onDownloadProgress != nullptr)
                onDownloadProgress (received, total);
        }, bytes);

        // A download that did not bring an image leaves the one before, and the step before.
        if (! outcome.ok)
            setLastDone (Step::activate);

        return takeImage (outcome, bytes);
    }

    void UpgradeSession::cancel()
    {
        image.cancel();
    }

    UpgradeSession::Outcome UpgradeSession::loadImage (const juce::File& file, bool requireMatchingName)
    {
        juce::MemoryBlock bytes;
        // The link is made first because the file is checked against the product that this link
        // will flash.
        const auto productOfLink = getOrCreateLink().getProductId();
        // takeImage gets bytes by reference, and readFile has returned before its body runs, so it
        // sees the filled block whatever order the arguments are evaluated in.
        return takeImage (image.readFile (file, productOfLink, requireMatchingName, bytes), bytes, file);
    }

    UpgradeSession::Outcome UpgradeSession::flash()
    {
        moveTo (Step::image, Hold::none);
        auto& upgradeLink = getOrCreateLink();

        const auto result = upgradeLink.flashFirmware();
        // Closed whatever the result, so a retry has to open the port again.
        upgradeLink.closeDevices();
        UpgradeWait::pause (timings.afterFlashMs);

        // Shared by the success and by the one failure that still wrote the image. It works on its
        // own copy of the outcome and leaves ok as it was.
        const auto written = [this] (Outcome outcome)
        {
            outcome.written = true;
            // Comes before the record is described and remembered, so that both use the record as
            // marked.
            image.markWritten();
            const auto& record = image.getRecord();
            outcome.notice.detail = record.describeSource();

            // The record is a help, not the upgrade: a file that cannot be written costs nothing else.
            if (remembersInstalls && device.name.isNotEmpty() && record.firmware.isNotEmpty())
                InstalledFirmware::remember (productId, device.name, record);

            return outcome;
        };

        if (result.wasOk())
            return written (Outcome::success (DialogIcon::InfoIcon, "Firmware Upgrade Success", "Your firmware has been upgraded!"));

        auto outcome = Outcome::failure (DialogIcon::WarningIcon, "Firmware Upgrade Error", result.getErrorMessage());

        // This one error means that the image went in whole although the run ended with a failure:
        // the outcome stays failed but counts as written, and returns before canRetry can be set.
        // The match is by text, so the link must report this very constant.
        if (result.getErrorMessage() == MidiInputHandler::powerCycleText)
            return written (outcome);

        // Still in its bootloader, still listed: the same port can take another run.
        outcome.canRetry = upgradePort.name.isNotEmpty() && UpgradePortTracker::isStillListed (upgradePort);
        return outcome;
    }

    UpgradeSession::Outcome UpgradeSession::retryOnSameLink()
    {
        transcript.add ("retry", upgradePort.name);

        // A retry needs the link, a port to open and an image still in the link; if one is
        // missing, it ends in the same failure as a port that will not open.
        if (link != nullptr && upgradePort.name.isNotEmpty() && link->getFirmwareSize() > 0)
        {
            link->openDevices (upgradePort);

            if (link->isOpen())
            {
                // flash cleared the hold when it began, so it is set again here: Upgrade may run,
                // while Erase stays ruled out.
                moveTo (Step::image, Hold::imageStep);
                return Outcome::success();
            }

            link->closeDevices();
        }

        return Outcome::failure (DialogIcon::InfoIcon, "Midi Device", "Could not open the selected MIDI input device: " + upgradePort.name);
    }

    void UpgradeSession::finishUpgrade (bool succeeded)
    {
        if (succeeded)
        {
            UpgradeWait::pause (timings.afterSuccessMs);
            moveTo (Step::upgrade, Hold::finished);
        }
        else
        {
            UpgradeWait::pause (timings.beforeIdleMs);
            // Falls between the two pauses, so with the defaults the views see the reset after 300
            // ms and the device is forgotten 600 ms later.
            setLastDone (Step::none);
            UpgradeWait::pause (timings.afterIdleMs);
            device = {};
        }

        // The Connect port stays known after a success, for Send Mapping Again.
        upgradePort = {};
    }

    UpgradeSession::Outcome UpgradeSession::resendMapping (const std::function<juce::Result (const MidiPortInfo&)>& send, int waitMs)
    {
        std::optional<Outcome> sent;

        // A unit that restarted is a new device to the system: found again by its name.
        const auto isBack = [&]
        {
            for (const auto& output : MidiService::get().getOutputPorts())
            {
                // An empty device name matches no output, not even one with a blank name, and so
                // leads to "No device selected" below.
                if (output.name != device.name || device.name.isEmpty())
                    continue;

                // send runs at most once: a failed send also returns true, which ends the wait
                // with its error instead of trying again.
                const auto result = send (output);
                sent = result.wasOk() ? Outcome::success (DialogIcon::InfoIcon, "Send Mapping", "Done!")
                                      : Outcome::failure (DialogIcon::WarningIcon, "Send Mapping", result.getErrorMessage());
                return true;
            }

            return false;
        };

        // isBack returns true only after it has filled sent, so there is a value to take here.
        if (UpgradeWait::until (isBack, waitMs, 100, true))
            return *sent;

        auto outcome = Outcome::failure (DialogIcon::WarningIcon, "Send Mapping",
                                         (device.name.isEmpty() ? juce::String ("No device selected") : device.name + ": device does not exist"));
        outcome.notice.detail = "It did not come back within " + juce::String (waitMs / 1000) + " s of the upgrade.";
        return outcome;
    }

    std::optional<InstalledFirmware::Record> UpgradeSession::getLastInstalled() const
    {
        // Uses the same pair, product and Connect name, under which flash remembers an install.
        // After a failed upgrade has been finished the name is empty, and nothing is found.
        return device.name.isEmpty() ? std::nullopt : InstalledFirmware::find (productId, device.name);
    }

    UpgradeSession::Outcome UpgradeSession::activateNewUpgradePort (const Unattended& plan)
    {
        const auto found = upgradePorts.waitForNew (plan.upgradePortWaitMs, plan.upgradePort);

        if (found.size() == 1)
        {
            startActivate();
            // anyPort stays false, so even a port that the user picked by name or identifier must
            // carry the exact upgrade-port text.
            return activate (found.getReference (0));
        }

        const auto refused = upgradePorts.refuseToFlash (found.size(), plan.upgradePort);
        // activate records the ports after Erase, but a refusal never gets that far, so they are
        // noted here.
        recordPorts ("after-erase");
        transcript.add ("refused", refused.notice.text);
        return refused;
    }

    UpgradeSession::Outcome UpgradeSession::runUnattended (const MidiPortInfo& input, const Unattended& plan)
    {
        // The order of this table is the order of the run. connect comes first because it may drop
        // a link made for another model, and the image with it; the image then waits in the link
        // through Erase and Activate until flash uses it.
        const std::pair<Step, std::function<Outcome()>> steps[] = {
            { Step::connect, [&] { return connect (input); } },
            { Step::image, [&] { return plan.getImage != nullptr ? plan.getImage (*this) : Outcome::failure (DialogIcon::WarningIcon, wizardTitle, "No image"); } },
            { Step::erase, [&] { return enterUpgradeMode(); } },
            { Step::activate, [&] { return activateNewUpgradePort (plan); } },
            { Step::upgrade, [&] { return flash(); } },
        };

        // Needs no condition, since the return below ends it: with five entries, i reaches 4 at
        // most, where i + 1 equals the table's size and the outcome is returned, good or bad.
        for (size_t i = 0;; ++i)
        {
            const auto& [step, run] = steps[i];

            if (plan.onStep != nullptr)
                plan.onStep (step);

            // The first failure ends the run; the last step's outcome is the run's.
            if (auto outcome = run(); ! outcome.ok || i + 1 == std::size (steps))
                return outcome;
        }
    }

    void UpgradeSession::resetUpgradePorts (bool turnLoop)
    {
        // Touches neither the step state nor this session's link, so it moves no step; only the
        // two close timings are taken from here.
        UpgradeModeSwitch::resetUpgradePorts (timings.closeResetGapMs, timings.closeSettleMs, turnLoop);
    }
}
