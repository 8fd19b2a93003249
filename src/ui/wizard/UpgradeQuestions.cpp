#include "UpgradeQuestions.h"

#include "FirmwareSelectComponent.h"
#include "UpgradeDeviceSelectComponent.h"
#include <core/Veltro.h>
#include <dialogs/Dialogs.h>

namespace zelmo::orvex
{
    namespace
    {
        Dialogs::DialogOptions chooserOptions (const juce::String& title, juce::Component& content, juce::Component& centreAround)
        {
            return Dialogs::DialogOptions::fixedSize (title, &content, false, &centreAround);
        }
    }

    bool UpgradeQuestions::askForPort (std::vector<PortChoice> choices, MidiPortInfo& chosen)
    {
        UpgradeDeviceSelectComponent chooser (std::move (choices));

        if (Dialogs::get().runModalDialog (chooserOptions ("Choose Your Orvex Device", chooser, centreAround)) != 1)
            return false;

        chosen = chooser.getChosenPort();
        return true;
    }

    bool UpgradeQuestions::askForVersion (const juce::ValueTree& firmwares, juce::URL& url, juce::String& label)
    {
        FirmwareSelectComponent chooser (firmwares);

        if (Dialogs::get().runModalDialog (chooserOptions ("Firmware Version", chooser, centreAround)) != 1)
            return false;

        url = chooser.getSelectedFirmwareUrl();
        label = chooser.getSelectedFirmwareLabel();
        return true;
    }

    juce::File UpgradeQuestions::askForFirmwareFile (const UpgradeSession& session)
    {
        auto* veltro = Veltro::getInstance();
        const auto start = session.getFirmwareChooserStart (veltro != nullptr ? veltro->getLastFirmwareFolder() : juce::File());
        const auto chosen = Dialogs::get().browseForFileToOpen ("Choose The Firmware File", start, "*.bin");

        if (chosen != juce::File() && veltro != nullptr)
            veltro->setLastFirmwareFolder (chosen.getParentDirectory());

        return chosen;
    }

    void UpgradeQuestions::saveReport (const UpgradeTranscript& transcript)
    {
        const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
        const auto file = Dialogs::get().browseForFileToSave ("Save Report", documents.getChildFile ("zelmo-upgrade-report.txt"), "*.txt", true);

        if (file == juce::File())
            return;

        if (const auto written = transcript.writeTo (file); written.failed())
            Dialogs::get().showMessage (DialogIcon::WarningIcon, "Save Report", "Could not save the report\n" + written.getErrorMessage(), "OK", false);
    }

    bool UpgradeQuestions::askToTryAgain (const UpgradeSession::Notice& notice, const UpgradeTranscript& transcript)
    {
        const juce::String saveReportText (juce::CharPointer_UTF8 ("Save Report\xe2\x80\xa6"));
        int choice;

        // "Save Report..." keeps the question open: the report first, then the choice.
        while ((choice = Dialogs::get().askThreeWay (notice.icon, notice.title, notice.text + "\n\n" + UpgradeSession::retryQuestion,
                                                     "Try Again", saveReportText, "Start Over")) == 2)
            saveReport (transcript);

        return choice == 1;
    }

    bool UpgradeQuestions::askToSendMappingAgain (const UpgradeSession::Notice& notice)
    {
        // The unit may come back with its factory mapping: the box offers to put it back.
        return Dialogs::get().askOkCancel (notice.icon, notice.title, notice.text + "\n" + notice.detail, "Send Mapping Again", "OK");
    }

    bool UpgradeQuestions::askToStart()
    {
        return Dialogs::get().askOkCancel (DialogIcon::InfoIcon, "Firmware Upgrader about to start",
                                           "\n* IMPORTANT WARNING! *\n\nFAILURE TO FOLLOW THESE INSTRUCTIONS COULD DAMAGE YOUR DEVICE!!\n\n"
                                           "- Connect ONLY the device you want to update\n"
                                           "- Make sure the power supply is connected (if any)\n"
                                           "- Connect device directly to computer (no hub)\n"
                                           "- Do not touch device during firmware update",
                                           "OK", "Cancel");
    }
}
