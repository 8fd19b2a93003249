// The flashing engine: frame layouts on the wire, reply decoding, the upgrade link's
// port and image handling, and the flashing run against a simulated bootloader.
#include "FlashingHarness.h"

#include <flashing/BootloaderFrames.h>
#include <flashing/BootloaderReply.h>
#include <flashing/EraseParameters.h>
#include <flashing/FlashPacing.h>

#include <gtest/gtest.h>

using namespace zelmo;
using namespace zelmo::sim;
using namespace flashing_test;
using namespace orvex;
using Bytes = std::vector<juce::uint8>;

namespace
{
    const juce::String powerOffText { "Your firmware has been upgraded! Power off your unit and wait for 5 seconds, then turn back on for changes to take effect" };

    // Stops at the end of the list, so a run that sent too little shows up as a mismatch and not
    // as a read past the end.
    Bytes messageBytes (const std::vector<juce::MidiMessage>& messages, size_t first, size_t count)
    {
        Bytes out;

        for (size_t i = first; i < first + count && i < messages.size(); ++i)
        {
            const auto b = bytesOf (messages[i]);
            out.insert (out.end(), b.begin(), b.end());
        }

        return out;
    }

    // The expected encoding, built apart from the link's own: each byte travels as one note-on for
    // channel 16, high half first, because MIDI data bytes have seven bits. 0x2B becomes 9F 02 0B.
    Bytes wireOf (const Bytes& frame)
    {
        Bytes out;

        for (auto b : frame)
            out.insert (out.end(), { 0x9F, (juce::uint8) (b >> 4), (juce::uint8) (b & 0x0F) });

        return out;
    }

    Bytes withPreamble (std::initializer_list<juce::uint8> rest)
    {
        // The round brackets matter: they ask for ten bytes of 0x55, where braces would make a
        // vector of the two bytes 10 and 0x55.
        Bytes frame (10, 0x55);
        frame.insert (frame.end(), rest);
        return frame;
    }

    /** Decodes the wire back into bytes, checking the encoding on the way. */
    Bytes decodeWire (const std::vector<juce::MidiMessage>& messages, size_t first, size_t count)
    {
        // Unlike messageBytes this does not check the range: first + count must not exceed the
        // number of messages.
        Bytes out;

        for (size_t i = first; i < first + count; ++i)
        {
            const auto* d = messages[i].getRawData();
            EXPECT_EQ (messages[i].getRawDataSize(), 3);
            EXPECT_EQ (d[0], 0x9F);
            EXPECT_LE (d[1], 0x0F);
            EXPECT_LE (d[2], 0x0F);
            out.push_back ((juce::uint8) ((d[1] << 4) | d[2]));
        }

        return out;
    }
}

//==============================================================================
TEST (FlashingFrames, CommandFramesMatchTheFixedBytes)
{
    using namespace BootloaderFrames;

    // A command frame has 17 bytes: ten of 0x55, four fixed ones, the code, the parameter and a
    // checksum, which is the low byte of the sum of the 16 before it. For connect, 10 * 0x55 = 850
    // and 0x1D + 0x03 + 0x00 + 0x49 + 0x7F + 0x00 = 232 make 1082, and 1082 mod 256 is 58, or
    // 0x3A.
    const struct { juce::uint8 code, parameter; Bytes expected; } cases[] = {
        { connectCode, 0x00, withPreamble ({ 0x1D, 0x03, 0x00, 0x49, 0x7F, 0x00, 0x3A }) },
        { resetCode, 0x00, withPreamble ({ 0x1D, 0x03, 0x00, 0x49, 0x02, 0x00, 0xBD }) },
        { eraseCode, 0x70, withPreamble ({ 0x1D, 0x03, 0x00, 0x49, 0x00, 0x70, 0x2B }) },
        { eraseCode, 0x71, withPreamble ({ 0x1D, 0x03, 0x00, 0x49, 0x00, 0x71, 0x2C }) },
    };

    for (const auto& c : cases)
    {
        const auto frame = makeCommandFrame (c.code, c.parameter);
        EXPECT_EQ (Bytes (frame.begin(), frame.end()), c.expected) << "code " << (int) c.code;
    }
}

TEST (FlashingFrames, BlockChecksumOfEqualBytesIsBCPlusBlockNumber)
{
    // 512 equal bytes add up to a multiple of 256 and drop out of the checksum. The header is
    // left: 850 + 105 + 1 = 956, whose low byte is 0xBC, plus the block number.
    for (int value : { 0x00, 0x37, 0xFF })
    {
        // 0xBC + 67 is 255, the last sum that fits a byte; 0xBC + 123 is 311 and wraps to 55, so
        // both sides of the overflow are covered.
        for (int blockNumber : { 0, 1, 2, 67, 123 })
        {
            const Bytes image ((size_t) (blockNumber + 1) * 512, (juce::uint8) value);
            const auto frame = BootloaderFrames::makeBlockFrame ((juce::uint8) blockNumber, image.data(), image.size(), (size_t) blockNumber * 512);

            // Byte 529 is the last of the 530 in a block frame: 17 of header, 512 of data, then
            // the checksum over the 529 before it.
            EXPECT_EQ (frame[529], (juce::uint8) (0xBC + blockNumber)) << "value " << value << ", block " << blockNumber;
            EXPECT_EQ (frame[529], BootloaderFrames::checksum (frame.data(), 529));
        }
    }
}

TEST (FlashingFrames, ShortLastBlockIsPaddedWithErasedFlash)
{
    const auto image = makeImage (1000);
    // Offset 512 leaves 1000 - 512 = 488 image bytes for this block; the other 24 are filled with
    // 0xFF and count in the checksum.
    const auto frame = BootloaderFrames::makeBlockFrame (1, image.data(), image.size(), 512);

    EXPECT_TRUE (std::equal (image.begin() + 512, image.end(), frame.begin() + 17));
    EXPECT_TRUE (std::all_of (frame.begin() + 17 + 488, frame.begin() + 529, [] (auto b) { return b == 0xFF; }));
    EXPECT_EQ (frame[529], BootloaderFrames::checksum (frame.data(), 529));
}

TEST (FlashingFrames, ImageSizeLimitsAndBlockCounts)
{
    // countBlocks rounds up even for sizes that isValidImageSize refuses, so 511 gives 1 block.
    // 63487 = 123 * 512 + 511 needs 124 blocks; 63488 = 124 * 512 would need as many but is one
    // byte over the limit.
    const struct { size_t size; bool valid; int blocks; } cases[] = {
        { 0, false, 0 }, { 511, false, 1 }, { 512, true, 1 }, { 513, true, 2 },
        { 1000, true, 2 }, { 63487, true, 124 }, { 63488, false, 124 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (BootloaderFrames::isValidImageSize (c.size), c.valid) << c.size;
        EXPECT_EQ (BootloaderFrames::countBlocks (c.size), c.blocks) << c.size;
    }
}

TEST (FlashingFrames, EraseParameterTable)
{
    for (int id = -5; id < 260; ++id)
    {
        const auto alternate = id == 94 || id == 130 || id == 182 || id == 183;
        EXPECT_EQ (getEraseParameter (id), alternate ? 0x71 : 0x70) << "product " << id;
    }

    EXPECT_EQ (getEraseParameter (2000), 0x70);   // "no product"
}

TEST (FlashingFrames, PacingOnlyOnWindows10AndLater)
{
    using S = juce::SystemStats;

    const struct { S::OperatingSystemType type; bool paced; } cases[] = {
        { S::WinXP, false }, { S::Windows7, false }, { S::Windows8_0, false }, { S::Windows8_1, false },
        { S::Windows10, true }, { S::Windows11, true },
        { S::Linux, false }, { S::MacOSX_10_15, false }, { S::MacOS_13, false }, { S::UnknownOS, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isPacingWanted (c.type), c.paced) << std::hex << (int) c.type;

    MessagePacer paced (true), unpaced (false);
    juce::String pauses;

    for (int i = 0; i < 7; ++i)
    {
        pauses << (paced.countMessage() ? "P" : ".");
        EXPECT_FALSE (unpaced.countMessage());
    }

    // A pause is asked for at every second message, starting with the second, so seven messages
    // give three pauses.
    EXPECT_EQ (pauses, ".P.P.P.");
}

TEST (FlashingFrames, TheLinkPacesWhereTheSystemWantsIt)
{
    RecordingOwner owner;
    // No port is opened: the link settles its pacing when it is built, from the system it runs on.
    // setPacing can change it later, as the paced run below does.
    const orvex::MidiInputHandler link (owner);
    const auto system = juce::SystemStats::getOperatingSystemType();
    EXPECT_EQ (link.isPacing(), isPacingWanted (system));

   #if JUCE_WINDOWS
    // Wine reports Windows 10, as do the Windows versions still in use: the paced path runs.
    EXPECT_TRUE (link.isPacing()) << std::hex << (int) system;
   #else
    EXPECT_FALSE (link.isPacing());
   #endif
}

//==============================================================================
TEST (FlashingReplies, DecodingTable)
{
    using R = BootloaderReply;

    // A last byte of 0x7F means power cycle whatever the code, so 9F 7F 7F does not acknowledge a
    // connect. Otherwise the middle byte decides alone, as 9F 01 05 and 9F 02 40 show. The status
    // must be 0x9F, so other channels and message kinds are ignored, as is a sysex that merely
    // contains the bytes of a reply.
    const struct { Bytes message; R expected; } cases[] = {
        { { 0x9F, 0x7F, 0x7F }, R::powerCycle },
        { { 0x9F, 0x02, 0x7F }, R::powerCycle },
        { { 0x9F, 0x00, 0x7F }, R::powerCycle },
        { { 0x9F, 0x7F, 0x00 }, R::connectAcknowledged },
        { { 0x9F, 0x00, 0x00 }, R::eraseAcknowledged },
        { { 0x9F, 0x01, 0x05 }, R::blockAcknowledged },
        { { 0x9F, 0x02, 0x40 }, R::resetAcknowledged },
        { { 0x9F, 0x03, 0x00 }, R::none },
        { { 0x9F, 0x7E, 0x00 }, R::none },
        { { 0x8F, 0x01, 0x00 }, R::none },
        { { 0x9E, 0x01, 0x00 }, R::none },
        { { 0x90, 0x01, 0x00 }, R::none },
        { { 0xBF, 0x7F, 0x00 }, R::none },
        { { 0xCF, 0x01 }, R::none },
        { { 0xF0, 0x9F, 0x01, 0x00, 0xF7 }, R::none },
    };

    for (const auto& c : cases)
    {
        const juce::MidiMessage message (c.message.data(), (int) c.message.size());
        EXPECT_EQ (decodeBootloaderReply (message), c.expected) << juce::String::toHexString (c.message.data(), (int) c.message.size());
    }
}

TEST (FlashingReplies, LinkSetsOnlyTheMarkOfEachReplyAndClearsThemAll)
{
    RecordingOwner owner;
    MidiInputHandler link (owner);
    using Marks = MidiInputHandler::ReplyMarks;

    // The five flags follow the order of the members of ReplyMarks: reset, block, erase, connect,
    // power cycle.
    const struct { Bytes message; Marks expected; } cases[] = {
        { { 0x9F, 0x7F, 0x7F }, { false, false, false, false, true } },
        { { 0x9F, 0x7F, 0x00 }, { false, false, false, true, false } },
        { { 0x9F, 0x00, 0x01 }, { false, false, true, false, false } },
        { { 0x9F, 0x01, 0x05 }, { false, true, false, false, false } },
        { { 0x9F, 0x02, 0x00 }, { true, false, false, false, false } },
        { { 0x9F, 0x03, 0x00 }, { false, false, false, false, false } },
        { { 0x9E, 0x7F, 0x00 }, { false, false, false, false, false } },
        { { 0xF0, 0x9F, 0x7F, 0x00, 0xF7 }, { false, false, false, false, false } },
    };

    for (const auto& c : cases)
    {
        // One link serves all the cases and marks stay set until cleared, so without this a case
        // would see the replies of those before it.
        link.clearReplyMarks();
        // Called directly in place of a MIDI input, so no port has to be open for this test.
        link.handleIncomingMidiMessage (nullptr, juce::MidiMessage (c.message.data(), (int) c.message.size()));
        const auto marks = link.getReplyMarks();
        const auto text = juce::String::toHexString (c.message.data(), (int) c.message.size());

        EXPECT_EQ (marks.resetAcknowledged, c.expected.resetAcknowledged) << text;
        EXPECT_EQ (marks.blockAcknowledged, c.expected.blockAcknowledged) << text;
        EXPECT_EQ (marks.eraseAcknowledged, c.expected.eraseAcknowledged) << text;
        EXPECT_EQ (marks.connectAcknowledged, c.expected.connectAcknowledged) << text;
        EXPECT_EQ (marks.powerCycleReply, c.expected.powerCycleReply) << text;
    }

    // Marks accumulate until cleared.
    for (auto code : { 0x7F, 0x00, 0x01, 0x02 })
        link.handleIncomingMidiMessage (nullptr, juce::MidiMessage (0x9F, code, 0));

    // 0x10 is none of the four codes sent above, so this message adds the power cycle mark by its
    // last byte alone.
    link.handleIncomingMidiMessage (nullptr, juce::MidiMessage (0x9F, 0x10, 0x7F));
    const auto all = link.getReplyMarks();
    EXPECT_TRUE (all.resetAcknowledged && all.blockAcknowledged && all.eraseAcknowledged && all.connectAcknowledged && all.powerCycleReply);

    link.clearReplyMarks();
    EXPECT_FALSE (link.getReplyMarks().any());
}

//==============================================================================
class FlashingLink : public FlashingFixture
{
};

TEST_F (FlashingLink, OpensBothSidesByExactName)
{
    // Decoys come ahead of the right ports: a match by prefix would take this input, and a match
    // that ignores case would take the lower-case output.
    service.addInput ("Orvex firmware upgrade 2");
    const auto input = service.addInput (upgradePortName);
    const auto lowerOutput = service.addOutput ("orvex firmware upgrade");
    const auto output = service.addOutput (upgradePortName);
    const auto secondOutput = service.addOutput (upgradePortName);

    MidiInputHandler link (owner);
    link.openDevices (upgradePortName);

    EXPECT_TRUE (link.isOpen());
    EXPECT_EQ (service.getNumOpenHandles (input), 1);
    EXPECT_EQ (service.getNumOpenHandles (output), 1);
    EXPECT_EQ (service.getNumOpenHandles (secondOutput), 0);   // the first equal name wins
    EXPECT_EQ (service.getNumOpenHandles (lowerOutput), 0);

    link.closeDevices();
    EXPECT_FALSE (link.isOpen());
    EXPECT_EQ (service.getNumOpenHandles (input), 0);
    EXPECT_EQ (service.getNumOpenHandles (output), 0);

    link.openDevices ("ORVEX FIRMWARE UPGRADE");
    EXPECT_FALSE (link.hasInput());
    EXPECT_FALSE (link.hasOutput());
}

TEST_F (FlashingLink, OutputOnlyNameLeavesTheOutputOpenUntilReplaced)
{
    const auto lonelyOutput = service.addOutput ("Output only");
    const auto input = service.addInput (upgradePortName);
    const auto output = service.addOutput (upgradePortName);

    MidiInputHandler link (owner);
    // isOpen asks for both sides, hasInput and hasOutput for one each. A name that exists just as
    // an output leaves the link half open.
    link.openDevices ("Output only");

    EXPECT_FALSE (link.isOpen());
    EXPECT_FALSE (link.hasInput());
    EXPECT_TRUE (link.hasOutput());

    link.closeDevices();   // no input: nothing is released
    EXPECT_TRUE (link.hasOutput());
    EXPECT_EQ (service.getNumOpenHandles (lonelyOutput), 1);

    link.openDevices (upgradePortName);
    EXPECT_TRUE (link.isOpen());
    // Opening another name releases the output held so far, which closeDevices had left open.
    EXPECT_EQ (service.getNumOpenHandles (lonelyOutput), 0);
    EXPECT_EQ (service.getNumOpenHandles (input), 1);
    EXPECT_EQ (service.getNumOpenHandles (output), 1);
}

TEST_F (FlashingLink, RefusedPortLeavesThatSideEmpty)
{
    const auto input = service.addInput (upgradePortName);
    service.addOutput (upgradePortName);
    // Has to be set before openDevices. The refusal of one side does not keep the other from
    // opening.
    service.setOpenRefused (input, true);

    MidiInputHandler link (owner);
    link.openDevices (upgradePortName);

    EXPECT_FALSE (link.isOpen());
    EXPECT_FALSE (link.hasInput());
    EXPECT_TRUE (link.hasOutput());
}

TEST_F (FlashingLink, LoadFirmwareKeepsTheWholeFileAndAZeroAfterIt)
{
    MidiInputHandler link (owner);
    const auto bytes = makeImage (1000);
    const auto file = writeImage (folder, "vlarno.bin", bytes);

    link.loadFirmware (file);
    ASSERT_EQ (link.getFirmwareSize(), 1000u);
    EXPECT_TRUE (std::equal (bytes.begin(), bytes.end(), link.getFirmwareData()));
    // Index 1000 is one past the image: the link keeps a zero there that getFirmwareSize does not
    // count.
    EXPECT_EQ (link.getFirmwareData()[1000], 0);
    EXPECT_EQ (link.getFirmwareFile(), file);

    const auto missing = folder.getChildFile ("missing.bin");
    // A load that fails drops the image loaded before but takes on the new file name, so a later
    // run cannot flash the old bytes under the new name.
    link.loadFirmware (missing);
    EXPECT_EQ (link.getFirmwareSize(), 0u);
    EXPECT_EQ (link.getFirmwareFile(), missing);

    link.loadFirmware (writeImage (folder, "empty.bin", {}));
    EXPECT_EQ (link.getFirmwareSize(), 0u);

    // Nothing near an image: not read at all, and refused by the run like an unreadable file.
    const auto huge = folder.getChildFile ("huge.bin");
    {
        // Moving to 16 MiB and writing one byte makes a file of 16777217 bytes. The inner scope
        // closes the stream, so the byte is written out before the load.
        juce::FileOutputStream out (huge);
        ASSERT_TRUE (out.openedOk());
        out.setPosition (16 * 1024 * 1024);
        out.writeByte (1);
    }
    link.loadFirmware (huge);
    EXPECT_EQ (link.getFirmwareSize(), 0u);
}

TEST_F (FlashingLink, ProductIdIsCopiedAtCreation)
{
    // The later change must not reach the link, since the id picks the erase parameter: 94 calls
    // for 0x71, 26 for 0x70.
    owner.productId = 94;
    MidiInputHandler link (owner);
    owner.productId = 26;

    EXPECT_EQ (link.getProductId(), 94);
}

//==============================================================================
class FlashingRun : public FlashingFixture
{
protected:
    // Built after the base fixture has installed the service and destroyed before it is removed.
    // The link is declared below, so it is gone before the ports it holds open.
    UpgradePorts ports { service };
    std::unique_ptr<MidiInputHandler> link;

    // Each call replaces the link, so a reference from an earlier call is dead afterwards. The old
    // link is destroyed before the ports are opened again. The new one takes the product id from
    // owner here, so a test must set that first.
    MidiInputHandler& openLink (const Bytes& image)
    {
        link = std::make_unique<MidiInputHandler> (owner);
        link->setTimings (quickTimings());
        link->openDevices (upgradePortName);
        EXPECT_TRUE (link->isOpen());
        link->loadFirmware (writeImage (folder, "image.bin", image));
        return *link;
    }

    void setFaults (const SimulatedBootloader::Faults& faults) { ports.bootloader.setFaults (faults); }
    // A copy of everything sent since the test began, not since the last run. Tests with several
    // runs note the size first and count from there.
    std::vector<juce::MidiMessage> wire() const { return ports.wire.getMessages(); }
};

TEST_F (FlashingRun, MissingPortsAreRefusedFirst)
{
    const struct { bool input, output; const char* text; } cases[] = {
        { false, false, "No MIDI input device is open" },
        { false, true, "No MIDI input device is open" },
        { true, false, "No MIDI output device is open" },
    };

    const auto inputOnly = service.addInput ("Input only");
    const auto outputOnly = service.addOutput ("Output only");
    juce::ignoreUnused (inputOnly, outputOnly);

    for (const auto& c : cases)
    {
        MidiInputHandler handler (owner);
        // The image is valid, so that the ports are the one reason for the refusal.
        handler.loadFirmware (writeImage (folder, "a.bin", makeImage (512)));
        handler.openDevices (c.input ? "Input only" : (c.output ? "Output only" : "nothing"));

        const auto result = handler.flashFirmware();
        EXPECT_EQ (result.getErrorMessage(), c.text);
        handler.openDevices ("nothing");
    }

    EXPECT_TRUE (wire().empty());
    EXPECT_TRUE (owner.statuses.isEmpty());
}

TEST_F (FlashingRun, BadImageSizesAreRefusedBeforeAnythingIsSent)
{
    for (size_t size : { (size_t) 0, (size_t) 511, (size_t) 63488, (size_t) 70000 })
    {
        auto& handler = openLink (makeImage (size));
        // Leaves a connect mark behind before the run. A run that is refused must clear it as
        // well, or it could pass for an answer later.
        handler.handleIncomingMidiMessage (nullptr, juce::MidiMessage (0x9F, 0x7F, 0x00));

        EXPECT_EQ (handler.flashFirmware().getErrorMessage(), "Firmware Error!") << size;
        EXPECT_FALSE (handler.getReplyMarks().any()) << size;
    }

    EXPECT_TRUE (wire().empty());
    EXPECT_TRUE (owner.progress.empty());
    EXPECT_TRUE (owner.statuses.isEmpty());
}

TEST_F (FlashingRun, WireCarriesLeadInsCommandFramesAndNumberedBlocks)
{
    const auto image = makeImage (1024);
    auto& handler = openLink (image);

    ASSERT_TRUE (handler.flashFirmware().wasOk());
    const auto messages = wire();
    const auto leadIn = Bytes { 0x8F, 0x7F, 0x7F };

    // lead-in + connect, lead-in + erase, two blocks, lead-in + reset
    ASSERT_EQ (messages.size(), 18u + 18u + 530u + 530u + 18u);

    // Each command takes 18 messages, one lead-in and 17 for the frame; a block takes 530 without
    // a lead-in. The parts therefore start at 0 (connect), 18 (erase), 36 and 566 (blocks) and
    // 1096 (reset). The indexing below relies on the total of 1114 asserted above.
    EXPECT_EQ (bytesOf (messages[0]), leadIn);
    const Bytes connectWire { 0x9F, 5, 5, 0x9F, 5, 5, 0x9F, 5, 5, 0x9F, 5, 5, 0x9F, 5, 5,
                              0x9F, 5, 5, 0x9F, 5, 5, 0x9F, 5, 5, 0x9F, 5, 5, 0x9F, 5, 5,
                              0x9F, 0x01, 0x0D, 0x9F, 0x00, 0x03, 0x9F, 0x00, 0x00, 0x9F, 0x04, 0x09,
                              0x9F, 0x07, 0x0F, 0x9F, 0x00, 0x00, 0x9F, 0x03, 0x0A };
    EXPECT_EQ (messageBytes (messages, 1, 17), connectWire);

    EXPECT_EQ (bytesOf (messages[18]), leadIn);
    EXPECT_EQ (messageBytes (messages, 19, 17), wireOf (withPreamble ({ 0x1D, 0x03, 0x00, 0x49, 0x00, 0x70, 0x2B })));

    for (int block = 0; block < 2; ++block)
    {
        const auto frame = decodeWire (messages, 36 + (size_t) block * 530, 530);
        // Byte 14 is the block code 0x01, byte 15 the block number, and byte 16 is 0, where a
        // command frame has its checksum.
        EXPECT_EQ (Bytes (frame.begin(), frame.begin() + 17), withPreamble ({ 0x1D, 0x03, 0x00, 0x49, 0x01, (juce::uint8) block, 0x00 }));
        EXPECT_TRUE (std::equal (frame.begin() + 17, frame.begin() + 529, image.begin() + block * 512));
        EXPECT_EQ (frame[529], BootloaderFrames::checksum (frame.data(), 529));
    }

    EXPECT_EQ (bytesOf (messages[1096]), leadIn);
    EXPECT_EQ (messageBytes (messages, 1097, 17), wireOf (withPreamble ({ 0x1D, 0x03, 0x00, 0x49, 0x02, 0x00, 0xBD })));
}

TEST_F (FlashingRun, EraseParameterFollowsTheProduct)
{
    for (int id : { 94, 130, 182, 183, 81, 0, 199, 200, -1 })
    {
        // Set before openLink, because the link copies the id when it is created.
        owner.productId = id;
        auto& handler = openLink (makeImage (512));
        const auto before = wire().size();

        ASSERT_TRUE (handler.flashFirmware().wasOk()) << id;
        const auto messages = wire();
        // 18 messages of connect and the erase lead-in make 19; then 14 bytes of preamble and
        // fixed header are skipped. Code, parameter and checksum are left: 00 71 2C for the
        // alternate ids, 00 70 2B for the others.
        const auto tail = messageBytes (messages, before + 19 + 14, 3);
        const auto alternate = id == 94 || id == 130 || id == 182 || id == 183;

        EXPECT_EQ (tail, alternate ? Bytes ({ 0x9F, 0, 0, 0x9F, 7, 1, 0x9F, 2, 0x0C }) : Bytes ({ 0x9F, 0, 0, 0x9F, 7, 0, 0x9F, 2, 0x0B })) << id;
        EXPECT_EQ (ports.bootloader.getCounters().lastEraseParameter, alternate ? 0x71 : 0x70) << id;
    }
}

TEST_F (FlashingRun, ProgressAndStatusOfOneBlock)
{
    auto& handler = openLink (makeImage (512));

    ASSERT_TRUE (handler.flashFirmware().wasOk());
    // The total is the image size plus 3, here 512 + 3 = 515. The reports 0, 1 and 2 come first,
    // then the image bytes done so far; even the last report stays below the total.
    EXPECT_EQ (owner.progress, (std::vector<std::pair<int, int>> { { 0, 515 }, { 1, 515 }, { 2, 515 }, { 512, 515 } }));
    EXPECT_EQ (owner.statuses, juce::StringArray ({ "Connecting...", "Erasing...", "Installing...", "Resetting..." }));
    EXPECT_FALSE (handler.getReplyMarks().any());
}

TEST_F (FlashingRun, PaddedImageReportsItsOwnSizeLast)
{
    auto& handler = openLink (makeImage (1000));

    ASSERT_TRUE (handler.flashFirmware().wasOk());
    // The last value is 1000 and not 1024: padding is sent but not counted as progress.
    EXPECT_EQ (owner.progress, (std::vector<std::pair<int, int>> { { 0, 1003 }, { 1, 1003 }, { 2, 1003 }, { 512, 1003 }, { 1000, 1003 } }));

    const auto messages = wire();
    const auto lastBlock = decodeWire (messages, 36 + 530, 530);
    EXPECT_TRUE (std::all_of (lastBlock.begin() + 17 + 488, lastBlock.begin() + 529, [] (auto b) { return b == 0xFF; }));
}

TEST_F (FlashingRun, LargestImageIs124BlocksNumbered0To123)
{
    const auto image = makeImage (63487);
    auto& handler = openLink (image);

    ASSERT_TRUE (handler.flashFirmware().wasOk());

    const auto messages = wire();
    // The three commands take 54 messages and the blocks 124 * 530 = 65720. Within a block, byte
    // 15 is the block number, which the loop below reads.
    ASSERT_EQ (messages.size(), 18u * 3 + 124u * 530);

    for (size_t block = 0; block < 124; ++block)
        EXPECT_EQ (decodeWire (messages, 36 + block * 530 + 15, 1)[0], block);

    EXPECT_EQ (owner.progress.size(), 3u + 124u);
    EXPECT_EQ (owner.progress.back(), std::make_pair (63487, 63490));
}

TEST_F (FlashingRun, PacedRunStillDeliversEveryByte)
{
    const auto image = makeImage (512);
    auto& handler = openLink (image);
    // Set by hand, because the link paces by itself just on Windows 10 and later, and elsewhere
    // this path would not be run.
    handler.setPacing (true);

    ASSERT_TRUE (handler.flashFirmware().wasOk());

    auto expected = image;
    EXPECT_EQ (ports.bootloader.getImage(), expected);
}

TEST_F (FlashingRun, PowerCycleReplyDoesNotAcknowledgeConnect)
{
    SimulatedBootloader::Faults faults;
    // The simulated device stays silent on connect, so the link's one reply is the one sent below.
    // 9F 7F 7F carries the connect code, yet it counts as a power cycle.
    faults.silentConnect = true;
    setFaults (faults);

    // The connect frame's last byte is the 18th message.
    ports.wire.respond = [this] (size_t index, const juce::MidiMessage&)
    {
        if (index == 17)
            service.sendToInput (ports.inputId, juce::MidiMessage (0x9F, 0x7F, 0x7F));
    };

    auto& handler = openLink (makeImage (512));
    EXPECT_EQ (handler.flashFirmware().getErrorMessage(), "Could not connect to hardware");
    EXPECT_FALSE (handler.getReplyMarks().any());
    EXPECT_EQ (ports.bootloader.getCounters().erases, 0);
}

TEST_F (FlashingRun, ConnectReplyDuringTheSendEndsTheWaitWithoutASlice)
{
    SimulatedBootloader::Faults faults;
    faults.silentConnect = true;
    // With no answer to erase the run has to wait there until it times out, which gives the posted
    // call its turn.
    faults.silentErase = true;
    setFaults (faults);

    // Answered while the frame is still going out, and delivered before the send goes on.
    ports.wire.respond = [this] (size_t index, const juce::MidiMessage&)
    {
        if (index == 1)
        {
            service.sendToInput (ports.inputId, juce::MidiMessage (0x9F, 0x7F, 0x00));
            // Makes sure that the mark is set before the next byte leaves, so the answer is there
            // before the wait for it begins.
            service.waitUntilDelivered();
        }
    };

    // loopTurnedBeforeErase starts as true so that the check also fails if "Erasing..." is not
    // reported at all. The posted call runs when a wait turns the message loop, so loopTurned
    // still false at "Erasing..." means that the connect wait ended at once.
    bool loopTurned = false, loopTurnedBeforeErase = true;
    juce::MessageManager::callAsync ([&] { loopTurned = true; });
    owner.onStatus = [&] (const juce::String& text)
    {
        if (text == "Erasing...")
            loopTurnedBeforeErase = loopTurned;
    };

    auto& handler = openLink (makeImage (512));
    EXPECT_EQ (handler.flashFirmware().getErrorMessage(), "Could not erase existing firmware");
    EXPECT_FALSE (loopTurnedBeforeErase);
    EXPECT_TRUE (loopTurned);   // the erase wait kept the loop turning
}

TEST_F (FlashingRun, RunKeepsItsPortsAndImageWhileTheLoopTurns)
{
    SimulatedBootloader::Faults faults;
    faults.replyLatencyMs = 5;   // so the connect wait surely turns the loop
    setFaults (faults);

    const auto image = makeImage (1024);
    auto& handler = openLink (image);
    // 600 bytes is a valid size, so if the load took effect during the run, the image check at the
    // end would show it.
    const auto other = writeImage (folder, "other.bin", makeImage (600, 3));
    auto secondRun = juce::Result::ok();

    // What a careless caller might do from a click or a timer while the run waits.
    juce::MessageManager::callAsync ([&]
    {
        handler.closeDevices();
        handler.openDevices ("nothing");
        handler.loadFirmware (other);
        // This call comes from within the outer flashFirmware, which is still waiting further up
        // the stack. It has to fail without starting a run of its own: one connect is counted at
        // the end.
        secondRun = handler.flashFirmware();
    });

    EXPECT_TRUE (handler.flashFirmware().wasOk());
    EXPECT_TRUE (secondRun.failed());
    EXPECT_EQ (ports.bootloader.getImage(), image);
    EXPECT_EQ (ports.bootloader.getCounters().connects, 1);
    // The close, the open and the load asked for during the run had no effect, and they are not
    // made up for afterwards. The close that follows works again.
    EXPECT_TRUE (handler.isOpen());
    EXPECT_EQ (handler.getFirmwareSize(), 1024u);

    handler.closeDevices();
    EXPECT_FALSE (handler.isOpen());
}

TEST_F (FlashingRun, AReplyNoFrameWaitsForFailsTheRunAndNeverCountsLater)
{
    // Each reply arrives when no frame waits for one of its kind: early (an erase reply during
    // connect), a copy (connect answered twice), or a block's reply copied into the next
    // block's send. Each ends the run with the phase's text, the unit holding what it took.
    const struct { const char* name; SimulatedBootloader::Faults faults; size_t replyAt; Bytes reply; const char* text; int blocksHeld; } cases[] = {
        { "erase reply during connect", {}, 17, { 0x9F, 0x00, 0x00 }, "Could not connect to hardware", 0 },
        { "connect answered again as erase starts", {}, 18, { 0x9F, 0x7F, 0x00 }, "Could not erase existing firmware", 0 },
        { "block 0 answered again during block 1", {}, 18 * 2 + 530 + 1, { 0x9F, 0x01, 0x00 }, "Could not write new firmware", 2 },
    };

    // replyAt counts messages from the start of the run: 17 is the last byte of connect, 18 the
    // lead-in of erase, and 18 * 2 + 530 + 1 = 567 the second message of block 1, which starts at
    // 566.
    for (const auto& c : cases)
    {
        setFaults (c.faults);
        auto& handler = openLink (makeImage (3 * 512));
        const auto start = wire().size();
        // The counters run on across the cases, as the wire does, so each case is measured against
        // its start.
        const auto before = ports.bootloader.getCounters();

        ports.wire.respond = [this, &c, start] (size_t index, const juce::MidiMessage&)
        {
            if (index == start + c.replyAt)
            {
                // The recorder calls respond before it forwards the message, so this reply is in
                // before the device sees the byte and can give an answer of its own.
                service.sendToInput (ports.inputId, juce::MidiMessage (c.reply.data(), (int) c.reply.size()));
                service.waitUntilDelivered();
            }
        };

        EXPECT_EQ (handler.flashFirmware().getErrorMessage(), juce::String (c.text)) << c.name;
        EXPECT_FALSE (handler.getReplyMarks().any()) << c.name;
        service.waitUntilDelivered();
        EXPECT_EQ (ports.bootloader.getCounters().resets, before.resets) << c.name;
        // In the last case the count is 2: the reply arrives while block 1 is being sent, yet that
        // frame goes out whole and the device writes it. The third block is not written.
        EXPECT_EQ (ports.bootloader.getCounters().blocksWritten - before.blocksWritten, c.blocksHeld) << c.name;
        // The lambda refers to this test's locals, so it must not stay behind in the fixture's
        // device.
        ports.wire.respond = nullptr;
    }
}

TEST_F (FlashingRun, ResetOutcomes)
{
    // Silence after reset counts as success, the same as an acknowledgement. An answer with 0x7F
    // as its last byte makes the result a failure that carries the power-off text, although the
    // reset has been sent.
    const struct { const char* name; Bytes resetReply; const char* text; } cases[] = {
        { "reset acknowledged", { 0x9F, 0x02, 0x05 }, "" },
        { "silence", {}, "" },
        { "power cycle only", { 0x9F, 0x02, 0x7F }, powerOffText.toRawUTF8() },
        { "power cycle, any code", { 0x9F, 0x7F, 0x7F }, powerOffText.toRawUTF8() },
    };

    for (const auto& c : cases)
    {
        SimulatedBootloader::Faults faults;
        faults.silentReset = true;
        setFaults (faults);

        auto& handler = openLink (makeImage (512));
        // Counted from the messages of earlier runs: connect and erase (36), one block (530) and
        // 17 more reach the last byte of the reset frame.
        const auto resetEnds = wire().size() + 18 * 2 + 530 + 17;

        ports.wire.respond = [this, &c, resetEnds] (size_t index, const juce::MidiMessage&)
        {
            if (index == resetEnds && ! c.resetReply.empty())
                service.sendToInput (ports.inputId, juce::MidiMessage (c.resetReply.data(), (int) c.resetReply.size()));
        };

        const auto result = handler.flashFirmware();
        EXPECT_EQ (result.getErrorMessage(), juce::String (c.text)) << c.name;
        // The position of the case in the array plus one is the number of runs so far, and each
        // sends one reset. This needs c to be a reference to the element and not a copy.
        EXPECT_EQ (ports.bootloader.getCounters().resets, (int) (&c - cases) + 1) << c.name;
        service.waitUntilDelivered();
        EXPECT_FALSE (handler.getReplyMarks().any()) << c.name;
        ports.wire.respond = nullptr;
    }
}

//==============================================================================
// The transcript of a run, written and read back, drives the simulated bootloader: each frame
// answered by the replies the transcript shows for it, after the same delays. The replayed
// run must end the same way, through the same frames, waits and replies.
namespace
{
    using Events = std::vector<UpgradeTranscript::Event>;

    /** The replies the transcript shows after each frame, timed from that frame. */
    std::vector<std::vector<SimulatedBootloader::ScriptedReply>> replyScriptOf (const Events& events)
    {
        // Gets one entry per frame, even when no reply followed it: the empty entry keeps the
        // later ones in step and leaves that frame unanswered in the replay.
        std::vector<std::vector<SimulatedBootloader::ScriptedReply>> script;
        double frameTime = 0.0;

        for (const auto& e : events)
        {
            if (e.kind == "frame")
            {
                script.emplace_back();
                frameTime = e.timeMs;
            }
            else if ((e.kind == "reply" || e.kind == "stray-reply") && ! script.empty())
            {
                juce::MemoryBlock bytes;
                bytes.loadFromHexString (e.text);
                const auto* b = static_cast<const juce::uint8*> (bytes.getData());
                // A reply at 14 ms to a frame at 10 ms gets a delay of 4 ms; the clamp keeps the
                // delay from going negative. The status byte is dropped and the two data bytes are
                // kept, so the text must hold three bytes, as in "9F 01 00".
                script.back().push_back ({ juce::jmax (0.0, e.timeMs - frameTime), b[1], b[2] });
            }
        }

        return script;
    }

    /** What happened, without the times: "frame block 1", "reply 9F 01 00", ... */
    juce::StringArray stepsOf (const Events& events)
    {
        juce::StringArray steps;

        for (const auto& e : events)
            steps.add (e.kind + " " + e.text);

        return steps;
    }
}

TEST_F (FlashingRun, ATranscriptReplayedAgainstTheBootloaderGivesTheSameRun)
{
    // Each lambda is called on the spot and sets a few faults, leaving the others at their
    // defaults. The image of 1300 bytes makes three blocks, so the silent block 1 is neither the
    // first nor the last.
    const struct { const char* name; SimulatedBootloader::Faults faults; const char* text; } cases[] = {
        { "slow replies, block 1 unanswered", [] { SimulatedBootloader::Faults f; f.replyLatencyMs = 4; f.silentBlock = 1; return f; }(), "Could not write new firmware" },
        { "slow replies, power cycle asked", [] { SimulatedBootloader::Faults f; f.replyLatencyMs = 3; f.powerCycleReset = true; return f; }(), MidiInputHandler::powerCycleText },
        { "slow replies, success", [] { SimulatedBootloader::Faults f; f.replyLatencyMs = 5; return f; }(), "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setFaults (c.faults);
        auto& handler = openLink (makeImage (1300));
        UpgradeTranscript recorded;
        handler.setTranscript (&recorded);
        const auto first = handler.flashFirmware();
        EXPECT_EQ (first.getErrorMessage(), juce::String (c.text));
        // Replies may still be under way when the run ends; they are let in before the transcript
        // is read.
        service.waitUntilDelivered();

        // Round trip through a file.
        const auto file = folder.getChildFile ("transcript.txt");
        ASSERT_TRUE (recorded.writeTo (file).wasOk());
        const auto read = UpgradeTranscript::parse (file.loadFileAsString());
        ASSERT_EQ (read.size(), recorded.getEvents().size());
        EXPECT_EQ (stepsOf (read), stepsOf (recorded.getEvents()));
        EXPECT_TRUE (file.loadFileAsString().startsWith (UpgradeTranscript::header));

        // Replayed: the bootloader answers only as the transcript says.
        SimulatedBootloader::Faults replay;
        // The script takes the place of the case's faults, so silence or a power cycle now has to
        // come from the transcript alone.
        replay.replyScript = replyScriptOf (read);
        setFaults (replay);
        // makeImage uses a fixed seed, so both runs send the same bytes. The first link is
        // destroyed here, and handler must not be used after this.
        auto& again = openLink (makeImage (1300));
        UpgradeTranscript replayed;
        again.setTranscript (&replayed);
        EXPECT_EQ (again.flashFirmware().getErrorMessage(), first.getErrorMessage());
        service.waitUntilDelivered();
        EXPECT_EQ (stepsOf (replayed.getEvents()), stepsOf (read));
    }
}
