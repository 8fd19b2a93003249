/*
 * Checks the layer through which MIDI ports are listed, opened and used, first on the platform's
 * service and then on a virtual one that needs no hardware. Messages sent to a virtual output go
 * to the device attached to that port, while messages for a virtual input are queued and reach a
 * callback on the service's thread. The recording helpers keep what arrives so that each test can
 * compare it afterwards. Input tests must start the port before sending and wait for delivery
 * before reading.
 */
#include <gtest/gtest.h>

#include <midi/JuceMidiService.h>
#include <VirtualMidiService.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace zelmo;
using namespace zelmo::sim;

namespace
{
    // Stands behind a virtual output and keeps each message with the id of the port it came
    // through. The tests read the list straight after sending, so they count on the device being
    // called before the send returns.
    struct RecordingDevice : VirtualMidiDevice
    {
        void handleMessage (int portId, const juce::MidiMessage& m) override
        {
            const std::lock_guard<std::mutex> lock (mutex);
            received.push_back ({ portId, m });
        }

        std::mutex mutex;
        std::vector<std::pair<int, juce::MidiMessage>> received;
    };

    // Keeps the calling thread beside each message, at the same index, so a test can tell where
    // the delivery ran. The lock is needed because the service's thread writes while the test's
    // thread counts.
    struct RecordingCallback : juce::MidiInputCallback
    {
        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& m) override
        {
            const std::lock_guard<std::mutex> lock (mutex);
            received.push_back (m);
            threads.push_back (std::this_thread::get_id());
        }

        size_t count()
        {
            const std::lock_guard<std::mutex> lock (mutex);
            return received.size();
        }

        std::mutex mutex;
        std::vector<juce::MidiMessage> received;
        std::vector<std::thread::id> threads;
    };
}

TEST (MidiSeam, PlatformServiceRunsWithoutDevices)
{
    JuceMidiService service;
    const auto inputs = service.getInputNames();
    const auto outputs = service.getOutputNames();
    RecordingCallback callback;

    // The size is one past the last valid index, so these calls must fail however many devices the
    // machine has.
    EXPECT_EQ (service.openOutput (outputs.size()), nullptr);
    EXPECT_EQ (service.openInput (inputs.size(), callback), nullptr);
    EXPECT_EQ (service.openOutput (-1), nullptr);
    EXPECT_EQ (service.openOutputWithId ("no-such-port"), nullptr);
    EXPECT_EQ (service.openInputWithId ({}, callback), nullptr);

    juce::StringArray identifiers;

    // Duplicates are dropped here, so the two sizes agree only if no two ports share an
    // identifier.
    for (const auto& port : service.getOutputPorts())
        identifiers.addIfNotAlreadyThere (port.identifier);

    EXPECT_EQ (identifiers.size(), outputs.size()) << "every port has an identifier of its own";
}

TEST (MidiSeam, InstalledServiceReplacesThePlatformOne)
{
    // Taken before anything is installed, so the end of the test can show that the very same
    // object comes back.
    auto& platform = MidiService::get();
    VirtualMidiService virtualService;

    MidiService::install (&virtualService);
    EXPECT_EQ (&MidiService::get(), &virtualService);

    // The virtual service is a local object and has to be uninstalled before it is destroyed, or
    // get() would go on returning it.
    MidiService::install (nullptr);
    EXPECT_EQ (&MidiService::get(), &platform);
}

TEST (MidiSeamVirtual, NamesInOrderWithDuplicates)
{
    VirtualMidiService service;
    service.addOutput ("B");
    service.addInput ("In 1");
    service.addOutput ("A");
    service.addOutput ("B");

    // Ports are listed in the order they were added, neither sorted nor merged, and inputs are
    // kept apart from outputs. Opening by index depends on this.
    EXPECT_EQ (service.getOutputNames(), juce::StringArray ({ "B", "A", "B" }));
    EXPECT_EQ (service.getInputNames(), juce::StringArray ({ "In 1" }));
}

TEST (MidiSeamVirtual, OutputsReachTheirDeviceByIndex)
{
    VirtualMidiService service;
    RecordingDevice first, second;
    const auto firstId = service.addOutput ("Port", &first);
    const auto secondId = service.addOutput ("Port", &second);

    {
        // Index 1 picks the second of two ports with the same name. The inner block ends the
        // handle's life, which brings the open count back to 0.
        auto port = service.openOutput (1);
        ASSERT_NE (port, nullptr);
        EXPECT_EQ (service.getNumOpenHandles (secondId), 1);

        port->sendMessageNow (juce::MidiMessage::noteOn (16, 1, (juce::uint8) 2));
        juce::MidiBuffer block;
        block.addEvent (juce::MidiMessage::noteOff (1, 3), 0);
        block.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 1);
        port->sendBlockOfMessagesNow (block);
    }

    EXPECT_EQ (service.getNumOpenHandles (secondId), 0);
    EXPECT_TRUE (first.received.empty());
    // One single message and two from the block make three, in the order sent.
    ASSERT_EQ (second.received.size(), 3u);
    EXPECT_EQ (second.received[0].first, secondId);
    EXPECT_TRUE (second.received[0].second.isNoteOn());
    EXPECT_TRUE (second.received[2].second.isController());
    EXPECT_NE (firstId, secondId);
}

TEST (MidiSeamVirtual, PortsOfOneNameAreOpenedByTheirIdentifier)
{
    VirtualMidiService service;
    RecordingDevice first, second;
    service.addOutput ("Port", &first);
    const auto secondId = service.addOutput ("Port", &second);
    // The name is left empty in these details, and the port keeps the one it was added with.
    service.setPortDetails (secondId, { {}, "20-0", 2, "1-1.4", "0042" });

    const auto ports = service.getOutputPorts();
    ASSERT_EQ (ports.size(), 2);
    EXPECT_NE (ports[0].identifier, ports[1].identifier);
    EXPECT_EQ (ports[1], (MidiPortInfo { "Port", "20-0", 2, "1-1.4", "0042" })) << "the name stays";
    EXPECT_EQ (ports[1].describeUnit(), "card 2, USB 1-1.4, serial 0042");
    EXPECT_EQ (ports[0].describeUnit(), ports[0].identifier) << "nothing else known: the identifier";

    // The note numbers mark the route: 2 goes by identifier to the second device, 1 by name to the
    // first.
    service.openOutputWithId ("20-0")->sendMessageNow (juce::MidiMessage::noteOn (1, 2, 1.0f));
    service.openOutputNamed ("Port")->sendMessageNow (juce::MidiMessage::noteOn (1, 1, 1.0f));
    ASSERT_EQ (second.received.size(), 1u);
    EXPECT_EQ (second.received[0].second.getNoteNumber(), 2);
    ASSERT_EQ (first.received.size(), 1u) << "by name, the first of equal names";
    EXPECT_EQ (first.received[0].second.getNoteNumber(), 1);

    service.removePort (secondId);
    EXPECT_EQ (service.openOutputWithId ("20-0"), nullptr) << "a gone unit is never replaced by its twin";
}

TEST (MidiSeamVirtual, AUnitsInputIsFoundFromItsOutput)
{
    const auto port = [] (const char* name, const char* identifier) { return MidiPortInfo { name, identifier }; };
    // Equal names are paired by their position among ports of that name, not in the whole list:
    // the second Twin is at index 2 on both sides, but the first is at 1 among the outputs and 0
    // among the inputs.
    const juce::Array<MidiPortInfo> outputs { port ("A", "o1"), port ("Twin", "o2"), port ("Twin", "o3"), port ("Shared", "14-0") };
    const juce::Array<MidiPortInfo> inputs { port ("Twin", "i2"), port ("Shared", "14-0"), port ("Twin", "i3") };
    const struct { int output; const char* input; } rows[] = {
        { 1, "i2" },      // the first Twin output is the first Twin input
        { 2, "i3" },      // the second the second
        { 3, "14-0" },    // one identifier for both directions
        { 0, nullptr },   // no input of that name
    };

    for (const auto& row : rows)
    {
        const auto* found = MidiPortInfo::findCounterpart (outputs[row.output], outputs, inputs);
        // A missing counterpart and a null expectation both become an empty string, so one
        // comparison covers every row.
        EXPECT_EQ (found == nullptr ? juce::String() : found->identifier, juce::String (row.input)) << row.output;
    }
}

TEST (MidiSeamVirtual, RefusedRemovedAndMissingPorts)
{
    VirtualMidiService service;
    RecordingDevice device;
    const auto out = service.addOutput ("Out", &device);
    const auto in = service.addInput ("In");
    RecordingCallback callback;

    // Index 0 is valid in both directions, so the null results that follow come from the refusal.
    // Index 1 fails because there is only one output.
    service.setOpenRefused (out, true);
    service.setOpenRefused (in, true);
    EXPECT_EQ (service.openOutput (0), nullptr);
    EXPECT_EQ (service.openInput (0, callback), nullptr);
    EXPECT_EQ (service.openOutput (1), nullptr);

    service.setOpenRefused (out, false);
    auto port = service.openOutput (0);
    ASSERT_NE (port, nullptr);

    // A port that disappears while open goes quiet instead of crashing.
    service.removePort (out);
    port->sendMessageNow (juce::MidiMessage::noteOn (1, 1, 1.0f));
    EXPECT_TRUE (device.received.empty());
    EXPECT_TRUE (service.getOutputNames().isEmpty());
}

TEST (MidiSeamVirtual, InputsAreDeliveredOnTheServiceThreadOnlyWhileStarted)
{
    VirtualMidiService service;
    const auto in = service.addInput ("In");
    RecordingCallback callback;

    auto port = service.openInput (0, callback);
    ASSERT_NE (port, nullptr);

    // This note is lost, not kept for later: after start() only the two notes sent below arrive.
    service.sendToInput (in, juce::MidiMessage::noteOn (16, 1, (juce::uint8) 1));
    service.waitUntilDelivered();
    EXPECT_EQ (callback.count(), 0u) << "not started yet";

    port->start();
    // Sent first but with a delay, so the undelayed note 3 overtakes it. The wait below covers
    // delayed messages too.
    service.sendToInput (in, juce::MidiMessage::noteOn (16, 2, (juce::uint8) 2), 5.0);
    service.sendToInput (in, juce::MidiMessage::noteOn (16, 3, (juce::uint8) 3));
    service.waitUntilDelivered();

    ASSERT_EQ (callback.count(), 2u);
    EXPECT_EQ (callback.received[0].getNoteNumber(), 3) << "the delayed message comes last";
    EXPECT_EQ (callback.received[1].getNoteNumber(), 2);
    EXPECT_NE (callback.threads[0], std::this_thread::get_id());

    port->stop();
    service.sendToInput (in, juce::MidiMessage::noteOn (16, 4, (juce::uint8) 4));
    service.waitUntilDelivered();
    EXPECT_EQ (callback.count(), 2u);
}

TEST (MidiSeamVirtual, ClosingAnInputWhileRepliesStreamIsSafe)
{
    VirtualMidiService service;
    const auto in = service.addInput ("In");
    std::atomic<bool> stop { false };

    // Keeps messages coming from a second thread so that inputs are closed while deliveries are
    // under way. The count puts an end to the loop even if the flag is never set.
    std::thread sender ([&]
    {
        for (int i = 0; i < 20000 && ! stop; ++i)
            service.sendToInput (in, juce::MidiMessage::noteOn (16, 1, (juce::uint8) 1));
    });

    for (int i = 0; i < 200; ++i)
    {
        // The callback lives for one round only, so a delivery still running after reset() would
        // touch a destroyed object. Nothing is asserted here; a failure would show as a crash or
        // in a thread or memory checker.
        RecordingCallback callback;
        auto port = service.openInput (0, callback);
        port->start();
        port.reset();   // after this the callback must never be called again
    }

    // The sender uses the service and the flag by reference, so it must be joined before they go
    // out of scope. Destroying a thread that is still joinable would also end the program.
    stop = true;
    sender.join();
}
