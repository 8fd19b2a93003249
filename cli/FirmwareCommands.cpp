#include "Commands.h"
#include "Console.h"

#include <upgrade/FirmwareCheck.h>
#include <upgrade/FirmwareIndex.h>
#include <upgrade/ProductCatalogue.h>
#include <flashing/BootloaderFrames.h>

namespace cli
{
    int runFirmwareList (const Context& context)
    {
        const auto productId = getProductOption (context, orvex::vLarnoProductId);

        if (! productId.has_value())
            return exitUsage;

        if (context.line.has (Option::server))
            if (const auto used = orvex::useFirmwareServer (context.line.get (Option::server)); used.failed())
                return reportUsageError (context.line.command, "--server " + used.getErrorMessage());

        juce::ValueTree firmwares ("firmwares");
        const auto result = orvex::fetchFirmwareList (*productId, firmwares);

        if (result.failed())
            return reportFailureAbout (orvex::firmwareServerBaseUrl() + " (product id " + juce::String (*productId) + ")",
                                       result.getErrorMessage());

        for (const auto& entry : firmwares)
            Console::out (orvex::getFirmwareEntryLabel (entry) + "\t" + orvex::getFirmwareEntryUrl (entry));

        return exitOk;
    }

    int runFirmwareCheck (const Context& context)
    {
        const auto productId = getProductOption (context, orvex::vLarnoProductId);

        if (! productId.has_value())
            return exitUsage;

        const auto file = resolvePath (context.line.words[0]);
        juce::MemoryBlock image;

        if (const auto problem = orvex::readFirmwareFile (file, *productId, true, image); problem.exists())
            return reportFailureAbout (context.line.words[0], problem.text, problem.reason);

        const auto size = image.getSize();
        Console::err (file.getFileName() + " fits " + orvex::describeProduct (*productId) + ": " + juce::String ((juce::int64) size)
                      + " bytes, " + juce::String (orvex::bootloader::countBlocks (size)) + " blocks");
        return exitOk;
    }
}
