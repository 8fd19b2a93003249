// The panel's "Test": the controller's input open only while it is on, its messages lighting
// the picture buttons and read out in the status line; and the "not sent yet" mark. Headless,
// with the simulated controller behind the MIDI seam. Each test runs in its own process.
#include <gtest/gtest.h>

#include "ScriptedDialogs.h"

#include <SimulatedController.h>
#include <core/Veltro.h>
#include <editor/ContentComponent.h>
#include <editor/VerifyComponent.h>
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
    pumpMessages (ContentComponent::testPortCheckIntervalMs + 300);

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

TEST_F (LiveTest, LightsAndTheStatusGoOutWhenTheModeTheMappingOrThePortChanges)
{
    choosePort();
    clickTest();
    const auto waiting = "Testing " + juce::String (SimulatedController::normalPortName) + ": press a foot switch";

    struct Case { const char* what; std::function<void()> change; };
    const Case cases[] {
        { "CC to Note", [this] { panel->getModeSelector().setSelectedId (5, juce::sendNotificationSync); } },
        { "a channel edited", [] { Veltro::getInstance()->getSession().setChannel (3, 9); } },
        { "another port chosen", [this] { choosePort(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // A latched switch: lit until something says otherwise.
        panel->getModeSelector().setSelectedId (6, juce::sendNotificationSync);   // CC
        panel->getSendButton().triggerClick();
        pumpMessages();
        controller.footSwitchDown (3);
        deliver();
        ASSERT_TRUE (lit (3));
        ASSERT_NE (status(), waiting);

        c.change();
        pumpMessages();
        EXPECT_FALSE (lit (3)) << "a light for a message of another mapping";
        EXPECT_EQ (status(), waiting);
        EXPECT_TRUE (panel->getTestButton().getToggleState()) << "Test stays on";

        controller.footSwitchUp (3);
        deliver();
        pumpMessages (400);
    }
}

TEST_F (LiveTest, VerifyAsksForEachButtonAndSaysWhetherTheUnitHoldsTheMapping)
{
    choosePort();
    EXPECT_TRUE (panel->getVerifyButton().getWantsKeyboardFocus()) << "reachable by keyboard";

    const auto openVerify = [this] (bool byKey) -> VerifyComponent*
    {
        if (byKey)
            panel->keyPressed (juce::KeyPress ('i', juce::ModifierKeys::commandModifier, 0));
        else
            panel->getVerifyButton().triggerClick();

        pumpMessages();

        if (dialogs.asyncContents.empty() || dialogs.shown.back().title != "Verify")
            return nullptr;

        return dynamic_cast<VerifyComponent*> (dialogs.asyncContents.back().get());
    };

    const auto pressEachTwice = [this]
    {
        for (int button = 1; button <= 8; ++button)
        {
            controller.press (button);
            controller.press (button);
        }

        deliver();
    };

    // Test on: Verify turns it off, since the dialog listens on the input itself.
    clickTest();
    auto* verify = openVerify (false);
    ASSERT_NE (verify, nullptr);
    EXPECT_FALSE (panel->getTestButton().getToggleState());
    EXPECT_EQ (openInputs(), 1);
    EXPECT_EQ (verify->getPromptLabel().getText(), "Press button 1");

    // The unit holds the GTR default the screen shows; the last button settles after its last message.
    pressEachTwice();
    pumpMessages ((int) MappingVerifier::settleMs + 200);
    EXPECT_EQ (verify->getPromptLabel().getText(), "The V-Larno holds this mapping");
    EXPECT_TRUE (verify->getResultLabel (3).getText().contains ("CC 20 on channel 1, Trigger")) << verify->getResultLabel (3).getText();
    EXPECT_FALSE (verify->getSkipButton().isEnabled());
    EXPECT_EQ (openInputs(), 0) << "the input closes when the verdict is in";

    // Ableton Live on screen, by the keyboard: every button differs, in words; Skip leaves one out.
    panel->getModeSelector().setSelectedId (2, juce::sendNotificationSync);
    verify = openVerify (true);
    ASSERT_NE (verify, nullptr);
    verify->getSkipButton().triggerClick();
    pumpMessages();
    EXPECT_EQ (verify->getPromptLabel().getText(), "Press button 2");

    for (int button = 2; button <= 8; ++button)
    {
        controller.press (button);
        controller.press (button);
    }

    deliver();
    pumpMessages ((int) MappingVerifier::settleMs + 200);
    EXPECT_EQ (verify->getResultLabel (1).getText(), "Button 1: skipped");
    EXPECT_EQ (verify->getResultLabel (2).getText(), "Button 2: sends CC 24 on channel 1; the mapping says Note 41 on channel 1");
    EXPECT_EQ (verify->getPromptLabel().getText(), "The V-Larno differs in 7 buttons: Send Data to update it (1 button not verified)");

    // With no port it says so.
    Veltro::getInstance()->getSession().setPortName ({});
    verify = openVerify (false);
    ASSERT_NE (verify, nullptr);
    EXPECT_EQ (verify->getPromptLabel().getText(), "No device selected");
}

TEST_F (LiveTest, TheListUnderTheButtonsKeepsWhatCameAndClearsAndCopies)
{
    choosePort();
    auto& list = panel->getMessageList();
    EXPECT_FALSE (list.isVisible());
    EXPECT_EQ (panel->getHeight(), 438);

    clickTest();
    EXPECT_TRUE (list.isVisible());
    EXPECT_EQ (panel->getHeight(), 438 + MessageListComponent::preferredHeight) << "the list opens below the panel";
    EXPECT_EQ (list.getY(), 438);

    controller.press (3);
    controller.press (5);
    deliver();
    ASSERT_EQ (list.getLog().size(), 4);
    EXPECT_EQ (list.getLog()[0].bytes, "B0 14 7F");
    EXPECT_EQ (list.getLog()[0].buttons, "3");
    EXPECT_EQ (list.getLog()[3].words, "CC 16 Gp Control #1" + dot + "ch 1" + dot + "0");
    EXPECT_EQ (list.getTable().getNumRows(), 4);

    list.getCopyButton().triggerClick();
    pumpMessages();
    const auto copied = juce::SystemClipboard::getTextFromClipboard();
    EXPECT_EQ (copied, list.getLog().toText());
    EXPECT_TRUE (copied.contains ("\tB0 10 00\t5\tCC 16")) << copied;

    list.getClearButton().triggerClick();
    pumpMessages();
    EXPECT_EQ (list.getLog().size(), 0);
    EXPECT_EQ (list.getTable().getNumRows(), 0);

    // No more than the newest 200.
    for (int i = 0; i < 120; ++i)
        controller.press (1);

    deliver();
    EXPECT_EQ (list.getLog().size(), MessageLog::capacity);

    clickTest();
    EXPECT_FALSE (list.isVisible());
    EXPECT_EQ (panel->getHeight(), 438);
}
