/*
 * Loads a firmware image from disk and refuses it, with a headline and a reason, when it cannot be
 * flashed. readFirmwareFile goes from cheap checks to costly ones: the file opens, its name fits
 * the product, its length is bearable, and only then are the bytes read and measured. The first
 * problem ends the run, and the caller then gets an empty image block.
 */
#include "FirmwareCheck.h"

#include "ProductCatalogue.h"
#include <flashing/BootloaderFrames.h>

namespace zelmo::orvex
{
    namespace
    {
        // Far larger files are never images; read whole they would cost gigabytes.
        constexpr juce::int64 maxReadableFileSize = 16 * 1024 * 1024;

        /** Why a firmware file cannot be read, as the user can act on it. */
        juce::String describeUnreadable (const juce::File& file)
        {
            const auto name = file.getFullPathName().quoted();

            if (file.isDirectory())
                return name + " is a folder, not a firmware file";

            if (! file.exists())
                return name + ": no such file";

            return name + " cannot be read";
        }
    }

    juce::String describeProduct (int productId)
    {
        return getProductName (productId) + " (product id " + juce::String (productId) + ")";
    }

    bool fitsProduct (const juce::File& file, int productId)
    {
        return isMatchingFirmwareFile (file.getFileName().toLowerCase().trim(), productId);
    }

    FirmwareProblem checkImageSize (juce::int64 size)
    {
        // The sign test must come first: cast to size_t, a negative size would become a huge
        // positive one.
        if (size >= 0 && BootloaderFrames::isValidImageSize ((size_t) size))
            return {};

        return { "Firmware Error!", juce::String (size) + " bytes: a firmware image has "
                                        + juce::String ((int) BootloaderFrames::minImageSize) + " to "
                                        + juce::String ((int) BootloaderFrames::imageSizeLimit - 1) + " bytes" };
    }

    FirmwareProblem readFirmwareFile (const juce::File& file, int productId, bool requireMatchingName, juce::MemoryBlock& image)
    {
        image.reset();
        juce::FileInputStream stream (file);

        if (! file.existsAsFile() || ! stream.openedOk())
            return { "Firmware Error!", describeUnreadable (file) };

        if (requireMatchingName && ! fitsProduct (file, productId))
            return { "Not the matching firmware!", file.getFileName().quoted() + " is not a firmware file name for " + describeProduct (productId) };

        // A 20 MiB file has 20971520 bytes, over the 16777216 allowed here, so its length alone
        // refuses it. This relies on the read limit lying above the bootloader's limit; otherwise
        // checkImageSize could report no problem for a file that was not loaded.
        if (const auto length = stream.getTotalLength(); length > maxReadableFileSize)
            return checkImageSize (length);

        // The size that counts is what was read, not what the folder said a moment before.
        stream.readIntoMemoryBlock (image);

        // Bytes still left mean that the read stopped early, and part of an image must not pass
        // for a whole one.
        if (! stream.isExhausted())
        {
            image.reset();
            return { "Firmware Error!", describeUnreadable (file) };
        }

        if (auto problem = checkImageSize ((juce::int64) image.getSize()); problem.exists())
        {
            image.reset();
            return problem;
        }

        return {};
    }
}
