// The editor's window on the real MIDI path, run by device-tests.sh inside the device test VM
// under Xvfb, with zelmo-device playing the controller on the gadget: the real chooser lists the
// controller by the name the system gave it, "Send Data" delivers what `zelmo config` prints for
// the same choices, and a send after the controller was unplugged fails at once; the wizard
// upgrades it across the real re-plug. Not part of make
// test: without the gadget (ZELMO_DEVICE_RESULTS unset) it skips. The Windows build runs it under
// Wine, where the ports have Wine's names (ZELMO_DEVICE_PORT).
#include <gtest/gtest.h>

#include "ScriptedDialogs.h"

#include <app/MainWindow.h>
#include <core/Veltro.h>
#include <editor/ContentComponent.h>
#include <editor/EditorDeviceSelectComponent.h>
#include <midi/MidiService.h>
#include <model/ValueLabels.h>
#include <wizard/FirmwareUpgradeComponent.h>
#include <wizard/UpgradeDeviceSelectComponent.h>

#include <juce_cryptography/juce_cryptography.h>

using namespace zelmo;

namespace
{
    juce::String environment (const char* name)
    {
        return juce::SystemStats::getEnvironmentVariable (name, {});
    }

    const juce::String portName (environment ("ZELMO_DEVICE_PORT").isNotEmpty() ? environment ("ZELMO_DEVICE_PORT")
                                                                               : juce::String ("V-Larno MIDI 1"));

    void pumpMessages (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    void click (juce::Button& button)
    {
        button.triggerClick();
        pumpMessages (50);
    }

    juce::String toHex (const juce::MemoryBlock& bytes)
    {
        juce::StringArray pairs;

        for (size_t i = 0; i < bytes.getSize(); ++i)
            pairs.add (juce::String::toHexString ((int) (juce::uint8) bytes[i]).paddedLeft ('0', 2).toUpperCase());

        return pairs.joinIntoString (" ");
    }

    bool waitForInput (const juce::String& name, int seconds)
    {
        for (int i = 0; i < seconds * 20; ++i)
        {
            if (MidiService::get().getInputNames().contains (name) && MidiService::get().getOutputNames().contains (name))
                return true;

            pumpMessages (50);
        }

        return false;
    }

    /** The wizard's device chooser, answered by picking this port (it must be listed) and OK. */
    ScriptedDialogs::ModalScript chooseDevice (const juce::String& name, juce::StringArray& listed)
    {
        return [name, &listed] (const Dialogs::DialogOptions& options)
        {
            return ScriptedDialogs::runRealDialog (options, [name, &listed] (juce::Component& content)
            {
                auto& chooser = dynamic_cast<orvex::UpgradeDeviceSelectComponent&> (content);
                auto& box = chooser.getComboBox();

                for (int i = 0; i < box.getNumItems(); ++i)
                {
                    listed.add (box.getItemText (i));

                    if (box.getItemText (i) == name)
                        box.setSelectedItemIndex (i, juce::sendNotificationSync);
                }

                chooser.getOkButton().triggerClick();
            });
        };
    }

    void clickStep (orvex::FirmwareUpgradeComponent& wizard, int step)
    {
        auto& button = wizard.getStepButton (step);
        ASSERT_TRUE (button.isEnabled()) << "step button " << button.getButtonText() << " is disabled";
        button.onClick();
    }

    class DeviceWindowTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (environment ("ZELMO_DEVICE_RESULTS").isEmpty())
                GTEST_SKIP() << "runs in the device test VM only (make test-device)";

            Veltro::setWritesSettings (false);
            Veltro::getInstance();
            window = std::make_unique<MainApp::MainWindow> ("Editor window on the device");
            pumpMessages (200);
        }

        void TearDown() override
        {
            window.reset();
            Veltro::deleteInstance();
        }

        ContentComponent& panel() { return *dynamic_cast<ContentComponent*> (window->getContentComponent()); }

        juce::File results() const { return juce::File (environment ("ZELMO_DEVICE_RESULTS")); }

        // The configuration the device side wrote last, waited for up to five seconds.
        juce::String waitForDeviceConfig (const juce::String& expected)
        {
            juce::String got;

            for (int i = 0; i < 100 && got != expected; ++i)
            {
                juce::MemoryBlock bytes;
                results().getChildFile ("config.bin").loadFileAsData (bytes);
                got = toHex (bytes);
                pumpMessages (50);
            }

            return got;
        }

        ScriptedDialogs dialogs;
        std::unique_ptr<MainApp::MainWindow> window;
    };
}

TEST_F (DeviceWindowTest, ConnectListsTheControllerSendDeliversAndASendAfterUnplugFailsAtOnce)
{
    // Connect: the real chooser, as the user sees it, picks the controller from its list.
    juce::StringArray listed;

    dialogs.modalScripts.push_back ([&listed] (const Dialogs::DialogOptions& options)
    {
        return ScriptedDialogs::runRealDialog (options, [&listed] (juce::Component& content)
        {
            if (auto* chooser = dynamic_cast<EditorDeviceSelectComponent*> (&content))
            {
                auto& list = chooser->getDeviceList();

                for (int i = 0; i < list.getNumItems(); ++i)
                    listed.add (list.getItemText (i));

                list.setSelectedItemIndex (listed.indexOf (portName), juce::sendNotificationSync);
                chooser->getConnectButton().triggerClick();
            }
        });
    });

    click (panel().getConnectButton());
    ASSERT_TRUE (listed.contains (portName)) << "the chooser listed: " << listed.joinIntoString (", ");
    ASSERT_EQ (Veltro::getInstance()->getSession().getPortName(), portName);

    // The user's choices: Ableton Live, Toggle; device-tests.sh has `zelmo config --mode Live --toggle`.
    panel().getModeSelector().setSelectedId (2, juce::sendNotificationSync);
    panel().getTriggerModeSelector().setSelectedId (2, juce::sendNotificationSync);

    click (panel().getSendButton());
    ASSERT_NE (dialogs.lastMessage(), nullptr);
    EXPECT_EQ (dialogs.lastMessage()->text, "Done!");

    const auto expected = environment ("ZELMO_EXPECTED_CONFIG");
    EXPECT_EQ (waitForDeviceConfig (expected), expected);

    // The controller unplugged: the next send says so at once. Under Wine a Windows process cannot
    // run the gadget script, so device-tests.sh leaves this part to the Linux build.
    if (environment ("ZELMO_GADGET_SCRIPT").isEmpty())
        return;

    juce::ChildProcess unplug;
    ASSERT_TRUE (unplug.start (juce::StringArray { "/bin/sh", environment ("ZELMO_GADGET_SCRIPT"), "unplug", "ctl0" }));
    unplug.waitForProcessToFinish (10000);
    ASSERT_EQ (unplug.getExitCode(), 0u);

    const auto started = juce::Time::getMillisecondCounterHiRes();
    click (panel().getSendButton());
    const auto tookMs = juce::Time::getMillisecondCounterHiRes() - started;

    ASSERT_NE (dialogs.lastMessage(), nullptr);
    EXPECT_EQ (dialogs.lastMessage()->title, "Send Mapping");
    EXPECT_EQ (dialogs.lastMessage()->text, portName + ": device does not exist");
    EXPECT_LT (tookMs, 2000.0) << "a send to an unplugged controller must not hang";
    std::cout << "send after unplug: \"" << dialogs.lastMessage()->text << "\" after " << (int) tookMs << " ms" << std::endl;
}

TEST_F (DeviceWindowTest, TheWizardUpgradesTheControllerAcrossItsReplug)
{
    const juce::File image (environment ("ZELMO_IMAGE_FILE"));
    ASSERT_TRUE (image.existsAsFile());
    juce::StringArray connectList, activateList;

    dialogs.modalScripts.push_back ([&] (const Dialogs::DialogOptions& options)
    {
        return ScriptedDialogs::runRealDialog (options, [&] (juce::Component& content)
        {
            auto& wizard = dynamic_cast<orvex::FirmwareUpgradeComponent&> (content);

            dialogs.modalScripts.push_back (chooseDevice (portName, connectList));
            clickStep (wizard, 0);   // Connect
            clickStep (wizard, 1);   // Erase: the controller leaves for its upgrade mode

            // The user waits for the unit to show again, as the wizard tells them to.
            EXPECT_TRUE (waitForInput ("Orvex firmware upgrade MIDI 1", 30));
            dialogs.modalScripts.push_back (chooseDevice ("Orvex firmware upgrade MIDI 1", activateList));
            clickStep (wizard, 2);   // Activate

            dialogs.openAnswers.push_back (image);
            clickStep (wizard, 3);   // Load File (file mode)
            clickStep (wizard, 4);   // Upgrade

            wizard.getTopLevelComponent()->userTriedToCloseWindow();
        });
    });

    dialogs.okCancelAnswers.push_back (true);   // "Send Mapping Again" on the success box
    orvex::runWizardDialogModal (81, nullptr, false, false);

    EXPECT_TRUE (connectList.contains (portName)) << connectList.joinIntoString (", ");
    EXPECT_TRUE (activateList.contains ("Orvex firmware upgrade MIDI 1")) << activateList.joinIntoString (", ");
    ASSERT_FALSE (dialogs.shown.empty());
    const auto box = std::find_if (dialogs.shown.begin(), dialogs.shown.end(), [] (const ScriptedDialogs::Shown& s)
                                   { return s.kind == ScriptedDialogs::Kind::okCancel && s.title == "Firmware Upgrade Success"; });
    ASSERT_NE (box, dialogs.shown.end()) << "no success box";
    EXPECT_EQ (box->buttonText, "Send Mapping Again");

    // Once the unit is back under its own name, the editor's mapping reaches it over USB.
    ASSERT_NE (dialogs.lastMessage(), nullptr);
    EXPECT_EQ (dialogs.lastMessage()->title, "Send Mapping");
    EXPECT_EQ (dialogs.lastMessage()->text, "Done!");
    const auto message = Veltro::getInstance()->getSession().getMessage();
    juce::StringArray hex;

    for (auto byte : message.bytes)
        hex.add (juce::String::toHexString ((int) byte).paddedLeft ('0', 2).toUpperCase());

    juce::String held;

    for (int i = 0; i < 100 && held != hex.joinIntoString (" "); ++i)
    {
        held = juce::StringArray::fromLines (results().getChildFile ("configs.log").loadFileAsString().trim()).strings.getLast();
        juce::Thread::sleep (50);
    }

    EXPECT_EQ (held, hex.joinIntoString (" ")) << "the mapping sent again";

    juce::MemoryBlock bytes;
    image.loadFileAsData (bytes);
    const auto expected = juce::SHA256 (bytes).toHexString().toLowerCase();
    juce::String got;

    for (int i = 0; i < 200 && got != expected; ++i)
    {
        got = results().getChildFile ("image.sha256").loadFileAsString().trim();
        pumpMessages (50);
    }

    EXPECT_EQ (got, expected) << "the device side's image differs from the file";
}

TEST_F (DeviceWindowTest, TheWizardReportsACablePulledMidFlashAndThenFindsTheUnitInUpgradeMode)
{
    // zelmo-device runs with --fault pull-at-block=K: the cable goes half way through the image.
    const juce::File image (environment ("ZELMO_IMAGE_FILE"));
    ASSERT_TRUE (image.existsAsFile());
    const juce::String upgradePort ("Orvex firmware upgrade MIDI 1");
    juce::StringArray connectList, activateList, againList;
    std::vector<ScriptedDialogs::Shown> afterFlash;
    double flashMs = 0.0;

    dialogs.modalScripts.push_back ([&] (const Dialogs::DialogOptions& options)
    {
        return ScriptedDialogs::runRealDialog (options, [&] (juce::Component& content)
        {
            auto& wizard = dynamic_cast<orvex::FirmwareUpgradeComponent&> (content);

            dialogs.modalScripts.push_back (chooseDevice (portName, connectList));
            clickStep (wizard, 0);
            clickStep (wizard, 1);
            EXPECT_TRUE (waitForInput (upgradePort, 30));
            dialogs.modalScripts.push_back (chooseDevice (upgradePort, activateList));
            clickStep (wizard, 2);
            dialogs.openAnswers.push_back (image);
            clickStep (wizard, 3);

            // Asked whether to try again on the same link: Start Over, so that Connect is next.
            dialogs.okCancelAnswers.push_back (false);
            const auto started = juce::Time::getMillisecondCounterHiRes();
            clickStep (wizard, 4);
            flashMs = juce::Time::getMillisecondCounterHiRes() - started;

            for (const auto& shown : dialogs.shown)
                if (shown.kind == ScriptedDialogs::Kind::okCancel)
                    afterFlash.push_back (shown);

            // The unit comes back in its upgrade mode; a new Connect on it says so.
            EXPECT_TRUE (waitForInput (upgradePort, 30));
            dialogs.modalScripts.push_back (chooseDevice (upgradePort, againList));
            clickStep (wizard, 0);

            wizard.getTopLevelComponent()->userTriedToCloseWindow();
        });
    });

    orvex::runWizardDialogModal (81, nullptr, false, false);

    ASSERT_FALSE (afterFlash.empty());
    EXPECT_EQ (afterFlash.back().title, "Firmware Upgrade Error");
    EXPECT_TRUE (afterFlash.back().text.startsWith ("Could not write new firmware\n")) << afterFlash.back().text;
    std::cout << "wizard: \"" << afterFlash.back().text.upToFirstOccurrenceOf ("\n", false, false) << "\" after " << (int) flashMs << " ms of Upgrade" << std::endl;

    EXPECT_TRUE (againList.contains (upgradePort)) << againList.joinIntoString (", ");
    ASSERT_NE (dialogs.lastMessage(), nullptr);
    EXPECT_EQ (dialogs.lastMessage()->text, "It looks like your device is already in firmware upgrade mode. \n"
                                            "Please turn off and turn on the device and try again.");
}
