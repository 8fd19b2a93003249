#include "Commands.h"
#include "Console.h"
#include "FlashReporter.h"
#include "PortNameMatch.h"
#include "Simulation.h"

#include <midi/MidiService.h>
#include <upgrader/FirmwareAcquisition.h>
#include <upgrader/FirmwareIndex.h>
#include <upgrader/ProductCatalogue.h>
#include <upgrader/UpgradeModeMessage.h>
#include <upgrader/flashing/BootloaderFrames.h>
#include <upgrader/flashing/MidiInputHandler.h>

namespace cli
{
    namespace
    {
        constexpr const char* upgradePortText = "Orvex firmware upgrade";

        // How long the controller may take to show its upgrade ports after the Erase
        // message, and the pause the wizard's Activate step makes before opening them.
        constexpr double upgradePortWaitMs = 10000.0;
        constexpr int upgradePortSettleMs = 500;

        bool isUpgradePort (const juce::String& name)
        {
            return name.containsIgnoreCase (upgradePortText);
        }

        bool fitsProduct (const juce::File& file, int productId)
        {
            return orvex::isMatchingFirmwareFile (file.getFileName().toLowerCase().trim(), productId);
        }

        void pause (int ms)
        {
            // Replies and port changes of a simulated device are delivered while we wait.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
        }

        int reportImageSizeError (juce::uint32 size)
        {
            return reportFailure ("Firmware Error!", juce::String ((juce::int64) size) + " bytes: a firmware image has "
                                  + juce::String ((int) orvex::bootloader::minImageSize) + " to "
                                  + juce::String ((int) orvex::bootloader::imageSizeLimit - 1) + " bytes");
        }

        /** Opens the upgrade port, runs the flashing run and reports it. */
        int flashOnPort (orvex::MidiInputHandler& link, FlashReporter& reporter, const juce::String& portName)
        {
            link.openDevices (portName);

            if (! link.isOpen())
            {
                link.closeDevices();
                return reportFailure ("Could not open the selected MIDI input device: " + portName);
            }

            const auto result = link.flashFirmware();
            link.closeDevices();
            reporter.finish (result.wasOk());

            if (result.failed())
                return reportFailure (result.getErrorMessage());

            Console::out ("Your firmware has been upgraded!");
            return exitOk;
        }

        int withSimulatedImage (const Context& context, int exitCode)
        {
            if (context.simulation != nullptr)
                Console::out (context.simulation->describeImage());

            return exitCode;
        }

        /** The wizard's Erase step: the enter-upgrade-mode message and the lead-in message. */
        juce::Result sendEnterUpgradeMode (const juce::String& portName, int productId)
        {
            auto& midi = MidiService::get();

            if (! midi.getOutputNames().contains (portName))
                return juce::Result::fail (portName + ": device does not exist");

            auto output = midi.openOutputNamed (portName);

            if (output == nullptr)
                return juce::Result::fail (portName + (midi.getOutputNames().contains (portName) ? ": could not open device"
                                                                                                 : ": device does not exist"));

            for (const auto& message : orvex::buildEnterUpgradeModeSequence (productId, orvex::getUpgradeModeCode (productId)))
            {
                output->sendMessageNow (message);

                if (orvex::isLeadInMessage (message))
                    juce::Thread::sleep (2);
            }

            return juce::Result::ok();
        }

        /** The first port that carries the upgrade-mode name as input and output, once it shows. */
        juce::String waitForUpgradePort()
        {
            auto& midi = MidiService::get();
            const auto start = juce::Time::getMillisecondCounterHiRes();

            for (;;)
            {
                const auto outputs = midi.getOutputNames();

                for (const auto& name : midi.getInputNames())
                    if (isUpgradePort (name) && outputs.contains (name))
                        return name;

                if (juce::Time::getMillisecondCounterHiRes() - start > upgradePortWaitMs)
                    return {};

                pause (50);
            }
        }

        /** --latest: the server's first entry for the product, downloaded into the link. */
        int downloadLatest (orvex::MidiInputHandler& link, int productId)
        {
            juce::ValueTree firmwares ("firmwares");
            const auto result = orvex::fetchFirmwareList (productId, firmwares);

            if (result.failed())
                return reportFailure (result.getErrorMessage());

            const auto entry = firmwares.getChild (0);
            const auto url = orvex::firmwareServerBaseUrl() + entry["fw"].toString();
            Console::err ("Downloading " + entry["name"].toString() + " v" + entry["version"].toString() + " from " + url);

            orvex::FirmwareAcquisition acquisition ([&link] (const juce::File& file) { link.loadFirmware (file); });

            // On failure the acquisition has told the user why, through the dialog seam.
            if (! acquisition.downloadFirmware (juce::URL (url)))
                return exitFailed;

            return exitOk;
        }
    }

    int runFlash (const Context& context)
    {
        const auto productId = getProductOption (context, orvex::vLarnoProductId);

        if (! productId.has_value())
            return exitUsage;

        const auto port = findPortByName (MidiService::get().getInputNames(), context.line.get (Option::port), "input");

        if (port.index < 0)
            return withSimulatedImage (context, reportFailure (port.error));

        const auto file = resolvePath (context.line.words[0]);

        if (! file.existsAsFile())
        {
            return withSimulatedImage (context, reportFailure ("Firmware Error!", file.getFullPathName().quoted() + " is not a file that can be read"));
        }

        if (! fitsProduct (file, *productId))
            Console::err ("warning: " + file.getFileName().quoted() + " is not a firmware file name for "
                          + orvex::getProductName (*productId) + "; flashing it anyway");

        FlashReporter reporter (*productId, Console::isErrTerminal());
        orvex::MidiInputHandler link (reporter);
        link.loadFirmware (file);

        return withSimulatedImage (context, flashOnPort (link, reporter, port.name));
    }

    int runUpgrade (const Context& context)
    {
        const auto& line = context.line;
        const bool latest = line.has (Option::latest);

        if (latest == (line.words.size() == 1))
            return reportUsageError (line.command, "upgrade takes either a FILE or --latest");

        if (line.has (Option::server))
        {
            const auto server = line.get (Option::server);

            if (! latest)
                return reportUsageError (line.command, "--server goes with --latest");

            if (! orvex::SafeHttp::isPermittedUrl (server))
                return reportUsageError (line.command,
                                         "--server must be an https:// address (or http:// to this machine), not " + server.quoted());

            orvex::setFirmwareServerBaseUrl (server);
        }

        // Connect: the controller's port and the model it names.
        const auto port = findPortByName (MidiService::get().getInputNames(), line.get (Option::port), "input");

        if (port.index < 0)
            return withSimulatedImage (context, reportFailure (port.error));

        const auto productId = orvex::identifyProduct (port.name);

        if (! orvex::isKnownProduct (productId))
            return withSimulatedImage (context, reportFailure (port.name.contains (upgradePortText)
                                          ? "It looks like your device is already in firmware upgrade mode. \nPlease turn off and turn on the device and try again."
                                          : "This device is not able to be upgraded by this software."));

        Console::err ("Device: " + port.name + " (" + orvex::getProductName (productId) + ", product id " + juce::String (productId) + ")");

        FlashReporter reporter (productId, Console::isErrTerminal());
        orvex::MidiInputHandler link (reporter);

        // The image comes first: a refused file or a failed download leaves the controller
        // in its normal mode.
        if (latest)
        {
            if (const auto code = downloadLatest (link, productId); code != exitOk)
                return withSimulatedImage (context, code);
        }
        else
        {
            const auto file = resolvePath (line.words[0]);

            if (! file.existsAsFile())
            {
                return withSimulatedImage (context, reportFailure ("Firmware Error!", file.getFullPathName().quoted() + " is not a file that can be read"));
            }

            if (! fitsProduct (file, productId))
                return withSimulatedImage (context, reportFailure ("Not the matching firmware!",
                                                                   file.getFileName().quoted() + " is not a firmware file name for "
                                                                   + orvex::getProductName (productId)));

            link.loadFirmware (file);
        }

        if (! orvex::bootloader::isValidImageSize (link.getFirmwareSize()))
            return withSimulatedImage (context, reportImageSizeError (link.getFirmwareSize()));

        // Erase: switch the controller into its firmware-upgrade mode.
        Console::err ("Entering firmware upgrade mode...");

        if (const auto result = sendEnterUpgradeMode (port.name, productId); result.failed())
            return withSimulatedImage (context, reportFailure (result.getErrorMessage()));

        // Activate: the port it shows in upgrade mode.
        const auto upgradePort = waitForUpgradePort();

        if (upgradePort.isEmpty())
            return withSimulatedImage (context, reportFailure ("No \"" + juce::String (upgradePortText)
                                                               + "\" port appeared: the device did not enter firmware upgrade mode"));

        pause (upgradePortSettleMs);

        const auto code = flashOnPort (link, reporter, upgradePort);
        return withSimulatedImage (context, code);
    }
}
