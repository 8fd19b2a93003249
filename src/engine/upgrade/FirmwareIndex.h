#pragma once

#include "SafeHttp.h"

#include <juce_data_structures/juce_data_structures.h>

namespace zelmo::orvex
{
    /** The firmware server's base URL, ending with a slash: the one set for this process,
        or else the build setting ZELMO_FIRMWARE_SERVER_URL. */
    juce::String firmwareServerBaseUrl();

    /** Points this process at another server (the CLI's --server, tests); empty restores the
        build setting. A missing final slash is added. */
    void setFirmwareServerBaseUrl (const juce::String& baseUrl);

    /** "firmware-special.xml" for 94 and 130, "firmware.xml" for every other id. */
    juce::String getFirmwareIndexFileName (int productId);

    /** How an index is fetched; the defaults are the product's. */
    struct FirmwareIndexOptions
    {
        juce::String baseUrl;               ///< empty: firmwareServerBaseUrl()
        int probeTimeoutMs = 3500;
        SafeHttp::Limits fetchLimits;       ///< the second request: 10 s to answer or stall, 1 MiB at most
        std::function<void()> waitSlice;    ///< called while the requests run (the wizard turns its message loop)
        SafeHttp::Watch watch;              ///< returning false stops the requests (a quit)
    };

    /** The reachability probe: a GET of the index that gets a 2xx status within the time-out
        (redirects included); the body is not read. */
    bool isServerAvailable (const juce::URL& indexUrl, int timeoutMs = 3500, std::function<void()> waitSlice = {},
                            SafeHttp::Watch watch = {});

    /** Points this process at the server the user named (the CLI's --server), or refuses it
        with the reason: "must be an https:// address (or http:// to this machine), not "...""". */
    juce::Result useFirmwareServer (const juce::String& baseUrl);

    /** An index entry's download address: the base URL followed by its "fw" text. */
    juce::String getFirmwareEntryUrl (const juce::ValueTree& entry);

    /** An index entry as the version chooser lists it: "V-Larno v1.04". */
    juce::String getFirmwareEntryLabel (const juce::ValueTree& entry);

    /** Fetches the index for the product into destination, keeping only the product's entries
        that name an image ("fw" not empty), in the server's order. Fails with the text the user is meant to see. */
    juce::Result fetchFirmwareList (int productId, juce::ValueTree& destination);
    juce::Result fetchFirmwareList (int productId, juce::ValueTree& destination, const FirmwareIndexOptions&);

    /** The part of the fetch that needs no network: parse the document text, keep the
        product's entries that name an image, and make destination refer to the result. In
        time linear in the number of entries. */
    juce::Result readFirmwareIndex (const juce::String& documentText, int productId, juce::ValueTree& destination);

    /** Removes every entry of the index that is not for the product or names no image,
        keeping the others in order; linear in the number of entries. */
    void keepProductEntries (juce::ValueTree& index, int productId);

    /** A "pid" attribute read as a leading decimal integer: blanks before it and text after
        the digits are ignored, no digits give 0; a number beyond the int range gives nothing. */
    std::optional<int> parseFirmwarePid (const juce::String& text);
}
