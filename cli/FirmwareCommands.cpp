#include "Commands.h"
#include "Console.h"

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

        const auto baseUrl = orvex::firmwareServerBaseUrl();

        if (result.failed())
            return reportFailureAbout (baseUrl + " (product id " + juce::String (*productId) + ")", result.getErrorMessage());

        for (const auto& entry : firmwares)
            Console::out (entry["name"].toString() + " v" + entry["version"].toString() + "\t" + baseUrl + entry["fw"].toString());

        return exitOk;
    }

    int runFirmwareCheck (const Context& context)
    {
        const auto productId = getProductOption (context, orvex::vLarnoProductId);

        if (! productId.has_value())
            return exitUsage;

        const auto path = context.line.words[0];
        const auto file = resolvePath (path);
        const auto model = orvex::getProductName (*productId) + " (product id " + juce::String (*productId) + ")";

        if (! file.existsAsFile() || ! juce::FileInputStream (file).openedOk())
        {
            return reportFailureAbout (path, "Firmware Error!", describeFileProblem (file));
        }

        if (! fitsProduct (file, *productId))
        {
            return reportFailureAbout (path, "Not the matching firmware!", "not a firmware file name for " + model);
        }

        const auto size = file.getSize();

        if (! orvex::bootloader::isValidImageSize ((size_t) size))
        {
            return reportFailureAbout (path, "Firmware Error!", juce::String (size) + " bytes; a firmware image has "
                                  + juce::String ((int) orvex::bootloader::minImageSize) + " to "
                                  + juce::String ((int) orvex::bootloader::imageSizeLimit - 1) + " bytes");
        }

        Console::err (file.getFileName() + " fits " + model + ": " + juce::String (size)
                      + " bytes, " + juce::String (orvex::bootloader::countBlocks ((size_t) size)) + " blocks");
        return exitOk;
    }
}
