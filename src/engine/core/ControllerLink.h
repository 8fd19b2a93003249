#pragma once

#include <model/ConfigMessage.h>

#include <juce_audio_basics/juce_audio_basics.h>

namespace zelmo
{
    /** Hands the configuration to the controller: one 40-byte system-exclusive message on
        the output port of that name, opened for the send and closed again. Keeps no state. */
    class ControllerLink
    {
    public:
        /** The 40 bytes as a system-exclusive message with time stamp 0. */
        static juce::MidiMessage buildConfigMessage (const ConfigMessage&);

        /** Sends buildConfigMessage to the first output named exactly deviceName.
            Fails with "No device selected", "<name>: device does not exist" or
            "<name>: could not open device". */
        static juce::Result sendConfiguration (const juce::String& deviceName, const ConfigMessage&);
    };
}
