#pragma once

#include "MidiPortInfo.h"

#include <vector>

namespace zelmo
{
    /** A port as people choose it in a list: the port, and its label, which is its name, with
        what tells its unit apart when other ports share the name ("V-Larno MIDI 1 (card 2,
        USB 1-2)"), so that two identical units can be told apart. */
    struct PortChoice
    {
        MidiPortInfo port;
        juce::String label;

        /** One choice per port whose name is not blank, in the list's order. */
        static std::vector<PortChoice> listFor (const juce::Array<MidiPortInfo>& ports);

        /** The port's label among those ports. */
        static juce::String labelFor (const MidiPortInfo& port, const juce::Array<MidiPortInfo>& ports);

        /** The labels of the choices, in order. */
        static juce::StringArray labelsOf (const std::vector<PortChoice>&);
    };
}
