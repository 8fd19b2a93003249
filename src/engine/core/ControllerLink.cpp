/*
 * Sends one configuration message through a MIDI output opened for that send alone. The overload
 * taking a name wraps it in a port without an identifier, and the empty identifier makes both the
 * listing check and the opening go by name.
 */
#include "ControllerLink.h"

#include <midi/MidiService.h>

#include <algorithm>

namespace zelmo
{
    juce::MidiMessage ControllerLink::buildConfigMessage (const ConfigMessage& message)
    {
        // MidiMessage copies the bytes, so the result does not depend on the argument's lifetime.
        return juce::MidiMessage (message.bytes.data(), ConfigMessage::size, 0.0);
    }

    juce::Result ControllerLink::sendConfiguration (const juce::String& deviceName, const ConfigMessage& message)
    {
        return sendConfiguration (MidiPortInfo (deviceName, {}), message);
    }

    juce::Result ControllerLink::sendConfiguration (const MidiPortInfo& port, const ConfigMessage& message)
    {
        const auto& deviceName = port.name;

        if (deviceName.isEmpty())
            return juce::Result::fail ("No device selected");

        auto& service = MidiService::get();
        // Asked again after a failed opening, so it fetches the current list on each call.
        const auto isListed = [&]
        {
            if (port.identifier.isEmpty())
                return service.getOutputNames().contains (deviceName);   // exact, first match

            const auto outputs = service.getOutputPortsWithoutDetails();
            return std::any_of (outputs.begin(), outputs.end(), [&] (const MidiPortInfo& p) { return p.isSamePortAs (port); });
        };

        if (! isListed())
            return juce::Result::fail (deviceName + ": device does not exist");

        // Must choose by the same key as isListed, or another unit of the same name could be
        // opened.
        auto output = port.identifier.isEmpty() ? service.openOutputNamed (deviceName) : service.openOutputWithId (port.identifier);

        if (output == nullptr)
        {
            // Gone while it was being opened, or there but refused.
            return juce::Result::fail (deviceName + (isListed() ? ": could not open device" : ": device does not exist"));
        }

        output->sendMessageNow (buildConfigMessage (message));
        return juce::Result::ok();   // the port closes as output goes
    }
}
