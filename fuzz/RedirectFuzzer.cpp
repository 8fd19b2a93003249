// A firmware server's Location header is outside input that decides where the next request
// goes. Whatever it says, a redirect that SafeHttp lets through must lead where curl (the
// transport that makes the request) will go: HTTPS stays HTTPS, plain HTTP stays on this
// machine.
#include "FuzzCheck.h"

#include <upgrade/HttpAddress.h>

#include <curl/curl.h>

using namespace zelmo;

namespace
{
    using orvex::HttpAddress;

    struct CurlView
    {
        juce::String scheme, host;
        bool parsed = false;
    };

    /** How libcurl itself reads the address. */
    CurlView readWithCurl (const juce::String& url)
    {
        CurlView view;
        auto* handle = curl_url();

        if (handle == nullptr)
            return view;

        if (curl_url_set (handle, CURLUPART_URL, url.toRawUTF8(), 0) == CURLUE_OK)
        {
            char* scheme = nullptr;
            char* host = nullptr;

            if (curl_url_get (handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK
                && curl_url_get (handle, CURLUPART_HOST, &host, 0) == CURLUE_OK)
            {
                view.scheme = juce::String (juce::CharPointer_UTF8 (scheme)).toLowerCase();
                view.host = juce::String (juce::CharPointer_UTF8 (host)).toLowerCase();
                view.parsed = true;
            }

            curl_free (scheme);
            curl_free (host);
        }

        curl_url_cleanup (handle);
        return view;
    }

    bool isLoopbackForCurl (const juce::String& host)
    {
        if (host == "localhost" || host == "[::1]" || host == "::1")
            return true;

        juce::StringArray octets;
        octets.addTokens (host, ".", {});
        return octets.size() == 4 && octets[0] == "127";
    }

    void checkPermittedUrl (const juce::String& url)
    {
        if (! HttpAddress::isPermittedUrl (url))
            return;

        const auto view = readWithCurl (url);

        if (! view.parsed)
            return;   // curl refuses it too: no request is made

        ZELMO_FUZZ_CHECK (view.scheme == "https" || view.scheme == "http", url);

        if (view.scheme == "http")
            ZELMO_FUZZ_CHECK (isLoopbackForCurl (view.host), url + " -> host " + view.host);
    }

    const char* const bases[] = {
        "https://firmware.orvex-audio.example/vlarno/firmware.xml",
        "https://firmware.orvex-audio.example",
        "http://127.0.0.1:8080/redirect/2/firmware.xml?x=1#top",
        "http://localhost/",
        "http://[::1]:9000/a/b/",
    };
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    zelmofuzz::FuzzInput input (data, size);
    const juce::String base (bases[input.byte() % std::size (bases)]);

    size_t length = 0;
    const auto* bytes = input.rest (length);
    const auto location = zelmofuzz::textFromBytes (bytes, length);

    checkPermittedUrl (location);

    const auto next = HttpAddress::resolveLocation (base, location);

    if (! HttpAddress::isPermittedRedirect (base, next))
        return 0;

    checkPermittedUrl (next);

    if (base.startsWith ("https:"))
    {
        const auto view = readWithCurl (next);
        ZELMO_FUZZ_CHECK (! view.parsed || view.scheme == "https", base + " -> " + next);
    }

    return 0;
}
