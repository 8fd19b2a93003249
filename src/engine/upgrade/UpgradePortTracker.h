#pragma once

#include "UpgradeOutcome.h"
#include <midi/MidiPortInfo.h>
#include <midi/PortChoice.h>

#include <juce_core/juce_core.h>

#include <vector>

namespace zelmo::orvex
{
    /** The controller's upgrade ports as one upgrade sees them: those listed now, those listed
        just before its Erase (which belong to other units), and those that appeared since. */
    class UpgradePortTracker
    {
    public:
        /** The mark of an upgrade port that was listed before Erase, in Activate's chooser. */
        static constexpr const char* oldUpgradePortText = "already in upgrade mode before Erase";

        /** The upgrade ports (inputs carrying the upgrade-port text, with an output of the same
            unit) listed now. */
        static juce::Array<MidiPortInfo> list();

        /** The port, input and output, is listed (by its identifier when it has one). */
        static bool isStillListed (const MidiPortInfo&);

        /** Remembers the upgrade ports listed now, as those that were there before Erase. */
        void rememberBeforeErase() { beforeErase = list(); }

        const juce::Array<MidiPortInfo>& getBeforeErase() const noexcept { return beforeErase; }
        bool wasListedBeforeErase (const MidiPortInfo&) const;

        /** Those of list() that were not listed before the last Erase. */
        juce::Array<MidiPortInfo> getNew() const;

        /** Waits up to waitMs for an upgrade port that was not there before Erase (or, when
            wanted is given, for the port it names: an identifier, or the name of a new one);
            gives the new ones listed then (or the one wanted), none if the wait ran out. */
        juce::Array<MidiPortInfo> waitForNew (int waitMs, const juce::String& wanted = {}) const;

        /** The input ports, those upgrade ports first that appeared since Erase, and those that
            were there before it marked with oldUpgradePortText. */
        std::vector<PortChoice> getActivateChoices() const;

        /** Why an upgrade without questions has no one port to flash after Erase: numFound new
            ones (wanted: the user's pick, or empty), with the upgrade ports seen as its detail. */
        UpgradeOutcome refuseToFlash (int numFound, const juce::String& wanted) const;

    private:
        juce::Array<MidiPortInfo> beforeErase;
    };
}
