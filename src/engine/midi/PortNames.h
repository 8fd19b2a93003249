#pragma once

#include "MidiPortInfo.h"

namespace zelmo
{
    /** Rules over lists of port names that hold for every product. */
    struct PortNames
    {
        /** Whether the port is listed as an input and an output of its unit: by name alone when
            it has no identifier, else as that very input with a counterpart among the outputs
            (MidiPortInfo::findCounterpart). */
        static bool isListedBothWays (const MidiPortInfo& port, const juce::Array<MidiPortInfo>& inputs,
                                      const juce::Array<MidiPortInfo>& outputs);

        /** The names in their first order, each once (letter case matters). */
        static juce::StringArray distinct (const juce::StringArray& names);
    };
}
