#pragma once

#include <juce_core/juce_core.h>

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

    /** Reads a firmware file whole into image and checks it as `zelmo firmware check` does:
        readable, (with requireMatchingName) named for the product, and of a size the
        bootloader takes. On a problem the image is left empty. */
    FirmwareProblem readFirmwareFile (const juce::File&, int productId, bool requireMatchingName, juce::MemoryBlock& image);
}
