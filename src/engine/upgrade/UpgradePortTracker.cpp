#include "UpgradePortTracker.h"

#include "UpgradeSession.h"
#include "UpgradeWait.h"

#include <midi/MidiService.h>
#include <midi/PortNames.h>

namespace zelmo::orvex
{
    juce::Array<MidiPortInfo> UpgradePortTracker::list()
    {
        auto& midi = MidiService::get();
        const auto inputs = midi.getInputPorts();
        const auto outputs = midi.getOutputPorts();
        juce::Array<MidiPortInfo> ports;

        for (const auto& input : inputs)
            if (UpgradeSession::isUpgradePort (input.name) && PortNames::isListedBothWays (input, inputs, outputs))
                ports.add (input);

        return ports;
    }

    bool UpgradePortTracker::isStillListed (const MidiPortInfo& port)
    {
        auto& midi = MidiService::get();
        return PortNames::isListedBothWays (port, midi.getInputPorts(), midi.getOutputPorts());
    }

    bool UpgradePortTracker::wasListedBeforeErase (const MidiPortInfo& port) const
    {
        return std::any_of (beforeErase.begin(), beforeErase.end(),
                            [&] (const MidiPortInfo& before) { return before.isSamePortAs (port); });
    }

    juce::Array<MidiPortInfo> UpgradePortTracker::getNew() const
    {
        auto ports = list();
        ports.removeIf ([this] (const MidiPortInfo& port) { return wasListedBeforeErase (port); });
        return ports;
    }

    juce::Array<MidiPortInfo> UpgradePortTracker::waitForNew (int waitMs, const juce::String& wanted) const
    {
        juce::Array<MidiPortInfo> found;

        const auto isThere = [&]
        {
            if (wanted.isEmpty())
            {
                found = getNew();
                return ! found.isEmpty();
            }

            // An identifier is the user's pick even if it was there before Erase; a name
            // stands only for a port that is new.
            for (const auto& port : list())
                if (found.isEmpty() && port.identifier == wanted)
                    found = { port };

            for (const auto& port : getNew())
                if (found.isEmpty() && port.name == wanted)
                    found = { port };

            return ! found.isEmpty();
        };

        return UpgradeWait::until (isThere, waitMs, 50, false) ? found : juce::Array<MidiPortInfo>();
    }

    std::vector<PortChoice> UpgradePortTracker::getActivateChoices() const
    {
        const auto listed = MidiService::get().getInputPorts();
        std::vector<PortChoice> fresh, others;

        for (auto& choice : PortChoice::listFor (listed))
        {
            if (! UpgradeSession::isUpgradePort (choice.port.name))
                others.push_back (choice);
            else if (wasListedBeforeErase (choice.port))
                others.push_back ({ choice.port, choice.label + " (" + oldUpgradePortText + ")" });
            else
                fresh.push_back (choice);
        }

        fresh.insert (fresh.end(), others.begin(), others.end());
        return fresh;
    }

    UpgradeOutcome UpgradePortTracker::refuseToFlash (int numFound, const juce::String& wanted) const
    {
        juce::StringArray seen;

        for (const auto& port : list())
            seen.add (port.name + " (" + port.identifier
                      + (wasListedBeforeErase (port) ? juce::String (", ") + oldUpgradePortText : juce::String())
                      + ")");

        const auto quotedText = "\"" + juce::String (UpgradeSession::upgradePortText) + "\"";
        const auto text = numFound > 1
                              ? juce::String (numFound) + " new " + quotedText + " ports appeared after Erase, so the one to flash is not known; nothing was flashed"
                          : wanted.isNotEmpty()
                              ? "No new " + quotedText + " port " + wanted.quoted() + " appeared after Erase; nothing was flashed"
                          : seen.isEmpty()
                              ? "No " + quotedText + " port appeared: the device did not enter firmware upgrade mode"
                              : "No new " + quotedText + " port appeared after Erase: the device did not enter firmware upgrade mode; nothing was flashed";

        auto outcome = UpgradeOutcome::failure (DialogIcon::WarningIcon, UpgradeSession::wizardTitle, text);
        outcome.notice.detail = seen.isEmpty() ? juce::String() : "Ports seen: " + seen.joinIntoString ("; ");
        return outcome;
    }
}
