#include "FirmwareAcquisition.h"

#include <juce_events/juce_events.h>

namespace zelmo::orvex
{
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
        limits.requireLength = true;
        return limits;
    }

    bool FirmwareAcquisition::turnMessageLoop (int ms)
    {
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();

        if (mm == nullptr || ! mm->isThisTheMessageThread())
        {
            juce::Thread::sleep (ms);
            return true;
        }

        // Once a quit is asked for, the loop comes back at once without waiting: a caller that
        // kept turning it would spin until its own time-out.
        return ! mm->hasStopMessageBeenSent() && mm->runDispatchLoopUntil (ms);
    }

    FirmwareAcquisition::DownloadResult FirmwareAcquisition::download (const juce::URL& downloadUrl, Progress progress)
    {
        if (downloading)
            return DownloadResult::failed;

        downloading = true;
        cancelRequested = false;

        // The flag lives on this call's stack: the waits below may delete this object.
        bool quitRequested = false;
        const auto waitSlice = [&quitRequested]
        {
            if (! turnMessageLoop (50))
                quitRequested = true;
        };

        const auto stillAlive = alive;
        const auto watch = [this, stillAlive, progress, &quitRequested] (juce::int64 received, juce::int64 total)
        {
            // The message loop may have closed the window that owned this object.
            if (! *stillAlive || quitRequested)
                return false;

            if (progress != nullptr)
                progress (received, total);

            return *stillAlive && ! cancelRequested;
        };

        const auto response = SafeHttp::get (downloadUrl.toString (true), downloadLimits, waitSlice, watch);

        if (! *stillAlive)
            return DownloadResult::cancelled;

        downloading = false;

        if (response.outcome == SafeHttp::Outcome::cancelled)
            return DownloadResult::cancelled;

        if (! response.isSuccess())
            return DownloadResult::failed;

        contentType = response.contentType;

        if (loadImage != nullptr)
            loadImage (response.body);

        return DownloadResult::loaded;
    }
}
