#pragma once

#include "ConfigMessage.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace zelmo
{
    /** Which of the controller's eight buttons sends an incoming MIDI message, read against a
        configuration (each button's channel and number, the message type all eight share), and
        the message in musicians' words: "Button 3 · CC 20 · ch 1 · 127". Plain functions of
        their arguments: any thread may call them. */
    class MessageMatcher
    {
    public:
        /** What the message does to its button's light. A press lights it until the release
            comes (held in Trigger mode, latched in Toggle mode); a program change has no
            release and lights it for a moment. */
        enum class Light { none, on, off, flash };

        struct Match
        {
            int statusNibble = 0;       // 9 note, 11 control change, 12 program change; 0 for any other message
            int channel = 0;            // 1..16; 0 when the message has none
            int number = -1;            // note, controller or program number; -1 for any other message
            int value = -1;             // velocity (0 for a note off) or controller value; -1 otherwise
            juce::Array<int> buttons;   // ids 1..8 whose assignment sends exactly this, in id order
            Light light = Light::none;

            bool isMatched() const noexcept   { return ! buttons.isEmpty(); }
            int getButton() const noexcept    { return buttons.isEmpty() ? 0 : buttons.getFirst(); }

            /** A note, control change or program change: what a button of some mapping could send. */
            bool isButtonMessage() const noexcept { return statusNibble != 0; }
        };

        static Match match (const ConfigMessage&, const juce::MidiMessage&);

        /** The message alone: "CC 20 · ch 1 · 127", "CC 7 Volume*(GM) · ch 1 · 0",
            "Note 61 C#(4) · ch 2 · 100", "Note 61 C#(4) · ch 2 · off", "Program 5 · ch 1". */
        static juce::String describeMessage (const juce::MidiMessage&);

        /** "Button 3", "Buttons 3, 5", or empty for no match. */
        static juce::String describeButtons (const Match&);

        /** With its button: "Button 3 · CC 20 · ch 1 · 127"; without one, "not from this mapping: …". */
        static juce::String describe (const Match&, const juce::MidiMessage&);

        /** Clock, active sensing and the other one-byte real-time messages: a controller may send
            them all the time, and they never come from a button. */
        static bool isRealTime (const juce::MidiMessage&);
    };
}
