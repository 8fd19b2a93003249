#include "Commands.h"
#include "Console.h"
#include "FlashReporter.h"
#include "PortNameMatch.h"
#include "Simulation.h"

#include <core/ControllerLink.h>
#include <midi/MidiService.h>
#include <upgrade/FirmwareCheck.h>
#include <upgrade/FirmwareIndex.h>
#include <upgrade/ProductCatalogue.h>
#include <upgrade/UpgradeSession.h>
#include <flashing/MidiInputHandler.h>

namespace zelmo::cli
{
    namespace
    {
        // How long the controller may take to show its upgrade ports after Erase.
        constexpr int upgradePortWaitMs = 10000;

        /** The notice as one failure line, with what it is about and its reason when known. */
        int reportNotice (const orvex::UpgradeSession::Notice& notice, const juce::String& subject = {})
        {
            return reportFailureAbout (subject, notice.text, notice.detail);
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

        /** --transcript FILE: what the session recorded, written whatever the outcome and before
            it is reported (the failure stays the last line). A file that cannot be written is a
            warning: the upgrade's own result stands. */
        void writeTranscript (const Context& context, const orvex::UpgradeSession& session)
        {
            if (! context.line.has (Option::transcript))
                return;

            const auto path = context.line.get (Option::transcript);

            if (const auto written = session.getTranscript().writeTo (resolvePath (path)); written.failed())
                Console::err ("warning: " + path + ": could not write the transcript: " + written.getErrorMessage());
        }

        /** "Your firmware has been upgraded!" and what went in, one line each. */
        void printSuccess (const orvex::UpgradeSession::Notice& notice)
        {
            Console::out (notice.text);

            if (notice.detail.isNotEmpty())
                Console::out (notice.detail);
        }

        /** Upgrade: the flashing run on the activated port. An image written whole is a success,
            also when the unit asks to be switched off and on (its text says so). */
        int flashAndReport (const Context& context, orvex::UpgradeSession& session, FlashReporter& reporter)
        {
            const auto outcome = session.flash();
            reporter.finish (outcome.written);
            writeTranscript (context, session);

            if (! outcome.written)
                return reportFailureAbout (session.getUpgradePortName(), outcome.notice.text);

            printSuccess (outcome.notice);
            return exitOk;
        }

        /** --latest: the server's first entry for the product, downloaded into the session. */
        orvex::UpgradeSession::Outcome downloadLatest (orvex::UpgradeSession& session, juce::String& url)
        {
            if (const auto fetched = session.fetchIndex(); ! fetched.ok)
                return fetched;

            const auto entry = session.getFirmwares().getChild (0);
            url = orvex::getFirmwareEntryUrl (entry);
            Console::err ("Downloading " + orvex::getFirmwareEntryLabel (entry) + " from " + url);
            return session.download (juce::URL (url), orvex::getFirmwareEntryLabel (entry));
        }
    }

    int runFlash (const Context& context)
    {
        const auto productId = getProductOption (context, orvex::vLarnoProductId);

        if (! productId.has_value())
            return exitUsage;

        const auto port = findPort (MidiService::get().getInputPorts(), context.line.get (Option::port), "input");

        if (port.index < 0)
            return withSimulatedImage (context, reportFailure (port.error));

        const auto file = resolvePath (context.line.words[0]);

        // The port is taken to be the controller's upgrade port already: Activate and Upgrade.
        orvex::UpgradeSession session (*productId);

        if (const auto loaded = session.loadImage (file, false); ! loaded.ok)
        {
            writeTranscript (context, session);
            return withSimulatedImage (context, reportNotice (loaded.notice, context.line.words[0]));
        }

        if (! orvex::fitsProduct (file, *productId))
            Console::err ("warning: " + file.getFileName().quoted() + " is not a firmware file name for "
                          + orvex::getProductName (*productId) + "; flashing it anyway");

        FlashReporter reporter (Console::isErrTerminal());
        showFlashingOn (session, reporter);

        if (const auto opened = session.activate (port.port, true); ! opened.ok)
        {
            writeTranscript (context, session);
            return withSimulatedImage (context, reportFailureAbout (port.name, opened.notice.text));
        }

        return withSimulatedImage (context, flashAndReport (context, session, reporter));
    }

    int runUpgrade (const Context& context)
    {
        const auto& line = context.line;
        const bool latest = line.has (Option::latest);

        if (latest == (line.words.size() == 1))
            return reportUsageError (line.command, "upgrade takes either a FILE or --latest");

        if (line.has (Option::server))
        {
            if (! latest)
                return reportUsageError (line.command, "--server goes with --latest");

            if (const auto used = orvex::useFirmwareServer (line.get (Option::server)); used.failed())
                return reportUsageError (line.command, "--server " + used.getErrorMessage());
        }

        const bool resend = line.has (Option::resend);

        for (auto step : { Option::mode, Option::mapping, Option::toggle, Option::slave })
            if (line.has (step) && ! resend)
                return reportUsageError (line.command, juce::String ("--") + getOptionInfo (step).name + " goes with --resend");

        // The mapping before anything else, so that a bad one leaves the controller as it was.
        ConfigMessage mapping;

        if (resend)
            if (const auto code = buildConfiguration (context, mapping); code != exitOk)
                return withSimulatedImage (context, code);

        const auto port = findPort (MidiService::get().getInputPorts(), line.get (Option::port), "input");

        if (port.index < 0)
            return withSimulatedImage (context, reportFailure (port.error));

        orvex::UpgradeSession session (orvex::vLarnoProductId);
        session.setRemembersInstalls (context.simulation == nullptr);   // a simulated unit is no unit of this computer
        FlashReporter reporter (Console::isErrTerminal());
        showFlashingOn (session, reporter);

        // The session orders the steps; this only says what it is doing and gets the image.
        orvex::UpgradeSession::Unattended plan;
        plan.upgradePortWaitMs = upgradePortWaitMs;
        plan.upgradePort = line.get (Option::upgradePort);
        using Step = orvex::UpgradeSession::Step;
        auto lastStep = Step::connect;
        plan.onStep = [&session, &port, &lastStep] (Step step)
        {
            lastStep = step;

            if (step == Step::image)
                Console::err ("Device: " + port.name + " (" + orvex::getProductName (session.getProductId())
                              + ", product id " + juce::String (session.getProductId()) + ")");
            else if (step == Step::erase)
                Console::err ("Entering firmware upgrade mode...");
        };
        juce::String downloadUrl;   // what a refused download was about
        plan.getImage = [latest, &line, &downloadUrl] (orvex::UpgradeSession& s)
        {
            return latest ? downloadLatest (s, downloadUrl) : s.loadImage (resolvePath (line.words[0]));
        };

        const auto outcome = session.runUnattended (port.port, plan);
        reporter.finish (outcome.written);
        writeTranscript (context, session);

        if (! outcome.written)
        {
            // What the failed step was about: the file, the controller's port, or its upgrade port.
            const auto subject = lastStep == Step::image ? (latest ? downloadUrl : line.words[0])
                               : lastStep <= Step::erase ? port.name
                               : session.getUpgradePortName().isNotEmpty() ? session.getUpgradePortName()
                                                                           : juce::String (orvex::UpgradeSession::upgradePortText);
            return withSimulatedImage (context, reportNotice (outcome.notice, subject));
        }

        printSuccess (outcome.notice);

        if (resend)
        {
            session.finishUpgrade (true);
            Console::err ("Waiting for " + port.name + " to send the mapping again...");
            const auto sent = session.resendMapping ([&mapping] (const MidiPortInfo& output)
                                                     { return ControllerLink::sendConfiguration (output, mapping); });

            if (! sent.ok)
                return withSimulatedImage (context, reportNotice (sent.notice));

            Console::out (sent.notice.text);

            if (context.simulation != nullptr)
                Console::err ("simulated device received: " + context.simulation->describeLastConfiguration());
        }

        return withSimulatedImage (context, exitOk);
    }
}
