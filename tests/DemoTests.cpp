// The demo's "Simulated V-Larno" window: what it shows after the editor sent to the device.
#include <gtest/gtest.h>

#include <upgrade/UpgradeModeMessage.h>

#include "ScriptedDialogs.h"

#include <SimulatedBootloader.h>
#include <SimulatedController.h>
#include <app/DemoLayout.h>
#include <app/DeviceLog.h>
#include <app/SimulatedDeviceWindow.h>
#include <ReceivedMessages.h>
#include <TestFirmwareServer.h>
#include <core/Veltro.h>
#include <editor/ContentComponent.h>
#include <editor/EditorDeviceSelectComponent.h>
#include <model/ValueLabels.h>

using namespace zelmo;
using namespace zelmo::sim;

namespace
{
    // Drives a simulated controller over virtual MIDI ports and checks what its window, its log
    // file and its outgoing messages show. Configurations reach the controller through the editor
    // panel's Send button, through an opened output port, or by calling handleMessage directly;
    // the tests then read back text lines, MIDI bytes or JSON events. Each fixture test has its
    // own service and controller, but the service is installed globally, so it is put in place
    // before anything uses it and taken out again afterwards. The layout test needs no MIDI and
    // checks rectangles only.
    struct DemoTest : ::testing::Test
    {
        DemoTest()
        {
            // Both members are already constructed when this body runs, although they are declared
            // further down, so the installed pointer refers to a live service.
            MidiService::install (&service);
            Veltro::getInstance();
        }

        // A destructor body runs before the members are destroyed, so the global pointer is
        // cleared while the service still exists.
        ~DemoTest() override { MidiService::install (nullptr); }

        VirtualMidiService service;
        // Must stay declared after service: it is initialised from it, and reverse destruction
        // order makes the controller go first.
        SimulatedController controller { service };
    };
}

TEST_F (DemoTest, WindowTellsWhatTheDeviceReceived)
{
    auto lines = SimulatedDeviceWindow::describe (controller, nullptr);
    EXPECT_EQ (lines[0], "State: normal (ports \"V-Larno MIDI 1\")");
    EXPECT_EQ (lines[1], "Configurations received: 0");
    EXPECT_TRUE (lines.contains ("Firmware: none given"));

    ScriptedDialogs dialogs;
    ContentComponent panel;
    // The indices count from zero: column 2 of row 0 is the switch that the window lists as Button
    // 3.
    auto& control3 = panel.getControlSection().getButton (0, 2);

    // Queued before Connect is clicked, because that click opens the chooser this script answers.
    dialogs.modalScripts.push_back ([] (const Dialogs::DialogOptions& options)
    {
        return ScriptedDialogs::runRealDialog (options, [] (juce::Component& content)
        {
            if (auto* chooser = dynamic_cast<EditorDeviceSelectComponent*> (&content))
                chooser->getConnectButton().triggerClick();
        });
    });
    panel.getConnectButton().triggerClick();
    // triggerClick only posts the click; it takes effect while the message loop runs.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    // Synchronous notification runs the combo box's listeners before the call returns, so these
    // two choices need no message loop turn.
    panel.getModeSelector().setSelectedId (2, juce::sendNotificationSync);          // Ableton Live: notes
    panel.getDeviceStatusSelector().setSelectedId (2, juce::sendNotificationSync);  // Slave
    // The selection has to be processed before the channel changes, so that channel 10 goes to
    // button 3 while button 1 keeps channel 1.
    control3.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    panel.getChannelSelector().setSelectedId (10, juce::sendNotificationSync);
    panel.getSendButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    // An ASSERT, since the next line dereferences the pointer.
    ASSERT_NE (dialogs.lastMessage(), nullptr);
    ASSERT_EQ (dialogs.lastMessage()->text, "Done!");

    lines = SimulatedDeviceWindow::describe (controller, nullptr);
    EXPECT_EQ (lines[1], "Configurations received: 1");
    EXPECT_EQ (lines[2], "Mode: Ableton Live (1)");
    EXPECT_EQ (lines[3], "Message type: Note (9)");
    EXPECT_EQ (lines[4], "Trigger mode: Trigger   Device status: Slave");
    // Note names count octaves from -1: 40 = 3 * 12 + 4 gives E in octave 2, and 42 = 3 * 12 + 6
    // gives F# in the same octave.
    EXPECT_EQ (lines[5], "Button 1: channel  1  value  40  E(2)");
    EXPECT_EQ (lines[7], "Button 3: channel 10  value  42  F#(2)");
}

TEST_F (DemoTest, WindowFollowsTheDeviceIntoUpgradeMode)
{
    SimulatedBootloader bootloader (service, service.addInput ("upgrade in"));
    EXPECT_TRUE (SimulatedDeviceWindow::describe (controller, &bootloader).contains ("Firmware: none given"));

    // The enter-upgrade-mode message is system-exclusive too, but no configuration.
    for (const auto& message : orvex::buildEnterUpgradeModeSequence (81, 85))
        controller.handleMessage (controller.getNormalOutputPortId(), message);

    const auto lines = SimulatedDeviceWindow::describe (controller, &bootloader);
    EXPECT_EQ (lines[0], "State: upgrade mode (ports \"Orvex firmware upgrade\")");
    // Still zero, although the controller has handled system-exclusive data and changed state.
    EXPECT_EQ (lines[1], "Configurations received: 0");
    EXPECT_TRUE (lines.contains ("Nothing received yet: press \"Send Data\" in the editor."));
}

TEST_F (DemoTest, FootSwitchesInTheWindowSendWhatTheDeviceHolds)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "the window needs an X display (make test runs under Xvfb)";

    // Declared before the input that delivers into it, so it is destroyed after that input.
    ReceivedMessages received;

    auto input = service.openInputNamed (SimulatedController::normalPortName, received);
    ASSERT_NE (input, nullptr);
    input->start();

    SimulatedDeviceWindow window (controller, nullptr);
    // Runs the message loop first, then waits for the service, so that what a press sends has
    // arrived before the caller reads it.
    const auto pressAndWait = [&] (int number)
    {
        // Pressed and let go as the mouse does it. (A triggerClick's release waits for the
        // button to be painted, which a window under Wine in a test may never be.)
        auto& footSwitch = window.getFootSwitch (number);
        footSwitch.setState (juce::Button::buttonDown);
        footSwitch.setState (juce::Button::buttonNormal);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        service.waitUntilDelivered();
    };

    // Nothing sent yet: the GTR default, switch 3 is CC 20 on channel 1.
    pressAndWait (3);
    // B0 is a control change on channel 1 and hex 14 is 20; 7F is sent on pressing, 00 on letting
    // go.
    EXPECT_EQ (received.takeHex(), "B0147F | B01400");

    // Toggle: a press latches the switch on, and the window shows it lit.
    auto toggle = *configTemplates[0];
    toggle[ConfigMessage::triggerModeByte] = 85;
    service.openOutputNamed (SimulatedController::normalPortName)->sendMessageNow (juce::MidiMessage (toggle.bytes.data(), ConfigMessage::size));
    pressAndWait (8);
    // One message for the whole press: letting go sends nothing in this mode. The 00 comes with
    // the second press, which also unlights the switch.
    EXPECT_EQ (received.takeHex(), "B0137F");
    EXPECT_TRUE (window.getFootSwitch (8).getToggleState());
    pressAndWait (8);
    EXPECT_EQ (received.takeHex(), "B01300");
    EXPECT_FALSE (window.getFootSwitch (8).getToggleState());
}

TEST (DemoLayout, SideBySideWhereTheyFitElseStackedElseCompactAndNeverOverTheSwitches)
{
    const auto device = SimulatedDeviceWindow::getContentSize (false);
    const auto compact = SimulatedDeviceWindow::getContentSize (true);
    const juce::Point<int> editor { 864, 438 };
    const auto titleBar = DemoLayout::titleBarRoom;

    // Both flags false means the full-size window stacked with the editor, as on 1280 x 1024.
    struct Case { juce::Rectangle<int> screen; bool sideBySide, compact; };
    const Case cases[] {
        { { 0, 0, 1920, 1080 }, true, false },
        { { 0, 0, 1440, 900 }, true, false },
        { { 0, 0, 1280, 1024 }, false, false },
        { { 0, 0, 1280, 800 }, false, true },     // the editor would cover the switches
        { { 0, 27, 1366, 741 }, false, true },    // a panel along the top
        { { 0, 0, 1024, 768 }, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.screen.toString());
        const auto layout = DemoLayout::arrange (c.screen, device, compact, editor);
        EXPECT_EQ (layout.compact, c.compact);
        // getRight is x plus width, one past the last pixel, so the strict comparison asks for a
        // gap of at least one pixel.
        EXPECT_EQ (layout.device.getRight() < layout.editor.getX(), c.sideBySide);
        EXPECT_EQ (layout.device.getWidth(), (c.compact ? compact : device).x);
        EXPECT_EQ (layout.device.getHeight(), (c.compact ? compact : device).y);

        // Both whole on the screen with their title bars, and apart.
        EXPECT_TRUE (c.screen.contains (layout.device.withTop (layout.device.getY() - titleBar)));
        // withTop moves the top edge and keeps the bottom, so the rectangle grows upwards by the
        // title bar: with a bar of 30, top 100 and height 438 become 70 and 468.
        EXPECT_TRUE (c.screen.contains (layout.editor.withTop (layout.editor.getY() - titleBar)));
        EXPECT_FALSE (layout.device.intersects (layout.editor.withTop (layout.editor.getY() - titleBar)));
    }
}

TEST_F (DemoTest, TheDeviceLogHasALineForEachEventFlushedAtOnce)
{
    ScopedTempFolder folder;
    const auto file = folder.getChildFile ("device.jsonl");
    // Seeds the file with one event, which must still come first when the log has added its own.
    ASSERT_TRUE (file.replaceWithText ("{\"event\": \"earlier run\"}\n")) << "appended to, never replaced";

    // Stays null until the factory runs; the factory and the log's getter both capture it by
    // reference, so it must outlive their use.
    SimulatedBootloader* bootloader = nullptr;
    controller.setUpgradeDeviceFactory ([&bootloader] (VirtualMidiService& s, int inputId, SimulatedController& c)
                                        {
                                            auto device = std::make_unique<SimulatedBootloader> (s, inputId, [&c] { c.returnToNormalMode(); });
                                            // Taken before the move below, which leaves device
                                            // empty. This pointer does not own the bootloader.
                                            bootloader = device.get();
                                            return std::unique_ptr<VirtualMidiDevice> (std::move (device));
                                        });

    // Passed as a function because no bootloader exists yet at this point.
    DeviceLog log (file, controller, [&bootloader] { return bootloader; });
    ASSERT_TRUE (log.isOpen());

    // Reads and parses the whole file afresh on each call, one JSON value per non-empty line.
    const auto lines = [&file]
    {
        std::vector<juce::var> events;

        for (const auto& line : juce::StringArray::fromLines (file.loadFileAsString()))
            if (line.isNotEmpty())
                events.push_back (juce::JSON::parse (line));

        return events;
    };

    // Each event is in the file as soon as it is seen, before the log goes.
    const auto& gtr = *configTemplates[0];
    controller.handleMessage (controller.getNormalOutputPortId(), juce::MidiMessage (gtr.bytes.data(), ConfigMessage::size));
    log.poll();
    log.footSwitch (3, true);
    log.footSwitch (3, false);

    for (const auto& message : orvex::buildEnterUpgradeModeSequence (81, 85))
        controller.handleMessage (controller.getNormalOutputPortId(), message);

    log.poll();
    auto events = lines();
    // Seven: the seeded line, the start entry, the configuration, two switch entries, the
    // system-exclusive message and the mode change. An ASSERT, because the loop below indexes that
    // far.
    ASSERT_EQ (events.size(), 7u);

    // A null field means that just the event's name is compared.
    struct Expected { const char* event; const char* field; juce::var value; };
    const Expected expected[] {
        { "earlier run", nullptr, {} },
        { "start", "state", "normal" },
        { "configuration", "bytes", DeviceLog::toHex (gtr.bytes.data(), ConfigMessage::size) },
        { "switch-down", "switch", 3 },
        { "switch-up", "switch", 3 },
        { "sysex", "bytes", "F0 1D 03 00 55 55 7F F7" },
        { "upgrade-mode", nullptr, {} },
    };

    for (size_t i = 0; i < std::size (expected); ++i)
    {
        SCOPED_TRACE (expected[i].event);
        EXPECT_EQ (events[i]["event"].toString(), expected[i].event);

        if (expected[i].field != nullptr)
        {
            EXPECT_EQ (events[i][expected[i].field], expected[i].value);
        }
    }

    // The same first four bytes as the enter-upgrade message, F0 1D 03 00; the two differ from the
    // fifth byte on, 4E here and 55 there.
    EXPECT_TRUE (events[2]["bytes"].toString().startsWith ("F0 1D 03 00 4E 4E")) << "the 40 bytes in hex";
    EXPECT_EQ ((int) events[2]["size"], ConfigMessage::size);
    // The Z suffix marks a UTC time in ISO 8601.
    EXPECT_TRUE (events[1]["time"].toString().endsWith ("Z"));
}
