#include "FirmwareAcquisition.h"

#include "ProductCatalogue.h"

#include <dialogs/Dialogs.h>

#include <juce_events/juce_events.h>

namespace orvex
{
    namespace
    {
        // Keeps the window painting while the worker waits on the network.
        void turnMessageLoop()
        {
            auto* mm = juce::MessageManager::getInstanceWithoutCreating();

            if (mm != nullptr && mm->isThisTheMessageThread())
                mm->runDispatchLoopUntil (50);
            else
                juce::Thread::sleep (50);
        }

        void showDownloadFailure()
        {
            Dialogs::get().showMessage (DialogIcon::WarningIcon, "Firmware Donwload",
                                        "Could not download firmware file", "OK", false);
        }
    }

    FirmwareAcquisition::FirmwareAcquisition (ImageLoader loader)
        : loadImage (std::move (loader))
    {
    }

    FirmwareAcquisition::~FirmwareAcquisition()
    {
        *alive = false;
    }

    SafeHttp::Limits FirmwareAcquisition::defaultDownloadLimits()
    {
        SafeHttp::Limits limits;
        limits.connectionTimeoutMs = 10000;
        limits.stallTimeoutMs = 10000;
        limits.totalTimeoutMs = 60000;
        limits.maxBodyBytes = maxImageBytes;
        return limits;
    }

    FirmwareAcquisition::DownloadResult FirmwareAcquisition::download (const juce::URL& downloadUrl, Progress progress)
    {
        if (downloading)
            return DownloadResult::failed;

        downloading = true;
        cancelRequested = false;

        // The file is deleted when this object goes, whatever happens below.
        juce::TemporaryFile target;
        firmwareFile = target.getFile();

        // The body is held in memory (it is at most maxImageBytes) and written only once
        // it is complete, so a failed or cancelled download never leaves a file.
        const auto stillAlive = alive;
        const auto watch = [this, stillAlive, progress] (juce::int64 received, juce::int64 total)
        {
            // The message loop may have closed the window that owned this object.
            if (! *stillAlive)
                return false;

            if (progress != nullptr)
                progress (received, total);

            return *stillAlive && ! cancelRequested;
        };

        const auto response = SafeHttp::get (downloadUrl.toString (true), downloadLimits, turnMessageLoop, watch);

        if (! *stillAlive)
            return DownloadResult::cancelled;

        downloading = false;

        if (response.outcome == SafeHttp::Outcome::cancelled)
            return DownloadResult::cancelled;

        if (! response.isSuccess() || ! firmwareFile.replaceWithData (response.body.getData(), response.body.getSize()))
            return DownloadResult::failed;

        if (loadImage != nullptr)
            loadImage (firmwareFile);

        return DownloadResult::loaded;
    }

    bool FirmwareAcquisition::downloadFirmware (const juce::URL& downloadUrl)
    {
        if (downloading)
            return false;

        const auto result = download (downloadUrl);

        if (result == DownloadResult::failed)
            showDownloadFailure();

        return result == DownloadResult::loaded;
    }

    bool FirmwareAcquisition::chooseFirmwareFile (int productId)
    {
        const auto chosen = Dialogs::get().browseForFileToOpen ("Choose The Firmware File", firmwareFile, "*.bin");

        if (chosen == juce::File())
            return false;

        firmwareFile = chosen;

        if (! isMatchingFirmwareFile (chosen.getFileName().toLowerCase().trim(), productId))
        {
            Dialogs::get().showMessage (DialogIcon::WarningIcon, "Load File",
                                        "Not the matching firmware!", "OK", false);
            return false;
        }

        if (loadImage != nullptr)
            loadImage (firmwareFile);

        return true;
    }
}
