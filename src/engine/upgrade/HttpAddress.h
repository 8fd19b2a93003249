#pragma once

#include <juce_core/juce_core.h>

namespace zelmo::orvex
{
    /** Which web addresses the upgrader may fetch and follow, read strictly as text. */
    class HttpAddress
    {
    public:
        /** https:// to any host, or http:// to 127.x.x.x, localhost or [::1]; nothing else,
            and no user name or unusual character in the host part. */
        static bool isPermittedUrl (const juce::String& url);

        /** A redirect may go to a permitted address, but once on HTTPS never leaves it. */
        static bool isPermittedRedirect (const juce::String& from, const juce::String& to);

        /** The address a Location header names, resolved against the address that sent it. */
        static juce::String resolveLocation (const juce::String& base, const juce::String& location);
    };
}
