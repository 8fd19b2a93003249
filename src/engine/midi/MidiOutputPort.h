#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace zelmo
{
    /** An open MIDI output. Destroying it closes the port. */
    class MidiOutputPort
    {
    public:
        virtual ~MidiOutputPort() = default;

        virtual void sendMessageNow (const juce::MidiMessage&) = 0;
        virtual void sendBlockOfMessagesNow (const juce::MidiBuffer&) = 0;
    };
}
