#include "SafeHttp.h"

#include <atomic>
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
        struct UrlParts
        {
            juce::String scheme;    // lower case
            juce::String authority; // as written
            juce::String rest;      // path, query and fragment
        };

        bool splitUrl (const juce::String& url, UrlParts& parts)
        {
            const auto schemeEnd = url.indexOf ("://");

            if (schemeEnd <= 0)
                return false;

            parts.scheme = url.substring (0, schemeEnd).toLowerCase();

            const auto authorityStart = schemeEnd + 3;
            auto authorityEnd = url.indexOfAnyOf ("/?#", authorityStart);

            if (authorityEnd < 0)
                authorityEnd = url.length();

            parts.authority = url.substring (authorityStart, authorityEnd);
            parts.rest = url.substring (authorityEnd);
            return true;
        }

        bool isDecimalNumber (const juce::String& text, int maxValue)
        {
            return text.isNotEmpty() && text.length() <= 5 && text.containsOnly ("0123456789")
                   && text.getIntValue() <= maxValue;
        }

        bool isLoopbackHost (const juce::String& host)
        {
            if (host == "localhost" || host == "[::1]")
                return true;

            juce::StringArray octets;
            octets.addTokens (host, ".", {});

            if (octets.size() != 4 || octets[0] != "127")
                return false;

            for (auto& octet : octets)
                if (! isDecimalNumber (octet, 255))
                    return false;

            return true;
        }

        // Splits "host[:port]" strictly: anything a URL parser might read differently
        // (a user name, a backslash, a blank, an odd character) refuses the address.
        bool splitAuthority (const juce::String& authority, juce::String& host)
        {
            if (authority.isEmpty()
                || ! authority.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-:[]"))
                return false;

            juce::String port;

            if (authority.startsWithChar ('['))
            {
                const auto close = authority.indexOfChar (']');

                if (close < 0)
                    return false;

                host = authority.substring (0, close + 1);
                const auto after = authority.substring (close + 1);

                if (after.isNotEmpty())
                {
                    if (! after.startsWithChar (':'))
                        return false;

                    port = after.substring (1);

                    if (! isDecimalNumber (port, 65535))
                        return false;
                }
            }
            else
            {
                host = authority.upToFirstOccurrenceOf (":", false, false);

                if (authority.containsChar (':'))
                {
                    port = authority.fromFirstOccurrenceOf (":", false, false);

                    if (! isDecimalNumber (port, 65535))
                        return false;
                }

                if (host.containsAnyOf ("[]"))
                    return false;
            }

            return host.isNotEmpty() && host != "[]";
        }

        bool hasControlOrBlank (const juce::String& text)
        {
            for (auto c : text)
                if (c <= ' ' || c == 0x7f)
                    return true;

            return false;
        }

        bool isRedirectStatus (int status)
        {
            return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
        }

        double now()
        {
            return juce::Time::getMillisecondCounterHiRes();
        }

        // A request that hits a limit returns at once; its worker is told to stop and ends on
        // its own, at the latest when its stream's time-out runs out (plus a second for JUCE's
        // curl loop, which waits up to 980 ms on its sockets). The process waits for such
        // workers at exit, before the statics they use are destroyed.
        struct Workers
        {
            std::mutex lock;
            std::condition_variable allDone;
            int running = 0;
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

        // What the worker and the waiting thread share. Only the worker touches its stream:
        // closing a stream from another thread while the worker reads it (JUCE's cancel)
        // races with the read, so a cancel only asks, and the worker stops at its next step.
        struct Transfer
        {
            explicit Transfer (SafeHttp::Limits l) : limits (l) {}

            const SafeHttp::Limits limits;
            SafeHttp::Response response;

            std::atomic<bool> finished { false }, answerStarted { false }, cancelled { false };
            std::atomic<double> lastProgress { now() };
            std::atomic<juce::int64> received { 0 }, announcedLength { -1 };
            juce::WaitableEvent finishedEvent;

            void cancel() { cancelled = true; }

            void finish (SafeHttp::Outcome outcome)
            {
                response.outcome = outcome;
                finished = true;
                finishedEvent.signal();
            }

            void run (juce::String url)
            {
                for (int hop = 0;; ++hop)
                {
                    response.finalUrl = url;

                    if (cancelled)
                    {
                        finish (SafeHttp::Outcome::cancelled);
                        return;
                    }

                    auto webStream = std::make_unique<juce::WebInputStream> (juce::URL::createWithoutParsing (url), false);
                    webStream->withNumRedirectsToFollow (0);
                    webStream->withConnectionTimeout (limits.streamTimeoutMs());

                    const auto outcome = runHop (*webStream, hop, url);
                    webStream.reset();

                    if (outcome.has_value())
                    {
                        finish (*outcome);
                        return;
                    }
                }
            }

            // One request; an empty result means "follow the redirect now in url".
            std::optional<SafeHttp::Outcome> runHop (juce::WebInputStream& webStream, int hop, juce::String& url)
            {
                using Outcome = SafeHttp::Outcome;

                if (! webStream.connect (nullptr))
                    return Outcome::failed;

                if (cancelled)
                    return Outcome::cancelled;

                const auto status = webStream.getStatusCode();
                response.statusCode = status;

                if (isRedirectStatus (status))
                {
                    const auto location = webStream.getResponseHeaders()["Location"].trim();

                    if (location.isNotEmpty())
                    {
                        if (hop >= limits.maxRedirects)
                            return Outcome::tooManyRedirects;

                        const auto next = SafeHttp::resolveLocation (url, location);

                        if (! SafeHttp::isPermittedRedirect (url, next))
                            return Outcome::refusedRedirect;

                        url = next;
                        return {};
                    }
                }

                lastProgress = now();
                answerStarted = true;
                response.contentType = webStream.getResponseHeaders()["Content-Type"];

                if (! limits.readBody || status < 200 || status > 299)
                    return Outcome::answered;

                return readBody (webStream);
            }

            SafeHttp::Outcome readBody (juce::WebInputStream& webStream)
            {
                using Outcome = SafeHttp::Outcome;

                const auto announced = webStream.getTotalLength();
                announcedLength = announced;

                if (announced > limits.maxBodyBytes)
                    return Outcome::tooLarge;

                if (announced < 0 && limits.requireLength)
                    return Outcome::failed;

                // Small reads: a read returns only when its buffer is full or the body ends,
                // and progress must show up for the stall time-out.
                char buffer[1024];

                for (;;)
                {
                    if (cancelled)
                        return Outcome::cancelled;

                    const auto numRead = webStream.read (buffer, (int) sizeof (buffer));

                    if (numRead <= 0)
                        break;

                    response.body.append (buffer, (size_t) numRead);
                    received = (juce::int64) response.body.getSize();
                    lastProgress = now();

                    if ((juce::int64) response.body.getSize() > limits.maxBodyBytes)
                        return Outcome::tooLarge;
                }

                if (webStream.isError() || (announced >= 0 && (juce::int64) response.body.getSize() != announced))
                    return Outcome::failed;

                return Outcome::answered;
            }

            // The waiting thread's check, between slices: true when a limit was hit.
            bool isOverdue (double startTime) const
            {
                const auto t = now();

                if (t - startTime > limits.totalTimeoutMs)
                    return true;

                if (! answerStarted)
                    return t - startTime > limits.connectionTimeoutMs;

                return t - lastProgress > limits.stallTimeoutMs;
            }
        };
    }

    int SafeHttp::Limits::streamTimeoutMs() const noexcept
    {
        return juce::jmax (1, juce::jmin (connectionTimeoutMs, stallTimeoutMs, totalTimeoutMs));
    }

    int SafeHttp::countRunningRequests()
    {
        return workers().count();
    }

    bool SafeHttp::Response::isSuccess() const noexcept
    {
        return outcome == Outcome::answered && statusCode >= 200 && statusCode <= 299;
    }

    bool SafeHttp::isPermittedUrl (const juce::String& url)
    {
        UrlParts parts;
        juce::String host;

        if (hasControlOrBlank (url) || ! splitUrl (url, parts) || ! splitAuthority (parts.authority, host))
            return false;

        if (parts.scheme == "https")
            return true;

        return parts.scheme == "http" && isLoopbackHost (host.toLowerCase());
    }

    bool SafeHttp::isPermittedRedirect (const juce::String& from, const juce::String& to)
    {
        UrlParts fromParts, toParts;

        if (! isPermittedUrl (to) || ! splitUrl (from, fromParts) || ! splitUrl (to, toParts))
            return false;

        return fromParts.scheme != "https" || toParts.scheme == "https";
    }

    juce::String SafeHttp::resolveLocation (const juce::String& base, const juce::String& location)
    {
        const auto loc = location.trim();

        // An absolute address: a scheme name, then ':'.
        const auto colon = loc.indexOfChar (':');

        if (colon > 0 && loc.substring (0, colon).containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+.-")
            && juce::CharacterFunctions::isLetter (loc[0]))
            return loc;

        UrlParts parts;

        if (! splitUrl (base, parts))
            return loc;

        if (loc.startsWith ("//"))
            return parts.scheme + ":" + loc;

        const auto origin = parts.scheme + "://" + parts.authority;

        if (loc.startsWithChar ('/'))
            return origin + loc;

        auto path = parts.rest.upToFirstOccurrenceOf ("#", false, false);

        if (loc.startsWithChar ('?'))
            return origin + path.upToFirstOccurrenceOf ("?", false, false) + loc;

        path = path.upToFirstOccurrenceOf ("?", false, false);
        return origin + path.upToLastOccurrenceOf ("/", true, false) + (path.isEmpty() ? "/" : "") + loc;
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
        if (! isPermittedUrl (url))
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

        auto transfer = std::make_shared<Transfer> (limits);
        const auto startTime = now();

        workers().started (limits.streamTimeoutMs());

        std::thread ([transfer, url]() mutable
        {
            transfer->run (url);
            // Let go of the transfer before saying so: the exit wait must not end while this
            // thread still holds objects that JUCE's leak counters look at.
            transfer.reset();
            workers().ended();
        }).detach();

        while (! transfer->finished)
        {
            if (waitSlice)
                waitSlice();
            else
                transfer->finishedEvent.wait (5);

            if (transfer->finished)
                break;

            const auto stop = watch && ! watch (transfer->received.load(), transfer->announcedLength.load());

            if (stop || transfer->isOverdue (startTime))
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
