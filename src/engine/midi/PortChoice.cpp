#include "PortChoice.h"

namespace zelmo
{
    std::vector<PortChoice> PortChoice::listFor (const juce::Array<MidiPortInfo>& ports)
    {
        std::vector<PortChoice> choices;

        for (const auto& port : ports)
            if (port.name.trim().isNotEmpty())
                choices.push_back ({ port, labelFor (port, ports) });

        return choices;
    }

    juce::String PortChoice::labelFor (const MidiPortInfo& port, const juce::Array<MidiPortInfo>& ports)
    {
        for (const auto& other : ports)
            if (other.name == port.name && other.identifier != port.identifier)
                return port.name + " (" + port.describeUnit() + ")";

        return port.name;
    }

    juce::StringArray PortChoice::labelsOf (const std::vector<PortChoice>& choices)
    {
        juce::StringArray labels;

        for (const auto& choice : choices)
            labels.add (choice.label);

        return labels;
    }
}
