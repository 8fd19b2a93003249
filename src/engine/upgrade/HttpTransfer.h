#pragma once

#include "SafeHttp.h"

#include <atomic>
#include <optional>

namespace zelmo::orvex
{
    /** One SafeHttp request: what its worker thread does and what the waiting thread watches.
        Only the worker touches its stream: closing a stream from another thread while the worker
        reads it (JUCE's cancel) races with the read, so a cancel only asks, and the worker stops
        at its next step. */
    class HttpTransfer
    {
    public:
        explicit HttpTransfer (const SafeHttp::Limits&);

        /** The worker: the request and its redirects, hop by hop, then the body. */
        void run (juce::String url);

        /** The waiting thread's side. */
        void cancel() { cancelled = true; }
        bool isFinished() const noexcept { return finished; }
        void waitForFinish (int milliseconds) { finishedEvent.wait (milliseconds); }
        juce::int64 getReceived() const noexcept { return received; }
        juce::int64 getAnnouncedLength() const noexcept { return announcedLength; }

        /** True when a limit was hit: the whole request, the wait for the answer, a stall. */
        bool isOverdue() const;

        /** What came; the worker's alone until isFinished. */
        SafeHttp::Response response;

    private:
        const SafeHttp::Limits limits;
        const double startTime;

        std::atomic<bool> finished { false }, answerStarted { false }, cancelled { false };
        std::atomic<double> lastProgress;
        std::atomic<juce::int64> received { 0 }, announcedLength { -1 };
        juce::WaitableEvent finishedEvent;

        void finish (SafeHttp::Outcome);
        std::optional<SafeHttp::Outcome> runHop (juce::WebInputStream&, int hop, juce::String& url);
        SafeHttp::Outcome readBody (juce::WebInputStream&);

        JUCE_DECLARE_NON_COPYABLE (HttpTransfer)
    };
}
