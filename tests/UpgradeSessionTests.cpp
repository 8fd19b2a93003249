// The upgrade workflow without a window: each operation of UpgradeSession against the
// simulated controller behind the MIDI seam and the test firmware server. Failures are
// table rows: the text the user is told, the step afterwards, and what reached the device.
#include <SimulatedBootloader.h>
#include <SimulatedController.h>
#include <TestFirmwareServer.h>
#include <QuickTimings.h>
#include <TempSettingsFolder.h>
#include <TestImages.h>
#include <VirtualMidiService.h>
#include <upgrade/FirmwareIndex.h>
#include <upgrade/UpgradeSession.h>
#include <flashing/MidiInputHandler.h>

#include <gtest/gtest.h>

#include <mutex>

using namespace zelmo;
using namespace zelmo::sim;
using namespace orvex;
using Bytes = testimages::Bytes;
using testimages::makeImage;
using testimages::writeFile;

namespace
{
    /** The simulated bootloader, with every message it is sent kept in order. */
    class RecordingBootloader final : public VirtualMidiDevice
    {
    public:
        // The callback is the simulated bootloader's way to put the controller back into normal
        // mode. It holds the controller by reference, so the controller has to outlive this
        // device.
        RecordingBootloader (VirtualMidiService& service, int inputId, SimulatedController& controller)
            : bootloader (service, inputId, [&controller] { controller.returnToNormalMode(); })
        {
        }

        // Records the message first and passes it on afterwards, so even a message the bootloader
        // ignores or answers with a fault is counted. The lock is released before the call,
        // because handling a message can send replies or run the callback into the controller.
        void handleMessage (int portId, const juce::MidiMessage& m) override
        {
            {
                const std::lock_guard<std::mutex> guard (lock);
                messages.emplace_back (m.getRawData(), m.getRawData() + m.getRawDataSize());
            }

            bootloader.handleMessage (portId, m);
        }

        // Returns a copy made under the lock, so a test can go through the messages while more are
        // being delivered.
        std::vector<Bytes> getMessages() const
        {
            const std::lock_guard<std::mutex> guard (lock);
            return messages;
        }

        // Public, so that tests can set faults on it and read back the image and counters it
        // holds.
        SimulatedBootloader bootloader;

    private:
        mutable std::mutex lock;
        std::vector<Bytes> messages;
    };

    /** The simulated V-Larno behind the MIDI seam, a temporary folder, and on demand the test
        firmware server. */
    struct Rig
    {
        // The order of these members matters. The controller uses the service, so the service is
        // built before it and destroyed after it; the server serves files from the folder, so it
        // is declared last of the three and stops before the folder goes.
        VirtualMidiService service;
        SimulatedController controller { service };
        ScopedTempFolder folder;
        // Null until startServer is called; the tests that load an image from disk or send none do
        // without it.
        std::unique_ptr<TestFirmwareServer> server;
        // 1536 bytes lies well inside the 512 to 63487 bytes a bootloader image may have, so a
        // refusal in a test using it has some other cause.
        Bytes image = makeImage (1536, 105);

        Rig()
        {
            // The service is installed for the whole process. As a base of the fixture this runs
            // before the test body, so sessions created there already find the simulated ports.
            MidiService::install (&service);
            // The factory runs when the controller enters its upgrade mode, not here. It has to
            // make a RecordingBootloader, because bootloader() casts to that type and sent() would
            // otherwise report silence.
            controller.setUpgradeDeviceFactory ([] (VirtualMidiService& s, int inputId, SimulatedController& c)
                                                { return std::make_unique<RecordingBootloader> (s, inputId, c); });
        }

        // Takes back both process-wide settings. A Rig built inside a fixture test replaces the
        // fixture's service, and its end leaves none installed, so the tests that build one per
        // row do not go on to use the fixture's own controller.
        ~Rig()
        {
            MidiService::install (nullptr);
            setFirmwareServerBaseUrl ({});
        }

        // Serves an 8192-byte image at a fixed path and an index whose entry points to fw. The two
        // are independent: fw can name a file that is not there, or lead to the same image through
        // a path such as "trickle/20/" that makes the server send it slowly.
        void startServer (const juce::String& fw)
        {
            const auto root = folder.getChildFile ("server");
            writeFile (root.getChildFile ("v_larno/v_larno_v1.05.bin"), makeImage (8192, 7));
            root.getChildFile ("firmware.xml").replaceWithText ("<firmwares><firmware pid=\"81\" name=\"V-Larno\" version=\"1.05\" fw=\"" + fw + "\"/></firmwares>");
            server = std::make_unique<TestFirmwareServer> (root);
            ASSERT_TRUE (server->isRunning());
            // The address comes from the running server, so it can be set only after the check
            // above.
            setFirmwareServerBaseUrl (server->getBaseUrl());
        }

        // Shortens the waits of both the session and the flash run. The session reads them as it
        // works, so this comes before its first step.
        void prepare (UpgradeSession& session)
        {
            session.setTimings (quickTimings());
            session.setFlashTimings (quickFlashTimings());
        }

        // Null until the controller has entered upgrade mode. It stays available after the
        // controller has gone back to normal, which lets a test read the written image once the
        // reset is over.
        RecordingBootloader* bootloader() const
        {
            return dynamic_cast<RecordingBootloader*> (controller.getUpgradeDevice());
        }

        /** What reached the controller: its system-exclusive messages in normal mode, and
            whether its bootloader was sent anything. */
        std::pair<int, bool> sent() const
        {
            // For example { 1, false } is a controller that got the one message of Erase while its
            // bootloader got nothing; { 1, true } means that the flash run has begun to talk to
            // it. A bootloader that was never created counts as sent nothing.
            return { (int) controller.getReceivedSysEx().size(), bootloader() != nullptr && ! bootloader()->getMessages().empty() };
        }
    };

    /** Connect, Erase and Activate on the simulated V-Larno. */
    void connectEraseActivate (UpgradeSession& session)
    {
        ASSERT_TRUE (session.connect (SimulatedController::normalPortName).ok);
        ASSERT_TRUE (session.enterUpgradeMode().ok);
        session.startActivate();
        ASSERT_TRUE (session.activate (SimulatedController::upgradePortName).ok);
    }

    struct SessionTest : ::testing::Test, Rig
    {
        /** Up to Upgrade with an image loaded, and a bootloader that will not answer the connect frame. */
        void readyToFlashASilentBootloader (UpgradeSession& session)
        {
            prepare (session);
            connectEraseActivate (session);
            session.startImageStep();
            ASSERT_TRUE (session.loadImage (writeFile (folder.getChildFile ("v_larno_v1.05.bin"), image)).ok);

            SimulatedBootloader::Faults silent;
            silent.silentConnect = true;
            // The fault is set this late because Erase creates the bootloader: before
            // connectEraseActivate there is no object to set it on.
            ASSERT_NE (bootloader(), nullptr);
            bootloader()->bootloader.setFaults (silent);
        }
    };
}

//==============================================================================
TEST_F (SessionTest, TheFiveStepsUpgradeTheSimulatedController)
{
    UpgradeSession session (81);
    prepare (session);
    juce::StringArray phases;
    // Runs for each text the session reports during the steps, so the list ends up holding them in
    // order, repeats included.
    session.onStatusText = [&] (const juce::String& text) { phases.add (text); };

    session.startConnect();
    // -1 is no step done. Counting then goes 0 Connect, 1 Erase, 2 Activate, 3 image, 4 Upgrade.
    EXPECT_EQ (session.getCompletedStep(), -1);

    // Kept as functions so that nothing runs yet: the loop can check the completed step and the
    // progress after each call.
    const auto steps = std::vector<std::function<UpgradeSession::Outcome()>> {
        [&] { return session.connect ("V-Larno MIDI 1"); },
        [&] { return session.enterUpgradeMode(); },
        [&] { session.startActivate(); return session.activate ("Orvex firmware upgrade"); },
        [&] { session.startImageStep(); return session.loadImage (writeFile (folder.getChildFile ("v_larno_v1.05.bin"), image)); },
    };

    for (size_t i = 0; i < steps.size(); ++i)
    {
        SCOPED_TRACE (i);
        const auto outcome = steps[i]();
        EXPECT_TRUE (outcome.ok) << outcome.notice.text;
        EXPECT_EQ (session.getCompletedStep(), (int) i);
        // Five steps share the bar: after Connect it stands at 1 / 5 = 0.2 and after the image at
        // 4 / 5 = 0.8, which leaves the last fifth to the flash run.
        EXPECT_DOUBLE_EQ (session.getProgress(), (i + 1) / 5.0);
    }

    EXPECT_TRUE (controller.isInUpgradeMode());
    EXPECT_EQ (session.getDeviceName(), "V-Larno MIDI 1");

    const auto flashed = session.flash();
    EXPECT_TRUE (flashed.ok);
    EXPECT_TRUE (flashed.written);
    EXPECT_EQ (flashed.notice.icon, DialogIcon::InfoIcon);
    EXPECT_EQ (flashed.notice.title, "Firmware Upgrade Success");
    EXPECT_EQ (flashed.notice.text, "Your firmware has been upgraded!");
    EXPECT_EQ (flashed.notice.detail, "v_larno_v1.05.bin from this computer");
    EXPECT_NEAR (session.getProgress(), 1.0, 0.001) << "the run's three phase steps beyond the image are not reported";
    // Compared as a whole list, so a phase that is skipped, reported twice or out of order fails.
    EXPECT_EQ (phases, juce::StringArray ({ "Connecting...", "Erasing...", "Installing...", "Resetting..." }));

    // A finished state, not the start: every step done, only Connect may start again.
    session.finishUpgrade (true);
    EXPECT_TRUE (session.isFinished());
    EXPECT_EQ (session.getCompletedStep(), 4);
    EXPECT_DOUBLE_EQ (session.getProgress(), 1.0);

    // numSteps is the number of steps, so this also covers Upgrade itself: it may not be started a
    // second time from the finished state.
    for (int step = 0; step < UpgradeSession::numSteps; ++step)
        EXPECT_EQ (session.isStepEnabled (step), step == 0) << step;

    EXPECT_EQ (session.getDeviceName(), "V-Larno MIDI 1") << "kept for Send Mapping Again";
    EXPECT_EQ (session.getUpgradePortName(), "");
    session.startConnect();
    EXPECT_FALSE (session.isFinished());
    EXPECT_EQ (session.getDeviceName(), "");
    EXPECT_EQ (session.getCompletedStep(), -1);

    // The checks on the device come last because the controller has left its upgrade mode by now,
    // and its bootloader object is still there to be asked for the image.
    ASSERT_NE (bootloader(), nullptr);
    EXPECT_EQ (bootloader()->bootloader.getImage(), image);
    EXPECT_FALSE (controller.isInUpgradeMode());
}

TEST_F (SessionTest, EachFailureTellsItsTextAndLeavesItsStep)
{
    // setUp prepares the devices before the session exists, act runs the steps up to the failing
    // one and returns that one's outcome, and the remaining fields are what must be true
    // afterwards.
    struct Row
    {
        const char* what;
        std::function<void (Rig&)> setUp;
        std::function<UpgradeSession::Outcome (Rig&, UpgradeSession&)> act;
        DialogIcon icon;
        juce::String title, text;
        // Whether the notice asks for an alert. The port that will not open at Erase is the one
        // row with false.
        bool shown;
        // The last step completed, not the one that failed: a failed Activate leaves 1, and -1
        // means that even Connect was refused.
        int stepAfter;
        std::pair<int, bool> sent; // system-exclusive messages to the controller; anything to its bootloader
        // True in the last row alone: there the image went in and the failure came with the reset
        // after it, so the outcome is not ok and yet written.
        bool written = false;
    };

    // Both helpers write the same good image, so the name is the one thing that can make the first
    // be refused.
    const auto wrongFile = [] (Rig& t) { return writeFile (t.folder.getChildFile ("firmware.bin"), t.image); };
    const auto rightFile = [] (Rig& t) { return writeFile (t.folder.getChildFile ("v_larno_v1.05.bin"), t.image); };
    // Makes a setUp function from a function that sets one fault. The bootloader does not exist
    // when setUp runs, so the faults are copied into a new factory and take effect when Erase has
    // the controller build its device.
    const auto faults = [] (auto set)
    {
        return [set] (Rig& t)
        {
            SimulatedBootloader::Faults f;
            set (f);
            t.controller.setUpgradeDeviceFactory ([f] (VirtualMidiService& s, int inputId, SimulatedController& c)
                                                  {
                auto device = std::make_unique<RecordingBootloader> (s, inputId, c);
                device->bootloader.setFaults (f);
                return device; });
        };
    };
    // The result of loadImage is not checked here. Were it refused, the row would still fail,
    // since the expected step is 3 and the expected text is one of the flash run's.
    const auto flashWith = [rightFile] (Rig& t, UpgradeSession& s)
    {
        connectEraseActivate (s);
        s.startImageStep();
        s.loadImage (rightFile (t));
        return s.flash();
    };

    const Row rows[] = {
        { "unknown model at Connect", [] (Rig& t) { t.service.addInput ("USB Audio Device"); },
          [] (Rig&, UpgradeSession& s) { return s.connect ("USB Audio Device"); },
          DialogIcon::InfoIcon, "Firmware Upgrade", "This device is not able to be upgraded by this software.", true, -1, { 0, false } },
        { "a port already in upgrade mode at Connect", {},
          [] (Rig&, UpgradeSession& s) { return s.connect ("Orvex firmware upgrade 1"); },
          DialogIcon::InfoIcon, "Firmware Upgrade",
          "It looks like your device is already in firmware upgrade mode. \nPlease turn off and turn on the device and try again.", true, -1, { 0, false } },
        { "Erase on a port that will not open", [] (Rig& t) { t.service.setOpenRefused (t.controller.getNormalOutputPortId(), true); },
          [] (Rig&, UpgradeSession& s) { s.connect ("V-Larno MIDI 1"); return s.enterUpgradeMode(); },
          DialogIcon::WarningIcon, "Firmware Upgrade", "V-Larno MIDI 1: could not open device", false, 0, { 0, false } },
        { "Activate on a port without the upgrade text", {},
          [] (Rig&, UpgradeSession& s)
          {
              // Connect and Erase succeed, then Activate is given the normal port's name, which
              // lacks the upgrade text. Erase has therefore been sent, { 1, false }, and the
              // session stays at step 1.
              s.connect ("V-Larno MIDI 1");
              s.enterUpgradeMode();
              s.startActivate();
              return s.activate ("V-Larno MIDI 1");
          },
          DialogIcon::WarningIcon, "Step 3", "Please select the unit \"Orvex firmware upgrade\"", true, 1, { 1, false } },
        { "Activate on an upgrade port that will not open", {},
          [] (Rig& t, UpgradeSession& s)
          {
              // The refusal is set between Erase and Activate because the upgrade port has no id
              // to refuse before the controller has entered its upgrade mode.
              s.connect ("V-Larno MIDI 1");
              s.enterUpgradeMode();
              t.service.setOpenRefused (t.controller.getUpgradeInputPortId(), true);
              s.startActivate();
              return s.activate ("Orvex firmware upgrade");
          },
          DialogIcon::InfoIcon, "Midi Device", "Could not open the selected MIDI input device: Orvex firmware upgrade", true, 1, { 1, false } },
        { "a file named for another model", {},
          [wrongFile] (Rig& t, UpgradeSession& s)
          {
              connectEraseActivate (s);
              s.startImageStep();
              return s.loadImage (wrongFile (t));
          },
          DialogIcon::WarningIcon, "Load File", "Not the matching firmware!", true, 2, { 1, false } },
        { "a download the server does not have", [] (Rig& t) { t.startServer ("v_larno/missing.bin"); },
          [] (Rig&, UpgradeSession& s)
          {
              // The server runs and answers here, so this is a missing file and not a missing
              // server; the next row covers that with an address where nothing is expected to
              // listen.
              connectEraseActivate (s);
              s.startImageStep();
              return s.download (juce::URL (firmwareServerBaseUrl() + "v_larno/missing.bin"));
          },
          DialogIcon::WarningIcon, "Firmware Donwload", "Could not download firmware file", true, 2, { 1, false } },
        { "no server", [] (Rig&) { setFirmwareServerBaseUrl ("http://127.0.0.1:9/"); },
          [] (Rig&, UpgradeSession& s)
          {
              connectEraseActivate (s);
              s.startImageStep();
              return s.fetchIndex();
          },
          DialogIcon::NoIcon, "Firmware Upgrade", "The firmware server is currently unavailable.", true, 2, { 1, false } },
        { "a bootloader that never answers connect", faults ([] (auto& f) { f.silentConnect = true; }), flashWith,
          DialogIcon::WarningIcon, "Firmware Upgrade Error", "Could not connect to hardware", true, 3, { 1, true } },
        { "a block damaged on the line", faults ([] (auto& f) { f.corruptBlock = 1; }), flashWith,
          DialogIcon::WarningIcon, "Firmware Upgrade Error", "Could not write new firmware", true, 3, { 1, true } },
        { "a reset answered by a power-cycle request", faults ([] (auto& f) { f.powerCycleReset = true; }), flashWith,
          DialogIcon::WarningIcon, "Firmware Upgrade Error", MidiInputHandler::powerCycleText, true, 3, { 1, true }, true },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // A new controller, folder and service for each row, so neither faults nor message counts
        // carry over from the row before.
        Rig t;

        // Rows written with {} have an empty function here, and calling one would throw.
        if (row.setUp != nullptr)
            row.setUp (t);

        UpgradeSession session (81);
        t.prepare (session);
        const auto outcome = row.act (t, session);

        EXPECT_FALSE (outcome.ok);
        EXPECT_EQ (outcome.notice.icon, row.icon);
        EXPECT_EQ (outcome.notice.title, row.title);
        EXPECT_EQ (outcome.notice.text, row.text);
        EXPECT_EQ (outcome.notice.shown, row.shown);
        // Checked apart from ok, because a failure after the writing must still tell the caller
        // that the new firmware is in the device.
        EXPECT_EQ (outcome.written, row.written);
        EXPECT_EQ (session.getCompletedStep(), row.stepAfter);

        EXPECT_EQ (t.sent(), row.sent);
    }
}

TEST_F (SessionTest, AnUnknownPortIsTheDefaultProductWhenAnyPortIsTaken)
{
    // The same port name is refused in the table above. The second argument of connect makes the
    // difference: the port is then taken as the product the session was created for, 81.
    service.addInput ("USB Audio Device");
    UpgradeSession session (81);
    prepare (session);

    EXPECT_TRUE (session.connect ("USB Audio Device", true).ok);
    EXPECT_EQ (session.getProductId(), 81);
    EXPECT_EQ (session.getCompletedStep(), 0);
}

TEST_F (SessionTest, ADownloadCancelledMidwayLeavesNoFileAndTheStepBefore)
{
    // The index entry itself points to the slow path, so the transfer lasts long enough to be
    // cancelled on the way.
    startServer ("trickle/20/v_larno/v_larno_v1.05.bin");
    UpgradeSession session (81);
    prepare (session);
    connectEraseActivate (session);
    session.startImageStep();
    ASSERT_TRUE (session.fetchIndex().ok);

    juce::StringArray progress;
    session.onDownloadProgress = [&] (juce::int64 received, juce::int64 total)
    {
        // Repeated texts are dropped, since several pieces can arrive within the same KiB.
        progress.addIfNotAlreadyThere (UpgradeSession::describeDownload (received, total));

        // Cancels from inside the progress callback, while download() is still running further up
        // the stack. 2048 of 8192 bytes is a quarter of the file, so there is a part that has to
        // be thrown away.
        if (received >= 2048)
            session.cancel();
    };

    const auto outcome = session.download (juce::URL (firmwareServerBaseUrl() + "trickle/20/v_larno/v_larno_v1.05.bin"));

    EXPECT_FALSE (outcome.ok);
    EXPECT_FALSE (outcome.notice.shown) << "a cancel needs no alert";
    // Back where it was before the download: Activate done, no image, so another source can be
    // chosen without repeating a step.
    EXPECT_EQ (session.getCompletedStep(), 2);
    EXPECT_FALSE (session.getFirmwareFile().exists());
    // Checked on the link as well as on disk, since a partial image held there could still be
    // flashed.
    EXPECT_EQ (session.getLink()->getFirmwareSize(), 0u);
    EXPECT_FALSE (session.isDownloading());
    EXPECT_TRUE (progress.joinIntoString ("|").contains (" of 8 KiB")) << progress.joinIntoString (" | ");

    // The next download runs whole.
    session.onDownloadProgress = nullptr;
    // The callback had to be cleared first, or it would cancel this download at 2048 bytes too.
    // This address leaves out the trickle part, and the size of 8192 shows that nothing of the
    // cancelled transfer was kept or added.
    EXPECT_TRUE (session.download (juce::URL (firmwareServerBaseUrl() + "v_larno/v_larno_v1.05.bin")).ok);
    EXPECT_EQ (session.getCompletedStep(), 3);
    EXPECT_EQ (session.getLink()->getFirmwareSize(), 8192u);
}

TEST_F (SessionTest, DownloadProgressReads)
{
    // Built through CharPointer_UTF8 because a plain char literal given to juce::String is
    // expected to be ASCII.
    const juce::String dots (juce::CharPointer_UTF8 ("Downloading\xe2\x80\xa6 "));
    // 63487 bytes is 61.999 KiB and must read 62, so a started KiB is not simply cut off. A total
    // of -1 stands for an unknown length and drops the "of" part: 3000 bytes, 2.93 KiB, reads "3
    // KiB".
    EXPECT_EQ (UpgradeSession::describeDownload (12 * 1024, 63487), dots + "12 of 62 KiB");
    EXPECT_EQ (UpgradeSession::describeDownload (0, 63487), dots + "0 of 62 KiB");
    EXPECT_EQ (UpgradeSession::describeDownload (3000, -1), dots + "3 KiB");
}

TEST_F (SessionTest, ResettingUpgradePortsSendsTheLeadInAndTheResetFrame)
{
    UpgradeSession session (81);
    prepare (session);
    ASSERT_TRUE (session.connect ("V-Larno MIDI 1").ok);
    ASSERT_TRUE (session.enterUpgradeMode().ok);

    // Called straight after Erase, without Activate: the reset has to reach a unit in upgrade mode
    // even when the session has not opened its port.
    session.resetUpgradePorts();
    // The simulated service delivers messages on its own time, so counting them before this wait
    // could miss the last ones.
    service.waitUntilDelivered();

    ASSERT_NE (bootloader(), nullptr);
    const auto messages = bootloader()->getMessages();
    // The total covers the lead-in and the reset frame, so a lead-in that gets longer or shorter
    // fails here. The reset counter below shows that the bootloader also understood the frame
    // behind it.
    ASSERT_EQ (messages.size(), 18u);
    EXPECT_EQ (messages[0], Bytes ({ 0x8F, 0x7F, 0x7F }));
    EXPECT_EQ (bootloader()->bootloader.getCounters().resets, 1);
}

TEST_F (SessionTest, EveryWaitKeepsTheMessageLoopTurning)
{
    // A message posted before the operation is handled during it: a window would repaint.
    startServer ("v_larno/v_larno_v1.05.bin");
    // Replaces the address that startServer set with one whose path makes the server hold back its
    // answers, so that the index requests really have something to wait for.
    setFirmwareServerBaseUrl (server->getBaseUrl ("delay/200"));

    UpgradeSession session (81);
    auto timings = quickTimings();
    // Each of these waits gets 30 ms, which gives the loop a span in which to handle the posted
    // message; with a wait of next to nothing the test would depend on luck.
    timings.connectWaitMs = timings.eraseSettleMs = timings.activatePauseMs = 30;
    timings.afterFlashMs = timings.afterSuccessMs = timings.beforeIdleMs = timings.afterIdleMs = 30;
    session.setTimings (timings);
    session.setFlashTimings (quickFlashTimings());

    // Posts a message, runs the operation on this same thread and reports whether the message was
    // handled meanwhile. That can happen only if the operation runs the message loop while it
    // waits; a plain sleep would leave the flag false.
    const auto turnsDuring = [] (const std::function<void()>& operation)
    {
        bool handled = false;
        juce::MessageManager::callAsync ([&handled] { handled = true; });
        operation();
        // Read before the loop below runs, because that loop handles a message left over and would
        // turn a failure into a success.
        const auto result = handled;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5); // the message must not outlive its flag
        return result;
    };

    // With its input hidden there is no MIDI input to find, which is the case where startConnect
    // waits. The port is shown again right after, since the real Connect needs it.
    service.setPortHidden (controller.getNormalInputPortId(), true);
    EXPECT_TRUE (turnsDuring ([&] { session.startConnect(); })) << "Connect with no MIDI input";
    service.setPortHidden (controller.getNormalInputPortId(), false);

    EXPECT_TRUE (session.connect ("V-Larno MIDI 1").ok);
    EXPECT_TRUE (turnsDuring ([&] { session.enterUpgradeMode(); })) << "Erase";
    EXPECT_TRUE (turnsDuring ([&] { session.startActivate(); })) << "Activate";
    EXPECT_TRUE (session.activate ("Orvex firmware upgrade").ok);
    EXPECT_TRUE (turnsDuring ([&] { EXPECT_TRUE (session.fetchIndex().ok); })) << "index probe and fetch";
    // Loading and flashing count as one operation here, so it is enough that the loop turns at
    // some point in the two.
    EXPECT_TRUE (turnsDuring ([&] { session.loadImage (writeFile (folder.getChildFile ("v_larno_v1.05.bin"), image)); session.flash(); })) << "Upgrade";
    EXPECT_TRUE (turnsDuring ([&] { session.finishUpgrade (true); })) << "after Upgrade";
}

//==============================================================================
// A file that no bootloader takes is refused when it is chosen, with the reasons the
// command line's `firmware check` gives, and the session stays at the image step with its
// upgrade port open, so that another file can be chosen.
TEST_F (SessionTest, AFileThatCannotBeFlashedIsRefusedWhenChosenAndTheLinkStaysOpen)
{
    struct Row
    {
        const char* fileName;
        int size; // -1: no such file
        juce::String text, detail;
    };

    // 511 and 63488 are the first sizes outside the allowed range on either side. "firmware.bin"
    // has a good size, so its name is what is refused, and the empty detail of the last row is
    // filled in below, where the full path is known.
    const Row rows[] = {
        { "v_larno_small.bin", 511, "Firmware Error!", "511 bytes: a firmware image has 512 to 63487 bytes" },
        { "v_larno_big.bin", 63488, "Firmware Error!", "63488 bytes: a firmware image has 512 to 63487 bytes" },
        { "v_larno_empty.bin", 0, "Firmware Error!", "0 bytes: a firmware image has 512 to 63487 bytes" },
        { "firmware.bin", 1536, "Not the matching firmware!", "\"firmware.bin\" is not a firmware file name for V-Larno (product id 81)" },
        { "v_larno_absent.bin", -1, "Firmware Error!", {} },
    };

    // One session for all rows, unlike the table of failures above: a refusal that damaged the
    // session would show in the rows after it.
    UpgradeSession session (81);
    prepare (session);
    connectEraseActivate (session);
    session.startImageStep();

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.fileName);
        const auto file = folder.getChildFile (row.fileName);

        if (row.size > 0)
        {
            writeFile (file, makeImage ((size_t) row.size, 3));
        }
        else if (row.size == 0)
        {
            ASSERT_TRUE (file.create()); // writing no bytes would delete it
        }

        const auto outcome = session.loadImage (file);

        EXPECT_FALSE (outcome.ok);
        EXPECT_EQ (outcome.notice.icon, DialogIcon::WarningIcon);
        EXPECT_EQ (outcome.notice.title, "Load File");
        EXPECT_EQ (outcome.notice.text, row.text);
        // The path depends on the temporary folder, so the text for the absent file has to be put
        // together at run time.
        EXPECT_EQ (outcome.notice.detail, row.detail.isNotEmpty() ? row.detail
                                                                   : file.getFullPathName().quoted() + ": no such file");
        EXPECT_EQ (session.getCompletedStep(), 2);
        EXPECT_EQ (session.getLink()->getFirmwareSize(), 0u);
        // If the link closed, the next choice would need Activate again, and the device is already
        // in its upgrade mode.
        EXPECT_TRUE (session.getLink()->isOpen());
        EXPECT_EQ (session.getFirmwareFile(), file) << "the next chooser starts there";
    }

    // The edges are taken, and the last one chosen is flashed.
    ASSERT_TRUE (session.loadImage (writeFile (folder.getChildFile ("v_larno_min.bin"), makeImage (512, 4))).ok);
    // 512 and 63487 are the smallest and largest sizes taken. The second choice replaces the
    // first, so the link holds 63487 bytes and not the sum of the two.
    ASSERT_TRUE (session.loadImage (writeFile (folder.getChildFile ("v_larno_max.bin"), makeImage (63487, 5))).ok);
    EXPECT_EQ (session.getCompletedStep(), 3);
    EXPECT_EQ (session.getLink()->getFirmwareSize(), 63487u);
    // The one message is Erase's. Choosing a file, refused or taken, must not talk to the
    // bootloader; that begins with flash().
    EXPECT_EQ (sent(), std::make_pair (1, false)) << "nothing reached the bootloader";
}

// Upgrade that fails after the controller entered its upgrade mode can be tried again on the
// same link: the ports reopen, the image stays, and the next run writes it whole.
TEST_F (SessionTest, AFailedUpgradeCanBeTriedAgainOnTheSameLink)
{
    UpgradeSession session (81);
    // An ASSERT that fails inside the helper leaves just the helper. This wrapper ends the test as
    // well, so that flash() is not called on a session that never became ready.
    ASSERT_NO_FATAL_FAILURE (readyToFlashASilentBootloader (session));

    const auto failed = session.flash();
    EXPECT_FALSE (failed.ok);
    EXPECT_EQ (failed.notice.text, "Could not connect to hardware");
    // A retry is offered because the unit is still in its upgrade mode with its port listed; the
    // next test takes that port away.
    EXPECT_TRUE (failed.canRetry);

    // Opens the ports again without repeating Activate or the choice of a file. Step 3 stays
    // completed, which is what enables Upgrade, step 4, once more.
    ASSERT_TRUE (session.retryOnSameLink().ok);
    EXPECT_EQ (session.getCompletedStep(), 3);
    EXPECT_TRUE (session.getLink()->isOpen());
    EXPECT_TRUE (session.isStepEnabled (4));
    EXPECT_FALSE (session.isStepEnabled (0)) << "the controller is in upgrade mode: no Connect";

    // The same bootloader object now answers, as a unit would that had missed the first attempt.
    // No new image is loaded before the second flash, so the bytes compared below are those the
    // link kept.
    bootloader()->bootloader.setFaults ({});
    const auto flashed = session.flash();
    EXPECT_TRUE (flashed.ok) << flashed.notice.text;
    EXPECT_EQ (bootloader()->bootloader.getImage(), image);
    EXPECT_FALSE (flashed.canRetry);
}

TEST_F (SessionTest, NoRetryOnceTheUpgradePortHasGone)
{
    UpgradeSession session (81);
    ASSERT_NO_FATAL_FAILURE (readyToFlashASilentBootloader (session));
    // the unit switched off during the run
    service.setPortHidden (controller.getUpgradeInputPortId(), true);

    // The same silent bootloader as in the test before, but with its port gone, so here canRetry
    // has to be false.
    const auto failed = session.flash();
    EXPECT_FALSE (failed.ok);
    EXPECT_FALSE (failed.canRetry);
    // Asked for all the same: the call has to fail by itself with the text that Activate gives for
    // a port it cannot open, and not rely on the caller having looked at canRetry.
    const auto retry = session.retryOnSameLink();
    EXPECT_FALSE (retry.ok);
    EXPECT_EQ (retry.notice.text, "Could not open the selected MIDI input device: Orvex firmware upgrade");
}

// The session decides which steps may start: the wizard enables its buttons by it.
TEST_F (SessionTest, TheSessionSaysWhichStepsMayStart)
{
    UpgradeSession session (81);
    prepare (session);

    // One digit per step from the left, Connect first: "11000" means that Connect and Erase may
    // start and the other three may not.
    const auto enabled = [&session]
    {
        std::string s;

        for (int i = 0; i < UpgradeSession::numSteps; ++i)
            s += session.isStepEnabled (i) ? '1' : '0';

        return s;
    };

    // The rows are a sequence, not separate cases: each act goes on from the state the row above
    // has left, so a row cannot be moved or removed alone.
    struct Row
    {
        const char* what;
        std::function<void()> act;
        std::string enabledAfter;
    };

    const auto file = writeFile (folder.getChildFile ("v_larno_v1.05.bin"), image);

    // A finished step enables the next and can be repeated for a while. Once Activate succeeds
    // Connect is shut off (01110), because the unit is no longer in normal mode, and starting the
    // image step shuts off Erase too (00110). A refused port or file changes nothing, and the
    // finished upgrade leads back to Connect alone.
    const Row rows[] = {
        { "opened", [] {}, "10000" },
        { "Connect", [&] { session.connect ("V-Larno MIDI 1"); }, "11000" },
        { "Erase", [&] { session.enterUpgradeMode(); }, "11100" },
        { "Activate refused", [&] { session.startActivate(); session.activate ("V-Larno MIDI 1"); }, "11100" },
        { "Activate", [&] { session.startActivate(); session.activate ("Orvex firmware upgrade"); }, "01110" },
        { "image step started", [&] { session.startImageStep(); }, "00110" },
        { "a file refused", [&] { session.loadImage (folder.getChildFile ("firmware.bin")); }, "00110" },
        { "an image", [&] { session.loadImage (file); }, "00111" },
        { "Upgrade", [&] { session.finishUpgrade (session.flash().ok); }, "10000" },
    };

    for (const auto& row : rows)
    {
        row.act();
        EXPECT_EQ (enabled(), row.enabledAfter) << row.what;
    }

    // While a step runs, none may start.
    const UpgradeSession::ScopedStep running (session, 0);
    // The step counts as running for as long as this object lives, which is to the end of the
    // test. That is why the temporary one below is turned down, even though it asks for the same
    // step.
    EXPECT_TRUE (running.started());
    EXPECT_EQ (enabled(), "00000");
    EXPECT_FALSE (UpgradeSession::ScopedStep (session, 0).started()) << "no second step inside the first";
}

// A quit request (the window's close button, SIGTERM) ends a download at once instead of
// spinning until it is done: the loop no longer waits once it is asked to stop. The quit
// stops this process's message loop for good, so it runs in a child process.
TEST_F (SessionTest, AQuitRequestCancelsADownloadAtOnce)
{
    // In this style the child starts the test program afresh and runs this test up to the
    // statement, instead of forking a process whose other threads would be missing. The child
    // therefore has its own server and its own simulated service.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    startServer ("trickle/200/v_larno/v_larno_v1.05.bin"); // 32 pieces, 200 ms apart

    // The statement runs in the child, so its result can come back only as an exit code: 0 for a
    // download that was cancelled without an alert and left no image, 1 otherwise. The stop
    // request is posted before the download and is handled once that runs the loop. No step came
    // first, hence getOrCreateLink.
    EXPECT_EXIT (
        {
            UpgradeSession session (81);
            prepare (session);
            juce::MessageManager::callAsync ([] { juce::MessageManager::getInstance()->stopDispatchLoop(); });

            const auto outcome = session.download (juce::URL (firmwareServerBaseUrl() + "trickle/200/v_larno/v_larno_v1.05.bin"));
            const auto cancelled = ! outcome.ok && ! outcome.notice.shown && session.getOrCreateLink().getFirmwareSize() == 0;
            std::exit (cancelled ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");
}

// The command line's upgrade is the session's: the image comes before Erase, so a refused
// file leaves the controller in its normal mode.
TEST_F (SessionTest, TheUnattendedRunTakesTheImageBeforeErase)
{
    // The steps are recorded in the order in which they start, so { 0, 3, 1, 2, 4 } reads Connect,
    // image, Erase, Activate, Upgrade.
    struct Row
    {
        const char* fileName;
        size_t size;
        std::vector<int> stepsStarted;
        juce::String text;
        std::pair<int, bool> sent;
    };

    // Both refused files end the run at step 3 with { 0, false }: not even Erase was sent, and the
    // controller goes on working with its old firmware. One is refused for its name, the other for
    // its 100 bytes.
    const Row rows[] = {
        { "firmware.bin", 1536, { 0, 3 }, "Not the matching firmware!", { 0, false } },
        { "v_larno_small.bin", 100, { 0, 3 }, "Firmware Error!", { 0, false } },
        { "v_larno_v1.05.bin", 1536, { 0, 3, 1, 2, 4 }, "Your firmware has been upgraded!", { 1, true } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.fileName);
        Rig t;
        UpgradeSession session (81);
        t.prepare (session);
        const auto file = writeFile (t.folder.getChildFile (row.fileName), makeImage (row.size, 9));

        // The plan stands in for the user: onStep is told of each step as it starts, getImage
        // supplies the image when the run asks for it, and the wait limits how long the run looks
        // for the upgrade port after Erase.
        UpgradeSession::Unattended plan;
        std::vector<int> started;
        plan.onStep = [&started] (UpgradeSession::Step step) { started.push_back ((int) step); };
        plan.getImage = [&file] (UpgradeSession& s) { return s.loadImage (file); };
        plan.upgradePortWaitMs = 2000;

        const auto outcome = session.runUnattended ({ SimulatedController::normalPortName, {} }, plan);

        EXPECT_EQ (started, row.stepsStarted);
        EXPECT_EQ (outcome.notice.text, row.text);
        EXPECT_EQ (t.sent(), row.sent);

        // Of the three rows only the last gets this far; in the others no bootloader was created
        // that could be asked.
        if (outcome.ok)
        {
            EXPECT_EQ (t.bootloader()->bootloader.getImage(), makeImage (row.size, 9));
        }
    }
}

//==============================================================================
// Only the unit that asked: an upgrade port listed before Erase belongs to another unit (one
// left in its bootloader by an earlier run, with the same port name), and is never flashed.
namespace
{
    // The same cast as Rig::bootloader, for a unit given by the caller. Null as long as that unit
    // has not entered its upgrade mode.
    RecordingBootloader* recorderOf (const SimulatedController& unit)
    {
        return dynamic_cast<RecordingBootloader*> (unit.getUpgradeDevice());
    }

    // This is how the tests below tell which unit was flashed: a unit without a bootloader, or
    // with one that received no message, was left alone.
    bool wasSentAnything (const SimulatedController& unit)
    {
        return recorderOf (unit) != nullptr && ! recorderOf (unit)->getMessages().empty();
    }

    /** The V-Larno (unit 1) with a second unit (2) that is listed before it: already in its
        upgrade mode (a stray), or in normal mode and entering it together with the first
        (two new units). */
    struct TwoUnits
    {
        enum class Second { stray, entersWithTheFirst };

        VirtualMidiService service;
        // Declared before the first unit on purpose, so that its ports come first in the lists.
        // Code that simply took the first upgrade port would then pick the wrong unit. The last
        // argument is the number found in the identifiers, such as "sim2:upgrade".
        SimulatedController second { service, false, 2 };
        SimulatedController first { service, false, 1 };

        explicit TwoUnits (Second kind)
        {
            MidiService::install (&service);
            const auto recording = [] (VirtualMidiService& s, int inputId, SimulatedController& c)
            { return std::make_unique<RecordingBootloader> (s, inputId, c); };
            // Set before the unit can enter its upgrade mode below, since that is when the factory
            // is used; set later, the stray's messages would not be recorded.
            second.setUpgradeDeviceFactory (recording);

            if (kind == Second::stray)
            {
                // Happens while the rig is being built, so the port is already listed when a
                // session takes note of the ports before Erase.
                second.enterUpgradeMode();
                first.setUpgradeDeviceFactory (recording);
            }
            else
            {
                // Runs while the first unit is obeying Erase, and takes the second unit into
                // upgrade mode just before the first gets its own device. One Erase thus makes two
                // new ports appear, the second unit's first. It captures this, so the object must
                // stay where it was built.
                first.setUpgradeDeviceFactory ([this, recording] (VirtualMidiService& s, int inputId, SimulatedController& c)
                                               {
                    second.enterUpgradeMode();
                    return recording (s, inputId, c); });
            }
        }

        ~TwoUnits() { MidiService::install (nullptr); }

        /** The V-Larno's normal input: the Connect port. */
        MidiPortInfo firstUnitsPort()
        {
            // Looked up by identifier, because the two units have the same port names and a search
            // by name could return the second one.
            for (const auto& port : service.getInputPorts())
                if (port.identifier == "sim1:normal")
                    return port;

            return {};
        }
    };
}

TEST (UpgradeSessionUnits, TheUnattendedRunFlashesOnlyAPortThatAppearedAfterErase)
{
    using Second = TwoUnits::Second;

    // firstFlashed and secondFlashed are checked in the failing rows too, where both are false: a
    // run that cannot decide must not have sent anything to either bootloader.
    struct Row
    {
        const char* what;
        Second second;
        bool firstObeysErase;
        juce::String upgradePort;
        juce::String text;           // the failure's start, empty for success
        const char* detail;
        bool firstFlashed, secondFlashed;
    };

    const juce::String stray = "Orvex firmware upgrade (sim2:upgrade, already in upgrade mode before Erase)";
    // A port name fits both units, so with a stray it still means the one that appeared after
    // Erase. With two new ports the run stops and lists them instead of guessing, and an
    // identifier settles the choice, even for the unit that was not the Connect port.
    const Row rows[] = {
        { "stray unit before Erase", Second::stray, true, {}, {}, "", true, false },
        { "stray unit, the V-Larno never leaves", Second::stray, false, {},
          "No new \"Orvex firmware upgrade\" port appeared after Erase", "Ports seen: ", false, false },
        { "stray unit, picked by name", Second::stray, true, "Orvex firmware upgrade", {}, "", true, false },
        { "two new units", Second::entersWithTheFirst, true, {},
          "2 new \"Orvex firmware upgrade\" ports appeared after Erase", "Ports seen: Orvex firmware upgrade (sim2:upgrade); Orvex firmware upgrade (sim1:upgrade)", false, false },
        { "two new units, one picked by identifier", Second::entersWithTheFirst, true, "sim1:upgrade", {}, "", true, false },
        { "two new units, the other picked by identifier", Second::entersWithTheFirst, true, "sim2:upgrade", {}, "", false, true },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        TwoUnits units (row.second);

        // With this code the first unit does not enter its upgrade mode on Erase, so the stray's
        // port is the only upgrade port there is, and the run must not fall back on it.
        if (! row.firstObeysErase)
            units.first.setUpgradeModeCode (1);

        UpgradeSession session (81);
        session.setTimings (quickTimings());
        session.setFlashTimings (quickFlashTimings());
        const auto image = makeImage (1536, 3);

        UpgradeSession::Unattended plan;
        // Puts the bytes straight into the link, with no file and so no check of a file name; this
        // test is about ports. The link may not exist yet, since the image comes before Activate.
        plan.getImage = [&image] (UpgradeSession& s)
        {
            s.getOrCreateLink().setFirmware (juce::MemoryBlock (image.data(), image.size()));
            return UpgradeSession::Outcome::success();
        };
        // A unit that stays in normal mode makes the run wait for the full time before it gives
        // up, so that row gets 300 ms. For the others 2000 ms is an upper limit, not a delay.
        plan.upgradePortWaitMs = row.firstObeysErase ? 2000 : 300;
        plan.upgradePort = row.upgradePort;

        const auto outcome = session.runUnattended (units.firstUnitsPort(), plan);

        if (row.text.isEmpty())
        {
            EXPECT_TRUE (outcome.ok) << outcome.notice.text;
        }
        else
        {
            EXPECT_TRUE (outcome.notice.text.startsWith (row.text)) << outcome.notice.text;
        }

        EXPECT_TRUE (outcome.notice.detail.startsWith (row.detail)) << outcome.notice.detail;

        // In the rows that fail with a stray, the list of ports has to explain why the port the
        // user can see was not used.
        if (row.second == Second::stray && ! row.text.isEmpty())
        {
            EXPECT_TRUE (outcome.notice.detail.contains (stray)) << outcome.notice.detail;
        }

        EXPECT_EQ (wasSentAnything (units.first), row.firstFlashed);
        EXPECT_EQ (wasSentAnything (units.second), row.secondFlashed);

        // A unit that was sent something must have the complete image, so a run that began on one
        // unit and went on with the other would fail here.
        for (auto* unit : { &units.first, &units.second })
        {
            if (wasSentAnything (*unit))
            {
                EXPECT_EQ (recorderOf (*unit)->bootloader.getImage(), image);
            }
        }
    }
}

// The wizard's Activate chooser: the port that appeared since Erase first, one that was
// there before marked.
TEST (UpgradeSessionUnits, ActivateListsTheNewPortFirstAndMarksOldOnes)
{
    TwoUnits units (TwoUnits::Second::stray);
    UpgradeSession session (81);
    session.setTimings (quickTimings());

    // Goes through the wizard's own steps instead of runUnattended. Connect is given the port
    // found by identifier, since its name alone would fit both units.
    ASSERT_TRUE (session.connect (units.firstUnitsPort()).ok);
    ASSERT_TRUE (session.enterUpgradeMode().ok);
    // Asked for after Erase, because the order depends on comparing the ports there now with those
    // noted before it.
    const auto choices = session.getActivateChoices();

    ASSERT_EQ (choices.size(), 2u);
    // The service lists the second unit first, so finding sim1 here shows that the list was
    // reordered. The names are equal, and the card and USB position in the labels are what lets
    // the user tell the units apart.
    EXPECT_EQ (choices[0].port.identifier, "sim1:upgrade");
    EXPECT_EQ (choices[0].label, "Orvex firmware upgrade (card 1, USB 1-1)");
    EXPECT_EQ (choices[1].port.identifier, "sim2:upgrade");
    EXPECT_EQ (choices[1].label, "Orvex firmware upgrade (card 2, USB 1-2) (already in upgrade mode before Erase)");

    session.startActivate();
    // Passes the chosen port itself and not its name, so the identifier decides which unit is
    // opened.
    ASSERT_TRUE (session.activate (choices[0].port).ok);
    EXPECT_EQ (session.getUpgradePort().identifier, "sim1:upgrade");
}

//==============================================================================
// The end says what went in, and this computer remembers it per model and port name.
TEST_F (SessionTest, ASuccessSaysWhatWentInAndIsRememberedForThatUnit)
{
    const TempSettingsFolder settings;
    startServer ("v_larno/v_larno_v1.05.bin");

    struct Row { bool fromServer; juce::String line; };
    const Row rows[] = { { false, "v_larno_v1.06.bin from this computer" }, { true, "V-Larno v1.05 from the server" } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.line);
        UpgradeSession session (81);
        prepare (session);
        // Remembering has to be switched on; the other tests here leave the session at its default
        // and look up no record.
        session.setRemembersInstalls (true);
        connectEraseActivate (session);
        session.startImageStep();

        // The second argument of download is the text that later names the firmware in the success
        // notice. An image from disk is named by its file name instead, so the two rows end in
        // different lines.
        const auto taken = row.fromServer ? session.download (juce::URL (firmwareServerBaseUrl() + "v_larno/v_larno_v1.05.bin"), "V-Larno v1.05")
                                          : session.loadImage (writeFile (folder.getChildFile ("v_larno_v1.06.bin"), image));
        ASSERT_TRUE (taken.ok) << taken.notice.text;

        // One second is taken off so that a record which keeps its time less precisely than the
        // clock does not seem older than the flash.
        const auto before = juce::Time::getCurrentTime() - juce::RelativeTime::seconds (1);
        const auto flashed = session.flash();
        ASSERT_TRUE (flashed.ok) << flashed.notice.text;
        // The line shown to the user and the one read back from the record below must be the same,
        // so both are compared with the row's text.
        EXPECT_EQ (flashed.notice.detail, row.line);
        session.finishUpgrade (true);

        const auto installed = InstalledFirmware::find (81, SimulatedController::normalPortName);
        ASSERT_TRUE (installed.has_value());
        EXPECT_EQ (installed->describeSource(), row.line);
        EXPECT_GE (installed->when, before);
        EXPECT_TRUE (installed->describe().startsWith ("Last installed from this computer: ")) << installed->describe();

        // Shown at the next Connect on that unit; another model's name has none.
        session.startConnect();
        // A new Connect on the same port name is what brings the record up, after startConnect has
        // cleared the earlier device.
        ASSERT_TRUE (session.connect (SimulatedController::normalPortName).ok);
        ASSERT_TRUE (session.getLastInstalled().has_value());
        EXPECT_EQ (session.getLastInstalled()->firmware, installed->firmware);
        // The same port name under another product id finds nothing: the record belongs to the
        // pair of both.
        EXPECT_FALSE (InstalledFirmware::find (94, SimulatedController::normalPortName).has_value());
    }

    // A damaged record file is no record, and the next success writes a whole one again.
    InstalledFirmware::getFile().replaceWithText ("<installedFirmware><unit");
    // The XML breaks off in the middle of a tag. Reading it must give no value instead of failing,
    // and the write after it must not depend on what the file held.
    EXPECT_FALSE (InstalledFirmware::find (81, SimulatedController::normalPortName).has_value());
    ASSERT_TRUE (InstalledFirmware::remember (81, "V-Larno MIDI 1", { "v_larno_v1.07.bin", false, juce::Time::getCurrentTime() }).wasOk());
    EXPECT_EQ (InstalledFirmware::find (81, "V-Larno MIDI 1")->firmware, "v_larno_v1.07.bin");
}

// Send Mapping Again waits for the Connect port's name to come back, and says why when it does not.
TEST_F (SessionTest, ResendingTheMappingWaitsForTheUnitAndTellsTheSendsResult)
{
    UpgradeSession session (81);
    prepare (session);
    connectEraseActivate (session);
    session.startImageStep();
    ASSERT_TRUE (session.loadImage (writeFile (folder.getChildFile ("v_larno_v1.05.bin"), image)).ok);
    ASSERT_TRUE (session.flash().ok);
    session.finishUpgrade (true);

    // Collects where the mapping was sent, so the checks can tell a send that was made from one
    // that was only reported.
    juce::StringArray sentTo;
    const auto send = [&sentTo] (const MidiPortInfo& output) { sentTo.add (output.identifier); return juce::Result::ok(); };
    // No port is passed in: the session kept the Connect port's name through finishUpgrade and
    // looks for it among the ports, for at most 2000 ms.
    auto sent = session.resendMapping (send, 2000);
    EXPECT_TRUE (sent.ok);
    EXPECT_EQ (sent.notice.title, "Send Mapping");
    EXPECT_EQ (sent.notice.text, "Done!");
    EXPECT_EQ (sentTo, juce::StringArray ("sim1:normal"));

    // This time the unit is there and the send itself fails. Its message has to reach the user
    // unchanged, and as this function does not write to sentTo, the list stays at one entry.
    sent = session.resendMapping ([] (const MidiPortInfo&) { return juce::Result::fail ("V-Larno MIDI 1: could not open device"); }, 2000);
    EXPECT_FALSE (sent.ok);
    EXPECT_EQ (sent.notice.text, "V-Larno MIDI 1: could not open device");

    // A unit that does not come back.
    controller.enterUpgradeMode();
    // In upgrade mode the normal port is not listed, so the wait runs its full 300 ms and ends
    // without calling send, which the count of 1 below confirms.
    sent = session.resendMapping (send, 300);
    EXPECT_FALSE (sent.ok);
    EXPECT_EQ (sent.notice.icon, DialogIcon::WarningIcon);
    EXPECT_EQ (sent.notice.text, "V-Larno MIDI 1: device does not exist");
    EXPECT_EQ (sentTo.size(), 1);
}
