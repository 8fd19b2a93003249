/*
 * Finds out which firmware images a server offers for a product. fetchFirmwareList probes the
 * index address, downloads the document and passes its text to readFirmwareIndex, which parses it
 * and has keepProductEntries drop what does not apply. The base address comes from the call's
 * options, else from an override shared by the whole process, else from the build setting.
 * Failures return as a juce::Result whose text names the stage that failed.
 */
#include "FirmwareIndex.h"

#include <core/XmlReader.h>

#include "FirmwareCheck.h"
#include "HttpAddress.h"
#include "ProductCatalogue.h"

#ifndef ZELMO_FIRMWARE_SERVER_URL
 #error "ZELMO_FIRMWARE_SERVER_URL is set by the build (src/engine/upgrade/CMakeLists.txt)"
#endif

namespace zelmo::orvex
{
    namespace
    {
        // File names are simply appended to a base address, so it must end in a slash or the two
        // would run together.
        juce::String withFinalSlash (const juce::String& url)
        {
            return url.endsWithChar ('/') ? url : url + "/";
        }

        // Returned by reference so that the setter and the reader use the same string. Empty means
        // that no override is set.
        juce::String& baseUrlOverride()
        {
            static juce::String url;
            return url;
        }

        juce::Result fail (const char* text)
        {
            return juce::Result::fail (text);
        }
    }

    juce::String firmwareServerBaseUrl()
    {
        const auto& chosen = baseUrlOverride();
        return chosen.isNotEmpty() ? chosen : withFinalSlash (ZELMO_FIRMWARE_SERVER_URL);
    }

    void setFirmwareServerBaseUrl (const juce::String& baseUrl)
    {
        const auto url = baseUrl.trim();
        // Blank text clears the override, which brings back the address set by the build.
        baseUrlOverride() = url.isEmpty() ? juce::String() : withFinalSlash (url);
    }

    juce::String getFirmwareIndexFileName (int productId)
    {
        return (productId == 94 || productId == 130) ? "firmware-special.xml" : "firmware.xml";
    }

    juce::Result useFirmwareServer (const juce::String& baseUrl)
    {
        // The setter itself checks nothing, so this is the way in for an address that needs
        // checking. A refused one leaves the current server in place.
        if (! HttpAddress::isPermittedUrl (baseUrl))
            return juce::Result::fail ("must be an https:// address (or http:// to this machine), not " + baseUrl.quoted());

        setFirmwareServerBaseUrl (baseUrl);
        return juce::Result::ok();
    }

    juce::String getFirmwareEntryUrl (const juce::ValueTree& entry)
    {
        // The whole "fw" text is appended, folders included, whereas getEntryFileName keeps only
        // its last segment.
        return firmwareServerBaseUrl() + entry["fw"].toString();
    }

    juce::String getFirmwareEntryLabel (const juce::ValueTree& entry)
    {
        return entry["name"].toString() + " v" + entry["version"].toString();
    }

    bool isServerAvailable (const juce::URL& indexUrl, int timeoutMs, std::function<void()> waitSlice, SafeHttp::Watch watch)
    {
        SafeHttp::Limits limits;
        limits.connectionTimeoutMs = timeoutMs;
        limits.totalTimeoutMs = timeoutMs;
        // Only the success of the answer matters here, so the body is left unread.
        limits.readBody = false;

        return SafeHttp::get (indexUrl.toString (true), limits, std::move (waitSlice), std::move (watch)).isSuccess();
    }

    // Reads leading white space, an optional minus and then digits up to the first other
    // character: " 81x" gives 81. Text without digits gives 0; nullopt is returned only when the
    // number does not fit an int.
    std::optional<int> parseFirmwarePid (const juce::String& text)
    {
        auto p = text.getCharPointer().findEndOfWhitespace();
        const bool negative = *p == '-';

        if (negative)
            ++p;

        juce::int64 value = 0;

        for (auto c = *p; c >= '0' && c <= '9'; c = *++p)
        {
            value = value * 10 + (c - '0');

            // Testing after each digit keeps the 64-bit value from overflowing however long the
            // text is. The bound is one above the largest int so that -2147483648 can be read; a
            // positive 2147483648 gets through here and is refused after the sign is applied.
            if (value > (juce::int64) std::numeric_limits<int>::max() + 1)
                return std::nullopt;
        }

        value = negative ? -value : value;

        if (value > std::numeric_limits<int>::max())
            return std::nullopt;

        return (int) value;
    }

    void keepProductEntries (juce::ValueTree& index, int productId)
    {
        // Kept entries are taken out and put back in order: removing the others one by one
        // costs a search and a shift each, which a large index of other products made quadratic.
        static const juce::Identifier pid ("pid");   // made once: each Identifier made from text looks it up in a pool
        juce::Array<juce::ValueTree> kept;

        // A pid too large for an int gives nullopt, which equals no product id, so such an entry
        // is dropped.
        for (const auto& entry : index)
            if (parseFirmwarePid (entry.getProperty (pid).toString()) == productId && namesAnImage (entry))
                kept.add (entry);

        // The trees in kept are references to the same nodes, so the entries survive this. They
        // must leave their parent before they can be appended again.
        index.removeAllChildren (nullptr);

        for (const auto& entry : kept)
            index.appendChild (entry, nullptr);
    }

    juce::Result readFirmwareIndex (const juce::String& documentText, int productId, juce::ValueTree& destination)
    {
        juce::ValueTree tree;

        if (XmlReader::parse (documentText, tree).failed())
            return fail ("Error connecting to server");

        if (! tree.isValid())
            return fail ("Could not read server response");

        // Both variables refer to one tree, so the filtering below shows in destination too. It is
        // assigned even when no entry matches and then holds a root without children; the failures
        // above leave it untouched.
        destination = tree;

        keepProductEntries (tree, productId);

        if (tree.getNumChildren() == 0)
            return fail ("No firmware matches in the server, please try again manually!");

        return juce::Result::ok();
    }

    juce::Result fetchFirmwareList (int productId, juce::ValueTree& destination)
    {
        return fetchFirmwareList (productId, destination, {});
    }

    juce::Result fetchFirmwareList (int productId, juce::ValueTree& destination, const FirmwareIndexOptions& options)
    {
        if (productId < 0 || productId == noProduct)
            return fail ("Cannot fetch firmware details for Unknown product");

        // Checked before any request is made, and its own message is passed on unchanged.
        if (const auto transport = SafeHttp::checkTransport(); transport.failed())
            return transport;

        const auto baseUrl = options.baseUrl.isNotEmpty() ? withFinalSlash (options.baseUrl) : firmwareServerBaseUrl();
        const auto indexUrl = baseUrl + getFirmwareIndexFileName (productId);

        // The probe has its own time-out and message, which tells an unreachable server from a
        // failed fetch. It receives copies of the callbacks, so the fetch below can use them
        // again.
        if (! isServerAvailable (juce::URL::createWithoutParsing (indexUrl), options.probeTimeoutMs, options.waitSlice, options.watch))
            return fail ("The firmware server is currently unavailable.");

        const auto response = SafeHttp::get (indexUrl, options.fetchLimits, options.waitSlice, options.watch);

        // An empty body counts as a failed connection even if the request succeeded, and so never
        // reaches the parser.
        if (! response.isSuccess() || response.body.isEmpty())
            return fail ("Error connecting to server");

        // With false the stream reads the response's bytes in place, so response must outlive it.
        juce::MemoryInputStream body (response.body, false);
        return readFirmwareIndex (body.readEntireStreamAsString(), productId, destination);
    }
}
