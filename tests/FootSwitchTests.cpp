// The simulated controller's foot switches: what each press sends, from the configuration it holds.
#include <gtest/gtest.h>

#include <FootSwitches.h>
#include <ReceivedMessages.h>
#include <SimulatedController.h>

#include <model/ConfigMessage.h>

using namespace zelmo;
using namespace zelmo::sim;

namespace
{
    // Each pair is a raw byte offset in the message and its new value, cut to eight bits. Changes
    // apply in order, so a repeated offset keeps its last value.
    ConfigMessage configWith (int templateIndex, std::initializer_list<std::pair<int, int>> changes)
    {
        // Must be a copy: the templates are shared, and an edit through a reference would leak
        // into every later test.
        auto config = *configTemplates[(size_t) templateIndex];

        for (const auto& [index, value] : changes)
            config[index] = (uint8_t) value;

        return config;
    }
}

TEST (FootSwitches, TriggerHoldsToggleFlipsProgramSendsOnPress)
{
    const auto gtr = *configTemplates[0];
    const auto toggle = configWith (0, { { ConfigMessage::triggerModeByte, 85 } });
    // The channel bytes start at offset 6, one per button and counted from zero: 6 + 2 is button
    // 3, and 9 puts it on channel 10, hence 99 and 89 in its messages.
    const auto notes = configWith (1, { { 6 + 2, 9 } });                             // Live: notes; button 3 on channel 10
    const auto toggleNotes = configWith (1, { { ConfigMessage::triggerModeByte, 85 } });
    // Status 12 is the high nibble C and button 8's channel byte 3 the low one, giving C3 13: a
    // program change has no value byte.
    const auto programs = configWith (0, { { ConfigMessage::statusByte, 12 }, { 6 + 7, 3 } });
    const auto slave = configWith (0, { { ConfigMessage::deviceStatusByte, 1 } });

    const struct { const char* what; ConfigMessage config; int button; const char* down1; const char* up1; const char* down2; const char* up2; }
    // An empty string means that the movement must send nothing.
    cases[] = {
        { "GTR: CC on while held", gtr, 3, "B0147F", "B01400", "B0147F", "B01400" },
        { "Toggle: each press flips", toggle, 3, "B0147F", "", "B01400", "" },
        { "notes", notes, 3, "992A7F", "892A00", "992A7F", "892A00" },
        { "toggled notes", toggleNotes, 1, "90287F", "", "802800", "" },
        { "program change on the press only", programs, 8, "C313", "", "C313", "" },
        { "Slave sends the same", slave, 8, "B0137F", "B01300", "B0137F", "B01300" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new object for each case, so that no latch carries over from the one before.
        FootSwitches switches;
        EXPECT_EQ (joinedHex (switches.switchDown (c.config, c.button)), c.down1);
        EXPECT_EQ (joinedHex (switches.switchUp (c.config, c.button)), c.up1);
        // The second press is what tells toggle from trigger: the first sends the same message in
        // both.
        EXPECT_EQ (joinedHex (switches.switchDown (c.config, c.button)), c.down2);
        EXPECT_EQ (joinedHex (switches.switchUp (c.config, c.button)), c.up2);
    }

    FootSwitches switches;
    // 0 and 9 lie just outside the buttons 1 to 8.
    EXPECT_EQ (joinedHex (switches.switchDown (gtr, 0)), "");
    EXPECT_EQ (joinedHex (switches.switchDown (gtr, 9)), "");
    EXPECT_EQ (joinedHex (switches.switchUp (gtr, 2)), "") << "a switch that never went down does not come up";
}

TEST (SimulatedController, FootSwitchesPlayTheLastConfigurationReceived)
{
    VirtualMidiService service;
    SimulatedController controller (service);
    // Declared before the input that refers to it, so it is destroyed after it.
    ReceivedMessages listener;
    auto input = service.openInputNamed (SimulatedController::normalPortName, listener);
    ASSERT_NE (input, nullptr);
    input->start();

    // Before any configuration, what a unit fresh from the factory sends: the GTR default.
    controller.press (1);
    controller.press (8);
    service.waitUntilDelivered();
    EXPECT_EQ (listener.takeHex(), "B0177F | B01700 | B0137F | B01300");

    // Live, toggle, button 2 on channel 3.
    auto live = configWith (1, { { ConfigMessage::triggerModeByte, 85 }, { 6 + 1, 2 }, { ConfigMessage::modeByte, 1 } });
    auto output = service.openOutputNamed (SimulatedController::normalPortName);
    output->sendMessageNow (juce::MidiMessage (live.bytes.data(), ConfigMessage::size));

    // No wait after the send: the configuration must already be in force when sendMessageNow
    // returns.
    controller.press (2);
    EXPECT_TRUE (controller.isFootSwitchLatched (2));
    controller.footSwitchDown (2);
    controller.footSwitchUp (2);
    EXPECT_FALSE (controller.isFootSwitchLatched (2));
    service.waitUntilDelivered();
    // Only the two presses show here: the earlier take emptied the listener, and releases are
    // silent in toggle mode.
    EXPECT_EQ (listener.takeHex(), "92297F | 822900");

    // A new configuration starts every switch off; in upgrade mode the switches send nothing.
    controller.press (2);
    // The same bytes again still clear the latch, and without a note off: the last check expects
    // 92297F alone.
    output->sendMessageNow (juce::MidiMessage (live.bytes.data(), ConfigMessage::size));
    EXPECT_FALSE (controller.isFootSwitchLatched (2));
    service.waitUntilDelivered();   // before the port hides: a hidden port drops what is still queued
    controller.enterUpgradeMode();
    controller.press (1);
    service.waitUntilDelivered();
    EXPECT_EQ (listener.takeHex(), "92297F");
}
