/*
 * Resolves a typed port name in two passes, exact and then partial, and otherwise builds an error
 * that lists the names to choose from.
 */
#include "PortNameMatch.h"

namespace zelmo::cli
{
    namespace
    {
        juce::String listNames (const juce::StringArray& names)
        {
            juce::StringArray quoted;

            for (const auto& name : names)
                quoted.add (name.quoted());

            return quoted.joinIntoString (", ");
        }
    }

    PortMatch findPortByName (const juce::StringArray& portNames, const juce::String& wanted,
                              const juce::String& kind)
    {
        PortMatch match;

        // Letter case counts here. An exact hit ends the search, so "Key" finds a port "Key" even
        // beside a "Key 2" that also contains it.
        if (const auto exact = portNames.indexOf (wanted, false); exact >= 0)
        {
            match.index = exact;
            match.name = portNames[exact];
            return match;
        }

        juce::StringArray candidates;   // distinct names: one device may list a name twice
        int firstIndex = -1;

        // Every name contains the empty text, so without this test an empty request would pick a
        // lone port.
        if (wanted.isNotEmpty())
        {
            for (int i = 0; i < portNames.size(); ++i)
            {
                if (portNames[i].containsIgnoreCase (wanted) && ! candidates.contains (portNames[i]))
                {
                    // The index is that of the first entry with the name: "key" against "A", "Key
                    // 1", "Key 1" gives one candidate and index 1.
                    if (candidates.isEmpty())
                        firstIndex = i;

                    candidates.add (portNames[i]);
                }
            }
        }

        if (candidates.size() == 1)
        {
            match.index = firstIndex;
            match.name = candidates[0];
            return match;
        }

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
