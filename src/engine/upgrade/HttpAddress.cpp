#include "HttpAddress.h"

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
    }

    bool HttpAddress::isPermittedUrl (const juce::String& url)
    {
        UrlParts parts;
        juce::String host;

        if (hasControlOrBlank (url) || ! splitUrl (url, parts) || ! splitAuthority (parts.authority, host))
            return false;

        if (parts.scheme == "https")
            return true;

        return parts.scheme == "http" && isLoopbackHost (host.toLowerCase());
    }

    bool HttpAddress::isPermittedRedirect (const juce::String& from, const juce::String& to)
    {
        UrlParts fromParts, toParts;

        if (! isPermittedUrl (to) || ! splitUrl (from, fromParts) || ! splitUrl (to, toParts))
            return false;

        return fromParts.scheme != "https" || toParts.scheme == "https";
    }

    juce::String HttpAddress::resolveLocation (const juce::String& base, const juce::String& location)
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
}
