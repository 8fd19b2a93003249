// The simulated bootloader: its frame checks on their own, and whole flashing runs
// against it with each of its fault switches.
#include "FlashingHarness.h"

#include <flashing/BootloaderFrames.h>

#include <gtest/gtest.h>

using namespace zelmo;
using namespace zelmo::sim;
using namespace flashing_test;
using namespace orvex;
using Bytes = std::vector<juce::uint8>;
using Faults = SimulatedBootloader::Faults;
using Phase = SimulatedBootloader::Phase;

namespace
{
    /** Collects what arrives on an input, on the delivery thread. */
    class ReplyRecorder final : public juce::MidiInputCallback
    {
    public:
        // Runs on the delivery thread while the test thread may be in get(), so both take the
        // lock.
        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
        {
            const std::lock_guard<std::mutex> guard (lock);
            replies.push_back (bytesOf (message));
        }

        // Returns a copy, which the caller can compare after the lock is released.
        std::vector<Bytes> get() const
        {
            const std::lock_guard<std::mutex> guard (lock);
            return replies;
        }

    private:
        mutable std::mutex lock;
        std::vector<Bytes> replies;
    };

    // Sends a frame as the link does, one MIDI message for each frame byte. The calls go straight
    // into the device and not through a port, so no output has to be opened.
    void sendFrame (VirtualMidiDevice& device, const juce::uint8* bytes, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
            device.handleMessage (0, BootloaderFrames::encodeFrameByte (bytes[i]));
    }

    // Commands are preceded by a lead-in message, blocks are not. Passing false for withLeadIn
    // gives a frame that is whole in itself but has to be refused.
    void sendCommand (VirtualMidiDevice& device, juce::uint8 code, juce::uint8 parameter, bool withLeadIn = true)
    {
        if (withLeadIn)
            device.handleMessage (0, BootloaderFrames::makeLeadInMessage());

        const auto frame = BootloaderFrames::makeCommandFrame (code, parameter);
        sendFrame (device, frame.data(), frame.size());
    }

    void sendBlock (VirtualMidiDevice& device, juce::uint8 number, const Bytes& image)
    {
        // The offset picks the block out of the whole image: number 1 starts at byte 512.
        const auto frame = BootloaderFrames::makeBlockFrame (number, image.data(), image.size(), (size_t) number * 512);
        sendFrame (device, frame.data(), frame.size());
    }
}

//==============================================================================
class SimulatedBootloaderFrames : public ::testing::Test
{
protected:
    InstalledService installed;
    VirtualMidiService& service = installed.service;
    // The members depend on their order: the service comes from installed, the input is added to
    // the service, and the bootloader is built from both. Moving one up would hand an
    // uninitialised value to the next.
    const int inputId = service.addInput (upgradePortName);
    int restarts = 0;
    // The restart callback only counts, so a test can tell whether and how often the bootloader
    // asked for a restart.
    SimulatedBootloader bootloader { service, inputId, [this] { ++restarts; } };
    ReplyRecorder recorder;
    std::unique_ptr<MidiInputPort> input;

    void SetUp() override
    {
        // openInput takes a position in the list of inputs, not the id from addInput. The fixture
        // adds a single input, so position 0 is the upgrade port.
        input = service.openInput (0, recorder);
        input->start();
    }

    // Closes the input while the recorder it calls still exists.
    void TearDown() override { input.reset(); }

    // Replies arrive on another thread, so the list is complete only after waiting for the
    // delivery.
    std::vector<Bytes> replies()
    {
        service.waitUntilDelivered();
        return recorder.get();
    }
};

TEST_F (SimulatedBootloaderFrames, AnswersEachPhaseAndKeepsTheBlocks)
{
    const auto image = makeImage (1024);

    sendCommand (bootloader, BootloaderFrames::connectCode, 0);
    sendCommand (bootloader, BootloaderFrames::eraseCode, 0x70);
    sendBlock (bootloader, 0, image);
    sendBlock (bootloader, 1, image);
    EXPECT_EQ (restarts, 0);
    sendCommand (bootloader, BootloaderFrames::resetCode, 0);

    // The middle byte tells the phases apart: 0x7F for connect, 0 for erase, 1 for a block and 2
    // for reset. Two blocks therefore give two equal replies.
    EXPECT_EQ (replies(), (std::vector<Bytes> { { 0x9F, 0x7F, 0 }, { 0x9F, 0, 0 }, { 0x9F, 1, 0 }, { 0x9F, 1, 0 }, { 0x9F, 2, 0 } }));
    EXPECT_EQ (bootloader.getImage(), image);
    EXPECT_EQ (restarts, 1);

    const auto counters = bootloader.getCounters();
    EXPECT_EQ (counters.connects, 1);
    EXPECT_EQ (counters.erases, 1);
    EXPECT_EQ (counters.blocksWritten, 2);
    EXPECT_EQ (counters.resets, 1);
    EXPECT_EQ (counters.refusedFrames, 0);
}

TEST_F (SimulatedBootloaderFrames, RefusesDamagedAndOutOfTurnFrames)
{
    const auto image = makeImage (2048);
    // The counter runs on through the test, so each damaged or out-of-turn frame below must raise
    // it by exactly one.
    auto refused = [this] { return bootloader.getCounters().refusedFrames; };

    sendCommand (bootloader, BootloaderFrames::eraseCode, 0x70);   // not connected yet
    EXPECT_EQ (refused(), 1);

    sendCommand (bootloader, BootloaderFrames::connectCode, 0, false);   // no lead-in
    EXPECT_EQ (refused(), 2);

    auto connect = BootloaderFrames::makeCommandFrame (BootloaderFrames::connectCode, 0);
    // Flipping one bit always changes the byte, whatever the checksum is. The lead-in is sent as
    // usual, so the checksum is the only thing wrong.
    connect[16] ^= 1;   // checksum
    bootloader.handleMessage (0, BootloaderFrames::makeLeadInMessage());
    sendFrame (bootloader, connect.data(), connect.size());
    EXPECT_EQ (refused(), 3);

    sendCommand (bootloader, BootloaderFrames::connectCode, 0);
    sendBlock (bootloader, 0, image);   // not erased yet
    EXPECT_EQ (refused(), 4);

    // This erase is accepted. Its parameter differs from the 0x70 of the refused one at the start,
    // so the check of lastEraseParameter can tell them apart.
    sendCommand (bootloader, BootloaderFrames::eraseCode, 0x71);
    sendBlock (bootloader, 1, image);   // out of order
    EXPECT_EQ (refused(), 5);

    auto block = BootloaderFrames::makeBlockFrame (0, image.data(), image.size(), 0);
    block[10] = 0x1C;   // signature
    sendFrame (bootloader, block.data(), block.size());
    EXPECT_EQ (refused(), 6);

    // A data byte that is not a nibble spoils the frame.
    block = BootloaderFrames::makeBlockFrame (0, image.data(), image.size(), 0);
    // 0x10 is the first value above a nibble's range of 0 to 15. The bytes after it are still
    // sent, so the frame keeps its full length and is refused once, as a whole.
    for (size_t i = 0; i < block.size(); ++i)
        bootloader.handleMessage (0, i == 100 ? juce::MidiMessage (0x9F, 0x10, 0x00) : BootloaderFrames::encodeFrameByte (block[i]));
    EXPECT_EQ (refused(), 7);

    // The three refused blocks did not move the bootloader on: it still expects block 0 and takes
    // it.
    sendBlock (bootloader, 0, image);
    EXPECT_EQ (refused(), 7);

    // Three replies for ten frames: a refused frame gets no answer, which the sender can notice
    // only by its time-out.
    EXPECT_EQ (replies(), (std::vector<Bytes> { { 0x9F, 0x7F, 0 }, { 0x9F, 0, 0 }, { 0x9F, 1, 0 } }));
    EXPECT_EQ (bootloader.getImage(), Bytes (image.begin(), image.begin() + 512));
    EXPECT_EQ (bootloader.getCounters().lastEraseParameter, 0x71);
}

TEST_F (SimulatedBootloaderFrames, ResetReturnsToIdleAndAnswersBeforeRestarting)
{
    Faults faults;
    faults.replyLatencyMs = 30;
    bootloader.setFaults (faults);

    sendCommand (bootloader, BootloaderFrames::connectCode, 0);
    sendCommand (bootloader, BootloaderFrames::resetCode, 0);

    // The restart waited for the (late) reset reply.
    EXPECT_EQ (restarts, 1);
    // Reads the recorder directly and does not wait for delivery as replies() does. With 30 ms of
    // latency the reset reply is present here only if the reset call held the restart back until
    // it had gone out.
    EXPECT_EQ (recorder.get(), (std::vector<Bytes> { { 0x9F, 0x7F, 0 }, { 0x9F, 2, 0 } }));

    sendCommand (bootloader, BootloaderFrames::eraseCode, 0x70);   // a restarted unit needs a new connect
    EXPECT_EQ (bootloader.getCounters().refusedFrames, 1);
}

TEST_F (SimulatedBootloaderFrames, IgnoresOtherMessages)
{
    // Frame bytes travel as note-ons on channel 16 (status 0x9F). This message has the right kind
    // on the wrong channel, the next one the right channel with the wrong kind, and the last is a
    // SysEx.
    bootloader.handleMessage (0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    bootloader.handleMessage (0, juce::MidiMessage::controllerEvent (16, 7, 100));
    const juce::uint8 sysex[] = { 0xF0, 0x1D, 0x03, 0x00, 0x55, 0x55, 0x7F, 0xF7 };
    bootloader.handleMessage (0, juce::MidiMessage (sysex, (int) sizeof (sysex)));

    sendCommand (bootloader, BootloaderFrames::connectCode, 0);

    EXPECT_EQ (replies(), (std::vector<Bytes> { { 0x9F, 0x7F, 0 } }));
    EXPECT_EQ (bootloader.getCounters().refusedFrames, 0);
}

//==============================================================================
class BootloaderEndToEnd : public FlashingFixture
{
protected:
    UpgradePorts ports { service };
    std::unique_ptr<MidiInputHandler> link;

    // Replaces the link of an earlier call. The old handler is destroyed by the assignment, before
    // the new one opens the devices. The returned reference is valid until the next call.
    MidiInputHandler& openLink (const Bytes& image, double sliceMs = 1.0)
    {
        link = std::make_unique<MidiInputHandler> (owner);
        auto timings = quickTimings();
        timings.sliceMs = sliceMs;
        link->setTimings (timings);
        link->openDevices (upgradePortName);
        link->loadFirmware (writeImage (folder, "image.bin", image));
        return *link;
    }
};

TEST_F (BootloaderEndToEnd, HeldImageEqualsTheFilePaddedWithErasedFlash)
{
    // The sizes give one full block, two blocks with 24 bytes of padding, and 124 blocks with a
    // single byte of padding (124 * 512 = 63488). The same bootloader takes all three in turn, so
    // each run must replace the image before it.
    for (size_t size : { (size_t) 512, (size_t) 1000, (size_t) 63487 })
    {
        const auto image = makeImage (size, (juce::uint32) size);
        auto& handler = openLink (image);

        ASSERT_TRUE (handler.flashFirmware().wasOk()) << size;

        auto expected = image;
        expected.resize ((size_t) BootloaderFrames::countBlocks (size) * 512, 0xFF);
        EXPECT_EQ (ports.bootloader.getImage(), expected) << size;
        EXPECT_EQ (ports.bootloader.getCounters().refusedFrames, 0) << size;
    }
}

namespace
{
    struct FaultCase
    {
        const char* name;
        Faults faults;
        // The expected error message; empty means that the run succeeds.
        const char* text;
        // Counts blocks the device stored, answered or not. Silent block 2 gives 3, because blocks
        // 0 to 2 were written and only the last reply is missing; corrupt block 1 gives 1, because
        // that block is refused.
        int blocksWritten;
        double sliceMs = 1.0;
        size_t imageSize = 2000;   // four blocks
    };

    // gtest finds this by argument-dependent lookup and prints the case's name instead of its raw
    // bytes.
    void PrintTo (const FaultCase& c, std::ostream* os) { *os << c.name; }

    template <typename Change>
    Faults withFaults (Change change)
    {
        Faults f;
        change (f);
        return f;
    }

    const char* const powerOffText = "Your firmware has been upgraded! Power off your unit and wait for 5 seconds, then turn back on for changes to take effect";

    // The delays lie on both sides of the time-outs: an erase reply after 600 ms is too late, a
    // connect reply after 60 ms is not. In the last case one wait is 180 * 2 = 360 ms, so a reply
    // after 540 ms falls into the second, which ends at 720 ms.
    const FaultCase faultCases[] = {
        { "SilentConnect", withFaults ([] (Faults& f) { f.silentConnect = true; }), "Could not connect to hardware", 0 },
        { "SilentErase", withFaults ([] (Faults& f) { f.silentErase = true; }), "Could not erase existing firmware", 0 },
        { "SilentBlock2", withFaults ([] (Faults& f) { f.silentBlock = 2; }), "Could not write new firmware", 3 },
        { "CorruptBlock1", withFaults ([] (Faults& f) { f.corruptBlock = 1; }), "Could not write new firmware", 1 },
        { "PowerCycleReset", withFaults ([] (Faults& f) { f.powerCycleReset = true; }), powerOffText, 4 },
        { "SilentReset", withFaults ([] (Faults& f) { f.silentReset = true; }), "", 4 },
        { "Latency3ms", withFaults ([] (Faults& f) { f.replyLatencyMs = 3; }), "", 4 },
        { "EraseAnsweredTooLate", withFaults ([] (Faults& f) { f.delayedPhase = Phase::erase; f.phaseDelayMs = 600; }), "Could not erase existing firmware", 0 },
        { "ConnectAnsweredLateInTime", withFaults ([] (Faults& f) { f.delayedPhase = Phase::connect; f.phaseDelayMs = 60; }), "", 4 },
        // Longer than one block wait (180 slices of 2 ms), shorter than two.
        { "BlockAnsweredInTheSecondWait", withFaults ([] (Faults& f) { f.delayedPhase = Phase::block; f.phaseDelayMs = 540; }), "", 1, 2.0, 512 },
    };
}

class BootloaderFaults : public BootloaderEndToEnd,
                         public ::testing::WithParamInterface<FaultCase>
{
};

TEST_P (BootloaderFaults, GiveTheirTextAndLeaveNoMarks)
{
    const auto& c = GetParam();
    ports.bootloader.setFaults (c.faults);
    auto& handler = openLink (makeImage (c.imageSize), c.sliceMs);

    EXPECT_EQ (handler.flashFirmware().getErrorMessage(), juce::String (c.text));
    // Holds after failures too, including the run whose erase reply comes after its time-out.
    EXPECT_FALSE (handler.getReplyMarks().any());

    const auto counters = ports.bootloader.getCounters();
    EXPECT_EQ (counters.blocksWritten, c.blocksWritten);
    // A negative corruptBlock means the fault is off, as 0 is a valid block number. The silent
    // faults accept the frame and keep back the reply, so they refuse nothing.
    EXPECT_EQ (counters.refusedFrames, c.faults.corruptBlock >= 0 ? 1 : 0);
    EXPECT_TRUE (handler.isOpen());   // the caller closes the devices
}

// gtest accepts letters, digits and underscores in these names and wants them unique, which new
// rows in faultCases must respect.
INSTANTIATE_TEST_SUITE_P (BootloaderFaultSwitches, BootloaderFaults, ::testing::ValuesIn (faultCases),
                          [] (const auto& info) { return std::string (info.param.name); });
