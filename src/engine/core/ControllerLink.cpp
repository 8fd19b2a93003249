#include "ControllerLink.h"

#include <midi/MidiService.h>
#include <model/ConfigMessage.h>

juce::MidiMessage ControllerLink::buildConfigMessage (Mode mode)
{
    auto copy = liveConfig;
    copy[ConfigMessage::modeByte] = (uint8_t) mode.toInt();
    return juce::MidiMessage (copy.bytes.data(), ConfigMessage::size, 0.0);
}

ConfigMessage ControllerLink::buildConfiguration (Mode mode)
{
    auto copy = liveConfig;
    copy[ConfigMessage::modeByte] = (uint8_t) mode.toInt();
    return copy;
}

juce::Result ControllerLink::sendConfiguration (const juce::String& deviceName, Mode mode)
{
    if (deviceName.isEmpty())
        return juce::Result::fail ("No device selected");

    auto& service = MidiService::get();

    if (! service.getOutputNames().contains (deviceName))   // exact, first match
        return juce::Result::fail (deviceName + ": device does not exist");

    auto output = service.openOutputNamed (deviceName);

    if (output == nullptr)
    {
        // Gone while it was being opened, or there but refused.
        return juce::Result::fail (deviceName + (service.getOutputNames().contains (deviceName) ? ": could not open device"
                                                                                                 : ": device does not exist"));
    }

    output->sendMessageNow (buildConfigMessage (mode));
    return juce::Result::ok();   // the port closes as output goes
}
