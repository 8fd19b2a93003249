#include "PortNames.h"

#include <algorithm>

namespace zelmo
{
    namespace
    {
        bool hasName (const juce::Array<MidiPortInfo>& ports, const juce::String& name)
        {
            return std::any_of (ports.begin(), ports.end(), [&name] (const MidiPortInfo& p) { return p.name == name; });
        }
    }

    bool PortNames::isListedBothWays (const MidiPortInfo& port, const juce::Array<MidiPortInfo>& inputs,
                                      const juce::Array<MidiPortInfo>& outputs)
    {
        if (port.identifier.isEmpty())
            return hasName (inputs, port.name) && hasName (outputs, port.name);

        return std::any_of (inputs.begin(), inputs.end(), [&port] (const MidiPortInfo& p) { return p.isSamePortAs (port); })
            && MidiPortInfo::findCounterpart (port, inputs, outputs) != nullptr;
    }

    juce::StringArray PortNames::distinct (const juce::StringArray& names)
    {
        juce::StringArray once;

        for (const auto& name : names)
            once.addIfNotAlreadyThere (name);

        return once;
    }
}
