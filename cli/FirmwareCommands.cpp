#include "Commands.h"
#include "Console.h"
#include "JsonOutput.h"

#include <upgrade/FirmwareIndex.h>
#include <upgrade/ProductCatalogue.h>
#include <flashing/BootloaderFrames.h>

namespace cli
{
    namespace
    {
        /** The file's name as the wizard's "Load File" tests it: lower case, trimmed. */
        bool fitsProduct (const juce::File& file, int productId)
        {
            return orvex::isMatchingFirmwareFile (file.getFileName().toLowerCase().trim(), productId);
        }
    }

    int runFirmwareList (const Context& context)
    {
        const auto productId = getProductOption (context, orvex::vLarnoProductId);

        if (! productId.has_value())
            return exitUsage;

        if (context.line.has (Option::server))
        {
            const auto server = context.line.get (Option::server);

            if (! orvex::SafeHttp::isPermittedUrl (server))
                return reportUsageError (context.line.command,
                                         "--server must be an https:// address (or http:// to this machine), not " + server.quoted());

            orvex::setFirmwareServerBaseUrl (server);
        }

        juce::ValueTree firmwares ("firmwares");
        const auto result = orvex::fetchFirmwareList (*productId, firmwares);

        if (result.failed())
            return reportFailure (result.getErrorMessage());

        const auto baseUrl = orvex::firmwareServerBaseUrl();

        if (JsonOutput::isWanted (context))
        {
            JsonOutput::printFirmwareList (firmwares, baseUrl);
            return exitOk;
        }

        for (const auto& entry : firmwares)
            Console::out (entry["name"].toString() + " v" + entry["version"].toString() + "\t" + baseUrl + entry["fw"].toString());

        return exitOk;
    }

    int runFirmwareCheck (const Context& context)
    {
        const auto productId = getProductOption (context, orvex::vLarnoProductId);

        if (! productId.has_value())
            return exitUsage;

        const auto file = resolvePath (context.line.words[0]);
        const auto model = orvex::getProductName (*productId) + " (product id " + juce::String (*productId) + ")";
        const bool json = JsonOutput::isWanted (context);

        // The failure text stays the last line on stderr; --json also gives it on stdout.
        const auto refuse = [&] (const juce::String& error, const juce::String& reason, juce::int64 size)
        {
            if (json)
                JsonOutput::printFirmwareCheck (file, *productId, false, size, 0, error, reason);

            return reportFailure (error, reason);
        };

        if (! file.existsAsFile() || ! juce::FileInputStream (file).openedOk())
        {
            return refuse ("Firmware Error!", file.getFullPathName().quoted() + " is not a file that can be read", -1);
        }

        const auto size = file.getSize();

        if (! fitsProduct (file, *productId))
        {
            return refuse ("Not the matching firmware!", file.getFileName().quoted() + " is not a firmware file name for " + model, size);
        }

        if (! orvex::bootloader::isValidImageSize ((size_t) size))
        {
            return refuse ("Firmware Error!", juce::String (size) + " bytes: a firmware image has "
                           + juce::String ((int) orvex::bootloader::minImageSize) + " to "
                           + juce::String ((int) orvex::bootloader::imageSizeLimit - 1) + " bytes", size);
        }

        const auto blocks = orvex::bootloader::countBlocks ((size_t) size);

        if (json)
            JsonOutput::printFirmwareCheck (file, *productId, true, size, (int) blocks, {}, {});

        Console::err (file.getFileName() + " fits " + model + ": " + juce::String (size)
                      + " bytes, " + juce::String (blocks) + " blocks");
        return exitOk;
    }
}
