#include "SafeHttp.h"

#include "HttpAddress.h"
#include "HttpTransfer.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#if JUCE_LINUX
 #include <dlfcn.h>
#endif

namespace zelmo::orvex
{
    namespace
    {
        // A request that hits a limit returns at once; its worker is told to stop and ends on
        // its own, at the latest when its stream's time-out runs out (plus a second for JUCE's
        // curl loop, which waits up to 980 ms on its sockets). The process waits for such
        // workers at exit, before the statics they use are destroyed.
        struct Workers
        {
            std::mutex lock;
            std::condition_variable allDone;
            int running = 0;
            // Bounds the wait at exit. It only grows while workers run and falls back to 0 with
            // the last one.
            int longestTimeoutMs = 0;

            void started (int timeoutMs)
            {
                const std::lock_guard<std::mutex> l (lock);
                ++running;
                longestTimeoutMs = juce::jmax (longestTimeoutMs, timeoutMs);
            }

            void ended()
            {
                {
                    const std::lock_guard<std::mutex> l (lock);

                    if (--running == 0)
                        longestTimeoutMs = 0;
                }

                // Notified after the lock is released, so the woken thread can take it at once.
                allDone.notify_all();
            }

            int count()
            {
                const std::lock_guard<std::mutex> l (lock);
                return running;
            }

            void waitForAll()
            {
                std::unique_lock<std::mutex> l (lock);
                // Gives up after the longest time-out plus 2 s, so a stuck worker cannot hold up
                // the exit for good: with 3500 ms the wait lasts 5500 ms at most. With no worker
                // running it returns immediately.
                allDone.wait_for (l, std::chrono::milliseconds (longestTimeoutMs + 2000), [this] { return running == 0; });
            }
        };

        Workers& workers()
        {
            static auto* w = new Workers(); // never destroyed: used at exit
            return *w;
        }

        void registerExitWait()
        {
            // A local static runs its initialiser once, even when several threads make their first
            // request together.
            static const bool registered = []
            {
                // Creating a stream creates the statics that a worker touches (curl's lock, the
                // leak counters) before the exit hook is registered, so they outlive the hook.
                const juce::WebInputStream warmUp (juce::URL ("http://127.0.0.1/"), false);
                const juce::WaitableEvent warmEvent;
                const juce::MemoryBlock warmBlock;
                std::atexit ([] { workers().waitForAll(); });
                return true;
            }();

            juce::ignoreUnused (registered);
        }
    }

    int SafeHttp::Limits::streamTimeoutMs() const noexcept
    {
        // The smallest limit, so that a worker blocked in its stream does not outlast the request
        // by long: 3500, 10000 and 3500 give 3500. At least 1, because JUCE reads 0 as the
        // system's default and a negative value as no time-out.
        return juce::jmax (1, juce::jmin (connectionTimeoutMs, stallTimeoutMs, totalTimeoutMs));
    }

    int SafeHttp::countRunningRequests()
    {
        // Includes workers whose request has already returned to its caller after a time-out or a
        // cancel.
        return workers().count();
    }

    bool SafeHttp::Response::isSuccess() const noexcept
    {
        return outcome == Outcome::answered && statusCode >= 200 && statusCode <= 299;
    }

    juce::Result SafeHttp::checkTransport()
    {
       #if JUCE_LINUX
        // The names JUCE's lazy loader tries, in its order (JUCE_LOAD_CURL_SYMBOLS_LAZILY). Kept
        // loaded to the end: JUCE unloads libcurl at exit without its global clean-up, and the
        // TLS library's process-wide caches would then be reported by a leak checker as ours.
        static const bool found = []
        {
            for (auto* name : { "libcurl.so", "libcurl.so.4", "libcurl.so.3" })
                if (dlopen (name, RTLD_LAZY | RTLD_NODELETE) != nullptr)
                    return true;

            return false;
        }();

        if (! found)
            return juce::Result::fail ("The firmware server cannot be reached: libcurl (libcurl.so.4) is not installed");
       #endif

        return juce::Result::ok();
    }

    SafeHttp::Response SafeHttp::get (const juce::String& url, const Limits& limits, std::function<void()> waitSlice, Watch watch)
    {
        if (! HttpAddress::isPermittedUrl (url))
        {
            Response refused;
            refused.outcome = Outcome::refusedUrl;
            refused.finalUrl = url;
            return refused;
        }

        if (checkTransport().failed())
        {
            Response failed;
            failed.finalUrl = url;
            return failed;
        }

        registerExitWait();

        auto transfer = std::make_shared<HttpTransfer> (limits);

        workers().started (limits.streamTimeoutMs());

        std::thread ([transfer, url]() mutable
        {
            transfer->run (url);
            // Let go of the transfer before saying so: the exit wait must not end while this
            // thread still holds objects that JUCE's leak counters look at.
            transfer.reset();
            workers().ended();
        }).detach();

        while (! transfer->isFinished())
        {
            if (waitSlice)
                waitSlice();
            else
                transfer->waitForFinish (5);

            if (transfer->isFinished())
                break;

            const auto stop = watch && ! watch (transfer->getReceived(), transfer->getAnnouncedLength());

            if (stop || transfer->isOverdue())
            {
                transfer->cancel();

                Response ended;
                ended.outcome = stop ? Outcome::cancelled : Outcome::timedOut;
                ended.finalUrl = url;
                return ended;
            }
        }

        return std::move (transfer->response);
    }
}
