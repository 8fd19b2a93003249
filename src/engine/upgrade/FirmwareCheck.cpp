/*
 * Decides whether a firmware image may be used for a product, at three points: an index entry
 * before its download, the body a server sent, and a file on disk. Each check stops at the first
 * broken rule and returns its headline and reason; an empty FirmwareProblem means that it passed.
 * checkEntry belongs before checkDownload, which compares the announced size and hash without
 * testing their form again. Downloads and files both end at checkImageSize, so one size rule holds
 * for both.
 */
#include "FirmwareCheck.h"

#include "ProductCatalogue.h"
#include <flashing/BootloaderFrames.h>

#include <juce_cryptography/juce_cryptography.h>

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

            // A folder also exists, so it is tested first; otherwise it would get the vaguer
            // "cannot be read".
            if (file.isDirectory())
                return name + " is a folder, not a firmware file";

            if (! file.exists())
                return name + ": no such file";

            return name + " cannot be read";
        }

        const char* const downloadFailed = "Could not download firmware file";

        FirmwareProblem refusedDownload (const juce::String& reason)
        {
            return { downloadFailed, reason };
        }

        // A missing property also reads as empty text here, so callers ask hasProperty first to
        // tell an absent announcement from a malformed one.
        juce::String announcedSize (const juce::ValueTree& entry)   { return entry["size"].toString().trim(); }
        juce::String announcedSha256 (const juce::ValueTree& entry) { return entry["sha256"].toString().trim().toLowerCase(); }

        bool isDecimal (const juce::String& text)
        {
            // Eighteen digits stay below the 64-bit limit of about 9.2e18, so a text that passes
            // converts without overflow. Signs, points and inner spaces are refused; empty text
            // needs its own test because containsOnly accepts it.
            return text.isNotEmpty() && text.length() <= 18 && text.containsOnly ("0123456789");
        }

        /** A web page where an image was meant: by its type, or by how its body starts. */
        bool looksLikeMarkup (const juce::MemoryBlock& body)
        {
            const auto* bytes = static_cast<const juce::uint8*> (body.getData());
            size_t i = 0;

            // The length is tested before the three byte-order-mark bytes are read, so a shorter
            // body is not read past its end.
            if (body.getSize() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
                i = 3;

            while (i < body.getSize() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
                ++i;

            // A body that is empty or only white space is not markup; it is left to the later
            // checks. For "\r\n <html>" i stops at 3, on the '<'.
            return i < body.getSize() && bytes[i] == '<';
        }

        bool isHtmlType (const juce::String& contentType)
        {
            // Parameters after the semicolon are dropped, so "Text/HTML; charset=utf-8" still
            // counts as text/html.
            return contentType.upToFirstOccurrenceOf (";", false, false).trim().equalsIgnoreCase ("text/html");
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
        // The sign is tested before the cast, which would turn a negative size into a huge
        // unsigned one.
        if (size >= 0 && BootloaderFrames::isValidImageSize ((size_t) size))
            return {};

        // imageSizeLimit is itself too large, hence the - 1 when the largest allowed size is
        // shown.
        return { "Firmware Error!", juce::String (size) + " bytes: a firmware image has "
                                        + juce::String ((int) BootloaderFrames::minImageSize) + " to "
                                        + juce::String ((int) BootloaderFrames::imageSizeLimit - 1) + " bytes" };
    }

    juce::String getEntryFileName (const juce::ValueTree& entry)
    {
        // Text without a slash is returned whole, and text ending in a slash gives an empty name.
        // "images/a.bin" gives "a.bin".
        return entry["fw"].toString().trim().fromLastOccurrenceOf ("/", false, false);
    }

    bool namesAnImage (const juce::ValueTree& entry)
    {
        return getEntryFileName (entry).isNotEmpty();
    }

    FirmwareProblem checkEntry (const juce::ValueTree& entry, int productId)
    {
        const auto name = getEntryFileName (entry);

        // The name is settled first because the later messages quote it.
        if (name.isEmpty())
            return refusedDownload ("the index names no firmware file for this entry");

        if (! isMatchingFirmwareFile (name.toLowerCase(), productId))
            return refusedDownload (name.quoted() + " is not a firmware file name for " + describeProduct (productId));

        // The announcement is optional, but once present it must be well formed: an empty "size"
        // is refused, not treated as absent.
        if (entry.hasProperty ("size") && ! isDecimal (announcedSize (entry)))
            return refusedDownload ("the index gives " + announcedSize (entry).quoted() + " as the size of " + name.quoted() + ", not a number of bytes");

        // Upper-case digits pass, since announcedSha256 lower-cases them. Both tests are needed:
        // containsOnly alone would accept a hash that was cut short.
        if (entry.hasProperty ("sha256") && (announcedSha256 (entry).length() != 64 || ! announcedSha256 (entry).containsOnly ("0123456789abcdef")))
            return refusedDownload ("the index gives " + announcedSha256 (entry).quoted() + " as the SHA-256 of " + name.quoted() + ", not 64 hex digits");

        return {};
    }

    FirmwareProblem checkDownload (const juce::ValueTree& entry, const juce::String& contentType, const juce::MemoryBlock& body)
    {
        // Web pages are ruled out before size and hash, so that an error page is reported as such
        // and not as a length mismatch.
        if (isHtmlType (contentType))
            return refusedDownload ("the server sent a web page (Content-Type " + contentType.trim() + "), not a firmware image");

        if (looksLikeMarkup (body))
            return refusedDownload ("the server sent a web page or other markup, not a firmware image");

        // An invalid entry has no properties: both comparisons below are then skipped, and only
        // the bootloader's size rule remains.
        const auto name = entry.isValid() ? getEntryFileName (entry).quoted() : juce::String ("the image");
        const auto size = (juce::int64) body.getSize();

        if (entry.hasProperty ("size") && announcedSize (entry).getLargeIntValue() != size)
            return refusedDownload ("the index announces " + announcedSize (entry) + " bytes for " + name + ", the server sent "
                                    + juce::String (size));

        // Runs only once any announced length has matched, so a body of the wrong length is never
        // hashed. Both sides are lower case, which makes the text comparison exact.
        if (entry.hasProperty ("sha256")
            && juce::SHA256 (body.getData(), body.getSize()).toHexString().toLowerCase() != announcedSha256 (entry))
            return refusedDownload ("the SHA-256 of the " + juce::String (size) + " bytes the server sent for " + name
                                    + " differs from the one the index gives");

        // Agreeing with the index is not enough; the image must also have a size the bootloader
        // takes.
        return checkImageSize (size);
    }

    FirmwareProblem readFirmwareFile (const juce::File& file, int productId, bool requireMatchingName, juce::MemoryBlock& image)
    {
        // Emptied before anything can fail, so that no early return leaves bytes of an earlier
        // image with the caller.
        image.reset();
        juce::FileInputStream stream (file);

        if (! file.existsAsFile() || ! stream.openedOk())
            return { "Firmware Error!", describeUnreadable (file) };

        if (requireMatchingName && ! fitsProduct (file, productId))
            return { "Not the matching firmware!", file.getFileName().quoted() + " is not a firmware file name for " + describeProduct (productId) };

        // Beyond 16 MiB the file is refused unread. checkImageSize is sure to report a problem
        // here, because the limit lies far above the largest image.
        if (const auto length = stream.getTotalLength(); length > maxReadableFileSize)
            return checkImageSize (length);

        // The size that counts is what was read, not what the folder said a moment before.
        stream.readIntoMemoryBlock (image);

        // Bytes remaining after a full read mean that reading broke off, so the partial image is
        // dropped before its size could pass as valid.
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
