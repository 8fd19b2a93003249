#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace zelmo::sim
{
    /** An in-process stand-in for hardware: it receives what the program sends to the
        virtual output ports it owns. Called on the sender's thread. */
    class VirtualMidiDevice
    {
    public:
        virtual ~VirtualMidiDevice() = default;

        virtual void handleMessage (int outputPortId, const juce::MidiMessage&) = 0;
    };
}
