#pragma once

#include "FirmwareAcquisition.h"
#include "InstalledFirmware.h"
#include "UpgradeOutcome.h"
#include <flashing/UpgradeTranscript.h>

#include <juce_data_structures/juce_data_structures.h>

namespace zelmo::orvex
{
    /** The image one upgrade takes, and where it came from: the firmware index, a download or
        a file, each checked before the bytes go on to the link. */
    class UpgradeImage
    {
    public:
        explicit UpgradeImage (UpgradeTranscript&);

        /** Reads the product's firmware index (getFirmwares()) while the loop turns. Fails with
            a plain, asynchronous "Firmware Upgrade" notice; no entry at all is not a failure. */
        UpgradeOutcome fetchIndex (int productId);
        const juce::ValueTree& getFirmwares() const noexcept { return firmwares; }

        /** Downloads the image into image: the index entry of this address checked first, the
            body after. A refusal is "Could not download firmware file" with the reason. */
        UpgradeOutcome download (const juce::URL&, const juce::String& label, int productId,
                                 const FirmwareAcquisition::Progress&, juce::MemoryBlock& image);

        void cancel() { acquisition.cancelDownload(); }
        bool isDownloading() const noexcept { return acquisition.isDownloading(); }
        void setDownloadLimits (const SafeHttp::Limits& limits) { acquisition.setDownloadLimits (limits); }

        /** Reads and checks the file into image ("Load File": the headline and why). */
        UpgradeOutcome readFile (const juce::File&, int productId, bool requireMatchingName, juce::MemoryBlock& image);
        const juce::File& getFile() const noexcept { return file; }

        /** The file chosen last, else the last firmware folder, else Downloads, else home. */
        juce::File getChooserStart (const juce::File& lastFirmwareFolder) const;

        /** The image taken so far, and where it came from (its date: when it was written). */
        const InstalledFirmware::Record& getRecord() const noexcept { return record; }

        /** Dates the record: the image has been written now. */
        void markWritten() { record.when = juce::Time::getCurrentTime(); }

    private:
        UpgradeTranscript& transcript;
        juce::File file;
        juce::ValueTree firmwares { "firmwares" };
        juce::MemoryBlock downloaded; // handed over by the acquisition
        FirmwareAcquisition acquisition;
        InstalledFirmware::Record record;

        void recordImage (const juce::String& source, const juce::MemoryBlock&);

        JUCE_DECLARE_NON_COPYABLE (UpgradeImage)
    };
}
