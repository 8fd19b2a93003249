#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace zelmo::orvex
{
    /** Why an image cannot be flashed, in the words of `zelmo firmware check`: the headline
        ("Firmware Error!" or "Not the matching firmware!") and the reason for people, e.g.
        "100 bytes: a firmware image has 512 to 63487 bytes". Both empty when it can be. */
    struct FirmwareProblem
    {
        juce::String text, reason;

        bool exists() const noexcept { return text.isNotEmpty(); }
    };

    /** "V-Larno (product id 81)". */
    juce::String describeProduct (int productId);

    /** Whether the file's name, lower-cased and trimmed as the wizard's "Load File" takes it,
        fits the product's file-name rule. */
    bool fitsProduct (const juce::File&, int productId);

    /** The problem with an image of this many bytes, if any: the bootloader takes 512 to 63487. */
    FirmwareProblem checkImageSize (juce::int64 size);

    /** The file name of an index entry's image: the last path segment of its "fw" text. */
    juce::String getEntryFileName (const juce::ValueTree& entry);

    /** Whether the server's index may list the entry: it names an image ("fw" not empty). */
    bool namesAnImage (const juce::ValueTree& entry);

    /** The problem with downloading the entry's image for the product before a byte is
        fetched, if any: the file name (the last path segment of "fw") must fit the product's
        file-name rule, and the optional "size" (decimal bytes) and "sha256" (64 hex digits)
        must be well formed. The text is "Could not download firmware file". */
    FirmwareProblem checkEntry (const juce::ValueTree& entry, int productId);

    /** The problem with a downloaded body, if any: a web page (Content-Type text/html, or a
        body that starts like markup: '<' after optional white space or a UTF-8 byte-order
        mark) is refused, and so is a body whose length or SHA-256 differs from what the entry
        announces ("Could not download firmware file"); then the size rule as for a file
        ("Firmware Error!"). entry may be invalid: a download from no index. */
    FirmwareProblem checkDownload (const juce::ValueTree& entry, const juce::String& contentType, const juce::MemoryBlock& body);

    /** Reads a firmware file whole into image and checks it as `zelmo firmware check` does:
        readable, (with requireMatchingName) named for the product, and of a size the
        bootloader takes. On a problem the image is left empty. */
    FirmwareProblem readFirmwareFile (const juce::File&, int productId, bool requireMatchingName, juce::MemoryBlock& image);
}
