#include "PortNameMatch.h"

#include "OutsideText.h"

namespace zelmo::cli
{
    namespace
    {
        juce::String listNames (const juce::StringArray& names)
        {
            juce::StringArray quoted;

            for (const auto& name : names)
                quoted.add (OutsideText::forDisplay (name).quoted());

            return quoted.joinIntoString (", ");
        }
    }

    PortMatch findPortByName (const juce::StringArray& portNames, const juce::String& wanted,
                              const juce::String& kind)
    {
        juce::Array<MidiPortInfo> ports;

        for (const auto& name : portNames)
            ports.add ({ name, {} });

        return findPort (ports, wanted, kind);
    }

    PortMatch findPort (const juce::Array<MidiPortInfo>& ports, const juce::String& wanted,
                        const juce::String& kind)
    {
        PortMatch match;
        juce::StringArray portNames;

        for (const auto& port : ports)
            portNames.add (port.name);

        const auto chosen = [&] (int index)
        {
            match.index = index;
            match.port = ports[index];
            match.name = match.port.name;
            return match;
        };

        if (const auto exact = portNames.indexOf (wanted, false); exact >= 0)
            return chosen (exact);

        for (int i = 0; i < ports.size(); ++i)
            if (wanted.isNotEmpty() && ports.getReference (i).identifier == wanted)
                return chosen (i);

        // A name that is not UTF-8, given as the output showed it (U+FFFD in JSON, "\xff" in
        // plain output), or as its bytes in hex ("nameBytes"): the port it came from.
        for (int i = 0; i < portNames.size(); ++i)
        {
            const auto& name = portNames[i];

            if (! OutsideText::isValidUnicode (name)
                 && (wanted == OutsideText::toValidUnicode (name) || wanted == OutsideText::forDisplay (name)
                     || wanted.equalsIgnoreCase (OutsideText::hexBytes (name))))
            {
                match.index = i;
                match.name = name;
                return match;
            }
        }

        juce::StringArray candidates;   // distinct names: one device may list a name twice
        int firstIndex = -1;

        if (wanted.isNotEmpty())
        {
            for (int i = 0; i < portNames.size(); ++i)
            {
                if (portNames[i].containsIgnoreCase (wanted) && ! candidates.contains (portNames[i]))
                {
                    if (candidates.isEmpty())
                        firstIndex = i;

                    candidates.add (portNames[i]);
                }
            }
        }

        if (candidates.size() == 1)
            return chosen (firstIndex);

        if (candidates.size() > 1)
        {
            match.error = wanted.quoted() + " matches several MIDI " + kind + "s: " + listNames (candidates);
            return match;
        }

        juce::StringArray all;

        for (const auto& name : portNames)
            all.addIfNotAlreadyThere (name);

        match.error = "no MIDI " + kind + " called " + wanted.quoted()
                    + (all.isEmpty() ? juce::String (" (there are none)") : "; there are: " + listNames (all));
        return match;
    }
}
