/*
 * Finds the port that a typed text stands for, trying the strictest reading first: exact name,
 * identifier, the shown or hex form of a name that is not UTF-8, then a part of a name. The first
 * reading that fits wins, so a loose match cannot displace an exact one. If none fits, or a part
 * fits several names, the result carries an error and its index stays -1.
 */
#include "PortNameMatch.h"

#include "OutsideText.h"

#include <midi/PortNames.h>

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

    // The ports made here have only a name, so the identifier step finds nothing. Their order is
    // that of portNames, so the index returned is valid for the caller's list.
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

        // Letter case counts here, and of several ports with this name the first is taken.
        if (const auto exact = portNames.indexOf (wanted, false); exact >= 0)
            return chosen (exact);

        // The test for empty text keeps it from matching a port that has no identifier.
        for (int i = 0; i < ports.size(); ++i)
            if (wanted.isNotEmpty() && ports.getReference (i).identifier == wanted)
                return chosen (i);

        // A name that is not UTF-8, given as the output showed it (U+FFFD in JSON, "\xff" in
        // plain output), or as its bytes in hex ("nameBytes"): the port it came from.
        for (int i = 0; i < portNames.size(); ++i)
        {
            const auto& name = portNames[i];

            // A name with the bytes 41 ff is found by "A\xff" or by "41FF". Well-formed names are
            // skipped, so the hex of an ordinary name does not select it.
            if (! OutsideText::isValidUnicode (name)
                 && (wanted == OutsideText::toValidUnicode (name) || wanted == OutsideText::forDisplay (name)
                     || wanted.equalsIgnoreCase (OutsideText::hexBytes (name))))
            {
                match.index = i;
                match.name = name;
                return match;
            }
        }

        juce::StringArray matching;

        if (wanted.isNotEmpty())
            for (const auto& name : portNames)
                if (name.containsIgnoreCase (wanted))
                    matching.add (name);

        // Distinct names: one device may list a name twice.
        const auto candidates = PortNames::distinct (matching);

        // Goes back from the name to a position in the full list; a name listed twice leads to its
        // first entry.
        if (candidates.size() == 1)
            return chosen (portNames.indexOf (candidates[0]));

        // Ambiguous text is refused instead of guessed: "pedal" with "Pedal A" and "Pedal B"
        // present gives an error naming both.
        if (candidates.size() > 1)
        {
            match.error = wanted.quoted() + " matches several MIDI " + kind + "s: " + listNames (candidates);
            return match;
        }

        const auto all = PortNames::distinct (portNames);
        match.error = "no MIDI " + kind + " called " + wanted.quoted()
                    + (all.isEmpty() ? juce::String (" (there are none)") : "; there are: " + listNames (all));
        return match;
    }
}
