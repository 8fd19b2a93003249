#pragma once

#include <midi/MidiPortInfo.h>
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

        /** The same to one unit: the output with the port's identifier, and no other of its name
            should that one be gone (by name, as above, when it has no identifier). */
        static juce::Result sendConfiguration (const MidiPortInfo& port, const ConfigMessage&);
    };
}
