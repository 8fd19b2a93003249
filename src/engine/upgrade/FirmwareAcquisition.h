#pragma once

#include "SafeHttp.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace orvex
{
    /** Obtains a firmware image for the upgrade wizard, by download or from a file the user
        picks, and hands it to whatever loads the image (the upgrade link's loadFirmware). */
    class FirmwareAcquisition
    {
    public:
        using ImageLoader = std::function<void (const juce::File&)>;

        /** The largest image the bootloader takes; a longer download is refused. */
        static constexpr juce::int64 maxImageBytes = 63487;

        explicit FirmwareAcquisition (ImageLoader loader);
        ~FirmwareAcquisition();

        enum class DownloadResult { loaded, failed, cancelled };

        /** Told while a download runs: bytes received, and the announced total (-1: unknown). */
        using Progress = std::function<void (juce::int64 received, juce::int64 total)>;

        /** Downloads the image into a temporary file while the message loop turns in 50 ms
            slices, loads it and deletes the file; tells nobody about a failure. No file is
            left behind either way. A second call while one runs fails at once; cancelDownload
            (from the turning loop) ends it as cancelled; if this object is deleted while the
            loop turns, the call returns cancelled and touches nothing. */
        DownloadResult download (const juce::URL& downloadUrl, Progress progress = {});

        /** Stops the download under way, if any: it ends as cancelled, nothing loaded. */
        void cancelDownload() noexcept { cancelRequested = true; }

        /** download, and on failure the "Firmware Donwload" warning; true when loaded. */
        bool downloadFirmware (const juce::URL& downloadUrl);

        /** Lets the user pick a ".bin" file and loads it if its name fits the product;
            otherwise shows "Not the matching firmware!" (cancel: nothing) and returns false. */
        bool chooseFirmwareFile (int productId);

        /** The last firmware file: the download target or the file picked (even if refused);
            also where the next file chooser starts. */
        const juce::File& getFirmwareFile() const noexcept { return firmwareFile; }
        void setFirmwareFile (const juce::File& file) { firmwareFile = file; }

        bool isDownloading() const noexcept { return downloading; }

        /** Connection and stall time-outs of 10 s, one minute in all, maxImageBytes at most. */
        static SafeHttp::Limits defaultDownloadLimits();
        void setDownloadLimits (const SafeHttp::Limits& limits) { downloadLimits = limits; }

    private:
        ImageLoader loadImage;
        juce::File firmwareFile;
        SafeHttp::Limits downloadLimits = defaultDownloadLimits();
        bool downloading = false;
        bool cancelRequested = false;
        std::shared_ptr<bool> alive = std::make_shared<bool> (true);

        JUCE_DECLARE_NON_COPYABLE (FirmwareAcquisition)
    };
}
