#include "Commands.h"
#include "Console.h"
#include "FlashReporter.h"
#include "PortNameMatch.h"
#include "Simulation.h"

#include <midi/MidiService.h>
#include <upgrade/FirmwareIndex.h>
#include <upgrade/ProductCatalogue.h>
#include <upgrade/UpgradeSession.h>
#include <flashing/BootloaderFrames.h>
#include <flashing/MidiInputHandler.h>

namespace cli
{
    namespace
    {
        // How long the controller may take to show its upgrade ports after Erase.
        constexpr double upgradePortWaitMs = 10000.0;

        bool fitsProduct (const juce::File& file, int productId)
        {
            return orvex::isMatchingFirmwareFile (file.getFileName().toLowerCase().trim(), productId);
        }

        int reportImageSizeError (const juce::String& image, juce::int64 size)
        {
            return reportFailureAbout (image, "Firmware Error!", juce::String (size) + " bytes; a firmware image has "
                                  + juce::String ((int) orvex::bootloader::minImageSize) + " to "
                                  + juce::String ((int) orvex::bootloader::imageSizeLimit - 1) + " bytes");
        }

        int withSimulatedImage (const Context& context, int exitCode)
        {
            if (context.simulation != nullptr)
                Console::out (context.simulation->describeImage());

            return exitCode;
        }

        /** The session's flashing run shown on stderr by the reporter. */
        void showFlashingOn (orvex::UpgradeSession& session, FlashReporter& reporter)
        {
            session.onFlashProgress = [&reporter] (int done, int total) { reporter.setFlashProgress (done, total); };
            session.onStatusText = [&reporter] (const juce::String& text) { reporter.setStatusText (text); };
        }

        /** Upgrade: the flashing run on the activated port. An image written whole is a success,
            also when the unit asks to be switched off and on (its text says so). */
        int flashAndReport (orvex::UpgradeSession& session, FlashReporter& reporter)
        {
            const auto outcome = session.flash();
            reporter.finish (outcome.written);

            if (! outcome.written)
                return reportFailureAbout (session.getUpgradePortName(), outcome.notice.text);

            Console::out (outcome.notice.text);
            return exitOk;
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
                    if (orvex::UpgradeSession::isUpgradePort (name) && outputs.contains (name))
                        return name;

                if (juce::Time::getMillisecondCounterHiRes() - start > upgradePortWaitMs)
                    return {};

                orvex::UpgradeSession::pause (50);
            }
        }

        /** --latest: the server's first entry for the product, downloaded into the session. */
        int downloadLatest (orvex::UpgradeSession& session)
        {
            if (const auto fetched = session.fetchIndex(); ! fetched.ok)
                return reportFailureAbout (orvex::firmwareServerBaseUrl(), fetched.notice.text);

            const auto entry = session.getFirmwares().getChild (0);
            const auto url = orvex::firmwareServerBaseUrl() + entry["fw"].toString();
            Console::err ("Downloading " + entry["name"].toString() + " v" + entry["version"].toString() + " from " + url);

            if (const auto downloaded = session.download (juce::URL (url)); ! downloaded.ok)
                return reportFailureAbout (url, downloaded.notice.text);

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
            return withSimulatedImage (context, reportFailureAbout (context.line.words[0], "Firmware Error!", describeFileProblem (file)));
        }

        // The run would refuse it too, but without saying why.
        if (! orvex::bootloader::isValidImageSize ((size_t) file.getSize()))
            return withSimulatedImage (context, reportImageSizeError (context.line.words[0], file.getSize()));

        if (! fitsProduct (file, *productId))
            Console::err ("warning: " + file.getFileName().quoted() + " is not a firmware file name for "
                          + orvex::getProductName (*productId) + "; flashing it anyway");

        // The port is taken to be the controller's upgrade port already: Activate and Upgrade.
        orvex::UpgradeSession session (*productId);
        FlashReporter reporter (Console::isErrTerminal());
        showFlashingOn (session, reporter);
        session.loadImage (file, false);

        if (const auto opened = session.activate (port.name, true); ! opened.ok)
            return withSimulatedImage (context, reportFailureAbout (port.name, opened.notice.text));

        return withSimulatedImage (context, flashAndReport (session, reporter));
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

        orvex::UpgradeSession session (orvex::vLarnoProductId);

        if (const auto connected = session.connect (port.name); ! connected.ok)
            return withSimulatedImage (context, reportFailureAbout (port.name, connected.notice.text));

        const auto productId = session.getProductId();
        Console::err ("Device: " + port.name + " (" + orvex::getProductName (productId) + ", product id " + juce::String (productId) + ")");

        FlashReporter reporter (Console::isErrTerminal());
        showFlashingOn (session, reporter);

        // The image comes first: a refused file or a failed download leaves the controller
        // in its normal mode.
        if (latest)
        {
            if (const auto code = downloadLatest (session); code != exitOk)
                return withSimulatedImage (context, code);
        }
        else
        {
            const auto file = resolvePath (line.words[0]);

            if (! file.existsAsFile())
            {
                return withSimulatedImage (context, reportFailureAbout (line.words[0], "Firmware Error!", describeFileProblem (file)));
            }

            if (const auto loaded = session.loadImage (file); ! loaded.ok)
                return withSimulatedImage (context, reportFailureAbout (line.words[0], loaded.notice.text,
                                                                        "not a firmware file name for " + orvex::getProductName (productId)));
        }

        if (! orvex::bootloader::isValidImageSize (session.getOrCreateLink().getFirmwareSize()))
            return withSimulatedImage (context, reportImageSizeError (latest ? juce::String ("the downloaded image") : line.words[0],
                                                                           session.getOrCreateLink().getFirmwareSize()));

        // Erase: switch the controller into its firmware-upgrade mode.
        Console::err ("Entering firmware upgrade mode...");

        if (const auto erased = session.enterUpgradeMode(); ! erased.ok)
            return withSimulatedImage (context, reportFailureAbout (port.name, erased.notice.text));

        // Activate: the port it shows in upgrade mode.
        const auto upgradePort = waitForUpgradePort();

        if (upgradePort.isEmpty())
            return withSimulatedImage (context, reportFailure ("No \"" + juce::String (orvex::UpgradeSession::upgradePortText)
                                                               + "\" port appeared: the device did not enter firmware upgrade mode"));

        session.startActivate();

        if (const auto opened = session.activate (upgradePort); ! opened.ok)
            return withSimulatedImage (context, reportFailureAbout (upgradePort, opened.notice.text));

        return withSimulatedImage (context, flashAndReport (session, reporter));
    }
}
