#pragma once

#include <midi/MidiPortInfo.h>

namespace zelmo::cli
{
    /** The port a name given on the command line stands for. */
    struct PortMatch
    {
        int index = -1;              // in the list searched; -1 when none was chosen
        juce::String name;           // the port's full name
        MidiPortInfo port;           // the port, its identifier included
        juce::String error;          // why none was chosen, with the candidates
    };

    /** An exact name first (the first such entry), else the one port whose name contains the
        text with letter case ignored. Several such ports, or none, give an error that lists
        the candidates. kind is "output" or "input", for the error text. */
    PortMatch findPortByName (const juce::StringArray& portNames, const juce::String& wanted,
                              const juce::String& kind);

    /** The same over ports, where the system's identifier of a port (as `zelmo ports` shows
        it) also names it, after an exact name: so one of two identical units can be named. */
    PortMatch findPort (const juce::Array<MidiPortInfo>& ports, const juce::String& wanted,
                        const juce::String& kind);
}
