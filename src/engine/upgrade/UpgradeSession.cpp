#include "UpgradeSession.h"

#include "FirmwareCheck.h"
#include "FirmwareIndex.h"
#include "ProductCatalogue.h"
#include "UpgradeModeMessage.h"
#include <flashing/BootloaderFrames.h>
#include <flashing/FlashPacing.h>
#include <flashing/MidiInputHandler.h>

#include <midi/MidiService.h>
#include <midi/PortNames.h>

#include <ZelmoVersion.h>
#include <juce_cryptography/juce_cryptography.h>

namespace zelmo::orvex
{
    namespace
    {
        const juce::String wizardTitle ("Firmware Upgrade");

        void turnLoopOnce()
        {
            UpgradeSession::pause (20);
        }

        constexpr int connectBit = 1 << 0, eraseBit = 1 << 1;

        /** The port, input and output, is listed (by its identifier when it has one). */
        bool isStillListed (const MidiPortInfo& port)
        {
            auto& midi = MidiService::get();
            return PortNames::isListedBothWays (port, midi.getInputPorts(), midi.getOutputPorts());
        }

        bool isQuitRequested()
        {
            auto* mm = juce::MessageManager::getInstanceWithoutCreating();
            return mm != nullptr && mm->hasStopMessageBeenSent();
        }
    }

    std::vector<PortChoice> getMidiPortChoices (bool outputs)
    {
        auto& service = MidiService::get();
        return PortChoice::listFor (outputs ? service.getOutputPorts() : service.getInputPorts());
    }

    UpgradeSession::Outcome UpgradeSession::Outcome::success (DialogIcon icon, const juce::String& title, const juce::String& text)
    {
        Outcome outcome;
        outcome.notice.icon = icon;
        outcome.notice.title = title;
        outcome.notice.text = text;
        return outcome;
    }

    UpgradeSession::Outcome UpgradeSession::Outcome::failure (DialogIcon icon, const juce::String& title, const juce::String& text, bool shown)
    {
        auto outcome = success (icon, title, text);
        outcome.ok = false;
        outcome.notice.shown = shown;
        return outcome;
    }

    //==============================================================================
    UpgradeSession::UpgradeSession (int productIdToUse)
        : productId (productIdToUse),
          defaultProductId (productIdToUse),
          // Not MemoryBlock's copy assignment: from an empty body it copies from a null pointer.
          acquisition ([this] (const juce::MemoryBlock& bytes) { downloaded.replaceAll (bytes.getData(), bytes.getSize()); }),
          pacing (isPacingWanted (juce::SystemStats::getOperatingSystemType()))
    {
        startTranscript();
    }

    UpgradeSession::~UpgradeSession()
    {
        link.reset();
    }

    bool UpgradeSession::isUpgradePort (const juce::String& portName)
    {
        return UpgradePortName::matches (portName, UpgradePortName::LetterCase::ignored);
    }

    void UpgradeSession::pause (int ms)
    {
        if (ms <= 0)
            return;

        auto* mm = juce::MessageManager::getInstanceWithoutCreating();

        if (mm != nullptr && mm->isThisTheMessageThread())
        {
            // runDispatchLoopUntil can come back early when the loop is asked to quit; the
            // controller's pauses keep their length whatever the window does.
            const auto end = juce::Time::getMillisecondCounterHiRes() + ms;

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

        return total >= 0 ? downloading + kib (received) + " of " + kib (total) + " KiB"
                          : downloading + kib (received) + " KiB";
    }

    //==============================================================================
    bool UpgradeSession::isStepEnabled (int step) const
    {
        const auto completed = getCompletedStep();
        const auto count = completed == -1 ? 1 : (completed >= 0 && completed < numSteps ? completed + 2 : 0);

        return ! stepRunning && step >= 0 && step < count && (lockedSteps & (1 << step)) == 0;
    }

    UpgradeSession::ScopedStep::ScopedStep (UpgradeSession& s, int step)
    {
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

        session->stepRunning = false;
        session->progressChanged();
    }

    //==============================================================================
    void UpgradeSession::setCompletedStep (int step)
    {
        {
            const juce::ScopedLock sl (progressLock);
            completedStep = step < 0 ? -1 : step;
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
        transcript.add ("model", juce::String (productId) + " " + getProductName (productId));
    }

    void UpgradeSession::recordPorts (const juce::String& when)
    {
        auto& midi = MidiService::get();

        for (const auto& port : midi.getInputPorts())
            transcript.add ("port", when + " in " + port.name + " [" + port.identifier + "]");

        for (const auto& port : midi.getOutputPorts())
            transcript.add ("port", when + " out " + port.name + " [" + port.identifier + "]");
    }

    void UpgradeSession::recordImage (const juce::String& source, const juce::MemoryBlock& image)
    {
        transcript.add ("image", source + " " + juce::String ((juce::int64) image.getSize()) + " bytes, sha256 "
                                     + juce::SHA256 (image.getData(), image.getSize()).toHexString().toLowerCase());
    }

    MidiInputHandler& UpgradeSession::getOrCreateLink()
    {
        if (link == nullptr)
        {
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
        lockedSteps = 0;
        finished = false;
        setCompletedStep (-1);

        for (int n = 1; n <= 5 && getMidiPortChoices (false).empty(); ++n)
        {
            pause (timings.connectWaitMs);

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

        setCompletedStep (0);
        return Outcome::success();
    }

    UpgradeSession::Outcome UpgradeSession::enterUpgradeMode()
    {
        lockedSteps = 0;
        setCompletedStep (0);

        auto& midi = MidiService::get();
        recordPorts ("before-erase");
        transcript.add ("erase", device.name);
        upgradePortsBeforeErase = listUpgradePorts();

        // The Connect port's own unit: by name its output is the first of that name.
        const auto outputs = midi.getOutputPorts();
        const auto* unitOutput = device.identifier.isEmpty() ? nullptr
                               : MidiPortInfo::findCounterpart (device, midi.getInputPorts(), outputs);
        const auto exists = device.identifier.isEmpty() ? midi.getOutputNames().contains (device.name) : unitOutput != nullptr;
        auto output = ! exists ? nullptr
                    : unitOutput != nullptr ? midi.openOutputWithId (unitOutput->identifier)
                                            : midi.openOutputNamed (device.name);

        if (output == nullptr)
            return Outcome::failure (DialogIcon::WarningIcon, wizardTitle,
                                     device.name + (exists ? ": could not open device" : ": device does not exist"),
                                     false);

        for (const auto& message : buildEnterUpgradeModeSequence (productId, getUpgradeModeCode (productId)))
        {
            output->sendMessageNow (message);

            if (isLeadInMessage (message))
                pause (timings.eraseGapMs);
        }

        output.reset();
        setCompletedStep (1);
        pause (timings.eraseSettleMs);
        return Outcome::success();
    }

    void UpgradeSession::startActivate()
    {
        lockedSteps = 0;
        setCompletedStep (1);
        pause (timings.activatePauseMs);
        getOrCreateLink();
    }

    UpgradeSession::Outcome UpgradeSession::activate (const juce::String& portName, bool anyPort)
    {
        return activate (MidiPortInfo (portName, {}), anyPort);
    }

    UpgradeSession::Outcome UpgradeSession::activate (const MidiPortInfo& input, bool anyPort)
    {
        upgradePort = input;
        const auto& upgradePortName = upgradePort.name;
        auto& upgradeLink = getOrCreateLink();
        recordPorts ("after-erase");
        transcript.add ("activate", upgradePortName + (upgradePort.identifier.isEmpty() ? juce::String() : " [" + upgradePort.identifier + "]"));

        if (! anyPort && ! UpgradePortName::matches (upgradePortName, UpgradePortName::LetterCase::exact))
        {
            setCompletedStep (1);
            return Outcome::failure (DialogIcon::WarningIcon, "Step 3", "Please select the unit \"Orvex firmware upgrade\"");
        }

        upgradeLink.openDevices (upgradePort);

        if (! upgradeLink.isOpen())
        {
            upgradeLink.closeDevices();
            setCompletedStep (1);
            return Outcome::failure (DialogIcon::InfoIcon, "Midi Device", "Could not open the selected MIDI input device: " + upgradePortName);
        }

        // The controller now shows only its upgrade port: a new Connect would find nothing.
        lockedSteps = connectBit;
        setCompletedStep (2);
        return Outcome::success();
    }

    std::vector<PortChoice> UpgradeSession::getActivateChoices() const
    {
        const auto listed = MidiService::get().getInputPorts();
        std::vector<PortChoice> fresh, others;

        for (auto& choice : PortChoice::listFor (listed))
        {
            if (! isUpgradePort (choice.port.name))
                others.push_back (choice);
            else if (wasListedBeforeErase (choice.port))
                others.push_back ({ choice.port, choice.label + " (" + oldUpgradePortText + ")" });
            else
                fresh.push_back (choice);
        }

        fresh.insert (fresh.end(), others.begin(), others.end());
        return fresh;
    }

    juce::Array<MidiPortInfo> UpgradeSession::listUpgradePorts()
    {
        auto& midi = MidiService::get();
        const auto inputs = midi.getInputPorts();
        const auto outputs = midi.getOutputPorts();
        juce::Array<MidiPortInfo> ports;

        for (const auto& input : inputs)
            if (isUpgradePort (input.name) && PortNames::isListedBothWays (input, inputs, outputs))
                ports.add (input);

        return ports;
    }

    bool UpgradeSession::wasListedBeforeErase (const MidiPortInfo& port) const
    {
        return std::any_of (upgradePortsBeforeErase.begin(), upgradePortsBeforeErase.end(),
                            [&] (const MidiPortInfo& before) { return before.isSamePortAs (port); });
    }

    juce::Array<MidiPortInfo> UpgradeSession::getNewUpgradePorts() const
    {
        auto ports = listUpgradePorts();
        ports.removeIf ([this] (const MidiPortInfo& port) { return wasListedBeforeErase (port); });
        return ports;
    }

    void UpgradeSession::cancelActivate()
    {
        setCompletedStep (1);
    }

    void UpgradeSession::startImageStep()
    {
        lockedSteps = connectBit | eraseBit;
        setCompletedStep (2);
        getOrCreateLink();
    }

    UpgradeSession::Outcome UpgradeSession::fetchIndex()
    {
        firmwares = juce::ValueTree ("firmwares");

        FirmwareIndexOptions options;
        options.waitSlice = turnLoopOnce;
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

    UpgradeSession::Outcome UpgradeSession::download (const juce::URL& url, const juce::String& label)
    {
        downloaded.reset();

        auto outcome = Outcome::failure (DialogIcon::WarningIcon, "Firmware Donwload", "Could not download firmware file");
        outcome.notice.buttonText = "OK";

        const auto refuse = [this, &outcome] (const FirmwareProblem& problem)
        {
            outcome.notice.text = problem.text;
            outcome.notice.detail = problem.reason;
            transcript.add ("refused", problem.text + ": " + problem.reason);
            setCompletedStep (2);
            return outcome;
        };

        // The index entry behind the address says what may come: its name and, when given,
        // its size and SHA-256. An address from no index is checked by its last path segment.
        juce::ValueTree entry;

        for (const auto& e : firmwares)
            if (getFirmwareEntryUrl (e) == url.toString (true))
                entry = e;

        if (! entry.isValid())
            entry = juce::ValueTree ("firmware").setProperty ("fw", url.toString (false), nullptr);

        transcript.add ("download", getEntryFileName (entry));

        if (const auto problem = checkEntry (entry, productId); problem.exists())
            return refuse (problem);

        const auto result = acquisition.download (url, [this] (juce::int64 received, juce::int64 total)
                                                  {
            if (onDownloadProgress != nullptr)
                onDownloadProgress (received, total); });

        auto image = std::move (downloaded);
        downloaded.reset();

        if (result == FirmwareAcquisition::DownloadResult::cancelled)
        {
            transcript.add ("download-cancelled");
            setCompletedStep (2);
            return Outcome::failure (DialogIcon::NoIcon, wizardTitle, "Download cancelled", false);
        }

        if (result != FirmwareAcquisition::DownloadResult::loaded)
        {
            transcript.add ("refused", outcome.notice.text);
            setCompletedStep (2);
            return outcome;
        }

        if (const auto problem = checkDownload (entry, acquisition.getContentType(), image); problem.exists())
            return refuse (problem);

        recordImage (getEntryFileName (entry) + " from the server", image);
        getOrCreateLink().setFirmware (image);
        imageRecord = { label.isNotEmpty() ? label : url.getFileName(), true, {} };
        setCompletedStep (3);
        return Outcome::success();
    }

    void UpgradeSession::cancel()
    {
        acquisition.cancelDownload();
    }

    UpgradeSession::Outcome UpgradeSession::loadImage (const juce::File& file, bool requireMatchingName)
    {
        firmwareFile = file;
        auto& upgradeLink = getOrCreateLink();

        juce::MemoryBlock image;

        if (const auto problem = readFirmwareFile (file, upgradeLink.getProductId(), requireMatchingName, image); problem.exists())
        {
            auto outcome = Outcome::failure (DialogIcon::WarningIcon, "Load File", problem.text);
            outcome.notice.detail = problem.reason;
            outcome.notice.buttonText = "OK";
            return outcome;
        }

        recordImage (file.getFileName() + " from this computer", image);
        upgradeLink.setFirmware (image, file);
        imageRecord = { file.getFileName(), false, {} };
        setCompletedStep (3);
        return Outcome::success();
    }

    juce::File UpgradeSession::getFirmwareChooserStart (const juce::File& lastFirmwareFolder) const
    {
        if (firmwareFile != juce::File())
            return firmwareFile;

        if (lastFirmwareFolder.isDirectory())
            return lastFirmwareFolder;

        const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        const auto downloads = home.getChildFile ("Downloads");
        return downloads.isDirectory() ? downloads : home;
    }

    UpgradeSession::Outcome UpgradeSession::flash()
    {
        setCompletedStep (3);
        auto& upgradeLink = getOrCreateLink();

        lockedSteps = 0;
        const auto result = upgradeLink.flashFirmware();
        upgradeLink.closeDevices();
        pause (timings.afterFlashMs);

        const auto written = [this] (Outcome outcome)
        {
            outcome.written = true;
            imageRecord.when = juce::Time::getCurrentTime();
            outcome.notice.detail = imageRecord.describeSource();

            // The record is a help, not the upgrade: a file that cannot be written costs nothing else.
            if (remembersInstalls && device.name.isNotEmpty() && imageRecord.firmware.isNotEmpty())
                InstalledFirmware::remember (productId, device.name, imageRecord);

            return outcome;
        };

        if (result.wasOk())
        {
            return written (Outcome::success (DialogIcon::InfoIcon, "Firmware Upgrade Success", "Your firmware has been upgraded!"));
        }

        auto outcome = Outcome::failure (DialogIcon::WarningIcon, "Firmware Upgrade Error", result.getErrorMessage());

        if (result.getErrorMessage() == MidiInputHandler::powerCycleText)
            return written (outcome);

        // Still in its bootloader, still listed: the same port can take another run.
        outcome.canRetry = ! outcome.written && upgradePort.name.isNotEmpty() && isStillListed (upgradePort);
        return outcome;
    }

    UpgradeSession::Outcome UpgradeSession::retryOnSameLink()
    {
        transcript.add ("retry", upgradePort.name);

        if (link != nullptr && upgradePort.name.isNotEmpty() && link->getFirmwareSize() > 0)
        {
            link->openDevices (upgradePort);

            if (link->isOpen())
            {
                lockedSteps = connectBit | eraseBit;
                setCompletedStep (3);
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
            pause (timings.afterSuccessMs);
            finished = true;
            lockedSteps = (1 << numSteps) - 1 - connectBit;
            setCompletedStep (4);
        }
        else
        {
            pause (timings.beforeIdleMs);
            setCompletedStep (-1);
            pause (timings.afterIdleMs);
            device = {};
        }

        // The Connect port stays known after a success, for Send Mapping Again.
        upgradePort = {};
    }

    UpgradeSession::Outcome UpgradeSession::resendMapping (const std::function<juce::Result (const MidiPortInfo&)>& send, int waitMs)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        auto& midi = MidiService::get();

        for (;;)
        {
            // A unit that restarted is a new device to the system: found again by its name.
            for (const auto& output : midi.getOutputPorts())
            {
                if (output.name != device.name || device.name.isEmpty())
                    continue;

                const auto sent = send (output);
                auto outcome = sent.wasOk() ? Outcome::failure (DialogIcon::InfoIcon, "Send Mapping", "Done!")
                                            : Outcome::failure (DialogIcon::WarningIcon, "Send Mapping", sent.getErrorMessage());
                outcome.ok = sent.wasOk();
                return outcome;
            }

            if (juce::Time::getMillisecondCounterHiRes() - start > waitMs || isQuitRequested())
                break;

            pause (100);
        }

        auto outcome = Outcome::failure (DialogIcon::WarningIcon, "Send Mapping",
                                         (device.name.isEmpty() ? juce::String ("No device selected") : device.name + ": device does not exist"));
        outcome.notice.detail = "It did not come back within " + juce::String (waitMs / 1000) + " s of the upgrade.";
        return outcome;
    }

    std::optional<InstalledFirmware::Record> UpgradeSession::getLastInstalled() const
    {
        return device.name.isEmpty() ? std::nullopt : InstalledFirmware::find (productId, device.name);
    }

    juce::Array<MidiPortInfo> UpgradeSession::waitForNewUpgradePorts (int waitMs, const juce::String& wanted) const
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();

        for (;;)
        {
            if (wanted.isEmpty())
            {
                if (auto fresh = getNewUpgradePorts(); ! fresh.isEmpty())
                    return fresh;
            }
            else
            {
                // An identifier is the user's pick even if it was there before Erase; a name
                // stands only for a port that is new.
                for (const auto& port : listUpgradePorts())
                    if (port.identifier == wanted)
                        return { port };

                for (const auto& port : getNewUpgradePorts())
                    if (port.name == wanted)
                        return { port };
            }

            if (juce::Time::getMillisecondCounterHiRes() - start > waitMs)
                return {};

            pause (50);
        }
    }

    UpgradeSession::Outcome UpgradeSession::activateNewUpgradePort (const Unattended& plan)
    {
        const auto found = waitForNewUpgradePorts (plan.upgradePortWaitMs, plan.upgradePort);

        if (found.size() == 1)
        {
            startActivate();
            return activate (found.getReference (0));
        }

        juce::StringArray seen;

        for (const auto& port : listUpgradePorts())
            seen.add (port.name + " (" + port.identifier
                      + (wasListedBeforeErase (port) ? juce::String (", ") + oldUpgradePortText : juce::String())
                      + ")");

        const auto quotedText = "\"" + juce::String (upgradePortText) + "\"";
        const auto text = found.size() > 1
                              ? juce::String (found.size()) + " new " + quotedText + " ports appeared after Erase, so the one to flash is not known; nothing was flashed"
                          : plan.upgradePort.isNotEmpty()
                              ? "No new " + quotedText + " port " + plan.upgradePort.quoted() + " appeared after Erase; nothing was flashed"
                          : seen.isEmpty()
                              ? "No " + quotedText + " port appeared: the device did not enter firmware upgrade mode"
                              : "No new " + quotedText + " port appeared after Erase: the device did not enter firmware upgrade mode; nothing was flashed";

        auto outcome = Outcome::failure (DialogIcon::WarningIcon, wizardTitle, text);
        outcome.notice.detail = seen.isEmpty() ? juce::String() : "Ports seen: " + seen.joinIntoString ("; ");
        recordPorts ("after-erase");
        transcript.add ("refused", text);
        return outcome;
    }

    UpgradeSession::Outcome UpgradeSession::runUnattended (const MidiPortInfo& input, const Unattended& plan)
    {
        const std::pair<int, std::function<Outcome()>> steps[] = {
            { connectStep, [&] { return connect (input); } },
            { imageStep, [&] { return plan.getImage != nullptr ? plan.getImage (*this) : Outcome::failure (DialogIcon::WarningIcon, wizardTitle, "No image"); } },
            { eraseStep, [&] { return enterUpgradeMode(); } },
            { activateStep, [&] { return activateNewUpgradePort (plan); } },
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

        return outcome;
    }

    void UpgradeSession::resetUpgradePorts (bool turnLoop)
    {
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

        for (const auto& choice : getMidiPortChoices (true))
        {
            if (! isUpgradePort (choice.port.name))
                continue;

            if (auto port = MidiService::get().openOutputWithId (choice.port.identifier))
            {
                port->sendMessageNow (makeLeadInMessage());
                wait (timings.closeResetGapMs);

                for (auto byte : resetFrame)
                {
                    port->sendMessageNow (BootloaderFrames::encodeFrameByte (byte));
                    wait (timings.closeResetGapMs);
                }
            }
        }

        wait (timings.closeSettleMs);
    }
}
