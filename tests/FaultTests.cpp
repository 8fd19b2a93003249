// The fault matrix: the real code against everything that can go wrong outside it. Each row
// names the fault, the text the user is shown, and the state afterwards, and checks both:
// a failure always says so in words, and loses or half-changes nothing.
//
//   BootloaderFaultMatrix  every fault switch of the simulated bootloader, in every phase
//   FaultMatrixPorts       a MIDI port that disappears between listing and opening, or refuses
//   FaultMatrixServer      every misbehaviour of the test firmware server, index and download
//   FaultMatrixFiles       a mapping folder or settings folder that cannot be written, a full disk
//   FaultMatrixSmallDisk   a real file system filled to its last byte, for a Save
//   FaultMatrixReplaced    a mapping file replaced on disk while the program runs
//   FaultMatrixSpecialTargets  a FIFO, a device, a socket or another user's link where a file is saved
//   FaultMatrixDamagedSettings settings damaged in each way, at start
#include <gtest/gtest.h>

#include <map>

#include <sys/stat.h>

#include <juce_cryptography/juce_cryptography.h>

#ifdef __linux__
 #include <sys/socket.h>
 #include <sys/sysmacros.h>
 #include <sys/un.h>
 #include <unistd.h>
#endif

#include <SimulatedController.h>
#include <core/SettingsStore.h>
#include <core/Veltro.h>
#include <model/ConfigMessage.h>
#include <model/ModelIds.h>
#include <upgrade/FirmwareAcquisition.h>
#include <upgrade/FirmwareIndex.h>
#include <upgrade/FirmwareCheck.h>
#include <upgrade/ProductCatalogue.h>
#include <upgrade/UpgradeSession.h>

#include "FlashingHarness.h"
#include <flashing/BootloaderFrames.h>
#include "ScriptedDialogs.h"
#include "ScopedFileSystemLimits.h"
#include "TempSettingsFolder.h"
#include "TestFirmwareServer.h"
#include "XmlDocumentRows.h"

using namespace zelmo;
using namespace zelmo::sim;
using namespace orvex;
using namespace flashing_test;

namespace
{
    using Bytes = std::vector<juce::uint8>;
    using Faults = SimulatedBootloader::Faults;
    using Phase = SimulatedBootloader::Phase;

    const char* const powerOffText = "Your firmware has been upgraded! Power off your unit and wait for 5 seconds, then turn back on for changes to take effect";

    template <typename Change>
    Faults withFaults (Change change)
    {
        Faults f;
        change (f);
        return f;
    }

    /** The image as the bootloader holds it after its first n blocks: padded with erased flash. */
    Bytes heldPrefix (const Bytes& image, int blocks)
    {
        auto padded = image;
        padded.resize ((size_t) BootloaderFrames::countBlocks (image.size()) * BootloaderFrames::blockSize, BootloaderFrames::erasedFlashByte);
        padded.resize ((size_t) blocks * BootloaderFrames::blockSize);
        return padded;
    }
}

//==============================================================================
// The simulated bootloader's fault switches, phase by phase. The image is three blocks, the
// last one short, so first, middle and last block each get their row. After the failure the
// same link, with the fault gone, must flash the whole image: a failed run leaves the link
// and the unit ready for the user's next try.
namespace
{
    struct BootloaderRow
    {
        const char* name;
        Faults faults;
        const char* text;          // what the wizard shows; empty: success
        const char* lastStatus;    // the phase the status line shows at the end
        int blocksHeld;            // what the bootloader holds afterwards
        int progressDone;          // the last progress the run reported: 0 connect, 1 erase, 2 install, then bytes
        bool unitRestarted;        // the reset frame reached it
    };

    void PrintTo (const BootloaderRow& r, std::ostream* os) { *os << r.name; }

    constexpr size_t matrixImageSize = 1300;   // blocks 0 and 1 whole, block 2 padded
    // Waits are measured: 180 slices of 2 ms are 360 ms, a block's two waits 720 ms.
    constexpr double sliceMs = 2.0;
    constexpr double tooLateMs = 1500;
    constexpr double lateInTimeMs = 30;

    const BootloaderRow bootloaderRows[] = {
        // connect
        { "ConnectSilent", withFaults ([] (Faults& f) { f.silentConnect = true; }), "Could not connect to hardware", "Connecting...", 0, 0, false },
        { "ConnectTooLate", withFaults ([] (Faults& f) { f.delayedPhase = Phase::connect; f.phaseDelayMs = tooLateMs; }), "Could not connect to hardware", "Connecting...", 0, 0, false },
        { "ConnectLateInTime", withFaults ([] (Faults& f) { f.delayedPhase = Phase::connect; f.phaseDelayMs = lateInTimeMs; }), "", "Resetting...", 3, 1300, true },
        // erase
        { "EraseSilent", withFaults ([] (Faults& f) { f.silentErase = true; }), "Could not erase existing firmware", "Erasing...", 0, 1, false },
        { "EraseTooLate", withFaults ([] (Faults& f) { f.delayedPhase = Phase::erase; f.phaseDelayMs = tooLateMs; }), "Could not erase existing firmware", "Erasing...", 0, 1, false },
        { "EraseLateInTime", withFaults ([] (Faults& f) { f.delayedPhase = Phase::erase; f.phaseDelayMs = lateInTimeMs; }), "", "Resetting...", 3, 1300, true },
        // install: a block written but never acknowledged, a block damaged on the line
        { "FirstBlockSilent", withFaults ([] (Faults& f) { f.silentBlock = 0; }), "Could not write new firmware", "Installing...", 1, 2, false },
        { "MiddleBlockSilent", withFaults ([] (Faults& f) { f.silentBlock = 1; }), "Could not write new firmware", "Installing...", 2, 512, false },
        { "LastBlockSilent", withFaults ([] (Faults& f) { f.silentBlock = 2; }), "Could not write new firmware", "Installing...", 3, 1024, false },
        { "FirstBlockCorrupt", withFaults ([] (Faults& f) { f.corruptBlock = 0; }), "Could not write new firmware", "Installing...", 0, 2, false },
        { "MiddleBlockCorrupt", withFaults ([] (Faults& f) { f.corruptBlock = 1; }), "Could not write new firmware", "Installing...", 1, 512, false },
        { "LastBlockCorrupt", withFaults ([] (Faults& f) { f.corruptBlock = 2; }), "Could not write new firmware", "Installing...", 2, 1024, false },
        { "BlocksTooLate", withFaults ([] (Faults& f) { f.delayedPhase = Phase::block; f.phaseDelayMs = tooLateMs; }), "Could not write new firmware", "Installing...", 1, 2, false },
        { "BlocksLateInTime", withFaults ([] (Faults& f) { f.delayedPhase = Phase::block; f.phaseDelayMs = lateInTimeMs; }), "", "Resetting...", 3, 1300, true },
        // a block answered twice, the copy arriving while the next frame is on the wire: it never
        // counts for that frame, whether the unit took the frame or refused it
        { "FirstBlockAnsweredTwice", withFaults ([] (Faults& f) { f.duplicateBlock = 0; }), "Could not write new firmware", "Installing...", 2, 512, false },
        { "FirstBlockAnsweredTwiceNextRefused", withFaults ([] (Faults& f) { f.duplicateBlock = 0; f.corruptBlock = 1; }), "Could not write new firmware", "Installing...", 1, 512, false },
        { "LastBlockAnsweredTwice", withFaults ([] (Faults& f) { f.duplicateBlock = 2; }), "Could not write new firmware", "Resetting...", 3, 1300, true },
        // reset: no answer is success, the power-cycle answer is the user's last instruction.
        // (A late reset answer has no row: the unit answers before it restarts.)
        { "ResetSilent", withFaults ([] (Faults& f) { f.silentReset = true; }), "", "Resetting...", 3, 1300, true },
        { "ResetPowerCycle", withFaults ([] (Faults& f) { f.powerCycleReset = true; }), powerOffText, "Resetting...", 3, 1300, true },
        // every reply slow
        { "EveryReplySlow", withFaults ([] (Faults& f) { f.replyLatencyMs = 5; }), "", "Resetting...", 3, 1300, true },
    };
}

class BootloaderFaultMatrix : public ::testing::TestWithParam<BootloaderRow>
{
protected:
    InstalledService installed;
    VirtualMidiService& service = installed.service;
    UpgradePorts ports { service };
    RecordingOwner owner;
    ScopedTempFolder folder;
    const Bytes image = makeImage (matrixImageSize, 11);
    std::unique_ptr<MidiInputHandler> link;

    void SetUp() override
    {
        link = std::make_unique<MidiInputHandler> (owner);
        auto timings = quickTimings();
        timings.sliceMs = sliceMs;
        link->setTimings (timings);
        link->openDevices (upgradePortName);
        link->loadFirmware (writeImage (folder.getFolder(), "v_larno_v1.04.bin", image));
        ASSERT_TRUE (link->isOpen());
    }

    void TearDown() override
    {
        link.reset();
        service.waitUntilDelivered();
    }
};

TEST_P (BootloaderFaultMatrix, ShowsItsTextAndLeavesTheLinkReadyForAnotherTry)
{
    const auto& row = GetParam();
    ports.bootloader.setFaults (row.faults);

    // What the run saw, shown when a check fails.
    UpgradeTranscript transcript;
    link->setTranscript (&transcript);
    const auto result = link->flashFirmware();
    link->setTranscript (nullptr);
    SCOPED_TRACE (transcript.toText());

    EXPECT_EQ (result.getErrorMessage(), juce::String (row.text));
    EXPECT_EQ (owner.statuses.strings.getLast(), row.lastStatus);

    // The progress bar stops where the acknowledgements stopped, never beyond.
    const int total = (int) matrixImageSize + 3;
    ASSERT_FALSE (owner.progress.empty());
    EXPECT_EQ (owner.progress.back().second, total);
    EXPECT_EQ (owner.progress.back().first, row.progressDone);

    // The link: marks cleared, ports still open for the caller to close, its image untouched.
    EXPECT_FALSE (link->getReplyMarks().any());
    EXPECT_TRUE (link->isOpen());
    ASSERT_EQ (link->getFirmwareSize(), (juce::uint32) image.size());
    EXPECT_TRUE (std::equal (image.begin(), image.end(), link->getFirmwareData()));

    // The unit: exactly the blocks it took, restarted only by a reset frame.
    service.waitUntilDelivered();
    EXPECT_EQ (ports.bootloader.getImage(), heldPrefix (image, row.blocksHeld));
    EXPECT_EQ (ports.bootloader.getCounters().resets, row.unitRestarted ? 1 : 0);

    // The user tries again once the fault is gone: the whole image arrives.
    ports.bootloader.setFaults ({});
    owner.progress.clear();
    EXPECT_TRUE (link->flashFirmware().wasOk());
    service.waitUntilDelivered();
    EXPECT_EQ (ports.bootloader.getImage(), heldPrefix (image, 3));
    EXPECT_EQ (owner.progress.back(), std::make_pair ((int) matrixImageSize, total));
}

INSTANTIATE_TEST_SUITE_P (BootloaderEveryPhase, BootloaderFaultMatrix, ::testing::ValuesIn (bootloaderRows),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
// Every misbehaviour of the test firmware server, against both requests the wizard makes of
// it: the index fetch and the image download. A failed fetch leaves the caller's tree as it
// passed it; a failed download warns and keeps the image the link held (downloads stay in memory).
namespace
{
    constexpr const char* unavailable = "The firmware server is currently unavailable.";
    constexpr const char* connectionError = "Error connecting to server";

    /** What the link holds after the download. */
    enum class Download
    {
        served,      // the server's image
        wrongSize,   // a whole body that no bootloader takes: refused with the size, the previous image kept
        refused      // warning shown, the previous image kept
    };

    struct ServerRow
    {
        const char* name;
        const char* behaviour;    // leading path segments of the test server
        const char* indexText;    // fetchFirmwareList; empty: ok with the product's entries
        Download download;
        const char* indexBehaviour = nullptr;   // the index fetch's own, when it differs
    };

    void PrintTo (const ServerRow& r, std::ostream* os) { *os << r.name; }

    const ServerRow serverRows[] = {
        { "Plain", "", "", Download::served },
        { "NotFound", "status/404", unavailable, Download::refused },
        { "ServerError", "status/500", unavailable, Download::refused },
        { "TwoRedirects", "redirect/2", "", Download::served },
        { "TooManyRedirects", "redirect/6", unavailable, Download::refused },
        { "RedirectToPlainHttpElsewhere", "redirect-to/http%3A%2F%2Ffirmware.example%2Ffirmware.xml", unavailable, Download::refused },
        { "RedirectToFtp", "redirect-to/ftp%3A%2F%2F127.0.0.1%2Ffirmware.xml", unavailable, Download::refused },
        { "NeverAnswers", "hang", unavailable, Download::refused },
        { "AnswersThenGoesSilent", "stall/10", connectionError, Download::refused },
        { "HangsAfterTheProbe", "after/1/hang", connectionError, Download::served },   // one request: no probe
        { "EmptyBody", "empty", connectionError, Download::wrongSize },
        { "NotXml", "malformed", connectionError, Download::wrongSize },
        // The probe reads no body, but a slow machine may not get the huge answer's headers
        // in time: the probe gets the plain index, the fetch the huge body.
        { "HugeBody", "huge/2000000", connectionError, Download::refused, "after/1/huge/2000000" },
        { "HugeBodyWithoutLength", "huge-unsized/2000000", connectionError, Download::refused, "after/1/huge-unsized/2000000" },
        { "CutShort", "short/10", connectionError, Download::refused },
        // Without an announced length a cut body cannot be told from a whole one (WinINet
        // reports either as a plain end), so an image must announce its length. A cut index
        // is never well-formed XML.
        { "Chunked", "chunked", "", Download::refused },
        { "ChunkedThenCut", "chunked-cut/100", connectionError, Download::refused },
        { "NoLengthThenClosedEarly", "unsized-cut/100", connectionError, Download::refused },
        { "Trickles", "trickle/5", "", Download::served },
        { "Slow", "delay/200", "", Download::served },
    };

    const char* const indexText = R"(<?xml version="1.0" encoding="UTF-8"?>
<firmwarelist>
  <firmware pid="130" name="DralmKor RT" version="2.10" fw="dralm/dralm_kor_rt_v2.10.bin"/>
  <firmware pid="81" name="V-Larno" version="1.04" fw="v_larno/v_larno_v1.04.bin"/>
  <firmware pid="81" name="V-Larno" version="1.03" fw="v_larno/v_larno_v1.03.bin"/>
</firmwarelist>
)";
}

class FaultMatrixServer : public ::testing::TestWithParam<ServerRow>
{
protected:
    ScopedTempFolder root;
    ScopedTempFolder local;
    const Bytes servedImage = makeImage (4096, 3);
    const Bytes previousImage = makeImage (1024, 4);

    void SetUp() override
    {
        root.getChildFile ("firmware.xml").replaceWithText (indexText);
        root.getChildFile ("v_larno").createDirectory();
        writeImage (root.getChildFile ("v_larno"), "v_larno_v1.04.bin", servedImage);
    }

    static juce::String urlWith (const TestFirmwareServer& server, const juce::String& behaviour)
    {
        return behaviour.isEmpty() ? server.getBaseUrl() : server.getBaseUrl (behaviour);
    }
};

TEST_P (FaultMatrixServer, IndexFetchGivesItsTextAndLeavesTheTreeAsPassed)
{
    const auto& row = GetParam();
    TestFirmwareServer server (root.getFolder());
    ASSERT_TRUE (server.isRunning());

    FirmwareIndexOptions options;
    options.baseUrl = urlWith (server, row.indexBehaviour != nullptr ? row.indexBehaviour : row.behaviour);
    // Short time-outs for the silent rows; long enough for a loaded machine under sanitizers.
    options.probeTimeoutMs = 2000;
    options.fetchLimits.connectionTimeoutMs = 2000;
    options.fetchLimits.stallTimeoutMs = 1000;

    const juce::ValueTree passed ("firmwares");
    auto destination = passed;
    const auto result = fetchFirmwareList (vLarnoProductId, destination, options);

    EXPECT_EQ (result.getErrorMessage(), juce::String (row.indexText));

    if (result.wasOk())
    {
        ASSERT_EQ (destination.getNumChildren(), 2);
        EXPECT_EQ (destination.getChild (0)["version"].toString(), "1.04");   // the server's order
        EXPECT_EQ (destination.getChild (1)["version"].toString(), "1.03");
    }
    else
    {
        EXPECT_EQ (destination, passed);
        EXPECT_EQ (passed.getNumChildren(), 0);
    }
}

TEST_P (FaultMatrixServer, DownloadWarnsAndKeepsThePreviousImage)
{
    const auto& row = GetParam();
    TestFirmwareServer server (root.getFolder());
    ASSERT_TRUE (server.isRunning());

    UpgradeSession session (vLarnoProductId);
    auto& link = session.getOrCreateLink();
    link.loadFirmware (writeImage (local.getFolder(), "v_larno_v1.03.bin", previousImage));

    auto limits = FirmwareAcquisition::defaultDownloadLimits();
    limits.connectionTimeoutMs = 2000;
    limits.stallTimeoutMs = 1000;
    session.setDownloadLimits (limits);

    const auto outcome = session.download (juce::URL (urlWith (server, row.behaviour) + "v_larno/v_larno_v1.04.bin"));

    EXPECT_EQ (outcome.ok, row.download == Download::served);
    const Bytes held (link.getFirmwareData(), link.getFirmwareData() + link.getFirmwareSize());
    EXPECT_EQ (held, row.download == Download::served ? servedImage : previousImage);

    if (row.download != Download::served)
    {
        EXPECT_TRUE (outcome.notice.shown);
        EXPECT_EQ (outcome.notice.icon, DialogIcon::WarningIcon);
        EXPECT_EQ (outcome.notice.title, "Firmware Donwload");
        EXPECT_EQ (outcome.notice.text, row.download == Download::refused ? "Could not download firmware file" : "Firmware Error!");

        if (row.download == Download::wrongSize)
        {
            EXPECT_TRUE (outcome.notice.detail.endsWith (" bytes: a firmware image has 512 to 63487 bytes")) << outcome.notice.detail;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (EveryMisbehaviour, FaultMatrixServer, ::testing::ValuesIn (serverRows),
                          [] (const auto& info) { return std::string (info.param.name); });

// The image goes from the answer to the link in memory: a disk that takes no more than a
// few hundred bytes per file can neither shorten it nor stop the download.
TEST_F (FaultMatrixServer, ADownloadOntoAFullDiskHoldsExactlyTheServedBytes)
{
    if (! ScopedFullDisk::available)
        GTEST_SKIP() << "no way to fill the disk on this platform";

    TestFirmwareServer server (root.getFolder());
    ASSERT_TRUE (server.isRunning());

    UpgradeSession session (vLarnoProductId);
    UpgradeSession::Outcome outcome;

    {
        const ScopedFullDisk fullDisk (1000);
        outcome = session.download (juce::URL (server.getBaseUrl() + "v_larno/v_larno_v1.04.bin"));
    }

    EXPECT_TRUE (outcome.ok) << outcome.notice.text;
    auto& link = session.getOrCreateLink();
    EXPECT_EQ (Bytes (link.getFirmwareData(), link.getFirmwareData() + link.getFirmwareSize()), servedImage);
}

//==============================================================================
// What a careless server (or a proxy, or a typo in the maker's index) sends where the V-Larno's
// image should be: a web page, another model's file, a file that differs from what the index
// announces. Each is refused before the link holds it, with "Could not download firmware file"
// and the reason, the step back at Activate's end and the image before kept; the exact image,
// announced or not, is taken.
namespace
{
    enum class EntryKind { announced, plain, wrongSize, wrongHash, noFw, emptyFw, otherModelsFile };

    struct DownloadRow
    {
        const char* name;
        EntryKind entry;
        const char* behaviour;    // the server's misbehaviour for the image ("" none)
        const char* body;         // the file served in place of the image (nullptr: the image)
        const char* reason;       // part of the second line; nullptr: taken
    };

    void PrintTo (const DownloadRow& r, std::ostream* os) { *os << r.name; }

    // A web server's "404" page with status 200, as a soft-404 host serves it.
    const char* const webPage = "<!DOCTYPE html>\n<html><head><title>404 Not Found</title></head>"
                                "<body><h1>Not Found</h1><p>The requested URL was not found on this server.</p></body></html>\n";

    const DownloadRow downloadRows[] = {
        { "AnnouncedAndExact", EntryKind::announced, "", nullptr, nullptr },
        { "UnannouncedImage", EntryKind::plain, "", nullptr, nullptr },
        { "OddTypeIsNoReason", EntryKind::plain, "type/text%2Fplain", nullptr, nullptr },
        { "HtmlByType", EntryKind::plain, "type/text%2Fhtml", nullptr, "(Content-Type text/html), not a firmware image" },
        { "HtmlByTypeWithCharset", EntryKind::plain, "type/TEXT%2FHTML%3B%20charset%3Dutf-8", nullptr, "not a firmware image" },
        { "HtmlByContent", EntryKind::plain, "", webPage, "web page or other markup" },
        { "MarkupAfterByteOrderMarkAndBlanks", EntryKind::plain, "", "\xEF\xBB\xBF \r\n\t<?xml version=\"1.0\"?><error/>", "web page or other markup" },
        { "AnotherModelsFile", EntryKind::otherModelsFile, "", nullptr, "\"dralm_kor_rt_v2.10.bin\" is not a firmware file name for V-Larno (product id 81)" },
        { "SizeDiffers", EntryKind::wrongSize, "", nullptr, "the index announces 4095 bytes for \"v_larno_v1.04.bin\", the server sent 4096" },
        { "HashDiffers", EntryKind::wrongHash, "", nullptr, "differs from the one the index gives" },
        { "AnnouncedButAWebPageCame", EntryKind::announced, "", webPage, "web page or other markup" },
        { "NoFw", EntryKind::noFw, "", nullptr, "" },
        { "EmptyFw", EntryKind::emptyFw, "", nullptr, "" },
    };
}

class FaultMatrixDownload : public ::testing::TestWithParam<DownloadRow>
{
protected:
    ScopedTempFolder root, local;
    const Bytes servedImage = makeImage (4096, 3);
    const Bytes previousImage = makeImage (1024, 4);

    ~FaultMatrixDownload() override { setFirmwareServerBaseUrl ({}); }

    /** The index the row's server gives: its V-Larno entry, another model's entry after it. */
    juce::String indexFor (const DownloadRow& row, const juce::MemoryBlock& image) const
    {
        auto entry = firmwareIndexEntry (vLarnoProductId, "V-Larno", "1.04", juce::String (row.behaviour) + (juce::String (row.behaviour).isEmpty() ? "" : "/") + "v_larno/v_larno_v1.04.bin",
                                         row.entry == EntryKind::plain ? juce::MemoryBlock() : image);

        if (row.entry == EntryKind::wrongSize)
            entry = entry.replace ("size=\"4096\"", "size=\"4095\"");
        else if (row.entry == EntryKind::noFw)
            entry = entry.replace (" fw=\"v_larno/v_larno_v1.04.bin\"", "");
        else if (row.entry == EntryKind::emptyFw)
            entry = entry.replace ("fw=\"v_larno/v_larno_v1.04.bin\"", "fw=\"\"");
        else if (row.entry == EntryKind::otherModelsFile)
            entry = entry.replace ("v_larno/v_larno_v1.04.bin", "dralm/dralm_kor_rt_v2.10.bin");

        return "<firmwares>" + entry + firmwareIndexEntry (130, "DralmKor RT", "2.10", "dralm/dralm_kor_rt_v2.10.bin", image) + "</firmwares>";
    }
};

TEST_P (FaultMatrixDownload, OnlyTheProductsExactImageReachesTheLink)
{
    const auto& row = GetParam();
    ASSERT_NE (servedImage[0], '<');   // so the image itself does not start like markup

    const juce::MemoryBlock image (servedImage.data(), servedImage.size());
    auto bodyBytes = image;

    if (row.body != nullptr)
        bodyBytes = juce::MemoryBlock (row.body, strlen (row.body));

    for (const auto* folder : { "v_larno", "dralm" })
        root.getChildFile (folder).createDirectory();

    root.getChildFile ("v_larno/v_larno_v1.04.bin").replaceWithData (bodyBytes.getData(), bodyBytes.getSize());
    root.getChildFile ("dralm/dralm_kor_rt_v2.10.bin").replaceWithData (bodyBytes.getData(), bodyBytes.getSize());
    auto index = indexFor (row, image);

    // The wrong hash: the right one with its first digit changed.
    if (row.entry == EntryKind::wrongHash)
    {
        const auto right = juce::SHA256 (image.getData(), image.getSize()).toHexString().toLowerCase();
        index = indexFor ({ row.name, EntryKind::announced, row.behaviour, row.body, row.reason }, image)
                    .replace (right, (right[0] == 'a' ? "b" : "a") + right.substring (1));
    }

    root.getChildFile ("firmware.xml").replaceWithText (index);

    TestFirmwareServer server (root.getFolder());
    ASSERT_TRUE (server.isRunning());
    setFirmwareServerBaseUrl (server.getBaseUrl());

    UpgradeSession session (vLarnoProductId);
    auto& link = session.getOrCreateLink();
    link.loadFirmware (writeImage (local.getFolder(), "v_larno_v1.03.bin", previousImage));
    session.startImageStep();

    const auto fetched = session.fetchIndex();

    if (row.entry == EntryKind::noFw || row.entry == EntryKind::emptyFw)
    {
        // Not listed: nothing to choose, nothing to download.
        EXPECT_EQ (fetched.notice.text, "No firmware matches in the server, please try again manually!");
        EXPECT_EQ (session.getFirmwares().getNumChildren(), 0);
        return;
    }

    ASSERT_TRUE (fetched.ok) << fetched.notice.text;
    ASSERT_EQ (session.getFirmwares().getNumChildren(), 1);
    const auto requestsBefore = server.getRequests().size();
    const auto outcome = session.download (juce::URL (getFirmwareEntryUrl (session.getFirmwares().getChild (0))));
    const Bytes held (link.getFirmwareData(), link.getFirmwareData() + link.getFirmwareSize());

    if (row.reason == nullptr)
    {
        EXPECT_TRUE (outcome.ok) << outcome.notice.detail;
        EXPECT_EQ (held, servedImage);
        EXPECT_EQ (session.getCompletedStep(), 3);
        return;
    }

    EXPECT_FALSE (outcome.ok);
    EXPECT_EQ (outcome.notice.title, "Firmware Donwload");
    EXPECT_EQ (outcome.notice.text, "Could not download firmware file");
    EXPECT_TRUE (outcome.notice.detail.contains (row.reason)) << outcome.notice.detail;
    EXPECT_EQ (held, previousImage);
    EXPECT_EQ (session.getCompletedStep(), 2);

    // Another model's file is not even fetched.
    if (row.entry == EntryKind::otherModelsFile)
    {
        EXPECT_EQ (server.getRequests().size(), requestsBefore);
    }
}

INSTANTIATE_TEST_SUITE_P (CarelessServer, FaultMatrixDownload, ::testing::ValuesIn (downloadRows),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
// MIDI ports that go away under the program's feet. Ports are opened by their index in a
// name list, so a port that disappears between the listing and the open shifts the list: the
// index then names another device, which must never be opened in its place.
namespace
{
    /** The virtual service, except that chosen ports disappear at the moment of a chosen
        open: after the caller read the list, before the open is done. */
    class VanishingPortService final : public MidiService
    {
    public:
        explicit VanishingPortService (VirtualMidiService& s) : service (s) {}

        /** The port goes right before the n-th open from now (1 = the next one). */
        void vanishAtOpen (int n, int portId) { doomed.emplace (n, portId); }

        juce::Array<MidiPortInfo> getInputPorts() override  { return service.getInputPorts(); }
        juce::Array<MidiPortInfo> getOutputPorts() override { return service.getOutputPorts(); }

        std::unique_ptr<MidiOutputPort> openOutput (int index) override
        {
            vanish();
            return service.openOutput (index);
        }

        std::unique_ptr<MidiInputPort> openInput (int index, juce::MidiInputCallback& callback) override
        {
            vanish();
            return service.openInput (index, callback);
        }

    private:
        VirtualMidiService& service;
        std::multimap<int, int> doomed;
        int opens = 0;

        void vanish()
        {
            const auto range = doomed.equal_range (++opens);

            for (auto it = range.first; it != range.second; ++it)
                service.removePort (it->second);
        }
    };

    struct InstalledVanishingService
    {
        VirtualMidiService service;
        VanishingPortService vanishing { service };

        InstalledVanishingService()  { MidiService::install (&vanishing); }
        ~InstalledVanishingService() { MidiService::install (nullptr); }
    };

    struct LinkPortRow
    {
        const char* name;
        bool inputVanishes, outputVanishes, inputRefused, outputRefused;
        const char* text;         // the flashing run's answer
    };

    void PrintTo (const LinkPortRow& r, std::ostream* os) { *os << r.name; }

    const LinkPortRow linkPortRows[] = {
        { "InputVanishes", true, false, false, false, "No MIDI input device is open" },
        { "OutputVanishes", false, true, false, false, "No MIDI output device is open" },
        { "BothVanish", true, true, false, false, "No MIDI input device is open" },
        { "InputRefused", false, false, true, false, "No MIDI input device is open" },
        { "OutputRefused", false, false, false, true, "No MIDI output device is open" },
    };
}

class FaultMatrixLinkPorts : public ::testing::TestWithParam<LinkPortRow>
{
protected:
    InstalledVanishingService installed;
    VirtualMidiService& service = installed.service;

    // The upgrade-mode pair listed first, another device's pair right after it: when the
    // pair goes, the other device moves up to its index.
    const int upgradeInput = service.addInput (upgradePortName);
    RecordingDevice upgradeWire;
    const int upgradeOutput = service.addOutput (upgradePortName, &upgradeWire);
    const int otherInput = service.addInput ("Dralm Kor RT MIDI 1");
    RecordingDevice otherWire;
    const int otherOutput = service.addOutput ("Dralm Kor RT MIDI 1", &otherWire);
    RecordingOwner owner;
    ScopedTempFolder folder;
};

TEST_P (FaultMatrixLinkPorts, NothingElseIsOpenedAndTheRunRefusesToStart)
{
    const auto& row = GetParam();

    // The link lists the inputs and opens one, then lists the outputs and opens one.
    if (row.inputVanishes)
        installed.vanishing.vanishAtOpen (1, upgradeInput);

    if (row.outputVanishes)
        installed.vanishing.vanishAtOpen (2, upgradeOutput);

    service.setOpenRefused (upgradeInput, row.inputRefused);
    service.setOpenRefused (upgradeOutput, row.outputRefused);

    MidiInputHandler link (owner);
    link.loadFirmware (writeImage (folder.getFolder(), "v_larno_v1.04.bin", makeImage (1024)));
    link.openDevices (upgradePortName);

    EXPECT_FALSE (link.isOpen());
    EXPECT_EQ (service.getNumOpenHandles (otherInput), 0) << "another device's input stood in for the vanished port";
    EXPECT_EQ (service.getNumOpenHandles (otherOutput), 0) << "another device's output stood in for the vanished port";

    EXPECT_EQ (link.flashFirmware().getErrorMessage(), row.text);
    EXPECT_TRUE (otherWire.getMessages().empty());
    EXPECT_EQ (link.getFirmwareSize(), 1024u);   // the image stays for the next try

    link.closeDevices();
}

INSTANTIATE_TEST_SUITE_P (FlashingPortVanishes, FaultMatrixLinkPorts, ::testing::ValuesIn (linkPortRows),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
// The same race on the editor's side: "Send Data" looks the chosen port up by name and opens
// it by index. Whatever happens to the list meanwhile, the configuration reaches the chosen
// controller or nobody, and the text says which.
namespace
{
    struct SendPortRow
    {
        const char* name;
        bool chosenVanishesAtOpen;    // the V-Larno is unplugged as the port is opened
        bool chosenGoneBefore;        // unplugged before "Send Data"
        bool chosenRefused;           // held by another program
        bool otherVanishesAtOpen;     // a device listed before the V-Larno is unplugged meanwhile
        const char* text;             // empty: sent
    };

    void PrintTo (const SendPortRow& r, std::ostream* os) { *os << r.name; }

    const SendPortRow sendPortRows[] = {
        { "ChosenVanishesAtOpen", true, false, false, false, "V-Larno MIDI 1: device does not exist" },
        { "ChosenGoneBefore", false, true, false, false, "V-Larno MIDI 1: device does not exist" },
        { "ChosenRefused", false, false, true, false, "V-Larno MIDI 1: could not open device" },
        { "EarlierPortVanishesAtOpen", false, false, false, true, "" },
    };
}

class FaultMatrixSendPorts : public ::testing::TestWithParam<SendPortRow>
{
protected:
    TempSettingsFolder settingsFolder;
    InstalledVanishingService installed;
    VirtualMidiService& service = installed.service;

    // Listed in this order: another synth, the V-Larno, a second synth. Whichever goes,
    // another device moves into a listed index.
    RecordingDevice before;
    const int beforeOutput = service.addOutput ("Dralm Kor RT MIDI 1", &before);
    SimulatedController controller { service };
    RecordingDevice after;
    const int afterOutput = service.addOutput ("Quorrel D MIDI 1", &after);
    MappingSession& session { Veltro::getInstance()->getSession() };

    ~FaultMatrixSendPorts() override { Veltro::deleteInstance(); }
};

TEST_P (FaultMatrixSendPorts, ConfigurationReachesTheChosenControllerOrNobody)
{
    const auto& row = GetParam();
    session.setPortName ("V-Larno MIDI 1");

    const auto modesBefore = session.getModes().toXmlString();
    const auto configBefore = session.getMessage();

    ASSERT_EQ (service.getOutputNames().indexOf ("V-Larno MIDI 1"), 1);
    const auto chosen = controller.getNormalOutputPortId();

    if (row.chosenVanishesAtOpen)
        installed.vanishing.vanishAtOpen (1, chosen);

    if (row.chosenGoneBefore)
        service.removePort (chosen);

    service.setOpenRefused (chosen, row.chosenRefused);

    if (row.otherVanishesAtOpen)
        installed.vanishing.vanishAtOpen (1, beforeOutput);

    const auto result = session.send();

    EXPECT_EQ (result.getErrorMessage(), juce::String (row.text));
    EXPECT_TRUE (before.getMessages().empty()) << "another device got the configuration";
    EXPECT_TRUE (after.getMessages().empty()) << "another device got the configuration";
    EXPECT_EQ (controller.getReceivedSysEx().size(), result.wasOk() ? 1u : 0u);

    // Sending never changes the model or the message.
    EXPECT_EQ (session.getModes().toXmlString(), modesBefore);
    EXPECT_EQ (session.getMessage(), configBefore);
    EXPECT_EQ (session.getPortName(), "V-Larno MIDI 1");

    for (auto id : { beforeOutput, chosen, afterOutput })
        EXPECT_EQ (service.getNumOpenHandles (id), 0) << "port " << id << " left open";
}

INSTANTIATE_TEST_SUITE_P (BetweenListingAndOpening, FaultMatrixSendPorts, ::testing::ValuesIn (sendPortRows),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
// Folders that cannot be written and disks that fill up. A refused save says so and leaves
// the file that was there; nothing is half-written and no temporary file is left behind;
// the model stays as it was.
namespace
{
    juce::MemoryBlock contentOf (const juce::File& f)
    {
        juce::MemoryBlock data;
        f.loadFileAsData (data);
        return data;
    }

    /** What a failed save or load must leave alone. */
    struct ModelState
    {
        ModelState() : modes (Veltro::getInstance()->getSession().getModes().toXmlString()),
                       mode (Veltro::getInstance()->getSession().getCurrentMode()),
                       config (Veltro::getInstance()->getSession().getMessage()) {}

        bool operator== (const ModelState& o) const { return modes == o.modes && mode == o.mode && config == o.config; }

        juce::String modes;
        Mode mode;
        ConfigMessage config;
    };

    enum class FileFault
    {
        readOnlyFolder,
        missingFolder,
        targetIsAFolder,
        diskFull,
        unreadableFile
    };

    struct FileRow
    {
        const char* name;
        FileFault fault;
        bool save;              // false: load
        const char* text;       // a save's: the text before the file's path, then ": " and the reason
        const char* reason;     // a save's reason as Linux gives it (Windows words its own)
    };

    void PrintTo (const FileRow& r, std::ostream* os) { *os << r.name; }

    const FileRow fileRows[] = {
        { "SaveIntoReadOnlyFolder", FileFault::readOnlyFolder, true, "Failed to write mapping file", "Permission denied" },
        { "SaveIntoMissingFolder", FileFault::missingFolder, true, "Failed to write mapping file", "No such file or directory" },
        { "SaveOntoAFolder", FileFault::targetIsAFolder, true, "Failed to write mapping file", "it is a folder" },
        { "SaveOnAFullDisk", FileFault::diskFull, true, "Failed to write mapping file", "File too large" },
        { "LoadFromReadOnlyFolder", FileFault::readOnlyFolder, false, "", "" },
        { "LoadUnreadableFile", FileFault::unreadableFile, false, "Could not load mapping data", "" },
        { "LoadFromMissingFolder", FileFault::missingFolder, false, "Could not load mapping data", "" },
        { "LoadAFolder", FileFault::targetIsAFolder, false, "Could not load mapping data", "" },
    };
}

namespace
{
    /** "Failed to write mapping file <path>: <reason>", the reason in Linux's words there. */
    void expectWriteFailure (const juce::Result& result, const juce::File& target, const juce::String& linuxReason)
    {
        const auto prefix = "Failed to write mapping file " + target.getFullPathName() + ": ";
        const auto text = result.getErrorMessage();
        ASSERT_TRUE (text.startsWith (prefix)) << text;

       #if JUCE_LINUX
        EXPECT_EQ (text.substring (prefix.length()), linuxReason);
       #else
        juce::ignoreUnused (linuxReason);
        EXPECT_TRUE (text.substring (prefix.length()).trim().isNotEmpty()) << text;
       #endif
    }
}

class FaultMatrixFiles : public ::testing::TestWithParam<FileRow>
{
protected:
    TempSettingsFolder settingsFolder;
    ScopedTempFolder folder;
    MappingSession& session { Veltro::getInstance()->getSession() };

    ~FaultMatrixFiles() override
    {
        Veltro::deleteInstance();
        folder.getFolder().setReadOnly (false, true);
        chmod (folder.getChildFile ("kept.zelmo").getFullPathName().toRawUTF8(), 0644);
    }
};

TEST_P (FaultMatrixFiles, RefusedOperationSaysSoAndChangesNothing)
{
    const auto& row = GetParam();

    // A Logic mapping saved earlier, then a change the user has not saved.
    session.chooseMode (Mode::Logic);
    auto target = folder.getChildFile ("kept.zelmo");
    ASSERT_TRUE (session.saveFile (target).wasOk());
    const auto fileBefore = contentOf (target);
    session.chooseMode (Mode::CC);
    session.setValue (1, 99);
    const ModelState modelBefore;

    switch (row.fault)
    {
        case FileFault::readOnlyFolder:  ASSERT_TRUE (folder.getFolder().setReadOnly (true)); break;
        case FileFault::missingFolder:   target = folder.getChildFile ("gone/kept.zelmo"); break;
        case FileFault::targetIsAFolder:
            target = folder.getChildFile ("a folder.zelmo");
            ASSERT_TRUE (target.createDirectory());
            ASSERT_TRUE (target.getChildFile ("take.wav").replaceWithText ("x"));
            break;
        case FileFault::unreadableFile:  chmod (target.getFullPathName().toRawUTF8(), 0); break;
        case FileFault::diskFull:        break;
    }

    juce::Result result = juce::Result::ok();

    {
        // Permissions bind an ordinary user only (CI runs as root); the other faults hold for anyone.
        std::unique_ptr<ScopedOrdinaryUser> user;

        if (row.fault == FileFault::readOnlyFolder || row.fault == FileFault::unreadableFile)
        {
            user = std::make_unique<ScopedOrdinaryUser>();

            if (hasAdministratorRights() && ! user->active)
                GTEST_SKIP() << "cannot take an ordinary user's file rights here";
        }

        std::unique_ptr<ScopedFullDisk> full;

        if (row.fault == FileFault::diskFull)
        {
            if (! ScopedFullDisk::available)
                GTEST_SKIP() << "no way to fill the disk on this platform";

            full = std::make_unique<ScopedFullDisk> (100);
        }

        result = row.save ? session.saveFile (target) : session.loadFile (target);
    }

    if (row.save)
        expectWriteFailure (result, target, row.reason);
    else // a refused load says why on a second line
        EXPECT_EQ (result.getErrorMessage().upToFirstOccurrenceOf ("\n", false, false), juce::String (row.text));

    folder.getFolder().setReadOnly (false, true);
    chmod (folder.getChildFile ("kept.zelmo").getFullPathName().toRawUTF8(), 0644);

    // The file that was there is untouched, and nothing else was left beside it.
    EXPECT_EQ (contentOf (folder.getChildFile ("kept.zelmo")), fileBefore);

    if (row.fault == FileFault::targetIsAFolder)
    {
        EXPECT_EQ (target.getChildFile ("take.wav").loadFileAsString(), "x");
    }
    const auto expectedEntries = row.fault == FileFault::targetIsAFolder ? 2 : 1;
    EXPECT_EQ (folder.getFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), expectedEntries)
        << "a temporary file was left behind";

    if (result.wasOk())
    {
        EXPECT_EQ (session.getCurrentMode(), Mode::Logic);   // the load went through
    }
    else
    {
        EXPECT_TRUE (ModelState() == modelBefore);
        EXPECT_EQ ((int) session.getCurrentMapping().getControlById (1)[ModelIds::value], 99);   // the unsaved change stays
    }
}

INSTANTIATE_TEST_SUITE_P (MappingFolder, FaultMatrixFiles, ::testing::ValuesIn (fileRows),
                          [] (const auto& info) { return std::string (info.param.name); });

// The settings are written once, at exit, with nobody to tell: a folder that cannot be
// written must cost nothing but that write, and the settings file there stays whole.
namespace
{
    enum class SettingsFault
    {
        readOnlyFolder,
        folderBlockedByAFile,
        diskFull,
        smallDiskFull,
        folderNamedLikeTheFile
    };

    struct SettingsRow
    {
        const char* name;
        SettingsFault fault;
    };

    void PrintTo (const SettingsRow& r, std::ostream* os) { *os << r.name; }

    const SettingsRow settingsRows[] = {
        { "ReadOnlyFolder", SettingsFault::readOnlyFolder },
        { "FolderBlockedByAFile", SettingsFault::folderBlockedByAFile },
        { "DiskFull", SettingsFault::diskFull },
        { "SmallDiskFull", SettingsFault::smallDiskFull },
        { "FolderNamedLikeTheFile", SettingsFault::folderNamedLikeTheFile },
    };
}

class FaultMatrixSettings : public ::testing::TestWithParam<SettingsRow>
{
protected:
    TempSettingsFolder settingsFolder;
};

TEST_P (FaultMatrixSettings, ExitWithoutWritingLeavesTheOldSettingsWhole)
{
    const auto& row = GetParam();

   #if JUCE_LINUX
    // The settings on a real file system of their own that is then filled to the last byte.
    std::unique_ptr<ScopedSmallDisk> smallDisk;

    if (row.fault == SettingsFault::smallDiskFull)
    {
        smallDisk = std::make_unique<ScopedSmallDisk> (64);

        if (! smallDisk->mounted)
            GTEST_SKIP() << "cannot mount a small file system here (needs root)";

        setenv ("XDG_CONFIG_HOME", smallDisk->folder.getFullPathName().toRawUTF8(), 1);
    }
   #else
    if (row.fault == SettingsFault::smallDiskFull)
        GTEST_SKIP() << "no small file system to mount on this platform";
   #endif

    const auto settingsFile = settingsFolder.settingsFile();

    // What an earlier run left.
    {
        SettingsStore earlier;
        earlier.getCommonSettings()->setValue ("modes", "<modes current=\"Live\"/>");
    }

    ASSERT_TRUE (settingsFile.existsAsFile());
    const auto before = contentOf (settingsFile);

    // This run changes the model, then quits into the fault.
    Veltro::getInstance()->getSession().chooseMode (Mode::CC);
    const auto vendorFolder = settingsFile.getParentDirectory().getParentDirectory();

    switch (row.fault)
    {
        case SettingsFault::readOnlyFolder:
            ASSERT_TRUE (settingsFile.getParentDirectory().setReadOnly (true));
            break;
        case SettingsFault::folderBlockedByAFile:
            ASSERT_TRUE (vendorFolder.deleteRecursively());
            ASSERT_TRUE (vendorFolder.replaceWithText ("not a folder"));
            break;
        case SettingsFault::diskFull:
            break;
       #if JUCE_LINUX
        case SettingsFault::smallDiskFull:
            smallDisk->fill();
            break;
       #else
        case SettingsFault::smallDiskFull:
            break;
       #endif
        case SettingsFault::folderNamedLikeTheFile:
            ASSERT_TRUE (settingsFile.deleteFile());
            ASSERT_TRUE (settingsFile.getChildFile ("take.wav").create());
            ASSERT_TRUE (settingsFile.getChildFile ("take.wav").replaceWithText ("x"));
            break;
    }

    {
        std::unique_ptr<ScopedOrdinaryUser> user;

        if (row.fault == SettingsFault::readOnlyFolder)
        {
            user = std::make_unique<ScopedOrdinaryUser>();

            if (hasAdministratorRights() && ! user->active)
                GTEST_SKIP() << "cannot take an ordinary user's file rights here";
        }

        std::unique_ptr<ScopedFullDisk> full;

        if (row.fault == SettingsFault::diskFull)
        {
            if (! ScopedFullDisk::available)
                GTEST_SKIP() << "no way to fill the disk on this platform";

            full = std::make_unique<ScopedFullDisk> (16);
        }

        Veltro::deleteInstance();   // the exit write: silent, whatever happens
    }

    settingsFolder.folder.setReadOnly (false, true);

    if (row.fault == SettingsFault::folderBlockedByAFile)
    {
        EXPECT_EQ (vendorFolder.loadFileAsString(), "not a folder");
        return;
    }

    if (row.fault == SettingsFault::folderNamedLikeTheFile)
    {
        EXPECT_EQ (settingsFile.getChildFile ("take.wav").loadFileAsString(), "x") << "the folder was replaced";
        EXPECT_EQ (settingsFile.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1)
            << "a temporary file was left behind";
        return;
    }

    EXPECT_EQ (contentOf (settingsFile), before) << "the old settings were damaged";
    EXPECT_EQ (settingsFile.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1)
        << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P (AtExit, FaultMatrixSettings, ::testing::ValuesIn (settingsRows),
                          [] (const auto& info) { return std::string (info.param.name); });

// What may stand where a file is saved: only a regular file is replaced (or a new one made), and
// a symbolic link is written through only where the kernel would follow it (its rule for links
// in world-writable sticky folders such as /tmp). Another user's link there, a FIFO, a device or
// a socket is refused with the reason and left as it was, and so is the file a link points to.
#if JUCE_LINUX
namespace
{
    enum class SpecialTarget
    {
        fifo,
        device,
        socket,
        othersLinkInStickyFolder,
        othersDanglingLinkInStickyFolder,
        ownLinkInStickyFolder,
        folderOwnersLinkInStickyFolder,
        othersLinkInPlainFolder
    };

    struct SpecialTargetRow
    {
        const char* name;
        SpecialTarget target;
        const char* reason;     // empty: the save goes through
        bool needsRoot;         // to make a device node, or a link that belongs to another user
    };

    void PrintTo (const SpecialTargetRow& r, std::ostream* os) { *os << r.name; }

    constexpr uid_t otherUser = 65534;   // nobody, as the two-user test's second user

    const SpecialTargetRow specialTargetRows[] {
        { "AFifo", SpecialTarget::fifo, "it is a named pipe, not a regular file", false },
        { "ADevice", SpecialTarget::device, "it is a device, not a regular file", true },
        { "ASocket", SpecialTarget::socket, "it is a socket, not a regular file", false },
        { "AnotherUsersLinkInASharedFolder", SpecialTarget::othersLinkInStickyFolder, "it is a symbolic link in the shared folder ", true },
        { "AnotherUsersDanglingLinkInASharedFolder", SpecialTarget::othersDanglingLinkInStickyFolder, "it is a symbolic link in the shared folder ", true },
        { "OwnLinkInASharedFolder", SpecialTarget::ownLinkInStickyFolder, "", false },
        { "TheFolderOwnersLinkInASharedFolder", SpecialTarget::folderOwnersLinkInStickyFolder, "", true },
        { "AnotherUsersLinkInAPlainFolder", SpecialTarget::othersLinkInPlainFolder, "", true },
    };
}

class FaultMatrixSpecialTargets : public ::testing::TestWithParam<SpecialTargetRow>
{
protected:
    TempSettingsFolder settingsFolder;
    ScopedTempFolder folder;
    MappingSession& session { Veltro::getInstance()->getSession() };

    ~FaultMatrixSpecialTargets() override { Veltro::deleteInstance(); }
};

TEST_P (FaultMatrixSpecialTargets, OnlyARegularFileIsReplacedAndOnlyThroughALinkTheKernelWouldFollow)
{
    const auto& row = GetParam();

    if (row.needsRoot && geteuid() != 0)
        GTEST_SKIP() << "needs root, to make a device node or another user's link";

    // The victim's own notes, which a link may point to; a shared sticky folder like /tmp, owned
    // by the folder's owner (root here, or this user), writable by all.
    const auto notes = folder.getChildFile ("home/notes.txt");
    ASSERT_TRUE (notes.getParentDirectory().createDirectory());
    ASSERT_TRUE (notes.replaceWithText ("my notes"));
    const auto shared = folder.getChildFile ("shared");
    ASSERT_TRUE (shared.createDirectory());
    ASSERT_EQ (chmod (shared.getFullPathName().toRawUTF8(), 01777), 0);
    const auto plain = folder.getChildFile ("plain");
    ASSERT_TRUE (plain.createDirectory());

    auto target = shared.getChildFile ("out.zelmo");
    const auto path = [] (const juce::File& f) { return f.getFullPathName().toRawUTF8(); };
    const auto linkTo = [&] (const juce::File& link, const juce::File& to, uid_t owner)
    {
        return symlink (path (to), path (link)) == 0 && (owner == geteuid() || lchown (path (link), owner, owner) == 0);
    };

    int socketFd = -1;

    switch (row.target)
    {
        case SpecialTarget::fifo:
            target = plain.getChildFile ("pipe.zelmo");
            ASSERT_EQ (mkfifo (path (target), 0644), 0);
            break;
        case SpecialTarget::device:
            target = plain.getChildFile ("null.zelmo");
            ASSERT_EQ (mknod (path (target), S_IFCHR | 0666, makedev (1, 3)), 0);
            break;
        case SpecialTarget::socket:
        {
            target = plain.getChildFile ("s.zelmo");
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            const auto text = target.getFullPathName().toStdString();
            ASSERT_LT (text.size(), sizeof (address.sun_path));
            std::copy (text.begin(), text.end(), address.sun_path);
            socketFd = socket (AF_UNIX, SOCK_STREAM, 0);
            ASSERT_EQ (bind (socketFd, (const sockaddr*) &address, sizeof (address)), 0);
            break;
        }
        case SpecialTarget::othersLinkInStickyFolder:          ASSERT_TRUE (linkTo (target, notes, otherUser)); break;
        case SpecialTarget::othersDanglingLinkInStickyFolder:  ASSERT_TRUE (linkTo (target, notes.getSiblingFile ("planted.txt"), otherUser)); break;
        case SpecialTarget::ownLinkInStickyFolder:             ASSERT_TRUE (linkTo (target, notes, geteuid())); break;
        case SpecialTarget::folderOwnersLinkInStickyFolder:
            ASSERT_EQ (chown (path (shared), otherUser, otherUser), 0);
            ASSERT_TRUE (linkTo (target, notes, otherUser));
            break;
        case SpecialTarget::othersLinkInPlainFolder:
            target = plain.getChildFile ("out.zelmo");
            ASSERT_TRUE (linkTo (target, notes, otherUser));
            break;
    }

    struct stat before {};
    ASSERT_EQ (lstat (path (target), &before), 0);

    const auto result = session.saveFile (target);
    const juce::String reason (row.reason);

    if (reason.isEmpty())
    {
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_TRUE (target.isSymbolicLink()) << "the link stays";
        EXPECT_TRUE (notes.loadFileAsString().startsWith ("<?xml")) << "written through to the file it points to";
    }
    else
    {
        const auto prefix = "Failed to write mapping file " + target.getFullPathName() + ": ";
        EXPECT_TRUE (result.getErrorMessage().startsWith (prefix + reason)) << result.getErrorMessage();
        EXPECT_EQ (notes.loadFileAsString(), "my notes") << "the file a link points to";
        EXPECT_FALSE (notes.getSiblingFile ("planted.txt").exists()) << "a file made where another user's link points";

        struct stat after {};
        ASSERT_EQ (lstat (path (target), &after), 0);
        EXPECT_EQ (after.st_ino, before.st_ino) << "the target was replaced";
        EXPECT_EQ (after.st_mode, before.st_mode);
        EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1)
            << "a temporary file was left behind";
    }

    if (socketFd >= 0)
        ::close (socketFd);
}

INSTANTIATE_TEST_SUITE_P (InThePlaceOfTheFile, FaultMatrixSpecialTargets, ::testing::ValuesIn (specialTargetRows),
                          [] (const auto& info) { return std::string (info.param.name); });

// The settings writer follows the same rules, silently: a FIFO in the settings file's place is
// neither read (which would block the start for ever) nor replaced at exit.
TEST (FaultMatrixSpecialTargetSettings, AFifoInTheSettingsFilesPlaceStaysAndBlocksNothing)
{
    TempSettingsFolder settingsFolder;
    const auto file = settingsFolder.settingsFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_EQ (mkfifo (file.getFullPathName().toRawUTF8(), 0644), 0);

    auto& veltro = *Veltro::getInstance();
    EXPECT_FALSE (veltro.restoreSettings().restored);
    veltro.getSession().setValue (1, 99);
    Veltro::deleteInstance();

    struct stat info {};
    ASSERT_EQ (lstat (file.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode));
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "nothing beside it";
}
#endif

// Settings damaged in each way a file gets damaged: what is good comes back (GTR's edit here),
// what is not takes its template and is named once in the user's words, and the file as it
// was is copied beside it before anything writes over it.
namespace
{
    struct DamagedSettingsRow
    {
        const char* name;
        std::function<juce::MemoryBlock (const juce::String& value)> damage;   // the value → the file's bytes
        std::vector<const char*> problems;    // what restore names first, in order (UTF-8)
        bool gtrEditComesBack;
    };

    void PrintTo (const DamagedSettingsRow& r, std::ostream* os) { *os << r.name; }

    juce::MemoryBlock settingsBytes (const juce::String& value)
    {
        juce::StringPairArray entries;
        entries.set ("modes", value);
        return SettingsStore::toCompressedBinary (entries);
    }

    const DamagedSettingsRow damagedSettingsRows[] {
        { "ABadControl", [] (const juce::String& v) { return settingsBytes (v.replace ("chan=\"3\"", "chan=\"17\"")); },
          { "Program mode, button 1 was reset (channel 17 is not 1\xe2\x80\x93" "16)" }, true },
        { "ABadMode", [] (const juce::String& v) { return settingsBytes (v.replace ("name=\"Logic\">", "name=\"Logic\" name=\"x\">")); },
          { "Logic mode was reset (it could not be read)" }, true },
        { "ATruncatedFile", [] (const juce::String& v) { auto b = settingsBytes (v); b.setSize (b.getSize() - 24); return b; },
          { "the settings file is damaged" }, true },
        { "CutTo200Bytes", [] (const juce::String& v) { auto b = settingsBytes (v); b.setSize (200); return b; },
          { "the settings file is damaged" }, false },
        { "AValueOverTheLimit", [] (const juce::String& v)
          { return settingsBytes (v.replace ("<map mode=\"Live\" name=\"Ableton Live\"",
                                             "<map mode=\"Live\" name=\"Ableton Live\" pad=\"" + juce::String::repeatedString ("x", 8 * 1024 * 1024) + "\"")); },
          { "Ableton Live mode was reset (it is larger than 1 MiB)" }, true },
    };
}

class FaultMatrixDamagedSettings : public ::testing::TestWithParam<DamagedSettingsRow>
{
protected:
    TempSettingsFolder settingsFolder;
};

TEST_P (FaultMatrixDamagedSettings, WhatIsGoodComesBackAndTheFileIsKept)
{
    const auto& row = GetParam();

    // The last run: GTR button 1 on channel 5, value 60; Program button 1 on channel 3, value 7.
    MappingSession lastRun;
    lastRun.setChannel (1, 5);
    lastRun.setValue (1, 60);
    lastRun.chooseMode (Mode::Program);
    lastRun.setChannel (1, 3);
    lastRun.setValue (1, 7);
    const auto value = lastRun.createSavedState().toXmlString (juce::XmlElement::TextFormat().singleLine().withoutHeader());

    const auto file = settingsFolder.settingsFile();
    const auto damaged = row.damage (value);
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithData (damaged.getData(), damaged.getSize()));

    auto& veltro = *Veltro::getInstance();
    const auto report = veltro.restoreSettings();
    const auto copy = file.getSiblingFile ("VLarno.conf.damaged");

    for (size_t i = 0; i < row.problems.size(); ++i)
        EXPECT_EQ (report.problems[(int) i], juce::String::fromUTF8 (row.problems[i])) << report.describe();

    EXPECT_TRUE (report.describe().startsWith ("Some saved settings could not be read: " + juce::String::fromUTF8 (row.problems[0]))) << report.describe();
    EXPECT_TRUE (report.describe().endsWith (" The file as it was is kept as " + copy.getFullPathName() + ".")) << report.describe();
    EXPECT_EQ (contentOf (copy), damaged);

    auto& session = veltro.getSession();
    session.chooseMode (Mode::GTR);
    EXPECT_EQ (session.getChannel (1), row.gtrEditComesBack ? 5 : 1);
    EXPECT_EQ (session.getValue (1), row.gtrEditComesBack ? 60 : 23);

    // The settings are whole again after the exit write; the copy stays as it was.
    Veltro::deleteInstance();
    EXPECT_TRUE (SettingsStore::readEntries (file).has_value());
    EXPECT_EQ (contentOf (copy), damaged);
}

INSTANTIATE_TEST_SUITE_P (AtStart, FaultMatrixDamagedSettings, ::testing::ValuesIn (damagedSettingsRows),
                          [] (const auto& info) { return std::string (info.param.name); });

// A disk that is really full (a small file system filled to its last byte, ENOSPC), for a Save:
// the old mapping file stays byte for byte and nothing is left beside it.
TEST (FaultMatrixSmallDisk, SaveSaysWhyAndKeepsTheOldFile)
{
   #if JUCE_LINUX
    TempSettingsFolder settingsFolder;
    ScopedSmallDisk disk (64);

    if (! disk.mounted)
        GTEST_SKIP() << "cannot mount a small file system here (needs root)";

    auto& session = Veltro::getInstance()->getSession();
    const auto target = disk.folder.getChildFile ("kept.zelmo");
    ASSERT_TRUE (session.saveFile (target).wasOk());
    const auto before = contentOf (target);

    disk.fill();
    session.setValue (1, 99);
    expectWriteFailure (session.saveFile (target), target, "No space left on device");

    EXPECT_EQ (contentOf (target), before);
    EXPECT_EQ (disk.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2) << "a temporary file was left behind";
    Veltro::deleteInstance();
   #else
    GTEST_SKIP() << "no small file system to mount on this platform";
   #endif
}

//==============================================================================
// A mapping file replaced on disk while the program runs (another program saved over it, a
// sync tool swapped it, it was half-copied). The model holds what was loaded, not the file:
// it changes only when the user loads again, and then only to a whole, valid file.
namespace
{
    enum class Replacement
    {
        garbage,
        halfWritten,
        anotherMode,
        folder,
        deleted,
        oversized,
        outOfRangeValues,
        attributeTwice
    };

    struct ReplacedRow
    {
        const char* name;
        Replacement replacement;
        const char* loadText;    // loading the file again
        Mode modeAfterLoad;
    };

    void PrintTo (const ReplacedRow& r, std::ostream* os) { *os << r.name; }

    const char* const loadFailed = "Could not load mapping data";

    const ReplacedRow replacedRows[] = {
        { "ByGarbage", Replacement::garbage, loadFailed, Mode::Logic },
        { "ByAHalfWrittenCopy", Replacement::halfWritten, loadFailed, Mode::Logic },
        { "ByAnotherModesMapping", Replacement::anotherMode, "", Mode::CC },
        { "ByAFolderOfFiles", Replacement::folder, loadFailed, Mode::Logic },
        { "ByNothing", Replacement::deleted, loadFailed, Mode::Logic },
        { "ByAnOversizedFile", Replacement::oversized, loadFailed, Mode::Logic },
        { "ByValuesTheControllerCannotTake", Replacement::outOfRangeValues, loadFailed, Mode::Logic },
        { "ByAnAttributeWrittenTwice", Replacement::attributeTwice, loadFailed, Mode::Logic },   // found by fuzz_mapping_file
    };
}

class FaultMatrixReplaced : public ::testing::TestWithParam<ReplacedRow>
{
protected:
    TempSettingsFolder settingsFolder;
    ScopedTempFolder folder;
    MappingSession& session { Veltro::getInstance()->getSession() };

    ~FaultMatrixReplaced() override { Veltro::deleteInstance(); }

    /** A mapping of the mode with channel n + 1 and value 10 n + 5 on button n. */
    juce::String mappingText (Mode mode)
    {
        session.chooseMode (mode);

        for (int id = 1; id <= 8; ++id)
        {
            session.setChannel (id, id + 1);
            session.setValue (id, 10 * id + 5);
        }

        const auto scratch = folder.getChildFile ("scratch.zelmo");
        EXPECT_TRUE (session.saveFile (scratch).wasOk());
        const auto text = scratch.loadFileAsString();
        scratch.deleteFile();
        return text;
    }
};

TEST_P (FaultMatrixReplaced, ModelChangesOnlyOnALoadAndOnlyToAWholeFile)
{
    const auto& row = GetParam();
    const auto logicText = mappingText (Mode::Logic);
    const auto ccText = mappingText (Mode::CC);

    // The user loads a Logic mapping and goes on working.
    const auto file = folder.getChildFile ("song.zelmo");
    ASSERT_TRUE (file.replaceWithText (logicText));
    session.chooseMode (Mode::GTR);
    ASSERT_TRUE (session.loadFile (file).wasOk());
    ASSERT_EQ (session.getCurrentMode(), Mode::Logic);
    const ModelState loaded;

    // The file changes under the program.
    switch (row.replacement)
    {
        case Replacement::garbage:      file.replaceWithText ("PK\x03\x04 this is no mapping"); break;
        case Replacement::halfWritten:  file.replaceWithText (logicText.substring (0, logicText.length() / 2)); break;
        case Replacement::anotherMode:  file.replaceWithText (ccText); break;
        case Replacement::folder:       file.deleteFile(); file.createDirectory(); file.getChildFile ("take.wav").replaceWithText ("x"); break;
        case Replacement::deleted:      file.deleteFile(); break;
        case Replacement::oversized:    file.replaceWithText (logicText + juce::String::repeatedString (" ", 2 * 1024 * 1024)); break;
        case Replacement::outOfRangeValues: file.replaceWithText (logicText.replace ("chan=\"3\"", "chan=\"17\"")); break;
        case Replacement::attributeTwice:   file.replaceWithText (logicText.replace ("chan=\"3\"", "chan=\"3\" chan=\"9\"")); break;
    }

    // Nothing happens until the user acts.
    EXPECT_TRUE (ModelState() == loaded);

    const auto result = session.loadFile (file);
    EXPECT_EQ (result.getErrorMessage().upToFirstOccurrenceOf ("\n", false, false), juce::String (row.loadText));
    EXPECT_EQ (session.getCurrentMode(), row.modeAfterLoad);

    if (result.failed())
    {
        EXPECT_TRUE (ModelState() == loaded);
    }
    else
    {
        for (int id = 1; id <= 8; ++id)
        {
            EXPECT_EQ (session.getMessage().getChannel (id), id + 1);
            EXPECT_EQ (session.getMessage().getValue (id), 10 * id + 5);
        }
    }

    // Saving puts a whole file back wherever one can be written.
    const auto saved = session.saveFile (file);

    if (row.replacement == Replacement::folder)
    {
        expectWriteFailure (saved, file, "it is a folder");
        EXPECT_EQ (file.getChildFile ("take.wav").loadFileAsString(), "x");   // the folder and what it holds stay
    }
    else
    {
        EXPECT_TRUE (saved.wasOk());
        const auto reloaded = session.loadFile (file);
        EXPECT_TRUE (reloaded.wasOk());
        EXPECT_EQ (session.getCurrentMode(), row.modeAfterLoad);
    }
}

INSTANTIATE_TEST_SUITE_P (WhileRunning, FaultMatrixReplaced, ::testing::ValuesIn (replacedRows),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
// Outside XML through both doors that take it from outside: a mapping file and the firmware
// server's index. Every document that XmlReader refuses (tests/support/XmlDocumentRows.h;
// some once hung or crashed JUCE's parser) must be refused with the door's own text and
// change nothing; every document it takes is taken.
class FaultMatrixHostileXml : public ::testing::TestWithParam<XmlDocumentRow>
{
protected:
    TempSettingsFolder settingsFolder;
    ScopedTempFolder folder;

    ~FaultMatrixHostileXml() override { Veltro::deleteInstance(); }
};

TEST_P (FaultMatrixHostileXml, RefusedByBothDoorsWithTheirTexts)
{
    const auto& row = GetParam();
    auto& session = Veltro::getInstance()->getSession();
    const ModelState before;

    const auto file = folder.getChildFile ("hostile.zelmo");
    ASSERT_TRUE (file.replaceWithText (row.document, false, false, nullptr));
    const auto loaded = session.loadFile (file);

    if (row.accepted)
    {
        EXPECT_TRUE (loaded.wasOk()) << loaded.getErrorMessage();
        EXPECT_EQ (session.getCurrentMode(), Mode::Logic);
    }
    else
    {
        EXPECT_TRUE (loaded.getErrorMessage().startsWith ("Could not load mapping data\n")) << loaded.getErrorMessage();
        EXPECT_TRUE (ModelState() == before);
    }

    // The same document as the server's index: refused before any entry is looked at.
    const juce::ValueTree passed ("firmwares");
    auto destination = passed;
    const auto index = readFirmwareIndex (row.document, vLarnoProductId, destination);

    if (row.accepted)
    {
        EXPECT_EQ (index.getErrorMessage(), "No firmware matches in the server, please try again manually!");
    }
    else
    {
        EXPECT_EQ (index.getErrorMessage(), "Error connecting to server");
        EXPECT_EQ (destination, passed);
    }
}

INSTANTIATE_TEST_SUITE_P (ThroughEveryDoor, FaultMatrixHostileXml, ::testing::ValuesIn (xmlDocumentRows),
                          [] (const auto& info) { return std::string (info.param.name); });
