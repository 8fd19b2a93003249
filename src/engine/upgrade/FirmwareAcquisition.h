#pragma once

#include "SafeHttp.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace zelmo::orvex
{
    /** Downloads a firmware image for the upgrade and hands the bytes, in memory, to whatever
        keeps the image (the upgrade session gives them to its link). No file is written: a
        full disk can neither shorten an image nor stop its download. */
    class FirmwareAcquisition
    {
    public:
        using ImageLoader = std::function<void (const juce::MemoryBlock&)>;

        /** The largest image the bootloader takes; a longer download is refused. */
        static constexpr juce::int64 maxImageBytes = 63487;

        explicit FirmwareAcquisition (ImageLoader loader);
        ~FirmwareAcquisition();

        enum class DownloadResult { loaded, failed, cancelled };

        /** Told while a download runs: bytes received, and the announced total (-1: unknown). */
        using Progress = std::function<void (juce::int64 received, juce::int64 total)>;

        /** Downloads the image while the message loop turns in 50 ms slices and hands it to the
            loader; tells nobody about a failure. A body must match its announced length: one
            without a length is refused. A second call while one runs fails at once;
            cancelDownload (from the turning loop) or a request to quit the message loop ends
            it as cancelled; if this object is deleted while the loop turns, the call returns
            cancelled and touches nothing. */
        DownloadResult download (const juce::URL& downloadUrl, Progress progress = {});

        /** Stops the download under way, if any: it ends as cancelled, nothing loaded. */
        void cancelDownload() noexcept { cancelRequested = true; }

        bool isDownloading() const noexcept { return downloading; }

        /** The Content-Type the server gave the last image it handed to the loader. */
        const juce::String& getContentType() const noexcept { return contentType; }

        /** Connection and stall time-outs of 10 s, one minute in all, maxImageBytes at most,
            and an announced length. */
        static SafeHttp::Limits defaultDownloadLimits();
        void setDownloadLimits (const SafeHttp::Limits& limits) { downloadLimits = limits; }

        /** Turns the message loop for up to ms when called on the message thread (else sleeps);
            false once the loop has been asked to quit, when a wait must end instead. */
        static bool turnMessageLoop (int ms);

    private:
        ImageLoader loadImage;
        SafeHttp::Limits downloadLimits = defaultDownloadLimits();
        bool downloading = false;
        bool cancelRequested = false;
        juce::String contentType;
        std::shared_ptr<bool> alive = std::make_shared<bool> (true);

        JUCE_DECLARE_NON_COPYABLE (FirmwareAcquisition)
    };
}
