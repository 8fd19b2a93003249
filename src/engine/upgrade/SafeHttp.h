#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace zelmo::orvex
{
    /** The one way the upgrader talks to a web server: a GET that cannot hang and cannot be
        led astray. Only https:// is fetched, or plain http:// to this machine (tests, demo);
        certificates are verified; redirects are followed here, hop by hop, so that none leaves
        HTTPS; every phase has a time-out and the body a size cap. */
    class SafeHttp
    {
    public:
        struct Limits
        {
            int connectionTimeoutMs = 10000;    ///< until the final answer starts, redirects included
            int stallTimeoutMs = 10000;         ///< longest silence while the body comes in
            int totalTimeoutMs = 60000;         ///< the whole request
            juce::int64 maxBodyBytes = 1 << 20; ///< a longer body is refused
            int maxRedirects = 5;
            bool readBody = true;               ///< false: only the final status is wanted

            /** A body without an announced length is refused. Only a length tells a cut body
                from a whole one: WinINet ends a broken body as if it were complete. */
            bool requireLength = false;

            /** The time-out of each stream the worker opens: no longer than the stall limit,
                so a worker that is no longer waited for ends by itself. */
            int streamTimeoutMs() const noexcept;
        };

        enum class Outcome
        {
            answered,           ///< the final answer came; see statusCode (and body when 2xx)
            refusedUrl,         ///< not https://, or http:// to another machine
            refusedRedirect,    ///< a redirect left HTTPS or pointed to a refused address
            tooManyRedirects,
            failed,             ///< no connection, a certificate refused, a broken transfer
            timedOut,
            tooLarge,
            cancelled           ///< the caller's watch asked to stop
        };

        struct Response
        {
            Outcome outcome = Outcome::failed;
            int statusCode = 0;
            juce::MemoryBlock body;
            juce::String finalUrl;
            juce::String contentType;   ///< the final answer's Content-Type header, as sent

            /** An answer with a status of 200..299 (its body, if wanted, complete). */
            bool isSuccess() const noexcept;
        };

        /** Told between slices how much of the body has come (total: -1 while unknown);
            returning false cancels the request. */
        using Watch = std::function<bool (juce::int64 received, juce::int64 total)>;

        /** Runs the request on a worker thread and returns when it ends, a limit is hit or
            the watch cancels it. Meanwhile the calling thread calls waitSlice over and over
            (by default it sleeps a few milliseconds), so it may keep a message loop turning.
            A request that returns early leaves its worker to end by itself: nothing closes a
            stream under the thread that reads it. */
        static Response get (const juce::String& url, const Limits&, std::function<void()> waitSlice = {},
                             Watch watch = {});

        /** Whether the system's HTTP library can be loaded: on Linux libcurl, which is loaded the
            first time a request needs it, not at start-up. Fails with a text naming it. */
        static juce::Result checkTransport();

        /** Requests whose workers are still running, cancelled ones included. */
        static int countRunningRequests();
    };
}
