/*
 * Drives the MIDI service interface through two implementations: the platform one, which must
 * refuse indexes that name no port, and an in-memory one whose ports the tests add themselves.
 * Recording helpers stand at the far ends: a device stores what an opened output sends, a callback
 * stores what an opened input delivers. Ports are opened by their index in the name list but
 * managed by the id that adding them returned. Input messages arrive on a service thread, so tests
 * wait for delivery before they look at the recordings.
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
    // Stores each message with the id of the port it came through, so a test can tell which of two
    // equally named ports was used.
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

    // Every test that opens an input declares its callback before the port, so that the port,
    // destroyed in reverse order, closes while the callback still exists.
    struct RecordingCallback : juce::MidiInputCallback
    {
        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& m) override
        {
            const std::lock_guard<std::mutex> lock (mutex);
            received.push_back (m);
            // Both vectors grow under one lock, so the same index in each describes the same
            // delivery.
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

    // An index equal to the list size is one past the last port, which holds whatever hardware the
    // machine has; with no devices it is 0.
    EXPECT_EQ (service.openOutput (outputs.size()), nullptr);
    EXPECT_EQ (service.openInput (inputs.size(), callback), nullptr);
    EXPECT_EQ (service.openOutput (-1), nullptr);
}

TEST (MidiSeam, InstalledServiceReplacesThePlatformOne)
{
    auto& platform = MidiService::get();
    VirtualMidiService virtualService;

    MidiService::install (&virtualService);
    EXPECT_EQ (&MidiService::get(), &virtualService);

    // Null brings the platform service back. This must happen before virtualService leaves scope,
    // as the installed address is the one get() hands out.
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
        // Both ports are called "Port", so index 1 is what selects the second. The inner scope
        // ends the handle's life: one open handle inside it, none after.
        auto port = service.openOutput (1);
        ASSERT_NE (port, nullptr);
        EXPECT_EQ (service.getNumOpenHandles (secondId), 1);

        port->sendMessageNow (juce::MidiMessage::noteOn (16, 1, (juce::uint8) 2));
        juce::MidiBuffer block;
        // Sample positions 0 and 1 fix the order within the block, so after the single note-on the
        // controller event is the third message received.
        block.addEvent (juce::MidiMessage::noteOff (1, 3), 0);
        block.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 1);
        port->sendBlockOfMessagesNow (block);
    }

    EXPECT_EQ (service.getNumOpenHandles (secondId), 0);
    EXPECT_TRUE (first.received.empty());
    ASSERT_EQ (second.received.size(), 3u);
    EXPECT_EQ (second.received[0].first, secondId);
    EXPECT_TRUE (second.received[0].second.isNoteOn());
    EXPECT_TRUE (second.received[2].second.isController());
    EXPECT_NE (firstId, secondId);
}

TEST (MidiSeamVirtual, RefusedRemovedAndMissingPorts)
{
    VirtualMidiService service;
    RecordingDevice device;
    const auto out = service.addOutput ("Out", &device);
    const auto in = service.addInput ("In");
    RecordingCallback callback;

    service.setOpenRefused (out, true);
    service.setOpenRefused (in, true);
    EXPECT_EQ (service.openOutput (0), nullptr);
    EXPECT_EQ (service.openInput (0, callback), nullptr);
    EXPECT_EQ (service.openOutput (1), nullptr);

    // Lifting the refusal is enough for index 0 to open; the port need not be added again.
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

    service.sendToInput (in, juce::MidiMessage::noteOn (16, 1, (juce::uint8) 1));
    service.waitUntilDelivered();
    // A message sent before start() is dropped, not kept for later: the count of 2 further down
    // leaves note 1 out.
    EXPECT_EQ (callback.count(), 0u) << "not started yet";

    port->start();
    // Note 2 is sent first but with a delay, so note 3 overtakes it. The wait below covers delayed
    // messages too.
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

    std::thread sender ([&]
    {
        // The sender floods the input while the loop below opens and closes it 200 times. The
        // bound ends the thread even if the flag is never set.
        for (int i = 0; i < 20000 && ! stop; ++i)
            service.sendToInput (in, juce::MidiMessage::noteOn (16, 1, (juce::uint8) 1));
    });

    for (int i = 0; i < 200; ++i)
    {
        RecordingCallback callback;
        auto port = service.openInput (0, callback);
        port->start();
        port.reset();   // after this the callback must never be called again
    }

    stop = true;
    // Joined before the service and the flag it uses are destroyed; destroying a thread that is
    // still joinable would terminate the program.
    sender.join();
}
