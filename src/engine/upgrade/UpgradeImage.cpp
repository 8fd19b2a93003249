#include "UpgradeImage.h"

#include "FirmwareCheck.h"
#include "FirmwareIndex.h"
#include "UpgradeSession.h"
#include "UpgradeWait.h"

#include <juce_cryptography/juce_cryptography.h>

namespace zelmo::orvex
{
    namespace
    {
        constexpr auto wizardTitle = UpgradeSession::wizardTitle;
    }

    UpgradeImage::UpgradeImage (UpgradeTranscript& t)
        : transcript (t),
          // Not MemoryBlock's copy assignment: from an empty body it copies from a null pointer.
          acquisition ([this] (const juce::MemoryBlock& bytes) { downloaded.replaceAll (bytes.getData(), bytes.getSize()); })
    {
    }

    void UpgradeImage::recordImage (const juce::String& source, const juce::MemoryBlock& image)
    {
        transcript.add ("image", source + " " + juce::String ((juce::int64) image.getSize()) + " bytes, sha256 "
                                     + juce::SHA256 (image.getData(), image.getSize()).toHexString().toLowerCase());
    }

    UpgradeOutcome UpgradeImage::fetchIndex (int productId)
    {
        firmwares = juce::ValueTree ("firmwares");

        FirmwareIndexOptions options;
        options.waitSlice = [] { UpgradeWait::pause (20); };
        options.watch = [] (juce::int64, juce::int64) { return ! UpgradeWait::isQuitRequested(); };
        const auto fetched = fetchFirmwareList (productId, firmwares, options);

        // A quit ended the fetch: nothing to tell a window that is going.
        if (UpgradeWait::isQuitRequested())
            return UpgradeOutcome::failure (DialogIcon::NoIcon, wizardTitle, "Cancelled", false);

        if (fetched.failed())
        {
            auto outcome = UpgradeOutcome::failure (DialogIcon::NoIcon, wizardTitle, fetched.getErrorMessage());
            outcome.notice.async = true;
            return outcome;
        }

        return UpgradeOutcome::success();
    }

    UpgradeOutcome UpgradeImage::download (const juce::URL& url, const juce::String& label, int productId,
                                           const FirmwareAcquisition::Progress& progress, juce::MemoryBlock& image)
    {
        downloaded.reset();

        auto outcome = UpgradeOutcome::failure (DialogIcon::WarningIcon, "Firmware Donwload", "Could not download firmware file");
        outcome.notice.buttonText = "OK";

        const auto refuse = [this, &outcome] (const FirmwareProblem& problem)
        {
            outcome.notice.text = problem.text;
            outcome.notice.detail = problem.reason;
            transcript.add ("refused", problem.text + ": " + problem.reason);
            return outcome;
        };

        // The index entry behind the address says what may come: its name and, when given,
        // its size and SHA-256. An address from no index is checked by its last path segment.
        juce::ValueTree entry;

        for (const auto& e : firmwares)
            if (getFirmwareEntryUrl (e) == url.toString (true))
                entry = e;

        if (! entry.isValid())
            entry = juce::ValueTree ("firmware").setProperty ("fw", url.toString (false), nullptr);

        transcript.add ("download", getEntryFileName (entry));

        if (const auto problem = checkEntry (entry, productId); problem.exists())
            return refuse (problem);

        const auto result = acquisition.download (url, progress);
        auto body = std::move (downloaded);
        downloaded.reset();

        if (result == FirmwareAcquisition::DownloadResult::cancelled)
        {
            transcript.add ("download-cancelled");
            return UpgradeOutcome::failure (DialogIcon::NoIcon, wizardTitle, "Download cancelled", false);
        }

        if (result != FirmwareAcquisition::DownloadResult::loaded)
        {
            transcript.add ("refused", outcome.notice.text);
            return outcome;
        }

        if (const auto problem = checkDownload (entry, acquisition.getContentType(), body); problem.exists())
            return refuse (problem);

        recordImage (getEntryFileName (entry) + " from the server", body);
        record = { label.isNotEmpty() ? label : url.getFileName(), true, {} };
        image = std::move (body);
        return UpgradeOutcome::success();
    }

    UpgradeOutcome UpgradeImage::readFile (const juce::File& fileToRead, int productId, bool requireMatchingName, juce::MemoryBlock& image)
    {
        file = fileToRead;
        juce::MemoryBlock bytes;

        if (const auto problem = readFirmwareFile (file, productId, requireMatchingName, bytes); problem.exists())
        {
            auto outcome = UpgradeOutcome::failure (DialogIcon::WarningIcon, "Load File", problem.text);
            outcome.notice.detail = problem.reason;
            outcome.notice.buttonText = "OK";
            return outcome;
        }

        recordImage (file.getFileName() + " from this computer", bytes);
        record = { file.getFileName(), false, {} };
        image = std::move (bytes);
        return UpgradeOutcome::success();
    }

    juce::File UpgradeImage::getChooserStart (const juce::File& lastFirmwareFolder) const
    {
        if (file != juce::File())
            return file;

        if (lastFirmwareFolder.isDirectory())
            return lastFirmwareFolder;

        const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        const auto downloads = home.getChildFile ("Downloads");
        return downloads.isDirectory() ? downloads : home;
    }
}
