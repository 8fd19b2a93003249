/*
 * Puts the mode into a copy of the live configuration and sends it through a port opened just for
 * that. Each step that can fail returns its own message, and nothing is sent before the port is
 * open.
 */
#include "ControllerLink.h"

#include <midi/MidiService.h>
#include <model/ConfigMessage.h>

juce::MidiMessage ControllerLink::buildConfigMessage (Mode mode)
{
    // A copy, so liveConfig keeps its own mode byte.
    auto copy = liveConfig;
    copy[ConfigMessage::modeByte] = (uint8_t) mode.toInt();
    return juce::MidiMessage (copy.bytes.data(), ConfigMessage::size, 0.0);
}

juce::Result ControllerLink::sendConfiguration (const juce::String& deviceName, Mode mode)
{
    if (deviceName.isEmpty())
        return juce::Result::fail ("No device selected");

    auto& service = MidiService::get();
    const auto index = service.getOutputNames().indexOf (deviceName);   // exact, first match

    if (index < 0)
        return juce::Result::fail (deviceName + ": device does not exist");

    auto output = service.openOutput (index);

    if (output == nullptr)
        return juce::Result::fail (deviceName + ": could not open device");

    output->sendMessageNow (buildConfigMessage (mode));
    return juce::Result::ok();   // the port closes as output goes
}
