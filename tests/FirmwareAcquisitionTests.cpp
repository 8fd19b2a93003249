// Firmware acquisition: downloads from the test firmware server (the image reaches the
// loader, no temporary file stays behind, failures warn) and the file chooser's name check.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <upgrade/FirmwareAcquisition.h>
#include <upgrade/ProductCatalogue.h>

#include "ScriptedDialogs.h"
#include "TestFirmwareServer.h"

using namespace orvex;

namespace
{
    juce::MemoryBlock makeImage (size_t size)
    {
        juce::MemoryBlock image (size);
        juce::Random random (42);

        for (size_t i = 0; i < size; ++i)
            static_cast<char*> (image.getData())[i] = (char) random.nextInt (256);

        return image;
    }

    /** Stands in for the upgrade link: reads the file whole, as loadFirmware does. */
    struct RecordingLoader
    {
        FirmwareAcquisition::ImageLoader get()
        {
            return [this] (const juce::File& file)
            {
                ++calls;
                loadedFrom = file;
                image.reset();
                file.loadFileAsData (image);
            };
        }

        int calls = 0;
        juce::File loadedFrom;
        juce::MemoryBlock image;
    };

    /** Nothing named after the download target is left in its folder. */
    void expectNoTraceOf (const juce::File& target)
    {
        EXPECT_FALSE (target.exists()) << target.getFullPathName();

        for (auto& f : target.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false,
                                                                  "*" + target.getFileName() + "*"))
            ADD_FAILURE() << "left behind: " << f.getFullPathName();
    }

    SafeHttp::Limits shortLimits()
    {
        auto limits = FirmwareAcquisition::defaultDownloadLimits();
        limits.connectionTimeoutMs = 1000;
        limits.stallTimeoutMs = 1000;
        return limits;
    }

    struct ServedImages
    {
        ServedImages()
        {
            root.getChildFile ("v_larno").createDirectory();
            root.getChildFile ("v_larno/v_larno_v1.04.bin").replaceWithData (small.getData(), small.getSize());
            root.getChildFile ("largest.bin").replaceWithData (largest.getData(), largest.getSize());
            root.getChildFile ("too_large.bin").replaceWithData (tooLarge.getData(), tooLarge.getSize());
        }

        juce::URL url (const juce::String& path) const { return juce::URL (server.getBaseUrl() + path); }

        const juce::MemoryBlock small = makeImage (4096);
        const juce::MemoryBlock largest = makeImage ((size_t) FirmwareAcquisition::maxImageBytes);
        const juce::MemoryBlock tooLarge = makeImage ((size_t) FirmwareAcquisition::maxImageBytes + 1);

        ScopedTempFolder root;
        TestFirmwareServer server { root.getFolder() };
    };
}

TEST (FirmwareAcquisition, DownloadLoadsTheImageAndLeavesNoFile)
{
    ServedImages served;
    ASSERT_TRUE (served.server.isRunning());

    struct Case { juce::String path; const juce::MemoryBlock& expected; };

    const Case cases[] = {
        { "v_larno/v_larno_v1.04.bin", served.small },
        { "largest.bin", served.largest },                      // 63487 bytes: the largest valid image
        { "redirect/2/v_larno/v_larno_v1.04.bin", served.small },
    };

    for (auto& c : cases)
    {
        ScriptedDialogs dialogs;
        RecordingLoader loader;
        FirmwareAcquisition acquisition (loader.get());

        EXPECT_TRUE (acquisition.downloadFirmware (served.url (c.path))) << c.path;

        EXPECT_EQ (loader.calls, 1);
        EXPECT_TRUE (loader.image == c.expected) << c.path;
        EXPECT_EQ (loader.loadedFrom, acquisition.getFirmwareFile());
        EXPECT_TRUE (acquisition.getFirmwareFile().getFileName().startsWith ("temp_"));
        EXPECT_TRUE (acquisition.getFirmwareFile().isAChildOf (juce::File::getSpecialLocation (juce::File::tempDirectory)));
        expectNoTraceOf (acquisition.getFirmwareFile());
        EXPECT_TRUE (dialogs.shown.empty());
    }
}

TEST (FirmwareAcquisition, FailedDownloadsWarnLoadNothingAndLeaveNoFile)
{
    ServedImages served;
    ASSERT_TRUE (served.server.isRunning());

    const juce::String cases[] = {
        served.server.getBaseUrl ("status/404") + "v_larno/v_larno_v1.04.bin",
        served.server.getBaseUrl() + "missing.bin",
        served.server.getBaseUrl() + "too_large.bin",                       // one byte over the largest image
        served.server.getBaseUrl ("huge-unsized/100000") + "x.bin",         // no length announced
        served.server.getBaseUrl ("short/1000") + "v_larno/v_larno_v1.04.bin",
        served.server.getBaseUrl ("hang") + "v_larno/v_larno_v1.04.bin",
        served.server.getBaseUrl ("stall/1000") + "v_larno/v_larno_v1.04.bin",
        served.server.getBaseUrl ("redirect/6") + "v_larno/v_larno_v1.04.bin",
        served.server.getBaseUrl ("redirect-to/http%3A%2F%2Ffirmware.example%2Fx.bin") + "v_larno/v_larno_v1.04.bin",
        "ftp://127.0.0.1:" + juce::String (served.server.getPort()) + "/v_larno/v_larno_v1.04.bin",
        "http://127.0.0.1:1/v_larno/v_larno_v1.04.bin",                     // nobody listens
    };

    for (auto& url : cases)
    {
        ScriptedDialogs dialogs;
        RecordingLoader loader;
        FirmwareAcquisition acquisition (loader.get());
        acquisition.setDownloadLimits (shortLimits());

        EXPECT_FALSE (acquisition.downloadFirmware (juce::URL (url))) << url;

        EXPECT_EQ (loader.calls, 0) << url;
        expectNoTraceOf (acquisition.getFirmwareFile());

        ASSERT_EQ (dialogs.messages().size(), 1u) << url;
        const auto warning = dialogs.messages().front();
        EXPECT_EQ (warning.icon, DialogIcon::WarningIcon);
        EXPECT_EQ (warning.title, "Firmware Donwload");
        EXPECT_EQ (warning.text, "Could not download firmware file");
        EXPECT_EQ (warning.buttonText, "OK");
    }
}

TEST (FirmwareAcquisition, MessageLoopTurnsWhileDownloading)
{
    ServedImages served;
    ASSERT_TRUE (served.server.isRunning());

    ScriptedDialogs dialogs;
    RecordingLoader loader;
    FirmwareAcquisition acquisition (loader.get());

    bool ranDuringDownload = false, secondCallRefused = false;

    juce::MessageManager::callAsync ([&]
    {
        ranDuringDownload = acquisition.isDownloading();
        secondCallRefused = ! acquisition.downloadFirmware (served.url ("largest.bin"));
    });

    EXPECT_TRUE (acquisition.downloadFirmware (served.url ("trickle/20/v_larno/v_larno_v1.04.bin")));

    EXPECT_TRUE (ranDuringDownload);
    EXPECT_TRUE (secondCallRefused);
    EXPECT_EQ (loader.calls, 1);
    EXPECT_TRUE (loader.image == served.small);
}

TEST (FirmwareAcquisition, DeletedWhileDownloadingReturnsFalseAndLeavesNoFile)
{
    ServedImages served;
    ASSERT_TRUE (served.server.isRunning());

    ScriptedDialogs dialogs;
    RecordingLoader loader;
    auto acquisition = std::make_unique<FirmwareAcquisition> (loader.get());
    juce::File target;

    // as when the wizard's window is closed while the loop turns
    juce::MessageManager::callAsync ([&]
    {
        target = acquisition->getFirmwareFile();
        acquisition.reset();
    });

    EXPECT_FALSE (acquisition->downloadFirmware (served.url ("trickle/20/v_larno/v_larno_v1.04.bin")));

    EXPECT_EQ (acquisition, nullptr);
    EXPECT_EQ (loader.calls, 0);
    EXPECT_TRUE (dialogs.shown.empty());
    expectNoTraceOf (target);
}

namespace
{
    /** Also records where each open dialog starts. */
    struct ChooserDialogs : ScriptedDialogs
    {
        juce::File browseForFileToOpen (const juce::String& title, const juce::File& initial, const juce::String& patterns) override
        {
            startLocations.add (initial);
            return ScriptedDialogs::browseForFileToOpen (title, initial, patterns);
        }

        juce::Array<juce::File> startLocations;
    };
}

TEST (FirmwareAcquisition, ChosenFileNameMustFitTheProduct)
{
    ScopedTempFolder folder;

    struct Case { const char* fileName; int productId; bool accepted; };

    constexpr Case cases[] = {
        { "V_Larno_v1.04.bin", 81, true },          // lower-cased before the check
        { " v_larno_v1.05.bin ", 81, true },        // and trimmed
        { "firmware.bin", 81, false },
        { "dralm_kor_rt_v2.bin", 94, false },
        { "firmware.bin", 170, true },
        { "firmware.bin", noProduct, true },
    };

    for (auto& c : cases)
    {
        const auto file = folder.getChildFile (c.fileName);
        file.replaceWithText ("image");

        ChooserDialogs dialogs;
        dialogs.openAnswers.push_back (file);
        RecordingLoader loader;
        FirmwareAcquisition acquisition (loader.get());

        EXPECT_EQ (acquisition.chooseFirmwareFile (c.productId), c.accepted) << c.fileName;
        EXPECT_EQ (acquisition.getFirmwareFile(), file);

        ASSERT_FALSE (dialogs.shown.empty());
        EXPECT_EQ (dialogs.shown.front().title, "Choose The Firmware File");
        EXPECT_EQ (dialogs.shown.front().patterns, "*.bin");

        if (c.accepted)
        {
            EXPECT_EQ (loader.calls, 1) << c.fileName;
            EXPECT_EQ (loader.loadedFrom, file);
            EXPECT_TRUE (dialogs.messages().empty());
        }
        else
        {
            EXPECT_EQ (loader.calls, 0) << c.fileName;
            ASSERT_EQ (dialogs.messages().size(), 1u);
            EXPECT_EQ (dialogs.messages().front().icon, DialogIcon::WarningIcon);
            EXPECT_EQ (dialogs.messages().front().title, "Load File");
            EXPECT_EQ (dialogs.messages().front().text, "Not the matching firmware!");
            EXPECT_EQ (dialogs.messages().front().buttonText, "OK");
        }
    }
}

TEST (FirmwareAcquisition, CancelledChooserChangesNothingAndTheNextStartsAtTheLastFile)
{
    ScopedTempFolder folder;
    const auto refused = folder.getChildFile ("sub/firmware.bin");
    refused.create();

    ChooserDialogs dialogs;
    RecordingLoader loader;
    FirmwareAcquisition acquisition (loader.get());

    dialogs.openAnswers.push_back (refused);
    EXPECT_FALSE (acquisition.chooseFirmwareFile (81));

    EXPECT_FALSE (acquisition.chooseFirmwareFile (81));     // cancelled: no answer queued
    EXPECT_EQ (acquisition.getFirmwareFile(), refused);
    EXPECT_EQ (dialogs.messages().size(), 1u);              // only the first refusal
    EXPECT_EQ (loader.calls, 0);

    ASSERT_EQ (dialogs.startLocations.size(), 2);
    EXPECT_EQ (dialogs.startLocations[0], juce::File());
    EXPECT_EQ (dialogs.startLocations[1], refused);
}
