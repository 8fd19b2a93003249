#pragma once

#include <midi/PortChoice.h>
#include <upgrade/UpgradeSession.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace zelmo::orvex
{
    /** The upgrade's questions, each a modal box over the wizard: whether to start, which port,
        version or firmware file, where the report goes, whether to try again or to send the
        mapping again. */
    class UpgradeQuestions
    {
    public:
        explicit UpgradeQuestions (juce::Component& wizard) : centreAround (wizard) {}

        /** "Choose Your Orvex Device": false if cancelled. */
        bool askForPort (std::vector<PortChoice>, MidiPortInfo& chosen);

        /** "Firmware Version", from the index's entries: false if cancelled. */
        bool askForVersion (const juce::ValueTree& firmwares, juce::URL& url, juce::String& label);

        /** "Choose The Firmware File", where the session says it opens; the folder chosen is
            remembered in the settings. None if cancelled. */
        juce::File askForFirmwareFile (const UpgradeSession&);

        /** "Save Report": asks where (in the user's documents first) and writes the upgrade's
            transcript there; a file that cannot be written is told. */
        static void saveReport (const UpgradeTranscript&);

        /** After a failed Upgrade that can be tried again: true for "Try Again", false for "Start
            Over"; "Save Report..." saves the transcript and asks again. */
        static bool askToTryAgain (const UpgradeSession::Notice&, const UpgradeTranscript&);

        /** After a successful Upgrade: whether to send the editor's mapping again. */
        static bool askToSendMappingAgain (const UpgradeSession::Notice&);

        /** The warning before the wizard opens: false if cancelled. */
        static bool askToStart();

    private:
        juce::Component& centreAround;

        JUCE_DECLARE_NON_COPYABLE (UpgradeQuestions)
    };
}
