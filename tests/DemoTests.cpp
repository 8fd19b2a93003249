// The demo's "Simulated V-Larno" window: what it shows after the editor sent to the device.
#include <gtest/gtest.h>

#include <upgrade/UpgradeModeMessage.h>

#include "ScriptedDialogs.h"

#include <SimulatedBootloader.h>
#include <SimulatedController.h>
#include <app/SimulatedDeviceWindow.h>
#include <core/Veltro.h>
#include <editor/ContentComponent.h>
#include <editor/EditorDeviceSelectComponent.h>
#include <model/ValueLabels.h>

#include <mutex>

using namespace zelmo;
using namespace zelmo::sim;

namespace
{
    // The members are built before the constructor body runs, so the controller already has its
    // ports on the service when that is installed. The destructor body runs before the members go,
    // so the service is uninstalled while it still exists.
    struct DemoTest : ::testing::Test
    {
        DemoTest()
        {
            ValueLabels::fillProgramChangeLabels();
            MidiService::install (&service);
            Veltro::getInstance();
        }

        ~DemoTest() override { MidiService::install (nullptr); }

        VirtualMidiService service;
        SimulatedController controller { service };
    };
}

TEST_F (DemoTest, WindowTellsWhatTheDeviceReceived)
{
    // The null pointer stands for running without a bootloader. The tests index into the returned
    // lines, so their order is part of what is checked.
    auto lines = SimulatedDeviceWindow::describe (controller, nullptr);
    EXPECT_EQ (lines[0], "State: normal (ports \"V-Larno MIDI 1\")");
    EXPECT_EQ (lines[1], "Configurations received: 0");
    EXPECT_TRUE (lines.contains ("Firmware: none given"));

    ScriptedDialogs dialogs;
    ContentComponent panel;
    // Row and column count from 0, so (0, 2) is control 3.
    auto& control3 = panel.getControlSection().getButton (0, 2);

    // The script has to be queued before the click below, because that click opens the dialog
    // which uses it up. It shows the real dialog and presses its connect button, taking the port
    // already selected there.
    dialogs.modalScripts.push_back ([] (const Dialogs::DialogOptions& options)
    {
        return ScriptedDialogs::runRealDialog (options, [] (juce::Component& content)
        {
            if (auto* chooser = dynamic_cast<EditorDeviceSelectComponent*> (&content))
                chooser->getConnectButton().triggerClick();
        });
    });
    panel.getConnectButton().triggerClick();
    // triggerClick() only posts the click, so nothing happens until the message loop runs.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    panel.getModeSelector().setSelectedId (2, juce::sendNotificationSync);          // Ableton Live: notes
    panel.getDeviceStatusSelector().setSelectedId (2, juce::sendNotificationSync);  // Slave
    // The click selects control 3, and the channel chosen next is applied to the selected control.
    control3.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    panel.getChannelSelector().setSelectedId (10, juce::sendNotificationSync);
    panel.getSendButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    ASSERT_NE (dialogs.lastMessage(), nullptr);
    ASSERT_EQ (dialogs.lastMessage()->text, "Done!");

    lines = SimulatedDeviceWindow::describe (controller, nullptr);
    EXPECT_EQ (lines[1], "Configurations received: 1");
    EXPECT_EQ (lines[2], "Mode: Ableton Live (1)");
    EXPECT_EQ (lines[3], "Message type: Note (9)");
    EXPECT_EQ (lines[4], "Trigger mode: Trigger   Device status: Slave");
    // Button 1 was not touched and keeps Live's value 40. Note 40 is 3 * 12 + 4, an E, and the
    // octave shown is 3 - 1 = 2.
    EXPECT_EQ (lines[5], "Button 1: channel  1  value  40  E(2)");
    // Only the channel was edited, so the value is still the 42 of the Live mapping.
    EXPECT_EQ (lines[7], "Button 3: channel 10  value  42  F#(2)");
}

TEST_F (DemoTest, WindowFollowsTheDeviceIntoUpgradeMode)
{
    SimulatedBootloader bootloader (service, service.addInput ("upgrade in"));
    EXPECT_TRUE (SimulatedDeviceWindow::describe (controller, &bootloader).contains ("Firmware: none given"));

    // The enter-upgrade-mode message is system-exclusive too, but no configuration.
    for (const auto& message : orvex::buildEnterUpgradeModeSequence (81, 85))
        controller.handleMessage (controller.getNormalOutputPortId(), message);

    // The messages went straight to the controller's handler, without opening a port, and the
    // window text now has to follow the changed state.
    const auto lines = SimulatedDeviceWindow::describe (controller, &bootloader);
    EXPECT_EQ (lines[0], "State: upgrade mode (ports \"Orvex firmware upgrade\")");
    EXPECT_EQ (lines[1], "Configurations received: 0");
    EXPECT_TRUE (lines.contains ("Nothing received yet: press \"Send Data\" in the editor."));
}

TEST_F (DemoTest, FootSwitchesInTheWindowSendWhatTheDeviceHolds)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "the window needs an X display (make test runs under Xvfb)";

    // Collects incoming messages as hex text. The lock covers the list because delivery may happen
    // on another thread than the one calling take().
    struct Received : juce::MidiInputCallback
    {
        std::mutex lock;
        juce::StringArray hex;

        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& m) override
        {
            const std::lock_guard<std::mutex> guard (lock);
            // Group size 0 leaves out the spaces, so the bytes B0 14 7F become "B0147F".
            hex.add (juce::String::toHexString (m.getRawData(), m.getRawDataSize(), 0).toUpperCase());
        }

        juce::String take()
        {
            const std::lock_guard<std::mutex> guard (lock);
            // The list is emptied as it is read, so a call returns just the messages since the
            // previous call.
            return std::exchange (hex, {}).joinIntoString (" | ");
        }
    } received;

    // The input is declared after its callback object and so is destroyed first, which keeps the
    // callback valid for as long as the input exists.
    auto input = service.openInputNamed (SimulatedController::normalPortName, received);
    ASSERT_NE (input, nullptr);
    input->start();

    SimulatedDeviceWindow window (controller, nullptr);
    const auto pressAndWait = [&] (int number)
    {
        // Pressed and let go as the mouse does it. (A triggerClick's release waits for the
        // button to be painted, which a window under Wine in a test may never be.)
        auto& footSwitch = window.getFootSwitch (number);
        footSwitch.setState (juce::Button::buttonDown);
        footSwitch.setState (juce::Button::buttonNormal);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        // Waiting here ensures that the messages have reached the callback before the test calls
        // take().
        service.waitUntilDelivered();
    };

    // Nothing sent yet: the GTR default, switch 3 is CC 20 on channel 1.
    pressAndWait (3);
    // B0 is a control change on channel 1 and 0x14 is 20. The press sends 7F (127) and the release
    // sends 00.
    EXPECT_EQ (received.take(), "B0147F | B01400");

    // Toggle: a press latches the switch on, and the window shows it lit.
    auto toggle = *configTemplates[0];
    // 85 is 0x55, the trigger mode byte for Toggle. The template was copied first, so the shared
    // one stays unchanged.
    toggle[ConfigMessage::triggerModeByte] = 85;
    // The configuration arrives through the device's normal port, as one from the editor would.
    // The temporary output is closed at the end of the statement.
    service.openOutputNamed (SimulatedController::normalPortName)->sendMessageNow (juce::MidiMessage (toggle.bytes.data(), ConfigMessage::size));
    pressAndWait (8);
    // Switch 8 holds value 0x13 = 19. In Toggle a release sends nothing, so there is one message
    // per press.
    EXPECT_EQ (received.take(), "B0137F");
    EXPECT_TRUE (window.getFootSwitch (8).getToggleState());
    pressAndWait (8);
    EXPECT_EQ (received.take(), "B01300");
    EXPECT_FALSE (window.getFootSwitch (8).getToggleState());
}
