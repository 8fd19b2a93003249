/*
 * Drives a simulated controller through a virtual MIDI service as a host would: ports are looked
 * up by name, opened and sent messages. In normal mode the controller keeps the system-exclusive
 * messages it gets, and an enter message directly followed by the lead-in swaps its normal port
 * pair for the upgrade pair. From then on messages go to an upgrade device, which a factory can
 * supply and which may answer through the upgrade input. The service is declared before its
 * controller in each test, because the controller takes its ports off the service when it is
 * destroyed.
 */
#include <gtest/gtest.h>

#include <SimulatedController.h>
#include <upgrade/UpgradeModeMessage.h>

#include <atomic>

using namespace zelmo;
using namespace zelmo::sim;

namespace
{
    const juce::String normalName (SimulatedController::normalPortName);
    const juce::String upgradeName (SimulatedController::upgradePortName);

    std::vector<uint8_t> bytesOf (const juce::MidiMessage& m)
    {
        return { m.getRawData(), m.getRawData() + m.getRawDataSize() };
    }

    // The bytes must already include the framing 0xF0 and 0xF7. MidiMessage keeps its own copy, so
    // the vector may go when the function returns.
    juce::MidiMessage sysEx (std::vector<uint8_t> bytes)
    {
        return juce::MidiMessage (bytes.data(), (int) bytes.size());
    }

    // The port is looked up by name on each call, since a mode switch changes which names are
    // listed. A failed ASSERT leaves only this function: the calling test goes on and fails at its
    // own checks.
    void sendTo (MidiService& service, const juce::String& outputName, const std::vector<juce::MidiMessage>& messages)
    {
        const auto index = service.getOutputNames().indexOf (outputName);
        ASSERT_GE (index, 0) << outputName;
        auto port = service.openOutput (index);
        ASSERT_NE (port, nullptr);

        for (const auto& m : messages)
            port->sendMessageNow (m);
    }

    /** A stand-in bootloader: records what reaches it, echoes each message to the upgrade
        input, and returns the controller to normal mode on a Note On of key 0x0F. */
    class EchoUpgradeDevice final : public VirtualMidiDevice
    {
    public:
        EchoUpgradeDevice (VirtualMidiService& s, int input, SimulatedController& c) : service (s), inputId (input), controller (c) {}

        // Recording and echoing come before the switch, so the reset note itself is answered too;
        // returnToNormalMode takes the upgrade ports off the list. The switch runs inside this
        // handler, so the controller has to keep the device alive through the call.
        void handleMessage (int, const juce::MidiMessage& message) override
        {
            received.push_back (message);
            service.sendToInput (inputId, message);

            // JUCE's isNoteOn is false for velocity 0, so a reset note needs a velocity of at
            // least 1.
            if (message.isNoteOn() && message.getNoteNumber() == 0x0F)
                controller.returnToNormalMode();
        }

        VirtualMidiService& service;
        const int inputId;
        SimulatedController& controller;
        std::vector<juce::MidiMessage> received;
    };

    // Gathers what arrives at an opened input. Delivery may run on another thread, so both methods
    // take the mutex, and get hands out a copy made under it.
    struct Collector final : public juce::MidiInputCallback
    {
        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& m) override
        {
            const std::lock_guard<std::mutex> lock (mutex);
            messages.push_back (m);
        }

        std::vector<juce::MidiMessage> get()
        {
            const std::lock_guard<std::mutex> lock (mutex);
            return messages;
        }

        std::mutex mutex;
        std::vector<juce::MidiMessage> messages;
    };
}

TEST (SimulatedController, NormalModeShowsOnePairAndKeepsEverySysEx)
{
    VirtualMidiService service;
    SimulatedController controller (service);

    EXPECT_EQ (service.getInputNames(), juce::StringArray (normalName));
    EXPECT_EQ (service.getOutputNames(), juce::StringArray (normalName));
    EXPECT_FALSE (controller.isInUpgradeMode());
    EXPECT_EQ (controller.getUpgradeDevice(), nullptr);
    EXPECT_FALSE (controller.getLastConfiguration().has_value());

    ConfigMessage config = *configTemplates[Mode::Live];
    const auto configMessage = juce::MidiMessage (config.bytes.data(), ConfigMessage::size);
    const auto other = sysEx ({ 0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7 });

    // Three messages go out but two are kept: the Note On in the middle is not system-exclusive.
    // The order of the two kept ones is checked as well.
    sendTo (service, normalName, { configMessage, juce::MidiMessage::noteOn (1, 60, (uint8_t) 100), other });

    const auto received = controller.getReceivedSysEx();
    ASSERT_EQ (received.size(), 2u);
    EXPECT_EQ (bytesOf (received[0]), bytesOf (configMessage));
    EXPECT_EQ (bytesOf (received[1]), bytesOf (other));

    // The other system-exclusive message came after the configuration and did not replace it, so
    // only a configuration message updates this value.
    const auto held = controller.getLastConfiguration();
    ASSERT_TRUE (held.has_value());
    EXPECT_EQ (*held, config);
}

TEST (SimulatedController, OnlyTheEnterMessageFollowedByTheLeadInSwitches)
{
    const auto enterShort = orvex::makeEnterUpgradeModeMessage (85, true);
    const auto enterLong = orvex::makeEnterUpgradeModeMessage (85, false);
    const auto enterOther = orvex::makeEnterUpgradeModeMessage (94, false);
    const auto leadIn = orvex::makeLeadInMessage();
    const auto noteOn = juce::MidiMessage::noteOn (16, 5, (uint8_t) 5);

    struct Case { const char* what; std::vector<juce::MidiMessage> messages; bool switches; };
    // The lead-in counts only as the very next message after an enter message with this model's
    // code. The same Note On is harmless before the pair but breaks it when it stands in between.
    const Case cases[] {
        { "short form + lead-in",              { enterShort, leadIn },         true },
        { "long form + lead-in",               { enterLong, leadIn },          true },
        { "noise, short form + lead-in",       { noteOn, enterShort, leadIn }, true },
        { "enter message alone",               { enterShort },                 false },
        { "lead-in alone",                     { leadIn },                     false },
        { "lead-in before the enter message",  { leadIn, enterShort },         false },
        { "another model's code",              { enterOther, leadIn },         false },
        { "a message in between",              { enterShort, noteOn, leadIn }, false },
    };

    for (const auto& c : cases)
    {
        VirtualMidiService service;
        SimulatedController controller (service);
        // There is no waitUntilDelivered here: the checks below rely on the controller having
        // handled each message by the time sendTo returns.
        sendTo (service, normalName, c.messages);

        EXPECT_EQ (controller.isInUpgradeMode(), c.switches) << c.what;
        const auto expectedName = c.switches ? upgradeName : normalName;
        EXPECT_EQ (service.getInputNames(), juce::StringArray (expectedName)) << c.what;
        EXPECT_EQ (service.getOutputNames(), juce::StringArray (expectedName)) << c.what;
    }
}

TEST (SimulatedController, UpgradeDeviceAnswersAndSwitchesBackFromItsOwnHandler)
{
    VirtualMidiService service;
    SimulatedController controller (service);

    int factoryCalls = 0;
    std::vector<int> inputIdsGiven;
    controller.setUpgradeDeviceFactory ([&] (VirtualMidiService& s, int inputId, SimulatedController& c) -> std::unique_ptr<VirtualMidiDevice>
    {
        ++factoryCalls;
        inputIdsGiven.push_back (inputId);
        return std::make_unique<EchoUpgradeDevice> (s, inputId, c);
    });

    const auto enterAndTalk = [&]
    {
        sendTo (service, normalName, orvex::buildEnterUpgradeModeSequence (81, 85));
        ASSERT_TRUE (controller.isInUpgradeMode());

        Collector collector;
        // The input is declared after the collector, so it is released first and cannot call back
        // into a collector that has gone.
        auto input = service.openInput (service.getInputNames().indexOf (upgradeName), collector);
        ASSERT_NE (input, nullptr);
        input->start();

        const auto hello = juce::MidiMessage::noteOn (16, 5, (uint8_t) 5);
        const auto reset = juce::MidiMessage::noteOn (16, 0x0F, (uint8_t) 1);
        sendTo (service, upgradeName, { hello, reset });
        // Both echoes must be in before the replies are counted.
        service.waitUntilDelivered();

        const auto replies = collector.get();
        ASSERT_EQ (replies.size(), 2u);
        EXPECT_EQ (bytesOf (replies[0]), bytesOf (hello));
        EXPECT_EQ (bytesOf (replies[1]), bytesOf (reset));
    };

    enterAndTalk();
    EXPECT_FALSE (controller.isInUpgradeMode());
    EXPECT_EQ (service.getOutputNames(), juce::StringArray (normalName));

    // The device outlives the switch back to normal mode. It is null only until the first visit to
    // upgrade mode.
    auto* device = controller.getUpgradeDevice();
    ASSERT_NE (device, nullptr);

    // A second visit reaches the same device (its image survives) through the same input id.
    enterAndTalk();
    EXPECT_EQ (controller.getUpgradeDevice(), device);
    EXPECT_EQ (factoryCalls, 1);
    EXPECT_EQ (inputIdsGiven, std::vector<int> { controller.getUpgradeInputPortId() });
    // Two visits with two notes each, hello and reset, make 4. The cast holds because the factory
    // above builds this type.
    EXPECT_EQ (static_cast<EchoUpgradeDevice*> (device)->received.size(), 4u);

    // Nothing sent in upgrade mode reached the normal side.
    EXPECT_EQ (controller.getReceivedSysEx().size(), 2u);
}

TEST (SimulatedController, ExtraPortsStayAcrossModesAndEverythingGoesWithTheController)
{
    VirtualMidiService service;

    {
        // The second argument starts the controller in upgrade mode. No factory is set, yet there
        // is a device: the controller brings a default one.
        SimulatedController controller (service, true);
        EXPECT_TRUE (controller.isInUpgradeMode());
        EXPECT_NE (controller.getUpgradeDevice(), nullptr);

        controller.addExtraInput ("USB Audio Device");
        controller.addExtraOutput ("Other Synth");
        EXPECT_EQ (service.getInputNames(), juce::StringArray (upgradeName, "USB Audio Device"));
        EXPECT_EQ (service.getOutputNames(), juce::StringArray (upgradeName, "Other Synth"));

        // The default device swallows everything; an extra output swallows too.
        sendTo (service, upgradeName, { juce::MidiMessage::noteOn (16, 5, (uint8_t) 5) });
        // The complete enter sequence goes to an extra output, so the controller must not take it
        // as its own: no system-exclusive message is kept.
        sendTo (service, "Other Synth", { orvex::makeEnterUpgradeModeMessage (85, true), orvex::makeLeadInMessage() });

        controller.returnToNormalMode();
        EXPECT_EQ (service.getInputNames(), juce::StringArray (normalName, "USB Audio Device"));
        EXPECT_EQ (service.getOutputNames(), juce::StringArray (normalName, "Other Synth"));
        EXPECT_TRUE (controller.getReceivedSysEx().empty());
    }

    // The inner scope has destroyed the controller while the service lives on, which shows that
    // the extra ports are removed along with the mode's own pair.
    EXPECT_TRUE (service.getInputNames().isEmpty());
    EXPECT_TRUE (service.getOutputNames().isEmpty());
}
