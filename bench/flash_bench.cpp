// Flashes the largest image (63487 bytes, 124 blocks) into the simulated bootloader with
// 0 ms and 2 ms reply latency and prints the wall time against its floor: the protocol's
// four 18 ms pauses, the latency of every reply (124 blocks and three commands) and the time
// it takes to encode and hand over every message, measured separately in the same run. No
// run can go below it; the goal is 1.05 times it at most.
#include <SimulatedBootloader.h>
#include <VirtualMidiService.h>
#include <flashing/BootloaderFrames.h>
#include <flashing/EraseParameters.h>
#include <flashing/FlashPacing.h>
#include <flashing/FrameSender.h>
#include <flashing/MidiInputHandler.h>

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

using namespace zelmo;
using namespace zelmo::sim;

namespace
{
    constexpr size_t imageSize = 63487;
    constexpr int runsPerCase = 9;
    const juce::String portName { "Orvex firmware upgrade" };

    double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

    // Progress and status calls end here without doing anything, so the measured run holds no
    // display work.
    struct QuietOwner final : public orvex::UpgradeLinkOwner
    {
        // measureHandoverMs() builds its erase command for the same 81; keep the two equal, or the
        // floor is measured for another product's message.
        int getProductId() const override { return 81; }
        void setFlashProgress (int, int) override {}
        void setStatusText (const juce::String&) override {}
    };

    // Takes a copy, so the caller's values keep their order. An even count gives the upper of the
    // two middle values; the list must not be empty.
    double median (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        return values[values.size() / 2];
    }

    /** Encodes and hands over every message of a run, with no waiting, to a bootloader of its own. */
    double measureHandoverMs (VirtualMidiService& service, const juce::MemoryBlock& image)
    {
        const auto inputId = service.addInput ("Handover");
        SimulatedBootloader bootloader (service, inputId);
        const auto outputId = service.addOutput ("Handover", &bootloader);
        auto output = service.openOutput (service.getOutputNames().indexOf ("Handover"));

        using namespace orvex::BootloaderFrames;
        const auto* bytes = static_cast<const juce::uint8*> (image.getData());
        // The clock starts once the ports are open, so the handover time covers only encoding and
        // sending.
        const auto start = nowMs();

        orvex::FrameSender sender (*output, false);
        sender.sendCommandFrame (makeCommandFrame (connectCode, 0));
        sender.sendCommandFrame (makeCommandFrame (eraseCode, orvex::getEraseParameter (81)));

        // Block numbers start at 0 and would wrap after 255; 124 blocks use 0 to 123.
        juce::uint8 number = 0;

        for (size_t offset = 0; offset < image.getSize(); offset += blockSize)
            sender.sendBlockFrame (makeBlockFrame (number++, bytes, image.getSize(), offset));

        sender.sendCommandFrame (makeCommandFrame (resetCode, 0));
        // Read before waiting for delivery: what the simulated line does with the messages
        // afterwards is not part of the handover.
        const auto elapsed = nowMs() - start;

        // The output port points at the local bootloader, so the output is closed, outstanding
        // deliveries finish and the ports go before it is destroyed. Removing the ports also
        // leaves the name "Handover" free for the next call's lookup.
        output.reset();
        service.waitUntilDelivered();
        service.removePort (outputId);
        service.removePort (inputId);
        return elapsed;
    }

    /** How late the simulated line delivers a reply beyond its set latency, on average:
        the environment's share of the waiting, which no wait strategy can remove. */
    double measureDeliveryLatenessMs (VirtualMidiService& service, double latencyMs, int replies)
    {
        struct Probe final : public juce::MidiInputCallback
        {
            // The arrival time is stamped in the callback itself, so the time the waiting loop
            // takes to notice it does not count as lateness. 0.0 means that nothing has arrived
            // yet.
            std::atomic<double> arrivedMs { 0.0 };
            void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override { arrivedMs = nowMs(); }
        };

        Probe probe;
        const auto inputId = service.addInput ("Probe");
        auto input = service.openInput (service.getInputNames().indexOf ("Probe"), probe);
        input->start();

        double totalLateness = 0.0;

        for (int i = 0; i < replies; ++i)
        {
            // Cleared before the send: clearing it afterwards could wipe out a reply that had
            // already arrived, and the loop below would wait for it forever.
            probe.arrivedMs = 0.0;
            const auto sentMs = nowMs();
            service.sendToInput (inputId, juce::MidiMessage (0x9F, 0x01, 0x00), latencyMs);

            while (probe.arrivedMs.load() == 0.0)
                std::this_thread::yield();

            // With a latency of 2 ms, a reply sent at 100.0 and stamped at 102.3 adds 0.3 ms.
            totalLateness += probe.arrivedMs.load() - sentMs - latencyMs;
        }

        // The input holds a reference to the local probe, so it is closed before the probe goes
        // out of scope.
        input.reset();
        service.removePort (inputId);
        return totalLateness / replies;
    }
}

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    VirtualMidiService service;
    MidiService::install (&service);

    const auto inputId = service.addInput (portName);
    SimulatedBootloader bootloader (service, inputId);
    service.addOutput (portName, &bootloader);

    juce::MemoryBlock image (imageSize);
    juce::Random random (81);

    for (size_t i = 0; i < imageSize; ++i)
        image[i] = (char) random.nextInt (256);

    auto file = juce::File::createTempFile (".bin");
    file.replaceWithData (image.getData(), image.getSize());

    const auto blocks = orvex::BootloaderFrames::countBlocks (imageSize);
    const orvex::FlashTimings timings;
    const auto pausesMs = 4.0 * timings.phasePauseMs;
    QuietOwner owner;

    std::printf ("flash_bench: %zu-byte image, %d blocks, %d runs per case (medians)\n", imageSize, blocks, runsPerCase);

    auto allOk = true;

    for (double latencyMs : { 0.0, 2.0 })
    {
        SimulatedBootloader::Faults faults;
        faults.replyLatencyMs = latencyMs;
        bootloader.setFaults (faults);

        std::vector<double> walls, handovers, lateness;

        for (int run = 0; run < runsPerCase; ++run)
        {
            orvex::MidiInputHandler link (owner);
            link.setPacing (false);
            link.openDevices (portName);
            link.loadFirmware (file);

            const auto start = nowMs();
            const auto result = link.flashFirmware();
            walls.push_back (nowMs() - start);
            link.closeDevices();

            if (result.failed() || bootloader.getImage().size() != (size_t) blocks * 512)
            {
                std::printf ("  run failed: %s\n", result.getErrorMessage().toRawUTF8());
                allOk = false;
            }

            handovers.push_back (measureHandoverMs (service, image));
            lateness.push_back (measureDeliveryLatenessMs (service, latencyMs, blocks));
        }

        const auto wall = median (walls);
        const auto handover = median (handovers);
        const auto replies = (blocks + 3) * latencyMs;
        const auto floor = pausesMs + replies + handover;
        const auto rest = wall - floor;

        std::printf ("  latency %.0f ms: wall %.1f ms, floor %.1f ms (pauses %.0f + %d replies x %.0f ms + handover %.1f), ratio %.3f\n",
                     latencyMs, wall, floor, pausesMs, blocks + 3, latencyMs, handover, wall / floor);

        // What the wall time holds beyond the floor: the waits, delivery and scheduling.
        std::printf ("      beyond the floor %.1f ms: %.3f ms per reply, of which the simulated line delivers %.3f ms late\n",
                     rest, rest / (blocks + 3), median (lateness));
    }

    // The run as Windows 10 and later make it: a 1 ms pause after every second message.
    {
        bootloader.setFaults ({});
        orvex::MidiInputHandler link (owner);
        link.setPacing (true);
        link.openDevices (portName);
        link.loadFirmware (file);

        const auto start = nowMs();
        const auto result = link.flashFirmware();
        const auto wall = nowMs() - start;
        link.closeDevices();
        allOk = allOk && result.wasOk();

        std::printf ("  paced (Windows 10 and later; on by default here: %s), latency 0 ms: wall %.1f ms, 1 run\n",
                     orvex::isPacingWanted (juce::SystemStats::getOperatingSystemType()) ? "yes" : "no", wall);
    }

    file.deleteFile();
    MidiService::install (nullptr);
    return allOk ? 0 : 1;
}
