#pragma once

#include "UpgradeImage.h"
#include "UpgradeOutcome.h"
#include "UpgradePortName.h"
#include "UpgradePortTracker.h"
#include "UpgradeState.h"
#include <flashing/FlashTimings.h>
#include <flashing/UpgradeLinkOwner.h>
#include <flashing/UpgradeTranscript.h>

#include <midi/PortChoice.h>

#include <functional>
#include <memory>

namespace zelmo::orvex
{
    class MidiInputHandler;

    /** MIDI output (true) or input (false) ports as the choosers offer them: blank names
        left out, ports of one name labelled with what tells their units apart. */
    std::vector<PortChoice> getMidiPortChoices (bool outputs);

    /** One firmware upgrade of one controller, outside any window: Connect (its port and
        model), Erase (switch it into firmware-upgrade mode), Activate (open its upgrade
        port), an image (download or file) and Upgrade (flash it). Each operation decides,
        sends, waits and returns what the user is to be told; the wizard shows it, the
        command-line tool prints it. The session also says which steps may start now
        (isStepEnabled), so no view orders them itself. Every wait keeps the message loop
        turning. */
    class UpgradeSession final : public UpgradeLinkOwner
    {
    public:
        static constexpr int numSteps = UpgradeState::numSteps;
        using Step = UpgradeState::Step;

        /** The wizard's title, and the title of the notices about the upgrade as a whole. */
        static constexpr const char* wizardTitle = "Firmware Upgrade";

        /** The text the controller's ports carry while it is in firmware-upgrade mode. */
        static constexpr const char* upgradePortText = UpgradePortName::text;

        /** The pauses, in ms. The defaults are the product's; tests shorten them. */
        struct Timings
        {
            int connectWaitMs = 1000;  // per try while no MIDI input exists (5 tries)
            int eraseGapMs = 2;        // after each enter-upgrade-mode message and its lead-in
            int eraseSettleMs = 1350;  // after Erase, for the controller to restart
            int activatePauseMs = 500; // before Activate opens the upgrade port
            int afterFlashMs = 800;
            int afterSuccessMs = 600;
            int beforeIdleMs = 300;
            int afterIdleMs = 600;
            int closeResetGapMs = 1; // between the messages of the reset sent to upgrade ports
            int closeSettleMs = 50;
        };

        using Notice = UpgradeOutcome::Notice;
        using Outcome = UpgradeOutcome;

        /** Asked after a failed Upgrade that can be tried again (Outcome::canRetry). */
        static constexpr const char* retryQuestion = "The device is still in firmware upgrade mode. Try again?";

        UpgradeSession (int productId);
        ~UpgradeSession() override;

        //==============================================================================
        /** Whether the step (0 Connect .. 4 Upgrade) may start now: every step up to the one
            after the last completed, less those the last step ruled out (Connect once the
            upgrade port is open, Erase once the image step began); none while a step runs. */
        bool isStepEnabled (int step) const;

        /** Marks a step as running for its lifetime, if it may start (started()). */
        class ScopedStep
        {
        public:
            ScopedStep (UpgradeSession&, int step);
            ~ScopedStep();

            bool started() const noexcept { return session != nullptr; }

        private:
            UpgradeSession* session = nullptr;

            JUCE_DECLARE_NON_COPYABLE (ScopedStep)
        };

        //==============================================================================
        /** Connect, first half: forgets the device and waits while no MIDI input exists, up
            to 5 times connectWaitMs, telling onTry (1..5) after each wait. */
        void startConnect (const std::function<void (int)>& onTry = {});

        /** Connect: the chosen port and its model. An unknown model fails ("already in
            firmware upgrade mode" or "not able to be upgraded") unless anyPort is set, which
            takes it as the default product. */
        Outcome connect (const MidiPortInfo& input, bool anyPort = false);
        Outcome connect (const juce::String& portName, bool anyPort = false); // the first input of that name

        /** Erase: the enter-upgrade-mode messages to the Connect port's unit (its output), then
            the settle pause. The upgrade ports listed just before are remembered: a port that
            was there already belongs to another unit. */
        Outcome enterUpgradeMode();

        /** Activate, first half: the pause before the question, and the link. */
        void startActivate();

        /** Activate: opens the chosen upgrade port. Unless anyPort, a port without the
            upgrade-port text is refused. */
        Outcome activate (const MidiPortInfo& input, bool anyPort = false);
        Outcome activate (const juce::String& portName, bool anyPort = false); // the first input of that name

        /** Activate's chooser: the input ports, those upgrade ports first that appeared since
            Erase, and those that were there before it marked (UpgradePortTracker::oldUpgradePortText). */
        std::vector<PortChoice> getActivateChoices() const { return upgradePorts.getActivateChoices(); }

        /** Activate cancelled by the user. */
        void cancelActivate();

        /** Step 4, first half: back to Activate's state, and the link. */
        void startImageStep();

        /** Reads the firmware index for the product (probe and fetch on a worker while the
            loop turns); its entries are getFirmwares(). Fails with a plain, asynchronous
            "Firmware Upgrade" notice; no entry at all is not a failure of its own. */
        Outcome fetchIndex();

        /** Downloads the image and hands it to the link in memory. Progress goes to
            onDownloadProgress; cancel(), a request to quit the message loop or a failure
            leaves the image before and the step before. The entry of getFirmwares() with this
            address is checked first (checkEntry: its file name must fit the product) and its
            body after (checkDownload: no web page, the announced size and SHA-256); a refusal
            is "Could not download firmware file" with the reason as its detail. A body that no
            bootloader takes is refused with the size ("Firmware Error!" and why). */
        Outcome download (const juce::URL&, const juce::String& label = {});

        /** Stops a download under way: it ends cancelled, with nothing to tell. */
        void cancel();
        bool isDownloading() const noexcept { return image.isDownloading(); }

        /** Loads the image from a file, checked as `zelmo firmware check` checks it: a file
            that cannot be read, whose size no bootloader takes, or (with requireMatchingName)
            whose name does not fit the link's product is refused ("Load File": the headline
            and why), and the step, the link and the image before stay as they were. */
        Outcome loadImage (const juce::File&, bool requireMatchingName = true);

        /** Upgrade: the flashing run, the link's ports closed afterwards, then afterFlashMs. An
            image written whole says what went in on the notice's second line ("V-Larno v1.10
            from the server", "v_larno_v1.10.bin from this computer") and, when installs are
            remembered, is kept as the last firmware this computer installed on the Connect
            port's model and name. */
        Outcome flash();

        /** After an Upgrade that canRetry: reopens the upgrade port on the same link, keeps the
            image and goes back to the image step's end, so Upgrade may run again. Fails like
            Activate when the port will not open (then the upgrade starts over). */
        Outcome retryOnSameLink();

        /** After Upgrade's notice: the pauses, then a finished state after a success (every
            step done, progress full, only Connect may start again, isFinished), else back to
            the start (nothing completed). */
        void finishUpgrade (bool succeeded);
        bool isFinished() const { return state.isFinished(); }

        /** How long Send Mapping Again waits for the controller to come back, in ms. */
        static constexpr int resendWaitMs = 15000;

        /** "Send Mapping Again", after a success (a unit may restart with its factory mapping):
            waits up to waitMs for an output named as the Connect port to show again, then
            hands it to send (which sends the mapping, as "Send Data" does). The notice is the
            editor's "Send Mapping" result: "Done!", or why not. */
        Outcome resendMapping (const std::function<juce::Result (const MidiPortInfo& output)>& send,
                               int waitMs = resendWaitMs);

        /** The image taken so far, and where it came from (its date: when it was written). */
        const InstalledFirmware::Record& getImageRecord() const noexcept { return image.getRecord(); }

        /** What this computer last installed on the Connect port's model and name. */
        std::optional<InstalledFirmware::Record> getLastInstalled() const;

        /** Whether a success is kept in InstalledFirmware (off by default: a test or a simulated
            unit is no unit of this computer). */
        void setRemembersInstalls (bool shouldRemember) noexcept { remembersInstalls = shouldRemember; }

        //==============================================================================
        /** What an upgrade without questions (the command line) needs besides the port. */
        struct Unattended
        {
            std::function<Outcome (UpgradeSession&)> getImage; // loadImage or fetchIndex + download
            std::function<void (Step)> onStep;                 // each step as it starts
            int upgradePortWaitMs = 10000;                     // for the upgrade port to show after Erase
            juce::String upgradePort;                          // the user's pick: an identifier, or a name
        };

        /** The whole upgrade without questions, in the session's order: Connect on the port,
            the image (before Erase, so that a refused file or a failed download leaves the
            controller in its normal mode), Erase, Activate, Upgrade. Activate takes only an
            upgrade port that appeared after Erase: the one port that did (or, with
            upgradePort, the port of that identifier, or the first new one of that name).
            None, or several, stop it before anything is flashed, with a text that names the
            ports seen. The first failure ends it with its outcome; else Upgrade's outcome. */
        Outcome runUnattended (const MidiPortInfo& input, const Unattended&);

        /** Tells every upgrade port to restart the controller into its firmware (the lead-in
            and the reset frame), then waits closeSettleMs. turnLoop false: plain sleeps, for
            a caller that is being destroyed. */
        void resetUpgradePorts (bool turnLoop = true);

        //==============================================================================
        /** step < 0: nothing completed; else steps 0..step are done. What the last step ruled
            out stays ruled out. */
        void setCompletedStep (int step);
        int getCompletedStep() const { return (int) state.getLastDone(); }
        double getProgress() const { return state.getProgress(); }

        int getProductId() const override { return productId; }
        int getDefaultProductId() const noexcept { return defaultProductId; }
        const juce::String& getDeviceName() const noexcept { return device.name; }
        const juce::String& getUpgradePortName() const noexcept { return upgradePort.name; }
        const MidiPortInfo& getDevicePort() const noexcept { return device; }
        const MidiPortInfo& getUpgradePort() const noexcept { return upgradePort; }
        const juce::File& getFirmwareFile() const noexcept { return image.getFile(); }

        /** Where the firmware file chooser opens: the file chosen last in this session, else the
            folder the last firmware file came from (kept in the settings), else the user's
            download folder, else home. */
        juce::File getFirmwareChooserStart (const juce::File& lastFirmwareFolder) const { return image.getChooserStart (lastFirmwareFolder); }
        const juce::ValueTree& getFirmwares() const noexcept { return image.getFirmwares(); }
        MidiInputHandler* getLink() const noexcept { return link.get(); }

        /** What this upgrade did, from Connect (or the session's start) on. */
        const UpgradeTranscript& getTranscript() const noexcept { return transcript; }
        MidiInputHandler& getOrCreateLink();

        void setTimings (const Timings& t) noexcept { timings = t; }
        void setDownloadLimits (const SafeHttp::Limits& limits) { image.setDownloadLimits (limits); }
        void setFlashTimings (const FlashTimings&);
        void setPacing (bool shouldPace);

        /** Whether the name contains the upgrade-port text, case ignored. */
        static bool isUpgradePort (const juce::String& portName);

        //==============================================================================
        // Views: called on the message thread.
        std::function<void()> onProgressChanged;                                  // step or bar
        std::function<void (const juce::String&)> onStatusText;                   // the run's phase
        std::function<void (int done, int total)> onFlashProgress;                // the run's bytes
        std::function<void (juce::int64 received, juce::int64 total)> onDownloadProgress;

        /** "Downloading… 12 of 62 KiB" (total < 0: "Downloading… 12 KiB"). */
        static juce::String describeDownload (juce::int64 received, juce::int64 total);

        // UpgradeLinkOwner
        void setFlashProgress (int done, int total) override;
        void setStatusText (const juce::String& text) override;

    private:
        int productId;
        const int defaultProductId;
        MidiPortInfo device, upgradePort; // the Connect and Activate inputs
        UpgradePortTracker upgradePorts;
        std::unique_ptr<MidiInputHandler> link;
        UpgradeTranscript transcript;
        UpgradeImage image { transcript };
        UpgradeState state;

        Timings timings;
        std::unique_ptr<FlashTimings> flashTimings;
        bool pacing;
        bool remembersInstalls = false;

        void moveTo (Step lastDone, UpgradeState::Hold);
        void setLastDone (Step);
        void progressChanged();
        void startTranscript();
        void recordPorts (const juce::String& when);
        Outcome takeImage (Outcome, const juce::MemoryBlock&, const juce::File& source = {});
        Outcome activateNewUpgradePort (const Unattended&);

        JUCE_DECLARE_NON_COPYABLE (UpgradeSession)
    };
}
