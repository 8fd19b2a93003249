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

    bool FirmwareAcquisition::downloadFirmware (const juce::URL& downloadUrl)
    {
        if (downloading)
            return false;

        downloading = true;

        // The file is deleted when this object goes, whatever happens below.
        juce::TemporaryFile target;
        firmwareFile = target.getFile();

        // The body is held in memory (it is at most maxImageBytes) and written only once
        // it is complete, so a failed download never leaves a file.
        const auto stillAlive = alive;
        const auto response = SafeHttp::get (downloadUrl.toString (true), downloadLimits, turnMessageLoop);

        // The message loop may have closed the window that owned this object.
        if (! *stillAlive)
            return false;

        downloading = false;

        if (! response.isSuccess() || ! firmwareFile.replaceWithData (response.body.getData(), response.body.getSize()))
        {
            showDownloadFailure();
            return false;
        }

        if (loadImage != nullptr)
            loadImage (firmwareFile);

        return true;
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
