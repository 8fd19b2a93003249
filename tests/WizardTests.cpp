// The upgrade wizard driven as a user would: the real dialog through the dialog seam, the
// real choosers, the simulated controller behind the MIDI seam and the test firmware server.
// Each step button is pressed only when it is enabled.
#include <ScriptedDialogs.h>
#include <SimulatedBootloader.h>
#include <SimulatedController.h>
#include <TestFirmwareServer.h>
#include <QuickTimings.h>
#include <TestImages.h>
#include <TempSettingsFolder.h>
#include <VirtualMidiService.h>
#include <core/Veltro.h>
#include <editor/ContentComponent.h>
#include <model/ValueLabels.h>
#include <wizard/UpgradeDeviceSelectComponent.h>
#include <upgrade/FirmwareIndex.h>
#include <upgrade/InstalledFirmware.h>
#include <wizard/FirmwareSelectComponent.h>
#include <wizard/FirmwareUpgradeComponent.h>
#include <flashing/MidiInputHandler.h>

#include <CommandLine.h>
#include <Commands.h>

#include <gtest/gtest.h>

#include <flashing/UpgradeTranscript.h>

#include <mutex>

using namespace zelmo;
using namespace zelmo::sim;
using namespace orvex;
using Wizard = FirmwareUpgradeComponent;
using Bytes = testimages::Bytes;
using testimages::makeImage;
using testimages::writeFile;

namespace
{
    // Compared letter for letter with the shown message, so the space before the line break
    // belongs to it.
    const juce::String alreadyInUpgradeMode ("It looks like your device is already in firmware upgrade mode. \n"
                                             "Please turn off and turn on the device and try again.");
    const juce::String notUpgradable ("This device is not able to be upgraded by this software.");

    /** Keeps the bytes of every message sent to a virtual output. */
    class Recorder final : public VirtualMidiDevice
    {
    public:
        // Runs on the thread that sends, so the list is locked against a test reading it at the
        // same time.
        void handleMessage (int, const juce::MidiMessage& m) override
        {
            const std::lock_guard<std::mutex> guard (lock);
            messages.emplace_back (m.getRawData(), m.getRawData() + m.getRawDataSize());
        }

        // Returns a copy made under the lock, so a caller can compare it at leisure while more
        // messages arrive.
        std::vector<Bytes> get() const
        {
            const std::lock_guard<std::mutex> guard (lock);
            return messages;
        }

    private:
        // Mutable so that the const get() can lock it.
        mutable std::mutex lock;
        std::vector<Bytes> messages;
    };


    // The title is read from the dialog around the wizard. Without one a marker text comes back,
    // which makes a title comparison fail readably instead of dereferencing null.
    juce::String titleOf (Wizard& w)
    {
        auto* dialog = w.findParentComponentOfClass<juce::DialogWindow>();
        return dialog != nullptr ? dialog->getName() : juce::String ("(no dialog)");
    }

    /** "10000": which step buttons are enabled. */
    std::string enabledSteps (Wizard& w)
    {
        std::string s;

        for (int i = 0; i < Wizard::numSteps; ++i)
            s += w.getStepButton (i).isEnabled() ? '1' : '0';

        return s;
    }

    // Runs the step by calling its handler directly, so click() returns when the step has ended,
    // including the choosers and waits inside it. The handler itself would also run for a disabled
    // button, so the enabled state is checked first and a disabled one fails the test. Tests that
    // want to get past a disabled button call onClick themselves.
    void click (Wizard& w, int step)
    {
        auto& button = w.getStepButton (step);

        if (! button.isEnabled())
        {
            ADD_FAILURE() << "step button " << button.getButtonText() << " is disabled";
            return;
        }

        button.onClick();
    }

    // Sends the key through the native window's peer, so it takes the same route through focus and
    // parents as a typed key. It needs a component that is on the desktop.
    void pressKey (juce::Component& c, const juce::KeyPress& key)
    {
        if (auto* peer = c.getTopLevelComponent()->getPeer())
            peer->handleKeyPress (key);
        else
            ADD_FAILURE() << "no window";
    }

    /** A device chooser answered by picking this port (it must be listed) and pressing OK. */
    ScriptedDialogs::ModalScript chooseDevice (const juce::String& name, juce::StringArray* listed = nullptr)
    {
        // The script runs later, when the chooser opens, so the name is captured by value. The
        // list is captured as a pointer and has to outlive the dialog. An empty name means
        // pressing OK on whatever the chooser preselected.
        return [name, listed] (const Dialogs::DialogOptions& options)
        {
            EXPECT_EQ (options.title, "Choose Your Orvex Device");

            return ScriptedDialogs::runRealDialog (options, [name, listed] (juce::Component& content)
                                                   {
                // A reference cast throws if the dialog holds some other component, so a wrong
                // chooser cannot pass unnoticed.
                auto& chooser = dynamic_cast<UpgradeDeviceSelectComponent&> (content);
                auto& box = chooser.getComboBox();
                EXPECT_EQ (chooser.getLocalBounds(), juce::Rectangle<int> (300, 200));

                // The entries are copied before a selection is made, in the order the user would
                // see them.
                if (listed != nullptr)
                    for (int i = 0; i < box.getNumItems(); ++i)
                        listed->add (box.getItemText (i));

                if (name.isNotEmpty())
                {
                    bool found = false;

                    // The synchronous notification lets the chooser take in the selection before
                    // OK is pressed. The loop does not stop at a match, so with two entries of the
                    // same text the last one is picked.
                    for (int i = 0; i < box.getNumItems(); ++i)
                        if (box.getItemText (i) == name)
                            found = true, box.setSelectedItemIndex (i, juce::sendNotificationSync);

                    EXPECT_TRUE (found) << name << " is not offered";
                }

                // triggerClick posts the click as a message, so it is handled by the dialog's own
                // modal loop after this callback has returned.
                chooser.getOkButton().triggerClick(); });
        };
    }

    ScriptedDialogs::ModalScript cancelDevice()
    {
        return [] (const Dialogs::DialogOptions& options)
        {
            return ScriptedDialogs::runRealDialog (options, [] (juce::Component& content)
                                                   {
                auto& chooser = dynamic_cast<UpgradeDeviceSelectComponent&> (content);
                // Without a pause the cancelled chooser closes at once and does not slow the test
                // down.
                chooser.setCancelPauseMs (0);
                chooser.getCancelButton().triggerClick(); });
        };
    }

    // Answers the version chooser by position, counted from 0 among the versions offered for the
    // connected product, not among all entries of the server's index.
    ScriptedDialogs::ModalScript chooseVersion (int index, juce::StringArray* listed = nullptr)
    {
        return [index, listed] (const Dialogs::DialogOptions& options)
        {
            EXPECT_EQ (options.title, "Firmware Version");

            return ScriptedDialogs::runRealDialog (options, [index, listed] (juce::Component& content)
                                                   {
                auto& chooser = dynamic_cast<FirmwareSelectComponent&> (content);

                if (listed != nullptr)
                    for (int i = 0; i < chooser.getComboBox().getNumItems(); ++i)
                        listed->add (chooser.getComboBox().getItemText (i));

                // Selecting synchronously means the chooser already holds the new choice when the
                // posted OK click is handled.
                chooser.getComboBox().setSelectedItemIndex (index, juce::sendNotificationSync);
                chooser.getOkButton().triggerClick(); });
        };
    }

    // Members are destroyed in reverse order, so the settings folder and the MIDI service,
    // declared early, outlive the controller that was built on the service.
    struct WizardTest : ::testing::Test
    {
        const TempSettingsFolder settings;   // the wizard keeps what it installed beside the settings
        VirtualMidiService service;
        ScriptedDialogs dialogs;
        std::unique_ptr<SimulatedController> controller;
        ScopedTempFolder folder;
        std::unique_ptr<TestFirmwareServer> server;
        // The three sizes differ, so the size held by a link is enough to tell which image was
        // loaded.
        Bytes version104 = makeImage (1024, 104), version105 = makeImage (1536, 105), otherProduct = makeImage (512, 117);

        // Puts the virtual ports in place before a test body runs, so the wizard finds these and
        // not the machine's own.
        WizardTest() { MidiService::install (&service); }

        // This body runs before the members are destroyed. The controller goes while its service
        // is still installed, and the service is uninstalled before it dies, so no global pointer
        // to it is left. The server address and the service mode are process-wide too, and without
        // the reset they would carry over into the next test.
        ~WizardTest() override
        {
            controller.reset();
            MidiService::install (nullptr);
            setFirmwareServerBaseUrl ({});
            Wizard::setServiceMode (false);
        }

        /** The simulated V-Larno, whose upgrade mode is the simulated bootloader. */
        SimulatedController& addController()
        {
            // A second call replaces the controller, so a test with several cases gets a fresh
            // unit for each. References obtained from an earlier call are then no longer valid.
            controller = std::make_unique<SimulatedController> (service);
            controller->setUpgradeDeviceFactory ([] (VirtualMidiService& s, int inputId, SimulatedController& c)
                                                 { return std::make_unique<SimulatedBootloader> (s, inputId, [&c]
                                                                                                 { c.returnToNormalMode(); }); });
            return *controller;
        }

        // Null without a controller, and also when the upgrade device is of another class, such as
        // the wrappers that some tests install. The device can still be read after the reset has
        // put the controller back in normal mode, which is how tests inspect the written image at
        // the end.
        SimulatedBootloader* bootloader() const
        {
            return controller != nullptr ? dynamic_cast<SimulatedBootloader*> (controller->getUpgradeDevice()) : nullptr;
        }

        /** Two versions for the V-Larno and one for another product, unless another index is given. */
        void startServer (const juce::String& index = {})
        {
            // The image files are written even when a test passes its own index, so such an index
            // can point at them or at a path that does not exist.
            const auto root = folder.getChildFile ("server");
            writeFile (root.getChildFile ("v_larno/v_larno_v1.04.bin"), version104);
            writeFile (root.getChildFile ("v_larno/v_larno_v1.05.bin"), version105);
            writeFile (root.getChildFile ("quorrel/quorrel_d_v3.00.bin"), otherProduct);
            // Builds one index line from the image itself, so the entry describes the very bytes
            // the server will send.
            const auto entry = [] (int pid, const char* name, const char* version, const char* fw, const Bytes& image)
            { return "  " + firmwareIndexEntry (pid, name, version, fw, juce::MemoryBlock (image.data(), image.size())) + "\n"; };

            // The other product stands between the two V-Larno versions on purpose of order:
            // position 1 in the version chooser is v1.05, although it is the third entry here. A
            // chooser that did not filter by product would show three entries.
            root.getChildFile ("firmware.xml").replaceWithText (index.isNotEmpty() ? index
                                                                                   : "<firmwares>\n" + entry (81, "V-Larno", "1.04", "v_larno/v_larno_v1.04.bin", version104)
                                                                                         + entry (117, "Quorrel D", "3.00", "quorrel/quorrel_d_v3.00.bin", otherProduct)
                                                                                         + entry (81, "V-Larno", "1.05", "v_larno/v_larno_v1.05.bin", version105)
                                                                                         + "</firmwares>\n");

            server = std::make_unique<TestFirmwareServer> (root);
            // A failed assertion returns from this helper and not from the test, which then goes
            // on without the server address being set.
            ASSERT_TRUE (server->isRunning());
            setFirmwareServerBaseUrl (server->getBaseUrl());
        }

        enum class CloseBy
        {
            closeButton,
            escapeKey
        };

        /** Opens the wizard in its real dialog, lets drive act on it while the dialog's modal
            loop turns, then closes it as the user would. Returns the dialog's result. */
        int runWizard (std::function<void (Wizard&)> drive, bool useServer = true, CloseBy closeBy = CloseBy::closeButton)
        {
            // The wizard's own script is queued first and is taken when the dialog opens. Scripts
            // that drive adds while it runs come after it, so they answer the choosers in the
            // order in which they were pushed.
            dialogs.modalScripts.push_back ([drive, closeBy] (const Dialogs::DialogOptions& options)
                                            { return ScriptedDialogs::runRealDialog (options, [drive, closeBy] (juce::Component& content)
                                                                                     {
                    auto& wizard = dynamic_cast<Wizard&> (content);
                    // The short timings have to be in place before the first step is clicked,
                    // because the steps wait and retry by them.
                    wizard.setTimings (quickTimings());
                    wizard.setFlashTimings (quickFlashTimings());
                    drive (wizard);

                    if (closeBy == CloseBy::escapeKey)
                        pressKey (wizard, juce::KeyPress (juce::KeyPress::escapeKey));
                    else
                        wizard.getTopLevelComponent()->userTriedToCloseWindow(); }); });

            // The third argument is off, so the warning box that normally comes first is skipped;
            // the test of that warning calls this function itself.
            return runWizardDialogModal (81, nullptr, false, useServer);
        }

        /** Connect to the simulated V-Larno, Erase, and Activate its upgrade port. */
        void connectEraseActivate (Wizard& w)
        {
            // Each chooser's answer is queued before the click that opens it, since the click does
            // not return until the chooser has closed. Erase opens no dialog and needs no answer.
            dialogs.modalScripts.push_back (chooseDevice (SimulatedController::normalPortName));
            click (w, 0);
            click (w, 1);
            dialogs.modalScripts.push_back (chooseDevice (SimulatedController::upgradePortName));
            click (w, 2);
            // With the upgrade port open Connect is off, and Upgrade stays off because no image
            // has been loaded yet.
            EXPECT_EQ (enabledSteps (w), "01110");
        }

        /** The five steps with the image from a file (M key) and the bootloader's faults set
            after Activate. */
        void upgradeFromFile (Wizard& w, const SimulatedBootloader::Faults& faults, const juce::File& image)
        {
            // The order matters: the simulated bootloader does not exist before Erase has switched
            // the controller, so there is nothing to set faults on earlier. The M key comes before
            // step 4 because it turns that step from the server's versions to the file chooser.
            connectEraseActivate (w);
            ASSERT_NE (bootloader(), nullptr);
            bootloader()->setFaults (faults);
            w.keyPressed (juce::KeyPress ('m'));
            dialogs.openAnswers.push_back (image);
            click (w, 3);
            click (w, 4);
        }

        // Returns copies in the order shown, so a result stays valid when the test clears or
        // extends the log.
        std::vector<ScriptedDialogs::Shown> shownOf (ScriptedDialogs::Kind kind) const
        {
            std::vector<ScriptedDialogs::Shown> result;

            for (const auto& s : dialogs.shown)
                if (s.kind == kind)
                    result.push_back (s);

            return result;
        }
    };

    // Takes a pointer because the last message may not exist. The null check comes first and
    // leaves the helper, so a missing message is reported by its expected title instead of
    // crashing on the fields.
    void expectMessage (const ScriptedDialogs::Shown* shown, DialogIcon icon, const juce::String& title, const juce::String& text)
    {
        ASSERT_NE (shown, nullptr) << "no message was shown; expected " << title;
        EXPECT_EQ (shown->icon, icon);
        EXPECT_EQ (shown->title, title);
        EXPECT_EQ (shown->text, text);
    }

    /** After a success: every step done, progress full, only Connect and Close may be pressed. */
    void expectFinished (Wizard& w)
    {
        EXPECT_EQ (enabledSteps (w), "10000");
        // Steps count from 0, so 4 is the fifth step, Upgrade.
        EXPECT_EQ (w.getCurrentStep(), 4);
        EXPECT_EQ (w.getProgress(), 1.0);
        EXPECT_TRUE (w.getCloseButton().isVisible());
        EXPECT_TRUE (w.getCloseButton().isEnabled());
        // An empty name shows that the wizard has let go of the upgrade port, which no longer
        // exists once the unit has restarted.
        EXPECT_EQ (w.getUpgradePortName(), "");
    }

    /** The success box: what went in, and the offer to send the mapping again. */
    void expectSuccessBox (const ScriptedDialogs& dialogs, const juce::String& text)
    {
        // The loop runs to the end and keeps the last match, so after an earlier question the
        // latest success box is the one compared.
        const ScriptedDialogs::Shown* box = nullptr;

        for (const auto& s : dialogs.shown)
            if (s.kind == ScriptedDialogs::Kind::okCancel && s.title == "Firmware Upgrade Success")
                box = &s;

        ASSERT_NE (box, nullptr) << "no success box";
        EXPECT_EQ (box->icon, DialogIcon::InfoIcon);
        EXPECT_EQ (box->text, text);
        EXPECT_EQ (box->buttonText, "Send Mapping Again");
    }

    // The state of a newly opened wizard, which Start Over and a power-cycle result must also
    // restore. A current step of -1 means that no step is done.
    void expectIdle (Wizard& w)
    {
        EXPECT_EQ (enabledSteps (w), "10000");
        EXPECT_EQ (w.getCurrentStep(), -1);
        EXPECT_EQ (w.getProgress(), 0.0);
        EXPECT_EQ (w.getStatusText(), "Firmware Upgrade");
        EXPECT_EQ (w.getDeviceName(), "");
        EXPECT_EQ (w.getUpgradePortName(), "");
    }
}

//==============================================================================
TEST_F (WizardTest, ServerModeUpgradesTheSimulatedControllerWithTheChosenVersion)
{
    dialogs.okCancelAnswers.push_back (false); // "OK" on the success box
    addController();
    startServer();
    // Filled by the version chooser's script while the dialog is open and checked after it has
    // closed.
    juce::StringArray versions;

    const auto result = runWizard ([&] (Wizard& w)
                                   {
        EXPECT_EQ (titleOf (w), "Firmware Upgrade");
        EXPECT_EQ (enabledSteps (w), "10000");
        EXPECT_EQ (w.getLocalBounds(), juce::Rectangle<int> (514, 464)) << "the dialog keeps the wizard's size";

        dialogs.modalScripts.push_back (chooseDevice ("V-Larno MIDI 1"));
        click (w, 0);
        EXPECT_EQ (titleOf (w), "Firmware Upgrade: V-Larno");
        EXPECT_EQ (enabledSteps (w), "11000");
        // Progress is the number of finished steps out of five, so Connect alone gives 1 / 5.
        EXPECT_DOUBLE_EQ (w.getProgress(), 0.2);

        click (w, 1);
        EXPECT_TRUE (controller->isInUpgradeMode());
        EXPECT_EQ (enabledSteps (w), "11100");
        EXPECT_DOUBLE_EQ (w.getProgress(), 0.4);

        dialogs.modalScripts.push_back (chooseDevice ("Orvex firmware upgrade"));
        click (w, 2);
        EXPECT_EQ (enabledSteps (w), "01110");
        EXPECT_DOUBLE_EQ (w.getProgress(), 0.6);
        EXPECT_EQ (w.getUpgradePortName(), "Orvex firmware upgrade");

        // Position 1 is v1.05, the newer of the two versions offered. Its 1536 bytes against the
        // other's 1024 show below that the right one reached the link.
        dialogs.modalScripts.push_back (chooseVersion (1, &versions));
        click (w, 3);
        EXPECT_EQ (enabledSteps (w), "00111");
        EXPECT_DOUBLE_EQ (w.getProgress(), 0.8);
        ASSERT_NE (w.getLink(), nullptr);
        EXPECT_EQ (w.getLink()->getFirmwareSize(), version105.size());
        // The link holds the image in memory from here on, so the temporary file can be gone
        // before Upgrade starts.
        EXPECT_FALSE (w.getFirmwareFile().exists()) << "the download is not left behind";

        click (w, 4);
        expectFinished (w); });

    EXPECT_EQ (result, 0);
    EXPECT_EQ (versions, juce::StringArray ({"V-Larno v1.04", "V-Larno v1.05"}));
    expectSuccessBox (dialogs, "Your firmware has been upgraded!\nV-Larno v1.05 from the server");
    EXPECT_TRUE (dialogs.messages().empty()) << "the success box is the one question";

    ASSERT_NE (bootloader(), nullptr);
    EXPECT_EQ (bootloader()->getImage(), version105);
    EXPECT_FALSE (controller->isInUpgradeMode()) << "the reset restarts it into its firmware";
    // The index is asked for twice, once as a probe and once as the real fetch, and then just the
    // chosen image is downloaded.
    EXPECT_EQ (server->getRequests(), juce::StringArray ({"/firmware.xml", "/firmware.xml", "/v_larno/v_larno_v1.05.bin"}));
}

TEST_F (WizardTest, FileModeByTheMKeyLoadsAMatchingFileAndRefusesAnother)
{
    dialogs.okCancelAnswers.push_back (false); // "OK" on the success box
    addController();
    startServer();
    // The content is a good image and its name is the sole reason for the refusal. The matching
    // file is written with a capital V and L, so the name check has to ignore case.
    const auto refused = writeFile (folder.getChildFile ("firmware.bin"), version104);
    const auto matching = writeFile (folder.getChildFile ("V_Larno_v1.06.bin"), version105);

    runWizard ([&] (Wizard& w)
               {
        connectEraseActivate (w);

        w.keyPressed (juce::KeyPress ('m'));
        EXPECT_EQ (titleOf (w), "Firmware Upgrade [M]");
        EXPECT_EQ (w.getStepButton (3).getButtonText(), "Load File") << "the button says what it does now";
        EXPECT_EQ (w.getStepTextLabel (3).getText(), Wizard::getStepInstruction (3, false));
        EXPECT_FALSE (w.getFromFileButton().isVisible()) << "Load File is the step's own button";
        EXPECT_FALSE (w.isUsingServer());

        dialogs.openAnswers.push_back (refused);
        click (w, 3);
        expectMessage (dialogs.lastMessage(), DialogIcon::WarningIcon, "Load File",
                       "Not the matching firmware!\n\"firmware.bin\" is not a firmware file name for V-Larno (product id 81)");
        // Erase is off after the first try at step 4, while Activate and Load File stay on so that
        // another file can be chosen. Upgrade stays off.
        EXPECT_EQ (enabledSteps (w), "00110");
        EXPECT_DOUBLE_EQ (w.getProgress(), 0.6);
        // The refused file is remembered although the link holds no image; the next chooser can
        // start from it.
        EXPECT_EQ (w.getFirmwareFile(), refused);
        EXPECT_EQ (w.getLink()->getFirmwareSize(), 0u);

        dialogs.openAnswers.push_back (matching);
        click (w, 3);
        EXPECT_EQ (enabledSteps (w), "00111");
        EXPECT_EQ (w.getFirmwareFile(), matching);

        click (w, 4);
        expectFinished (w);

        // Connect brings server mode back.
        dialogs.modalScripts.push_back (cancelDevice());
        // Even a cancelled Connect resets the wizard, which ends file mode and removes its mark
        // from the title.
        click (w, 0);
        EXPECT_TRUE (w.isUsingServer());
        EXPECT_EQ (titleOf (w), "Firmware Upgrade"); });

    const auto choosers = shownOf (ScriptedDialogs::Kind::openFile);
    ASSERT_EQ (choosers.size(), 2u);
    EXPECT_EQ (choosers[0].title, "Choose The Firmware File");
    EXPECT_EQ (choosers[0].patterns, "*.bin");
    EXPECT_TRUE (server->getRequests().isEmpty()) << "file mode asks the server nothing";
    expectSuccessBox (dialogs, "Your firmware has been upgraded!\nV_Larno_v1.06.bin from this computer");
    ASSERT_NE (bootloader(), nullptr);
    EXPECT_EQ (bootloader()->getImage(), version105);
}

// A second unit left in its bootloader, listed first under the same name: Activate offers
// the port that appeared after Erase first, the stray marked, and the V-Larno gets the image.
TEST_F (WizardTest, ActivateOffersTheNewUpgradePortFirstAndMarksAStrayUnit)
{
    dialogs.okCancelAnswers.push_back (false); // "OK" on the success box
    // The stray enters upgrade mode before the main controller exists, so its port is registered
    // first and was there before Erase. A chooser that kept the service's order would preselect
    // the stray, and the image would go to the wrong unit.
    SimulatedController stray (service, false, 2);
    stray.setUpgradeDeviceFactory ([] (VirtualMidiService& s, int inputId, SimulatedController& c)
                                   { return std::make_unique<SimulatedBootloader> (s, inputId, [&c] { c.returnToNormalMode(); }); });
    stray.enterUpgradeMode();
    addController();
    const auto file = writeFile (folder.getChildFile ("v_larno_v1.05.bin"), version105);
    juce::StringArray listed;

    runWizard ([&] (Wizard& w)
               {
        dialogs.modalScripts.push_back (chooseDevice (SimulatedController::normalPortName));
        click (w, 0);
        click (w, 1);
        dialogs.modalScripts.push_back (chooseDevice ({}, &listed));   // OK on the preselected first entry
        click (w, 2);
        EXPECT_EQ (w.getUpgradePortName(), SimulatedController::upgradePortName);

        // The wizard was opened without the server, so step 4 is already a file chooser and needs
        // no M key.
        dialogs.openAnswers.push_back (file);
        click (w, 3);
        click (w, 4); },
               false);

    // Two ports of the same name are told apart by card and USB position. The mark goes on the one
    // that was present before Erase.
    EXPECT_EQ (listed, juce::StringArray ("Orvex firmware upgrade (card 1, USB 1-1)",
                                          "Orvex firmware upgrade (card 2, USB 1-2) (already in upgrade mode before Erase)"));
    ASSERT_NE (bootloader(), nullptr);
    EXPECT_EQ (bootloader()->getImage(), version105);
    auto* strayBootloader = dynamic_cast<SimulatedBootloader*> (stray.getUpgradeDevice());
    ASSERT_NE (strayBootloader, nullptr);
    // An empty image shows that the stray received no block at all.
    EXPECT_TRUE (strayBootloader->getImage().empty());
}

// What this computer last installed on the unit shows at Connect, and a success replaces it.
TEST_F (WizardTest, ConnectShowsTheFirmwareThisComputerLastInstalled)
{
    dialogs.okCancelAnswers.push_back (false); // "OK" on the success box
    addController();
    // juce::Time counts months from 0, so 11 is December, as the status line below shows.
    const auto when = juce::Time (2026, 11, 30, 14, 2);
    // The record is kept by product and port name together. The same port name is used at Connect,
    // or the entry would not be found.
    ASSERT_TRUE (InstalledFirmware::remember (81, SimulatedController::normalPortName, { "V-Larno v1.04", true, when }).wasOk());
    const auto file = writeFile (folder.getChildFile ("v_larno_v1.05.bin"), version105);

    runWizard ([&] (Wizard& w)
               {
        // What Connect found is the status line's until the next step says what it did.
        dialogs.modalScripts.push_back (chooseDevice (SimulatedController::normalPortName));
        click (w, 0);
        EXPECT_EQ (w.getStatusText(), "Last installed from this computer: V-Larno v1.04 (from the server), 30 Dec 2026 14:02");
        click (w, 1);
        dialogs.modalScripts.push_back (chooseDevice (SimulatedController::upgradePortName));
        click (w, 2);
        dialogs.openAnswers.push_back (file);
        click (w, 3);
        click (w, 4);
        expectFinished (w); },
               false);

    // The name is looked up as before the upgrade: the new entry has replaced v1.04 under the port
    // the unit has in normal mode, not under its upgrade port.
    const auto installed = InstalledFirmware::find (81, SimulatedController::normalPortName);
    ASSERT_TRUE (installed.has_value());
    EXPECT_EQ (installed->describeSource(), "v_larno_v1.05.bin from this computer");
}

// A file without the hidden key: "From File…" beside the server's step. The chooser opens in
// the download folder, then where the last firmware file came from (kept in the settings).
#if ! JUCE_WINDOWS   // the home folder is moved through HOME
TEST_F (WizardTest, FromFileLoadsAFileInServerModeAndTheChooserOpensWhereTheLastFirmwareCameFrom)
{
    dialogs.okCancelAnswers.push_back (false); // "OK" on the success box
    addController();
    startServer();
    const auto home = folder.getChildFile ("home");
    const auto downloads = home.getChildFile ("Downloads");
    ASSERT_TRUE (downloads.createDirectory());
    // Kept so that the real home folder can be put back; the variable belongs to the whole process
    // and would reach later tests.
    const juce::String homeBefore (std::getenv ("HOME"));
    // Set before the wizard opens, because the chooser derives its first folder from the home
    // folder.
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    auto& veltro = *Veltro::getInstance();
    const auto file = writeFile (folder.getChildFile ("firmware/v_larno_v1.05.bin"), version105);

    runWizard ([&] (Wizard& w)
               {
        connectEraseActivate (w);
        EXPECT_EQ (w.getStepButton (3).getButtonText(), "Select Version");
        ASSERT_TRUE (w.getFromFileButton().isVisible());
        ASSERT_TRUE (w.getFromFileButton().isEnabled());

        dialogs.openAnswers.push_back (file);
        // The button beside step 4 does the step's work without leaving server mode, and the state
        // it ends in is the same as after a download.
        w.getFromFileButton().onClick();
        EXPECT_EQ (enabledSteps (w), "00111");
        click (w, 4);
        expectFinished (w);

        // Another upgrade in the same wizard: Connect again, and a chooser that is cancelled.
        connectEraseActivate (w);
        // No answer is queued for this second chooser, which stands for a cancel. It is opened
        // just to record where it starts.
        w.getFromFileButton().onClick(); });

    // Restored before the assertions that can leave the test early, so a failure below does not
    // leave the changed home folder behind.
    setenv ("HOME", homeBefore.toRawUTF8(), 1);

    const auto choosers = shownOf (ScriptedDialogs::Kind::openFile);
    ASSERT_EQ (choosers.size(), 2u);
    EXPECT_EQ (choosers[0].initial, downloads);
    EXPECT_EQ (choosers[1].initial, file) << "the file chosen last in this wizard";
    // The cancelled second chooser has not changed the remembered folder.
    EXPECT_EQ (veltro.getLastFirmwareFolder(), file.getParentDirectory());
    EXPECT_TRUE (server->getRequests().isEmpty()) << "a file asks the server nothing";
    ASSERT_NE (bootloader(), nullptr);
    EXPECT_EQ (bootloader()->getImage(), version105);

    // A new session has no file of its own yet, so the folder from the settings decides where its
    // chooser starts.
    UpgradeSession session (81);
    EXPECT_EQ (session.getFirmwareChooserStart (veltro.getLastFirmwareFolder()), file.getParentDirectory())
        << "a new wizard opens where the last firmware file came from";
}
#endif

// "Send Mapping Again" on the success box: the unit back in its normal mode gets the editor's
// configuration, with the editor's "Send Mapping" result.
TEST_F (WizardTest, SendMappingAgainPutsTheEditorsMappingBackOnTheUnit)
{
    addController();
    auto& veltro = *Veltro::getInstance();
    // Gives the editor's session a chosen mode, whose message is what the unit must hold at the
    // end.
    veltro.getSession().chooseMode (Mode::Logic);
    const auto file = writeFile (folder.getChildFile ("v_larno_v1.05.bin"), version105);
    // True presses the box's extra button. The other tests answer false, which is plain OK and
    // sends nothing.
    dialogs.okCancelAnswers.push_back (true);   // "Send Mapping Again"

    runWizard ([&] (Wizard& w)
               {
        connectEraseActivate (w);
        dialogs.openAnswers.push_back (file);
        click (w, 3);
        click (w, 4);
        expectFinished (w); },
               false);

    expectSuccessBox (dialogs, "Your firmware has been upgraded!\nv_larno_v1.05.bin from this computer");
    expectMessage (dialogs.lastMessage(), DialogIcon::InfoIcon, "Send Mapping", "Done!");
    // Read from the controller, so this shows what arrived at the unit and not just what the
    // editor meant to send.
    const auto held = controller->getLastConfiguration();
    ASSERT_TRUE (held.has_value());
    EXPECT_EQ (held->bytes, veltro.getSession().getMessage().bytes);
    // The session takes over the port the mapping went to, although the test never chose one in
    // the editor.
    EXPECT_EQ (veltro.getSession().getPortName(), SimulatedController::normalPortName) << "the unit it went to";
}

TEST_F (WizardTest, AnIndexWithoutEntriesForTheProductFallsBackToTheFileChooser)
{
    addController();
    // The index is valid and reachable but has no entry with pid 81. This is a different case from
    // a server that cannot be reached.
    startServer ("<firmwares><firmware pid=\"117\" name=\"Quorrel D\" version=\"3.00\" fw=\"quorrel/quorrel_d_v3.00.bin\"/></firmwares>");
    const auto matching = writeFile (folder.getChildFile ("v_larno_v1.04.bin"), version104);

    runWizard ([&] (Wizard& w)
               {
        connectEraseActivate (w);
        dialogs.openAnswers.push_back (matching);
        // The wizard is still in server mode here, and the same button goes on to the file chooser
        // by itself once the filtered list turns out empty.
        click (w, 3);
        EXPECT_EQ (enabledSteps (w), "00111");
        EXPECT_EQ (w.getLink()->getFirmwareSize(), version104.size()); });

    EXPECT_EQ (shownOf (ScriptedDialogs::Kind::openFile).size(), 1u);
    EXPECT_TRUE (dialogs.messages().empty()) << "the fetch's failure text is not shown";
    EXPECT_EQ (shownOf (ScriptedDialogs::Kind::modal).size(), 3u) << "wizard and two device choosers, no version chooser";
}

//==============================================================================
TEST_F (WizardTest, ConnectRecognisesTheModelOrSaysWhyNot)
{
    struct Case
    {
        juce::String port;
        juce::String title;
        juce::String message;
        std::string enabled;
    };
    // The title shows the model's name and not the port's: "Dralm Kor RT" becomes "DralmKor RT".
    // The third and fourth ports differ in letter case and suffix and get different messages, so
    // both spellings have to stay as they are.
    const Case cases[] = {
        {"V-Larno MIDI 1", "Firmware Upgrade: V-Larno", {}, "11000"},
        {"Dralm Kor RT", "Firmware Upgrade: DralmKor RT", {}, "11000"},
        {"Orvex firmware upgrade 1", "Firmware Upgrade", alreadyInUpgradeMode, "10000"},
        {"orvex FIRMWARE upgrade", "Firmware Upgrade", notUpgradable, "10000"},
        {"USB Audio Device", "Firmware Upgrade", notUpgradable, "10000"},
    };

    // All ports are present in every run, so Connect has to go by the one picked and not by the
    // first or the only one.
    for (const auto& c : cases)
        service.addInput (c.port);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.port);
        // Clears the log so that the last message, or its absence, belongs to this case.
        dialogs.shown.clear();

        runWizard ([&] (Wizard& w)
                   {
            dialogs.modalScripts.push_back (chooseDevice (c.port));
            click (w, 0);
            EXPECT_EQ (titleOf (w), c.title);
            EXPECT_EQ (enabledSteps (w), c.enabled);
            // The picked port is kept as the device name even when the model was refused.
            EXPECT_EQ (w.getDeviceName(), c.port); });

        if (c.message.isEmpty())
            EXPECT_TRUE (dialogs.messages().empty());
        else
            expectMessage (dialogs.lastMessage(), DialogIcon::InfoIcon, "Firmware Upgrade", c.message);
    }
}

TEST_F (WizardTest, ConnectWithoutMidiInputsWaitsFiveTimesThenOffersAnEmptyChooser)
{
    // JUCE reports a window's new title as a change of the component's name, so this listener sees
    // the short-lived titles that are gone again when the step returns.
    struct TitleRecorder final : juce::ComponentListener
    {
        juce::StringArray titles;
        void componentNameChanged (juce::Component& c) override { titles.add (c.getName()); }
    } recorder;

    juce::StringArray offered;

    runWizard ([&] (Wizard& w)
               {
        auto* window = w.getTopLevelComponent();
        // Listening begins after the dialog has its first title and ends when the step is over, so
        // the five waiting titles are all that is recorded.
        window->addComponentListener (&recorder);
        dialogs.modalScripts.push_back (chooseDevice ({}, &offered));
        click (w, 0);
        // Taken off while the window still exists, so the title changes at closing are not added
        // to the list.
        window->removeComponentListener (&recorder);
        EXPECT_EQ (enabledSteps (w), "10000"); });

    // The count in the title goes up by one with each wait for a MIDI input. The chooser opens
    // after the fifth, with nothing to offer.
    EXPECT_EQ (recorder.titles, juce::StringArray ({"Firmware Upgrade: (1)", "Firmware Upgrade: (2)", "Firmware Upgrade: (3)",
                                                    "Firmware Upgrade: (4)", "Firmware Upgrade: (5)"}));
    EXPECT_TRUE (offered.isEmpty());
    // Pressing OK on the empty chooser counts as picking a device that cannot be upgraded.
    expectMessage (dialogs.lastMessage(), DialogIcon::InfoIcon, "Firmware Upgrade", notUpgradable);
}

TEST_F (WizardTest, ConnectCancelledPutsTheTitleBackAndLeavesOnlyConnect)
{
    addController();

    runWizard ([&] (Wizard& w)
               {
        dialogs.modalScripts.push_back (chooseDevice ("V-Larno MIDI 1"));
        click (w, 0);
        EXPECT_EQ (titleOf (w), "Firmware Upgrade: V-Larno");

        // The second Connect discards the first one's result before it asks, so a cancel does not
        // fall back to the V-Larno connected a moment ago.
        dialogs.modalScripts.push_back (cancelDevice());
        click (w, 0);
        EXPECT_EQ (titleOf (w), "Firmware Upgrade");
        EXPECT_EQ (enabledSteps (w), "10000");
        EXPECT_EQ (w.getProgress(), 0.0);
        EXPECT_EQ (w.getDeviceName(), ""); });

    EXPECT_TRUE (dialogs.messages().empty());
}

TEST_F (WizardTest, EraseSendsTheModelsEnterUpgradeModeMessages)
{
    struct Case
    {
        juce::String port;
        int product;
        std::vector<Bytes> expected;
    };
    // Product ids travel as two 7-bit halves: 94 is 00 5E, 102 is 00 66, and 186 is 1 * 128 + 58,
    // so 01 3A. The V-Larno's message does not follow this pattern, and the Olven gets a second
    // message after the first. Each SysEx is followed by a Note Off on channel 16.
    const Case cases[] = {
        {"V-Larno MIDI 1", 81, {{0xF0, 0x1D, 0x03, 0x00, 0x55, 0x55, 0x7F, 0xF7}, {0x8F, 0x7F, 0x7F}}},
        {"Dralm Kor R", 94, {{0xF0, 0x1D, 0x03, 0x00, 0x5E, 0x00, 0x7F, 0x7F, 0xF7}, {0x8F, 0x7F, 0x7F}}},
        {"Olven Brak 5", 102, {{0xF0, 0x1D, 0x03, 0x00, 0x66, 0x00, 0x7F, 0x7F, 0xF7}, {0x8F, 0x7F, 0x7F}, {0xF0, 0x1D, 0x03, 0x00, 0x66, 0x55, 0x7F, 0xF7}, {0x8F, 0x7F, 0x7F}}},
        {"Quorrel Osk", 186, {{0xF0, 0x1D, 0x03, 0x01, 0x3A, 0x00, 0x7F, 0x7F, 0xF7}, {0x8F, 0x7F, 0x7F}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.port);
        // A new recorder for each case, so the messages of one model cannot be counted for the
        // next.
        Recorder device;
        const auto in = service.addInput (c.port);
        const auto out = service.addOutput (c.port, &device);

        runWizard ([&] (Wizard& w)
                   {
            dialogs.modalScripts.push_back (chooseDevice (c.port));
            click (w, 0);
            EXPECT_EQ (w.getProductId(), c.product);
            click (w, 1);
            // Erase counts as done once its messages are out. No unit answers here, and the wizard
            // does not wait for one.
            EXPECT_EQ (enabledSteps (w), "11100");
            EXPECT_DOUBLE_EQ (w.getProgress(), 0.4); });

        // Compared after the wizard has closed: closing sends to upgrade ports alone, so nothing
        // is added to this port's messages.
        EXPECT_EQ (device.get(), c.expected);
        // The recorder dies at the end of this pass, so its ports have to leave the service first.
        service.removePort (in);
        service.removePort (out);
    }
}

TEST_F (WizardTest, EraseThatCannotOpenThePortSendsNothingAndStaysAtConnect)
{
    Recorder device;
    service.addInput ("V-Larno MIDI 1");
    // Just the output refuses to open. The input is listed as usual, so Connect succeeds and the
    // failure comes at Erase.
    service.setOpenRefused (service.addOutput ("V-Larno MIDI 1", &device), true);

    runWizard ([&] (Wizard& w)
               {
        dialogs.modalScripts.push_back (chooseDevice ("V-Larno MIDI 1"));
        click (w, 0);
        click (w, 1);
        // Erase can be pressed again, and the progress stays where Connect left it.
        EXPECT_EQ (enabledSteps (w), "11000");
        EXPECT_DOUBLE_EQ (w.getProgress(), 0.2); });

    EXPECT_TRUE (device.get().empty());
    EXPECT_TRUE (dialogs.messages().empty());
}

TEST_F (WizardTest, ActivateRefusesAWrongPortACancelAndAPortThatWillNotOpen)
{
    auto& device = addController();
    // An ordinary input beside the controller's own, so that a wrong port is there to be picked in
    // step 3.
    device.addExtraInput ("USB Audio Device");

    runWizard ([&] (Wizard& w)
               {
        dialogs.modalScripts.push_back (chooseDevice ("V-Larno MIDI 1"));
        click (w, 0);
        click (w, 1);

        // A cancel is no error: it shows no message and leaves the step open for another try.
        dialogs.modalScripts.push_back (cancelDevice());
        click (w, 2);
        EXPECT_EQ (enabledSteps (w), "11100");
        EXPECT_TRUE (dialogs.messages().empty());

        dialogs.modalScripts.push_back (chooseDevice ("USB Audio Device"));
        click (w, 2);
        expectMessage (dialogs.lastMessage(), DialogIcon::WarningIcon, "Step 3", "Please select the unit \"Orvex firmware upgrade\"");
        EXPECT_EQ (enabledSteps (w), "11100");
        EXPECT_DOUBLE_EQ (w.getProgress(), 0.4);

        // The port's id is asked for after Erase, since the upgrade port appears with the switch
        // to upgrade mode.
        service.setOpenRefused (device.getUpgradeInputPortId(), true);
        dialogs.modalScripts.push_back (chooseDevice ("Orvex firmware upgrade"));
        click (w, 2);
        expectMessage (dialogs.lastMessage(), DialogIcon::InfoIcon, "Midi Device",
                       "Could not open the selected MIDI input device: Orvex firmware upgrade");
        EXPECT_EQ (enabledSteps (w), "11100");
        // The link object exists by now, but it must not count as open after the refusal.
        EXPECT_FALSE (w.getLink()->isOpen());

        // The same port opens as soon as it is free, without going back to Connect or Erase.
        service.setOpenRefused (device.getUpgradeInputPortId(), false);
        dialogs.modalScripts.push_back (chooseDevice ("Orvex firmware upgrade"));
        click (w, 2);
        EXPECT_EQ (enabledSteps (w), "01110");
        EXPECT_TRUE (w.getLink()->isOpen()); });
}

TEST_F (WizardTest, AFailedDownloadShowsItsWarningAndStaysAtActivate)
{
    addController();
    // The index offers a version whose file is not on the server, so the list is fine and the
    // download itself fails.
    startServer ("<firmwares><firmware pid=\"81\" name=\"V-Larno\" version=\"9.99\" fw=\"v_larno/v_larno_v9.99.bin\"/></firmwares>");

    runWizard ([&] (Wizard& w)
               {
        connectEraseActivate (w);
        dialogs.modalScripts.push_back (chooseVersion (0));
        click (w, 3);
        EXPECT_EQ (enabledSteps (w), "00110");
        EXPECT_DOUBLE_EQ (w.getProgress(), 0.6);
        // The failed download leaves no image in the link, which is what keeps Upgrade disabled.
        EXPECT_EQ (w.getLink()->getFirmwareSize(), 0u); });

    expectMessage (dialogs.lastMessage(), DialogIcon::WarningIcon, "Firmware Donwload", "Could not download firmware file");
}

TEST_F (WizardTest, AWebPageInPlaceOfTheImageIsRefusedWithItsReasonAndTheStepStaysOpen)
{
    addController();
    startServer ("<firmwares><firmware pid=\"81\" name=\"V-Larno\" version=\"1.06\" fw=\"v_larno/v_larno_v1.06.bin\"/></firmwares>");
    // Written after startServer, which creates the folder. The text starts with a line break, so
    // the check for markup must look past leading white space.
    folder.getChildFile ("server/v_larno/v_larno_v1.06.bin").replaceWithText ("\n<html><body>404 Not Found</body></html>\n");

    runWizard ([&] (Wizard& w)
               {
        connectEraseActivate (w);
        dialogs.modalScripts.push_back (chooseVersion (0));
        click (w, 3);
        EXPECT_EQ (enabledSteps (w), "00110");   // another version, or a file, can be chosen
        EXPECT_TRUE (w.getLink()->isOpen());
        EXPECT_EQ (w.getLink()->getFirmwareSize(), 0u); });

    expectMessage (dialogs.lastMessage(), DialogIcon::WarningIcon, "Firmware Donwload",
                   "Could not download firmware file\nthe server sent a web page or other markup, not a firmware image");
    // The bootloader was never addressed: the content is refused before a single frame goes out.
    EXPECT_EQ (bootloader()->getCounters().connects, 0);
}

TEST_F (WizardTest, AFailedUpgradeOffersToTryAgainAndStartOverGoesBackToConnect)
{
    struct Case
    {
        const char* what;
        SimulatedBootloader::Faults faults;
        juce::String message;
        bool offered; // the controller is left in its upgrade mode, with the image not written
    };
    // With 512-byte blocks the 1536-byte image has blocks 0, 1 and 2. The corrupt-block case fails
    // at the second block, after one good one. The last two cases have block 0 answered twice,
    // where a run that took the extra reply for the next block's answer would be one block out of
    // step.
    SimulatedBootloader::Faults silentConnect, corruptBlock, powerCycle, answeredTwice, answeredTwiceNextRefused;
    silentConnect.silentConnect = true;
    corruptBlock.corruptBlock = 1;
    powerCycle.powerCycleReset = true;
    answeredTwice.duplicateBlock = answeredTwiceNextRefused.duplicateBlock = 0;
    answeredTwiceNextRefused.corruptBlock = 1;

    // The last row is the odd one out: the image was written, but the unit needs a power cycle, so
    // there is nothing to try again and a plain warning is shown instead of a question.
    const Case cases[] = {
        {"no connect reply", silentConnect, "Could not connect to hardware", true},
        {"a corrupt block", corruptBlock, "Could not write new firmware", true},
        {"a block answered twice", answeredTwice, "Could not write new firmware", true},
        {"a block answered twice, the next refused", answeredTwiceNextRefused, "Could not write new firmware", true},
        {"reset asks for a power cycle", powerCycle,
         "Your firmware has been upgraded! Power off your unit and wait for 5 seconds, then turn back on for changes to take effect\nv_larno_v1.05.bin from this computer", false},
    };

    const auto image = writeFile (folder.getChildFile ("v_larno_v1.05.bin"), version105);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        dialogs.shown.clear();
        // A new unit for each case, because the one before was left in upgrade mode with its
        // faults set.
        addController();
        // The power-cycle case asks no question and leaves this answer in the queue. It is the
        // last case and the answers are all alike, so no other case is affected.
        dialogs.okCancelAnswers.push_back (false); // Start Over

        // The idle state is checked inside the dialog, after Start Over has taken effect and
        // before the wizard closes.
        runWizard ([&] (Wizard& w) { upgradeFromFile (w, c.faults, image); expectIdle (w); });

        const auto questions = shownOf (ScriptedDialogs::Kind::okCancel);

        if (c.offered)
        {
            ASSERT_EQ (questions.size(), 1u);
            EXPECT_EQ (questions[0].icon, DialogIcon::WarningIcon);
            EXPECT_EQ (questions[0].title, "Firmware Upgrade Error");
            // The question is the failure's own text with the offer added to it, so a changed
            // reason shows up here as well.
            EXPECT_EQ (questions[0].text, c.message + "\n\nThe device is still in firmware upgrade mode. Try again?");
            EXPECT_EQ (questions[0].buttonText, "Try Again");
            EXPECT_TRUE (dialogs.messages().empty());
        }
        else
        {
            EXPECT_TRUE (questions.empty());
            expectMessage (dialogs.lastMessage(), DialogIcon::WarningIcon, "Firmware Upgrade Error", c.message);
        }
    }
}

TEST_F (WizardTest, SaveReportWritesWhatTheRunDidAndAsksAgain)
{
    addController();
    const auto image = writeFile (folder.getChildFile ("v_larno_v1.05.bin"), version105);
    const auto report = folder.getChildFile ("reports/upgrade.txt");
    report.getParentDirectory().createDirectory();
    // The answers are the numbers of the buttons: 2 is the middle one and 0 the last. Saving does
    // not settle the failure, so the question returns and a second answer is needed.
    dialogs.threeWayAnswers = { 2, 0 };   // Save Report..., then Start Over
    dialogs.saveAnswers.push_back (report);

    SimulatedBootloader::Faults corrupt;
    corrupt.corruptBlock = 1;
    runWizard ([&] (Wizard& w) { upgradeFromFile (w, corrupt, image); expectIdle (w); });

    const auto questions = shownOf (ScriptedDialogs::Kind::okCancel);
    ASSERT_EQ (questions.size(), 2u);   // asked again after the report
    juce::StringArray buttons;
    buttons.add ("Try Again");
    // The ellipsis is a single character of three UTF-8 bytes, so the text has to be marked as
    // UTF-8 to compare equal to the button's.
    buttons.add (juce::CharPointer_UTF8 ("Save Report\xe2\x80\xa6"));
    buttons.add ("Start Over");
    EXPECT_EQ (dialogs.lastThreeWayButtons, buttons);

    const auto text = report.loadFileAsString();
    EXPECT_TRUE (text.startsWith (UpgradeTranscript::header)) << text;

    // Looked for as parts of lines, since the rest of a line can vary from run to run. The line
    // break after "frame block 1" keeps a longer number from matching.
    for (const auto* line : { " program V-Larno Zelmo ", " model 81 V-Larno", " connect V-Larno MIDI 1", " port before-erase in V-Larno MIDI 1",
                              " port after-erase in Orvex firmware upgrade", " image v_larno_v1.05.bin from this computer 1536 bytes, sha256 ",
                              " frame block 1\n", " reply 9F 01 00", " wait block 1 again", " timeout block 1",
                              " result failed: Could not write new firmware" })
        EXPECT_TRUE (text.contains (line)) << line << "\n" << text;

    // The report names the image by its file name alone, so it can be passed on without showing
    // the user's folders.
    EXPECT_FALSE (text.contains (folder.getFolder().getFullPathName())) << "a folder is in the report";
}

TEST_F (WizardTest, TryAgainKeepsTheLinkAndTheImageAndTheNextUpgradeWritesIt)
{
    addController();
    const auto image = writeFile (folder.getChildFile ("v_larno_v1.05.bin"), version105);
    // The answers are taken in order: the first belongs to the failed run, the second to the
    // success box of the run that follows.
    dialogs.okCancelAnswers.push_back (true); // Try Again
    dialogs.okCancelAnswers.push_back (false); // "OK" on the success box

    runWizard ([&] (Wizard& w)
               {
        connectEraseActivate (w);
        SimulatedBootloader::Faults silentConnect;
        silentConnect.silentConnect = true;
        bootloader()->setFaults (silentConnect);
        w.keyPressed (juce::KeyPress ('m'));
        dialogs.openAnswers.push_back (image);
        click (w, 3);
        click (w, 4);

        // Try Again does not start the upgrade itself. It goes back to the state before Upgrade,
        // with the port open and the image loaded, and the user presses the button again.
        EXPECT_EQ (enabledSteps (w), "00111") << "still at Upgrade, without Connect or Erase";
        EXPECT_DOUBLE_EQ (w.getProgress(), 0.8);
        EXPECT_TRUE (w.getLink()->isOpen());
        EXPECT_EQ (w.getLink()->getFirmwareSize(), version105.size());
        EXPECT_TRUE (controller->isInUpgradeMode());

        // The same bootloader goes on, now without faults, so the second run works over the link
        // that was opened before the first.
        bootloader()->setFaults ({});
        click (w, 4);
        expectFinished (w); });

    EXPECT_EQ (shownOf (ScriptedDialogs::Kind::okCancel).size(), 2u) << "Try Again, then the success box";
    expectSuccessBox (dialogs, "Your firmware has been upgraded!\nv_larno_v1.05.bin from this computer");
    ASSERT_NE (bootloader(), nullptr);
    EXPECT_EQ (bootloader()->getImage(), version105);
}

TEST_F (WizardTest, AFileThatCannotBeFlashedIsRefusedWhenChosenAndAnotherCanBeChosen)
{
    dialogs.okCancelAnswers.push_back (false); // "OK" on the success box
    addController();
    // The name fits the product, so this file gets past the name check and fails on its size: 100
    // bytes is below the minimum of 512.
    const auto tooSmall = writeFile (folder.getChildFile ("v_larno_v0.bin"), makeImage (100, 1));
    const auto good = writeFile (folder.getChildFile ("v_larno_v1.05.bin"), version105);

    runWizard ([&] (Wizard& w)
               {
        connectEraseActivate (w);
        w.keyPressed (juce::KeyPress ('m'));

        dialogs.openAnswers.push_back (tooSmall);
        click (w, 3);
        expectMessage (dialogs.lastMessage(), DialogIcon::WarningIcon, "Load File",
                       "Firmware Error!\n100 bytes: a firmware image has 512 to 63487 bytes");
        // The file is checked when it is chosen, so a bad one is refused before the unit is
        // touched and the upgrade port stays open.
        EXPECT_EQ (enabledSteps (w), "00110") << "Upgrade stays off";
        EXPECT_TRUE (w.getLink()->isOpen());
        EXPECT_EQ (w.getLink()->getFirmwareSize(), 0u);

        dialogs.openAnswers.push_back (good);
        click (w, 3);
        EXPECT_EQ (enabledSteps (w), "00111");
        click (w, 4);
        expectFinished (w); });

    const auto choosers = shownOf (ScriptedDialogs::Kind::openFile);
    ASSERT_EQ (choosers.size(), 2u);
    EXPECT_EQ (choosers[1].initial, tooSmall) << "the second chooser starts at the refused file";
    expectSuccessBox (dialogs, "Your firmware has been upgraded!\nv_larno_v1.05.bin from this computer");
    EXPECT_EQ (bootloader()->getImage(), version105);
}

TEST_F (WizardTest, ConnectingAnotherModelGivesTheNextLinkThatModel)
{
    // The link takes its product when it is made and uses it for the erase parameter and the
    // file check; one made for the V-Larno must not flash the model connected next.
    addController();
    // A second model with an input and an output of its own, so that both Connect and Erase work
    // on it. It never switches to an upgrade mode.
    Recorder other;
    service.addInput ("Dralm Kor R");
    service.addOutput ("Dralm Kor R", &other);
    const auto vLarnoFile = writeFile (folder.getChildFile ("v_larno_v1.05.bin"), version105);

    runWizard (
        [&] (Wizard& w)
        {
            dialogs.modalScripts.push_back (chooseDevice (SimulatedController::normalPortName));
            click (w, 0);
            click (w, 1);
            dialogs.modalScripts.push_back (cancelDevice());
            click (w, 2);
            // Even though the chooser is cancelled, a link for product 81 is left behind, and that
            // is the stale link this test is after.
            ASSERT_NE (w.getLink(), nullptr) << "Activate makes the link before it asks";
            EXPECT_EQ (w.getLink()->getProductId(), 81);

            dialogs.modalScripts.push_back (chooseDevice ("Dralm Kor R"));
            click (w, 0);
            EXPECT_EQ (w.getProductId(), 94);
            // Connecting another model drops the old link. Without this, Activate would go on with
            // the one made for product 81.
            EXPECT_EQ (w.getLink(), nullptr);

            // The Dralm's Erase went to a unit that did not switch: the V-Larno's upgrade port,
            // there since its own Erase, is offered marked.
            click (w, 1);
            // The mark is part of the entry's text, so it has to be given in full for the entry to
            // be found.
            dialogs.modalScripts.push_back (chooseDevice ("Orvex firmware upgrade (already in upgrade mode before Erase)"));
            click (w, 2);
            ASSERT_NE (w.getLink(), nullptr);
            EXPECT_EQ (w.getLink()->getProductId(), 94);

            w.keyPressed (juce::KeyPress ('m'));
            // A file that the old link would have accepted. The refusal shows that the new link
            // checks names against product 94.
            dialogs.openAnswers.push_back (vLarnoFile);
            click (w, 3);
            EXPECT_EQ (enabledSteps (w), "00110");
        });

    expectMessage (dialogs.lastMessage(), DialogIcon::WarningIcon, "Load File",
                   "Not the matching firmware!\n\"v_larno_v1.05.bin\" is not a firmware file name for DralmKor R (product id 94)");
}

//==============================================================================
TEST_F (WizardTest, ServiceModeTakesAnyPortAsTheDefaultProduct)
{
    Recorder other;
    service.addInput ("USB Audio Device");
    service.addOutput ("USB Audio Device", &other);
    // The flag is static, so the test starts from a known state before the T key toggles it.
    Wizard::setServiceMode (false);

    runWizard ([&] (Wizard& w)
               {
        // The full stop at the end of the title is the sign of service mode. The two marks are
        // independent, so the title can carry both.
        w.keyPressed (juce::KeyPress ('t'));
        EXPECT_EQ (titleOf (w), "Firmware Upgrade.");
        w.keyPressed (juce::KeyPress ('m'));
        EXPECT_EQ (titleOf (w), "Firmware Upgrade. [M]");

        dialogs.modalScripts.push_back (chooseDevice ("USB Audio Device"));
        click (w, 0);
        // The port's name matches no model, so the wizard takes the default product it was opened
        // with, 81, and shows its name.
        EXPECT_EQ (titleOf (w), "Firmware Upgrade: V-Larno");
        EXPECT_EQ (w.getProductId(), 81);
        EXPECT_EQ (enabledSteps (w), "11000");

        click (w, 1);
        dialogs.modalScripts.push_back (chooseDevice ("USB Audio Device"));
        click (w, 2);
        EXPECT_EQ (enabledSteps (w), "01110") << "any port is accepted";
        EXPECT_TRUE (w.getLink()->isOpen()); });

    EXPECT_TRUE (dialogs.messages().empty());
    ASSERT_FALSE (other.get().empty());
    // The first message sent is the V-Larno's own, which confirms that Erase used the default
    // product for an unknown port.
    EXPECT_EQ (other.get()[0], Bytes ({0xF0, 0x1D, 0x03, 0x00, 0x55, 0x55, 0x7F, 0xF7}));
    // The mode outlives the wizard that set it, because it belongs to the class and not to one
    // object.
    EXPECT_TRUE (Wizard::isServiceMode());

    // Opening the upgrader again clears it, even when the warning is then cancelled.
    dialogs.okCancelAnswers.push_back (false);
    // With the third argument on, the warning comes first. The answer false cancels it, and the
    // result is 0 without a wizard being opened.
    EXPECT_EQ (runWizardDialogModal (81, nullptr, true, true), 0);
    EXPECT_FALSE (Wizard::isServiceMode());
}

TEST_F (WizardTest, KeysToggleTheTitleMarkersAndF1ShowsTheAboutBox)
{
    runWizard (
        [&] (Wizard& w)
        {
            // The wizard acts on the key and still reports it as not handled, so that keys it does
            // not use, such as Escape, reach the dialog.
            EXPECT_FALSE (w.keyPressed (juce::KeyPress ('t'))) << "keys go on to the dialog";
            EXPECT_EQ (titleOf (w), "Firmware Upgrade.");
            w.keyPressed (juce::KeyPress ('T'));
            EXPECT_EQ (titleOf (w), "Firmware Upgrade");

            // Typed as a user types them: first with the focus on the window itself (as a
            // modal dialog starts), then on a step button; each key acts once.
            pressKey (w, juce::KeyPress ('m'));
            EXPECT_EQ (titleOf (w), "Firmware Upgrade [M]");
            // With the focus on a button the key travels up through its parents to the wizard. It
            // must act once on that way too; acting twice would toggle the mark back and leave the
            // title unchanged.
            w.getStepButton (0).grabKeyboardFocus();
            pressKey (w, juce::KeyPress ('m'));
            EXPECT_EQ (titleOf (w), "Firmware Upgrade");
            EXPECT_TRUE (w.isUsingServer());
            pressKey (w, juce::KeyPress ('t'));
            EXPECT_EQ (titleOf (w), "Firmware Upgrade.");
            pressKey (w, juce::KeyPress ('m'));
            EXPECT_EQ (titleOf (w), "Firmware Upgrade. [M]");

            // With Ctrl, Alt or Cmd a letter is another shortcut, not the wizard's.
            for (const int mods : { (int) juce::ModifierKeys::ctrlModifier, (int) juce::ModifierKeys::altModifier,
                                    (int) juce::ModifierKeys::commandModifier,
                                    juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier })
            {
                // Both letters are tried with each modifier in both cases of letter, and neither
                // mark may move. Where Cmd and Ctrl are the same modifier, that case simply
                // repeats.
                pressKey (w, juce::KeyPress ('T', juce::ModifierKeys (mods), 0));
                pressKey (w, juce::KeyPress ('m', juce::ModifierKeys (mods), 0));
                EXPECT_EQ (titleOf (w), "Firmware Upgrade. [M]") << mods;
            }

            EXPECT_FALSE (w.isUsingServer());
            pressKey (w, juce::KeyPress ('M', juce::ModifierKeys::shiftModifier, 0));
            EXPECT_EQ (titleOf (w), "Firmware Upgrade.") << "Shift only makes the capital";

            pressKey (w, juce::KeyPress (juce::KeyPress::F1Key));
            // Asserted, because the lines below dereference the last message.
            ASSERT_EQ (dialogs.messages().size(), 1u);
            // The text is passed as its own expected value, so this call checks the icon and the
            // title; the line after it looks into the text.
            expectMessage (dialogs.lastMessage(), DialogIcon::NoIcon,
                           "\n \nOrvex Firmware Upgrader\n\nV1.28  Build 6A", dialogs.lastMessage()->text);
            EXPECT_TRUE (dialogs.lastMessage()->text.contains ("Orvex"));
            EXPECT_FALSE (dialogs.lastMessage()->async);
        },
        true, CloseBy::escapeKey);
}

TEST_F (WizardTest, TheWarningComesFirstAndCancelOpensNothing)
{
    dialogs.okCancelAnswers.push_back (false);
    // Cancelling is no failure: the result is 0 and the warning remains the one dialog in the log.
    EXPECT_EQ (runWizardDialogModal (81, nullptr, true, true), 0);

    ASSERT_EQ (dialogs.shown.size(), 1u);
    // Refers into the log, so it must not be used after the log is cleared further down.
    const auto& warning = dialogs.shown[0];
    EXPECT_EQ (warning.kind, ScriptedDialogs::Kind::okCancel);
    EXPECT_EQ (warning.icon, DialogIcon::InfoIcon);
    EXPECT_EQ (warning.title, "Firmware Upgrader about to start");
    EXPECT_EQ (warning.text, "\n* IMPORTANT WARNING! *\n\nFAILURE TO FOLLOW THESE INSTRUCTIONS COULD DAMAGE YOUR DEVICE!!\n\n"
                             "- Connect ONLY the device you want to update\n- Make sure the power supply is connected (if any)\n"
                             "- Connect device directly to computer (no hub)\n- Do not touch device during firmware update");

    // OK opens the wizard as a fixed-size modal dialog centred on the caller.
    juce::Component caller;
    // A copy of the options the wizard asked for, taken when the dialog opens and checked once it
    // has closed.
    Dialogs::DialogOptions seen;
    dialogs.shown.clear();
    dialogs.okCancelAnswers.push_back (true);
    dialogs.modalScripts.push_back ([&] (const Dialogs::DialogOptions& options)
                                    {
        seen = options;
        return ScriptedDialogs::runRealDialog (options, [] (juce::Component& c) { c.getTopLevelComponent()->userTriedToCloseWindow(); }); });

    EXPECT_EQ (runWizardDialogModal (81, &caller, true, true), 0);
    EXPECT_EQ (dialogs.shown.size(), 2u);
    EXPECT_EQ (seen.title, "Firmware Upgrade");
    // Compares addresses: the dialog has to be centred on the very component that was passed in.
    EXPECT_EQ (seen.centreAround, &caller);
    EXPECT_TRUE (seen.contentOwned);
    EXPECT_TRUE (seen.escapeKeyCloses);
    EXPECT_TRUE (seen.nativeTitleBar);
    EXPECT_FALSE (seen.resizable);
    // The wizard hands the dialog a check to ask before closing, which is what holds the dialog
    // open during a flashing run.
    EXPECT_TRUE (seen.mayClose != nullptr);

    // Without the warning the wizard opens at once.
    dialogs.shown.clear();
    // An empty drive opens the wizard and closes it again. The log then holds the wizard and no
    // warning.
    runWizard ([] (Wizard&) {});
    ASSERT_EQ (dialogs.shown.size(), 1u);
    EXPECT_EQ (dialogs.shown[0].kind, ScriptedDialogs::Kind::modal);
}

//==============================================================================
TEST_F (WizardTest, ClosingWithoutAnUpgradePortSendsNothing)
{
    addController();
    // Records an ordinary output, which must stay untouched when the wizard closes.
    Recorder other;
    service.addOutput ("USB Audio Device", &other);

    runWizard ([] (Wizard&) {});

    EXPECT_TRUE (other.get().empty());
    // The controller is in normal mode, so it offers no upgrade port and must not be reset by the
    // closing wizard.
    EXPECT_TRUE (controller->getReceivedSysEx().empty());
}

TEST_F (WizardTest, ClosingSendsTheLeadInAndTheResetFrameToEveryUpgradePort)
{
    // Two upgrade ports and one other. The second name is in capitals with a number behind it, so
    // the search has to ignore case and accept a suffix.
    Recorder first, second, other;
    service.addOutput ("Orvex firmware upgrade", &first);
    service.addOutput ("USB Audio Device", &other);
    service.addOutput ("ORVEX FIRMWARE UPGRADE 2", &second);

    runWizard ([] (Wizard&) {});

    // Eighteen messages in all: the lead-in, ten sync messages and seven for the frame, in exactly
    // this order.
    std::vector<Bytes> expected{{0x8F, 0x7F, 0x7F}};

    for (int i = 0; i < 10; ++i)
        expected.push_back ({0x9F, 0x05, 0x05});

    // MIDI data bytes must stay below 0x80, so a frame byte is sent as two halves: 0x1D goes out
    // as 9F 01 0D and 0xBD as 9F 0B 0D.
    for (auto byte : {0x1D, 0x03, 0x00, 0x49, 0x02, 0x00, 0xBD})
        expected.push_back ({0x9F, (juce::uint8) (byte >> 4), (juce::uint8) (byte & 0x0F)});

    EXPECT_EQ (first.get(), expected);
    EXPECT_EQ (second.get(), expected);
    EXPECT_TRUE (other.get().empty());
}

TEST_F (WizardTest, ACloseAttemptDuringFlashingIsRefusedAndTheRunCompletes)
{
    dialogs.okCancelAnswers.push_back (false); // "OK" on the success box
    addController();
    const auto image = writeFile (folder.getChildFile ("v_larno_v1.05.bin"), version105);

    // The starting values are the opposite of what is expected, so a callback that never ran fails
    // the test.
    bool attempted = false, stayedOpen = false, mayCloseDuringRun = true;
    juce::String statusDuringRun;

    const auto result = runWizard ([&] (Wizard& w)
                                   {
        connectEraseActivate (w);
        SimulatedBootloader::Faults slow;
        slow.replyLatencyMs = 20.0;   // the run waits in the message loop for every reply
        bootloader()->setFaults (slow);

        w.keyPressed (juce::KeyPress ('m'));
        dialogs.openAnswers.push_back (image);
        click (w, 3);

        // Dispatched by the first turn of the loop in one of the flashing run's waits.
        juce::MessageManager::callAsync ([&, safe = juce::Component::SafePointer<Wizard> (&w)]
        {
            // The safe pointer turns null when the wizard is gone, in case the callback is
            // dispatched later than planned.
            if (safe == nullptr)
                return;

            auto* window = safe->getTopLevelComponent();
            statusDuringRun = safe->getStatusText();
            mayCloseDuringRun = safe->mayClose();
            // Three tries in a row, by the close button, Escape and F1. None may get through while
            // the run waits in the message loop.
            window->userTriedToCloseWindow();
            pressKey (*safe, juce::KeyPress (juce::KeyPress::escapeKey));
            pressKey (*safe, juce::KeyPress (juce::KeyPress::F1Key));   // no About box in the middle of a run
            // Visible alone would not do: a dialog that has left its modal state has already been
            // closed for its caller.
            stayedOpen = window->isVisible() && window->isCurrentlyModal();
            attempted = true;
        });

        click (w, 4);

        // Shows that the callback ran inside the step and that the checks after the dialog look at
        // real results.
        EXPECT_TRUE (attempted);
        EXPECT_TRUE (w.getTopLevelComponent()->isVisible());
        // The refusal holds for the length of the run and is lifted once it has ended, or the
        // Escape key could not close the dialog below.
        EXPECT_TRUE (w.mayClose());
        expectFinished (w); },
                                   true, CloseBy::escapeKey);

    EXPECT_EQ (result, 0) << "closed normally once the run had ended";
    EXPECT_TRUE (stayedOpen);
    EXPECT_FALSE (mayCloseDuringRun);
    // Which wait turns the loop first is the scheduler's choice (a loaded machine, Wine): the
    // Connect wait's turn is due only 16 ms after the run's start, its reply 20 ms after.
    EXPECT_TRUE (juce::StringArray ({ "Connecting...", "Erasing...", "Installing...", "Resetting..." }).contains (statusDuringRun))
        << statusDuringRun;
    // An About box opened by F1 would be in this list.
    EXPECT_TRUE (dialogs.messages().empty());
    expectSuccessBox (dialogs, "Your firmware has been upgraded!\nv_larno_v1.05.bin from this computer");
    ASSERT_NE (bootloader(), nullptr);
    EXPECT_EQ (bootloader()->getImage(), version105);
}

TEST_F (WizardTest, WhileAStepRunsEveryStepButtonIsDisabledAndASecondEntryIsIgnored)
{
    addController();
    startServer ("<firmwares><firmware pid=\"81\" name=\"V-Larno\" version=\"1.04\" fw=\"delay/300/v_larno/v_larno_v1.04.bin\"/></firmwares>");
    int secondClicks = 0;
    size_t dialogsFromSecondClick = 0;
    std::string enabledDuringStep;

    runWizard ([&] (Wizard& w)
               {
        connectEraseActivate (w);
        dialogs.modalScripts.push_back (chooseVersion (0));

        // Dispatched by the first message loop that step 4 turns (its index fetch, chooser
        // or download). The click goes past the disabled button, as a queued one would.
        juce::MessageManager::callAsync ([&]
        {
            // Read from inside the running step, since the buttons are enabled again by the time
            // click() returns.
            enabledDuringStep = enabledSteps (w);
            const auto before = dialogs.shown.size();
            // Calls the handlers past their disabled buttons: step 4 once more, and Activate,
            // which would open a chooser of its own. Both must return without doing anything.
            w.getStepButton (3).onClick();
            w.getStepButton (2).onClick();
            dialogsFromSecondClick = dialogs.shown.size() - before;
            ++secondClicks;
        });

        click (w, 3);
        EXPECT_EQ (enabledSteps (w), "00111"); });

    // A count of zero dialogs would also result if the callback had never run, so this makes sure
    // that it did, and just once.
    EXPECT_EQ (secondClicks, 1);
    EXPECT_EQ (enabledDuringStep, "00000");
    EXPECT_EQ (dialogsFromSecondClick, 0u);
    EXPECT_EQ (server->getRequests().size(), 3u) << "one index probe, one fetch, one download";
}

namespace
{
    /** Calls back at the first turn of the message loop after the status line changed (its
        text's Value tells its listeners by a message), until told to stop. Not a timer: on a
        loaded machine JUCE's timer thread may get no turn during a whole step, while a step
        that waits turning the loop is sure to dispatch this. */
    struct OnStatusChange final : juce::Value::Listener
    {
        // The copied Value shares its source with the label's, so it hears of the label's changes.
        // It is kept as a member because the listener is attached to this object and would be lost
        // with a temporary.
        OnStatusChange (Wizard& w, std::function<bool()> f) : text (w.getStatusLabel().getTextValue()), act (std::move (f))
        {
            text.addListener (this);
        }

        // Taken off before the members go, so no late change can call into a destroyed listener.
        ~OnStatusChange() override { text.removeListener (this); }

        void valueChanged (juce::Value&) override
        {
            // Once act has returned true it is not called again. Returning false asks for another
            // call at the next change, which lets a test wait for one particular text.
            done = done || act();
        }

        juce::Value text;
        std::function<bool()> act;
        bool done = false;
    };

    /** The simulated bootloader, calling back at each message it receives, on the sender's
        thread: the flashing run's, stopped there at a known point of the run. */
    struct WatchedBootloader final : VirtualMidiDevice
    {
        // Keeps a reference to the test's function, not a copy. The test can set it later, when
        // the part of the run it cares about begins, but it has to outlive the device.
        WatchedBootloader (VirtualMidiService& service, int inputId, SimulatedController& c, const std::function<void()>& look)
            : inner (service, inputId, [&c] { c.returnToNormalMode(); }), atEachMessage (look) {}

        void handleMessage (int port, const juce::MidiMessage& m) override
        {
            // Looks before the message is passed on, so the test sees the wizard's state as it was
            // before the bootloader could answer. An empty function is skipped.
            if (atEachMessage != nullptr)
                atEachMessage();

            inner.handleMessage (port, m);
        }

        // Held as a member and not inherited, so the fixture's bootloader() gives null for this
        // device.
        SimulatedBootloader inner;
        const std::function<void()>& atEachMessage;
    };
}

TEST_F (WizardTest, ADownloadShowsItsProgressAndCancelGoesBackWithoutAFileWhileActivateDoesNothing)
{
    addController();
    startServer ("<firmwares><firmware pid=\"81\" name=\"V-Larno\" version=\"1.05\" fw=\"stall/256/v_larno/v_larno_v1.05.bin\"/></firmwares>");
    juce::String statusDuringDownload;
    std::string enabledDuringDownload;
    // Starts at a value that no progress can have, and the dialog count below at 99, so a callback
    // that never ran shows up.
    double progressDuringDownload = -1.0;
    size_t dialogsFromActivate = 99;
    bool mayCloseDuringDownload = true;

    runWizard ([&] (Wizard& w)
               {
        connectEraseActivate (w);
        dialogs.modalScripts.push_back (chooseVersion (0));

        // The server sends an eighth of the image, then nothing: the download turns the loop,
        // with its count on the status line, until the cancel below.
        OnStatusChange duringDownload (w, [&]
        {
            // The status changes several times before the download runs. Waiting for the cancel
            // button and for a text with a byte count picks the moment when the first bytes have
            // arrived.
            if (! w.getCancelButton().isVisible() || ! w.getStatusText().contains (" of "))
                return false;

            statusDuringDownload = w.getStatusText();
            enabledDuringDownload = enabledSteps (w);
            mayCloseDuringDownload = w.mayClose();

            // Activate, clicked past its disabled button, must not open a chooser or move the bar.
            const auto before = dialogs.shown.size();
            // The dialog count is taken on both sides of this call, so a chooser opened by it
            // would be noticed, and the bar is read after it.
            w.getStepButton (2).onClick();
            dialogsFromActivate = dialogs.shown.size() - before;
            progressDuringDownload = w.getProgress();

            // Ends the download from inside its own wait. The server sends no more, so without
            // this the step would go on waiting.
            w.getCancelButton().onClick();
            return true;
        });

        click (w, 3);

        // The same state as after a failed download, so another version or a file can be chosen
        // without a new Erase.
        EXPECT_EQ (enabledSteps (w), "00110") << "back at Activate's state";
        EXPECT_DOUBLE_EQ (w.getProgress(), 0.6);
        EXPECT_FALSE (w.getCancelButton().isVisible());
        EXPECT_EQ (w.getStatusText(), juce::String ("Upgrade port open: Orvex firmware upgrade")) << "what the last finished step did";
        EXPECT_FALSE (w.getFirmwareFile().exists());
        EXPECT_EQ (w.getLink()->getFirmwareSize(), 0u);
        EXPECT_TRUE (w.getLink()->isOpen()) << "the upgrade port stays open for the next try"; });

    EXPECT_TRUE (statusDuringDownload.startsWith (juce::CharPointer_UTF8 ("Downloading\xe2\x80\xa6 "))) << statusDuringDownload;
    // The size is shown in whole KiB: 1536 bytes are 1.5 and are rounded to 2.
    EXPECT_TRUE (statusDuringDownload.endsWith (" of 2 KiB")) << statusDuringDownload;
    EXPECT_EQ (enabledDuringDownload, "00000");
    EXPECT_FALSE (mayCloseDuringDownload);
    EXPECT_EQ (dialogsFromActivate, 0u);
    // Still Activate's 0.6: neither the download nor the ignored click has moved the bar.
    EXPECT_DOUBLE_EQ (progressDuringDownload, 0.6);
    EXPECT_TRUE (dialogs.messages().empty()) << "a cancel needs no alert";
}

TEST_F (WizardTest, TheCommandLineSendsTheWizardsBytesForTheSameUpgrade)
{
    dialogs.okCancelAnswers.push_back (false); // "OK" on the success box
    const auto image = writeFile (folder.getChildFile ("v_larno_v1.05.bin"), version105);

    /** Every message that reached the controller, in normal mode and in its bootloader. */
    struct Capture
    {
        std::vector<Bytes> normal, bootloader;
    };

    // Sets up a new controller whose upgrade device writes into the given capture. Both runs go
    // through the same setup, so the bytes are the only thing that can differ.
    const auto record = [this] (Capture& capture)
    {
        auto& c = addController();
        c.setUpgradeDeviceFactory ([&capture] (VirtualMidiService& s, int inputId, SimulatedController& owner)
        {
            struct Recording final : VirtualMidiDevice
            {
                Recording (VirtualMidiService& service, int id, SimulatedController& o, std::vector<Bytes>& m)
                    : inner (service, id, [&o] { o.returnToNormalMode(); }), messages (m) {}

                void handleMessage (int port, const juce::MidiMessage& m) override
                {
                    // The bytes are copied before the message is passed on, as it is valid just
                    // for this call, and the simulated bootloader then answers as usual so that
                    // the run can finish.
                    messages.emplace_back (m.getRawData(), m.getRawData() + m.getRawDataSize());
                    inner.handleMessage (port, m);
                }

                SimulatedBootloader inner;
                std::vector<Bytes>& messages;
            };

            return std::make_unique<Recording> (s, inputId, owner, capture.bootloader);
        });
    };

    // Reads the controller that is there now, so it has to be called before record() replaces it
    // for the next run.
    const auto normalMessages = [this]
    {
        std::vector<Bytes> result;

        for (const auto& m : controller->getReceivedSysEx())
            result.emplace_back (m.getRawData(), m.getRawData() + m.getRawDataSize());

        return result;
    };

    Capture byWizard, byCommandLine;

    record (byWizard);
    runWizard ([&] (Wizard& w)
               {
        connectEraseActivate (w);
        w.keyPressed (juce::KeyPress ('m'));
        dialogs.openAnswers.push_back (image);
        click (w, 3);
        click (w, 4);
        expectFinished (w); });
    byWizard.normal = normalMessages();

    record (byCommandLine);
    // The command line gets the same image and names the same port that the wizard's choosers
    // picked. A parse error is reported here instead of as missing bytes later.
    const auto line = cli::parseCommandLine ({ "upgrade", image.getFullPathName(), "--port", "V-Larno MIDI 1" });
    ASSERT_TRUE (line.error.isEmpty()) << line.error;
    EXPECT_EQ (cli::runUpgrade ({ line, nullptr }), cli::exitOk);
    byCommandLine.normal = normalMessages();

    // Two empty recordings would also be equal, so the wizard's are first shown to hold something.
    EXPECT_FALSE (byWizard.normal.empty());
    // A frame byte takes a message of its own, so a full upgrade needs more messages than the
    // image has bytes.
    EXPECT_GT (byWizard.bootloader.size(), version105.size());
    EXPECT_EQ (byCommandLine.normal, byWizard.normal);
    EXPECT_EQ (byCommandLine.bootloader, byWizard.bootloader);
}

TEST_F (WizardTest, TheEditorsFirmwareUpgradeButtonOpensTheWizardForTheVLarnoInServerMode)
{
    // A settings folder of this test's own, made before the singleton, which would otherwise read
    // what an earlier test stored.
    TempSettingsFolder settings;
    Veltro::getInstance();

    {
        // The inner scope destroys the panel before the singleton is deleted at the end.
        ContentComponent panel;

        dialogs.okCancelAnswers.push_back (false);
        panel.getUpgradeButton().onClick();
        // Asserted because the next line reads the first entry.
        ASSERT_EQ (dialogs.shown.size(), 1u) << "Cancel on the warning opens nothing";
        EXPECT_EQ (dialogs.shown[0].title, "Firmware Upgrader about to start");

        // These start at values that differ from the expected ones, so a dialog that never opened
        // cannot pass.
        int defaultProduct = 0;
        bool usingServer = false;
        juce::Component* centredOn = nullptr;

        dialogs.okCancelAnswers.push_back (true);
        dialogs.modalScripts.push_back ([&] (const Dialogs::DialogOptions& options)
                                        {
            centredOn = options.centreAround;

            return ScriptedDialogs::runRealDialog (options, [&] (juce::Component& content)
            {
                auto& wizard = dynamic_cast<Wizard&> (content);
                defaultProduct = wizard.getDefaultProductId();
                usingServer = wizard.isUsingServer();
                wizard.getTopLevelComponent()->userTriedToCloseWindow();
            }); });

        panel.getUpgradeButton().onClick();
        // The log was not cleared: the cancelled warning, the second warning and the wizard make
        // three.
        EXPECT_EQ (dialogs.shown.size(), 3u);
        EXPECT_EQ (centredOn, &panel);
        EXPECT_EQ (defaultProduct, 81);
        EXPECT_TRUE (usingServer);
    }

    // Removes the instance while the temporary settings folder still exists, so the next test
    // starts with a new one.
    Veltro::deleteInstance();
}

//==============================================================================
namespace
{
    /** The wizard alone, outside a dialog; on closing it still looks for upgrade ports. */
    struct WizardLayout : ::testing::Test
    {
        // The wizard is a local of each test and is destroyed before this fixture, so its search
        // for upgrade ports still finds an installed service.
        VirtualMidiService service;

        WizardLayout() { MidiService::install (&service); }
        ~WizardLayout() override { MidiService::install (nullptr); }
    };
}

TEST_F (WizardLayout, TextsAndLayoutAt514By464)
{
    Wizard w (81, true);
    EXPECT_EQ (w.getBounds(), juce::Rectangle<int> (0, 0, 514, 464));
    EXPECT_EQ (w.getStatusLabel().getText(), "Upgrade Progress");
    EXPECT_EQ (w.getStatusLabel().getBounds(), juce::Rectangle<int> (0, 10, 514, 20));
    EXPECT_EQ (w.getProgressBar().getBounds(), juce::Rectangle<int> (40, 36, 434, 24));
    EXPECT_EQ (w.getProgressBar().findColour (juce::ProgressBar::foregroundColourId), juce::Colour (0xff87ceeb));

    const char* names[] = {"Connect", "Erase", "Activate", "Select Version", "Upgrade"};

    for (int j = 0; j < Wizard::numSteps; ++j)
    {
        SCOPED_TRACE (j);
        EXPECT_EQ (w.getStepHeaderLabel (j).getText(), "Step " + juce::String (j + 1));
        EXPECT_EQ (w.getStepRowLabel (j).getText(), "Step " + juce::String (j + 1) + ":");
        EXPECT_EQ (w.getStepButton (j).getButtonText(), names[j]);
        EXPECT_EQ (w.getStepTextLabel (j).getText(), Wizard::getStepInstruction (j, true));
        // Five columns 90 wide with 6 between them: the last starts at 17 + 4 * 96 = 401 and ends
        // at 491, inside the width of 514.
        EXPECT_EQ (w.getStepHeaderLabel (j).getBounds(), juce::Rectangle<int> (17 + 96 * j, 66, 90, 20));
        EXPECT_EQ (w.getStepButton (j).getBounds(), juce::Rectangle<int> (17 + 96 * j, 92, 90, 20));
    }

    // Rows: step 1, the note, then steps 2 to 5, 56 apart from y 130.
    const std::pair<juce::Label*, juce::Label*> rows[] = {
        {&w.getStepRowLabel (0), &w.getStepTextLabel (0)},
        {&w.getNoteHeaderLabel(), &w.getNoteLabel()},
        {&w.getStepRowLabel (1), &w.getStepTextLabel (1)},
        {&w.getStepRowLabel (2), &w.getStepTextLabel (2)},
        {&w.getStepRowLabel (3), &w.getStepTextLabel (3)},
        {&w.getStepRowLabel (4), &w.getStepTextLabel (4)},
    };

    // Row 4 is step 4. Its text ends at 93 + 311 = 404, which leaves 6 before the button at 410;
    // the other texts reach 93 + 407 = 500, where that button ends too. The last row starts at 410
    // and ends at 460, inside the height of 464.
    for (int r = 0; r < 6; ++r)
    {
        SCOPED_TRACE (r);
        EXPECT_EQ (rows[r].first->getBounds(), juce::Rectangle<int> (17, 130 + 56 * r, 70, 20));
        EXPECT_EQ (rows[r].second->getBounds(), juce::Rectangle<int> (93, 130 + 56 * r, r == 4 ? 311 : 407, 50));
        EXPECT_EQ (rows[r].second->findColour (juce::Label::textColourId), juce::Colours::black);
    }

    // Step 4's file way, at the end of its row, beside its text.
    EXPECT_EQ (w.getFromFileButton().getButtonText(), juce::String (juce::CharPointer_UTF8 ("From File\xe2\x80\xa6")));
    // The y of 354 is 130 + 56 * 4, the top of step 4's row.
    EXPECT_EQ (w.getFromFileButton().getBounds(), juce::Rectangle<int> (410, 354, 90, 20));
    EXPECT_TRUE (w.getFromFileButton().isVisible());
    EXPECT_FALSE (w.getFromFileButton().isEnabled()) << "not before Activate";

    EXPECT_EQ (w.getNoteHeaderLabel().getText(), "Note:");
    EXPECT_EQ (w.getNoteLabel().getText(), "If your connected Orvex product model name does not appear on the pull-down menu, "
                                           "select \"USB Audio Device\" as the MIDI In/Out device");
    EXPECT_EQ (enabledSteps (w), "10000");
    EXPECT_EQ (w.getCurrentStep(), -1);
}

TEST_F (WizardLayout, StepNamesAndInstructions)
{
    struct Case
    {
        int step;
        bool server;
        const char* name;
        const char* instruction;
    };
    // Numbers outside 0 to 4, on either side, give a name that says so and an empty instruction
    // instead of reading past a table.
    const Case cases[] = {
        {0, true, "Connect", "Please connect your Orvex device and click \"Connect\" button to create the connection."},
        {1, true, "Erase", "Click \"Erase\" button to enter into \"Firmware upgrade mode\"."},
        {2, false, "Activate", "Click \"Activate\" button to activate the \"Firmware upgrade mode\"."},
        {3, true, "Select Version", "Click \"Select Version\", the process will automatically search for the most up to date "
                                    "firmware for your device at our website."},
        {4, true, "Upgrade", "Click \"Upgrade\" to start the file upload process."},
        {5, true, "Invalid Step", ""},
        {-1, false, "Invalid Step", ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.step);
        EXPECT_EQ (Wizard::getStepName (c.step, c.server), c.name);
        EXPECT_EQ (Wizard::getStepInstruction (c.step, c.server), c.instruction);
    }

    // Step 4 is the one checked here with its other name: without the server it loads a file, and
    // its instruction has to name that button.
    EXPECT_EQ (Wizard::getStepName (3, false), "Load File");
    EXPECT_TRUE (Wizard::getStepInstruction (3, false).contains ("\"Load File\""));

    // Case and a number behind the name do not matter, but the whole phrase has to be there.
    EXPECT_TRUE (Wizard::isUpgradePort ("ORVEX Firmware Upgrade 2"));
    EXPECT_FALSE (Wizard::isUpgradePort ("Orvex firmware"));
}

TEST_F (WizardLayout, CompletedStepsEnableTheNextButton)
{
    Wizard w (81, true);
    // A finished step enables the buttons up to the one after it; negative numbers count as
    // nothing done. After the last step there is no next button, so 3 and 4 give the same state.
    // This is the plain rule: the steps themselves switch some earlier buttons off again.
    const std::pair<int, std::string> cases[] = {{-1, "10000"}, {0, "11000"}, {1, "11100"}, {2, "11110"}, {3, "11111"}, {4, "11111"}, {-5, "10000"}};

    for (const auto& [step, enabled] : cases)
    {
        SCOPED_TRACE (step);
        w.setCompletedStep (step);
        EXPECT_EQ (enabledSteps (w), enabled);
        // For step 2 this is (2 + 1) / 5 = 0.6.
        EXPECT_DOUBLE_EQ (w.getProgress(), step < 0 ? 0.0 : (step + 1) / 5.0);
    }

    w.setCompletedStep (2);
    w.setFlashProgress (0, 515);
    // Flashing fills the last fifth of the bar. At 0 of 515 it stands at 0.8, even though the last
    // finished step was 2, and at 515 of 515 it is full.
    EXPECT_DOUBLE_EQ (w.getProgress(), 0.8);
    w.setFlashProgress (515, 515);
    EXPECT_DOUBLE_EQ (w.getProgress(), 1.0);

    // Outside a dialog the title has nowhere to go.
    w.setTitleStatus ("V-Larno");
}

TEST_F (WizardTest, TheStatusLineSaysWhatEachStepDidAndUpgradeCountsTheBytes)
{
    auto& c = addController();
    startServer();
    // The first list takes one text after each of the first four steps, the second the changing
    // texts during Upgrade.
    juce::StringArray afterSteps, asFramesArrive;

    // What the status line says each time a message of the run reaches the bootloader.
    std::function<void()> look;
    // Captures the function by reference while it is still empty. It is filled in just before
    // Upgrade, so messages sent earlier leave no entries.
    c.setUpgradeDeviceFactory ([&look] (VirtualMidiService& s, int inputId, SimulatedController& owner)
                               { return std::make_unique<WatchedBootloader> (s, inputId, owner, look); });

    runWizard ([&] (Wizard& w)
               {
        dialogs.modalScripts.push_back (chooseDevice ("V-Larno MIDI 1"));
        click (w, 0);
        afterSteps.add (w.getStatusText());
        click (w, 1);
        afterSteps.add (w.getStatusText());
        dialogs.modalScripts.push_back (chooseDevice ("Orvex firmware upgrade"));
        click (w, 2);
        afterSteps.add (w.getStatusText());
        dialogs.modalScripts.push_back (chooseVersion (1));
        click (w, 3);
        afterSteps.add (w.getStatusText());

        look = [&]
        {
            // The wizard's run sends from the message thread, so its label may be read here.
            if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
            {
                ADD_FAILURE() << "a frame sent from another thread";
                return;
            }

            // A phase sends many messages under one text, so a text is added just when it differs
            // from the one before. The list then reads as a sequence of phases.
            if (const auto status = w.getStatusText(); asFramesArrive.isEmpty() || asFramesArrive[asFramesArrive.size() - 1] != status)
                asFramesArrive.add (status);
        };

        click (w, 4);
        // Emptied before the wizard closes, since the function refers to the wizard and to this
        // callback's scope.
        look = nullptr;
        expectFinished (w); });

    const auto size = juce::String ((int) version105.size());
    const juce::StringArray expected { juce::String ("Connected: V-Larno on V-Larno MIDI 1"),
                                       juce::String ("Erase sent: the controller is switching to its firmware-upgrade mode"),
                                       juce::String ("Upgrade port open: Orvex firmware upgrade"),
                                       "Firmware ready: " + size + " bytes" };
    EXPECT_EQ (afterSteps, expected);

    // Each frame goes out under its phase, each block under the bytes the blocks before it wrote.
    ASSERT_EQ (version105.size(), 1536u);
    // The first block goes out before a byte has been confirmed, so it has no count. The second
    // goes out under 512 and the third under 1024. After the third the next message belongs to the
    // reset, so 1536 is not seen here.
    const juce::StringArray duringUpgrade { "Connecting...", "Erasing...", "Installing...",
                                            "Installing... 512 of 1536 bytes written",
                                            "Installing... 1024 of 1536 bytes written",
                                            "Resetting..." };
    EXPECT_EQ (asFramesArrive, duringUpgrade);

    // Phases, blocks and the reset, as the run reports them.
    struct Case { const char* phase; int done; const char* expected; };
    // The count of work done is not a byte count in all phases: before Installing it yields 0
    // bytes, during it the number is limited to the image's size, so 2048 reads as 1536, and in
    // Resetting the image counts as fully written.
    const Case cases[] {
        { "Connecting...", 0, "0 of 1536 bytes written" },
        { "Erasing...", 2, "0 of 1536 bytes written" },
        { "Installing...", 512, "512 of 1536 bytes written" },
        { "Installing...", 1536, "1536 of 1536 bytes written" },
        { "Installing...", 2048, "1536 of 1536 bytes written" },
        { "Resetting...", 1539, "1536 of 1536 bytes written" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Wizard::describeBytesWritten (c.phase, c.done, 1536), c.expected) << c.phase << " " << c.done;
}
