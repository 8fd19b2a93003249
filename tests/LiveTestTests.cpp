// The panel's "Test": the controller's input open only while it is on, its messages lighting
// the picture buttons and read out in the status line; and the "not sent yet" mark. Headless,
// with the simulated controller behind the MIDI seam. Each test runs in its own process.
#include <gtest/gtest.h>

#include "ScriptedDialogs.h"

#include <SimulatedController.h>
#include <core/Veltro.h>
#include <editor/ContentComponent.h>
#include <model/ConfigMessage.h>
#include <model/ValueLabels.h>

using namespace zelmo;
using namespace zelmo::sim;

namespace
{
    const juce::String dot (juce::CharPointer_UTF8 (" \xc2\xb7 "));

    void pumpMessages (int milliseconds = 30)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    struct LiveTest : ::testing::Test
    {
        LiveTest()
        {
            ValueLabels::fillProgramChangeLabels();
            MidiService::install (&service);
            Veltro::getInstance();
            panel = std::make_unique<ContentComponent>();
        }

        ~LiveTest() override
        {
            panel.reset();
            MidiService::install (nullptr);
        }

        int openInputs() const { return service.getNumOpenHandles (controller.getNormalInputPortId()); }

        void choosePort() { Veltro::getInstance()->getSession().setPortName (SimulatedController::normalPortName); }

        void clickTest()
        {
            panel->getTestButton().triggerClick();
            pumpMessages();
        }

        /** What the device sends reaches the screen: the delivery thread, then the message thread. */
        void deliver()
        {
            service.waitUntilDelivered();
            pumpMessages();
        }

        bool lit (int id) { return panel->getControlSection().getButton ((id - 1) / 4, (id - 1) % 4).isLit(); }

        juce::String status() { return panel->getStatusLine().getText(); }

        VirtualMidiService service;
        SimulatedController controller { service };
        ScriptedDialogs dialogs;
        std::unique_ptr<ContentComponent> panel;
    };
}

TEST_F (LiveTest, TheInputIsOpenOnlyWhileTestIsOn)
{
    EXPECT_EQ (openInputs(), 0) << "nothing is opened before Test";
    EXPECT_TRUE (panel->getTestButton().getWantsKeyboardFocus()) << "reachable by keyboard";

    // Without a port it says what to do and stays off.
    clickTest();
    EXPECT_FALSE (panel->getTestButton().getToggleState());
    EXPECT_EQ (status(), "No device selected: click Connect first");
    EXPECT_EQ (openInputs(), 0);

    choosePort();
    clickTest();
    EXPECT_TRUE (panel->getTestButton().getToggleState());
    EXPECT_EQ (openInputs(), 1);
    EXPECT_EQ (status(), "Testing V-Larno MIDI 1: press a foot switch");

    clickTest();
    EXPECT_FALSE (panel->getTestButton().getToggleState());
    EXPECT_EQ (openInputs(), 0);

    // On again, then the panel goes (the window closes): the input closes with it.
    clickTest();
    EXPECT_EQ (openInputs(), 1);
    panel.reset();
    EXPECT_EQ (openInputs(), 0);
}

TEST_F (LiveTest, APressLightsItsButtonAndTheStatusLineSaysWhatCame)
{
    choosePort();
    clickTest();

    // Held: lit until let go, and a moment longer.
    controller.footSwitchDown (3);
    deliver();
    EXPECT_TRUE (lit (3));
    EXPECT_FALSE (lit (1));
    EXPECT_EQ (status(), "Button 3" + dot + "CC 20" + dot + "ch 1" + dot + "127");

    pumpMessages (400);
    EXPECT_TRUE (lit (3)) << "still held";

    controller.footSwitchUp (3);
    deliver();
    EXPECT_EQ (status(), "Button 3" + dot + "CC 20" + dot + "ch 1" + dot + "0");
    pumpMessages (400);
    EXPECT_FALSE (lit (3));

    // A mapping the device does not hold: Ableton Live sends notes, the device still sends CCs.
    panel->getModeSelector().setSelectedId (2, juce::sendNotificationSync);
    controller.press (1);
    deliver();
    EXPECT_FALSE (lit (1));
    EXPECT_TRUE (status().startsWith ("not from this mapping: CC 23" + dot + "ch 1" + dot + "0")) << status();
    EXPECT_TRUE (status().contains ("Send Data")) << status();

    // After Send Data the device plays what the screen shows.
    panel->getSendButton().triggerClick();
    pumpMessages();
    controller.footSwitchDown (1);
    deliver();
    EXPECT_TRUE (lit (1));
    EXPECT_EQ (status(), "Button 1" + dot + "Note 40 E(2)" + dot + "ch 1" + dot + "127");

    // Test off puts every light out.
    clickTest();
    EXPECT_FALSE (lit (1));
}

TEST_F (LiveTest, APortThatGoesAwayEndsTheTestWithANote)
{
    choosePort();
    clickTest();
    ASSERT_EQ (openInputs(), 1);

    controller.enterUpgradeMode();   // the normal ports leave the list, as when unplugged
    pumpMessages (TestInput::portCheckIntervalMs + 300);

    EXPECT_FALSE (panel->getTestButton().getToggleState());
    EXPECT_EQ (openInputs(), 0);
    EXPECT_EQ (status(), "V-Larno MIDI 1 went away: Test is off");
}

TEST_F (LiveTest, ABurstReachesTheStatusLineAndEveryLightGoesOut)
{
    choosePort();
    clickTest();

    for (int i = 0; i < 1000; ++i)
        controller.press (1 + i % 8);

    controller.press (6);
    deliver();
    pumpMessages (400);
    // The last message in words, however many were dropped on the way.
    EXPECT_TRUE (status().startsWith ("Button 6" + dot + "CC 17 Gp Control #2" + dot + "ch 1" + dot + "0")) << status();

    for (int id = 1; id <= 8; ++id)
        EXPECT_FALSE (lit (id)) << id;
}

TEST_F (LiveTest, NotSentYetFollowsEditsLoadsModeSwitchesAndSends)
{
    const auto marked = [this] { return panel->isNotSentMarked(); };

    EXPECT_TRUE (marked());
    EXPECT_EQ (status(), "Not sent yet");

    choosePort();
    panel->getSendButton().triggerClick();
    pumpMessages();
    EXPECT_FALSE (marked());
    EXPECT_TRUE (status().startsWith ("Sent to V-Larno MIDI 1 at ")) << status();

    // An edit of a button.
    panel->getControlSection().getButton (0, 1).triggerClick();
    pumpMessages();
    panel->getChannelSelector().setSelectedId (5, juce::sendNotificationSync);
    EXPECT_TRUE (marked());
    EXPECT_TRUE (status().startsWith ("Changed since last sent to V-Larno MIDI 1 at ")) << status();

    // Taken back: the device holds that again.
    panel->getChannelSelector().setSelectedId (1, juce::sendNotificationSync);
    EXPECT_FALSE (marked());

    // A mode switch, then a send.
    panel->getModeSelector().setSelectedId (3, juce::sendNotificationSync);
    EXPECT_TRUE (marked());
    panel->getSendButton().triggerClick();
    pumpMessages();
    EXPECT_FALSE (marked());

    // The trigger mode, then a load.
    panel->getTriggerModeSelector().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_TRUE (marked());
    panel->getTriggerModeSelector().setSelectedId (1, juce::sendNotificationSync);
    EXPECT_FALSE (marked());

    const juce::TemporaryFile file (".zelmo");
    file.getFile().replaceWithText ("<map mode=\"CC\" name=\"CC\"><controls>"
                                    "<control id=\"1\" kind=\"button\" chan=\"2\" value=\"7\"/></controls></map>");
    dialogs.openAnswers.push_back (file.getFile());
    panel->getLoadButton().triggerClick();
    pumpMessages();
    EXPECT_TRUE (marked());

    // A failed send changes nothing.
    Veltro::getInstance()->getSession().setPortName ("Gone");
    panel->getSendButton().triggerClick();
    pumpMessages();
    EXPECT_TRUE (marked());
    EXPECT_EQ (status(), "Not sent yet to Gone");
}
