/*
 * Wraps a finished configuration message for MIDI and sends it to the output of a given name, with
 * a Result text for each failure. The port list is read before opening and again when opening
 * fails, as ports can vanish in between.
 */
#include "ControllerLink.h"

#include <midi/MidiService.h>

namespace zelmo
{
    juce::MidiMessage ControllerLink::buildConfigMessage (const ConfigMessage& message)
    {
        // JUCE copies the bytes, so the message may outlive its source.
        return juce::MidiMessage (message.bytes.data(), ConfigMessage::size, 0.0);
    }

    juce::Result ControllerLink::sendConfiguration (const juce::String& deviceName, const ConfigMessage& message)
    {
        if (deviceName.isEmpty())
            return juce::Result::fail ("No device selected");

        auto& service = MidiService::get();

        if (! service.getOutputNames().contains (deviceName))   // exact, first match
            return juce::Result::fail (deviceName + ": device does not exist");

        // Opened by name, since an index from the earlier list could be out of date.
        auto output = service.openOutputNamed (deviceName);

        if (output == nullptr)
        {
            // Gone while it was being opened, or there but refused.
            return juce::Result::fail (deviceName + (service.getOutputNames().contains (deviceName) ? ": could not open device"
                                                                                                     : ": device does not exist"));
        }

        output->sendMessageNow (buildConfigMessage (message));
        return juce::Result::ok();   // the port closes as output goes
    }
}
