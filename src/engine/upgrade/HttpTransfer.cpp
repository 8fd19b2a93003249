#include "HttpTransfer.h"

#include "HttpAddress.h"

namespace zelmo::orvex
{
    namespace
    {
        bool isRedirectStatus (int status)
        {
            return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
        }

        double now()
        {
            return juce::Time::getMillisecondCounterHiRes();
        }
    }

    HttpTransfer::HttpTransfer (const SafeHttp::Limits& l) : limits (l), startTime (now()), lastProgress (startTime) {}

    void HttpTransfer::finish (SafeHttp::Outcome outcome)
    {
        response.outcome = outcome;
        finished = true;
        finishedEvent.signal();
    }

    void HttpTransfer::run (juce::String url)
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
    std::optional<SafeHttp::Outcome> HttpTransfer::runHop (juce::WebInputStream& webStream, int hop, juce::String& url)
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

                const auto next = HttpAddress::resolveLocation (url, location);

                if (! HttpAddress::isPermittedRedirect (url, next))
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

    SafeHttp::Outcome HttpTransfer::readBody (juce::WebInputStream& webStream)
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

    bool HttpTransfer::isOverdue() const
    {
        const auto t = now();

        if (t - startTime > limits.totalTimeoutMs)
            return true;

        if (! answerStarted)
            return t - startTime > limits.connectionTimeoutMs;

        return t - lastProgress > limits.stallTimeoutMs;
    }
}
