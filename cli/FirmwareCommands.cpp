/*
 * Lists the firmware a server offers for a product, and tests whether a local file can be flashed
 * to that product. Both commands settle the product id first, then print JSON or plain text, and
 * return the exit code.
 */
#include "Commands.h"
#include "Console.h"
#include "JsonOutput.h"
#include "OutsideText.h"

#include <upgrade/FirmwareCheck.h>
#include <upgrade/FirmwareIndex.h>
#include <upgrade/ProductCatalogue.h>
#include <flashing/BootloaderFrames.h>

namespace zelmo::cli
{
    int runFirmwareList (const Context& context)
    {
        const auto productId = getProductOption (context, orvex::vLarnoProductId);

        // getProductOption has already reported the error, so only the code is left to return.
        if (! productId.has_value())
            return exitUsage;

        // Has to come before the fetch, which is passed no server of its own. A refused URL counts
        // as a usage error (exit 2), a failed fetch as a failure (exit 1).
        if (context.line.has (Option::server))
            if (const auto used = orvex::useFirmwareServer (context.line.get (Option::server)); used.failed())
                return reportUsageError (context.line.command, "--server " + used.getErrorMessage());

        juce::ValueTree firmwares ("firmwares");
        const auto result = orvex::fetchFirmwareList (*productId, firmwares);

        if (result.failed())
            return reportFailureAbout (orvex::firmwareServerBaseUrl() + " (product id " + juce::String (*productId) + ")",
                                       result.getErrorMessage());

        if (JsonOutput::isWanted (context))
        {
            JsonOutput::printFirmwareList (firmwares, orvex::firmwareServerBaseUrl());
            return exitOk;
        }

        // Names and URLs come from the server, so they are escaped one by one and the tab between
        // them stays the only column break.
        for (const auto& entry : firmwares)
            Console::out (OutsideText::forDisplay (orvex::getFirmwareEntryLabel (entry)) + "\t"
                          + OutsideText::forDisplay (orvex::getFirmwareEntryUrl (entry)));

        return exitOk;
    }

    int runFirmwareCheck (const Context& context)
    {
        const auto productId = getProductOption (context, orvex::vLarnoProductId);

        if (! productId.has_value())
            return exitUsage;

        const auto file = resolvePath (context.line.words[0]);
        const bool json = JsonOutput::isWanted (context);
        juce::MemoryBlock image;

        // The failure text stays the last line on stderr; --json also gives it on stdout.
        if (const auto problem = orvex::readFirmwareFile (file, *productId, true, image); problem.exists())
        {
            // A size of -1 tells the reader of the JSON that there is no such file, as distinct
            // from an empty one with 0 bytes.
            if (json)
                JsonOutput::printFirmwareCheck (file, *productId, false, file.existsAsFile() ? file.getSize() : -1, 0,
                                                problem.text, problem.reason);

            return reportFailureAbout (context.line.words[0], problem.text, problem.reason);
        }

        const auto size = (juce::int64) image.getSize();
        const auto blocks = orvex::BootloaderFrames::countBlocks ((size_t) size);

        if (json)
            JsonOutput::printFirmwareCheck (file, *productId, true, size, (int) blocks, {}, {});

        // The verdict goes to stderr, which leaves stdout with the JSON alone, or with nothing
        // when --json is absent.
        Console::err (file.getFileName() + " fits " + orvex::describeProduct (*productId) + ": " + juce::String (size)
                      + " bytes, " + juce::String (blocks) + " blocks");
        return exitOk;
    }
}
