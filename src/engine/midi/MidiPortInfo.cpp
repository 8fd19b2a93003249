/*
 * Words a port's device details for people, pairs a unit's input with its output, and compares
 * ports in full, details included.
 */
#include "MidiPortInfo.h"

namespace zelmo
{
    juce::String MidiPortInfo::describeUnit() const
    {
        juce::StringArray parts;

        if (card >= 0)
            parts.add ("card " + juce::String (card));

        if (usbPath.isNotEmpty())
            parts.add ("USB " + usbPath);

        if (serial.isNotEmpty())
            parts.add ("serial " + serial);

        return parts.isEmpty() ? identifier : parts.joinIntoString (", ");
    }

    const MidiPortInfo* MidiPortInfo::findCounterpart (const MidiPortInfo& port,
                                                       const juce::Array<MidiPortInfo>& portsOfItsDirection,
                                                       const juce::Array<MidiPortInfo>& portsOfTheOther)
    {
        // An identifier alone is not enough here: the name has to agree too.
        for (const auto& other : portsOfTheOther)
            if (other.identifier == port.identifier && other.name == port.name)
                return &other;

        // Counts the ports of the same name listed before this one. For the second of two equal
        // names, place is 1: the loop below passes the first match, lowering place to 0, and
        // returns the second.
        int place = 0;

        for (const auto& same : portsOfItsDirection)
        {
            if (same.identifier == port.identifier)
                break;

            if (same.name == port.name)
                ++place;
        }

        // The result points into the caller's array and is valid only as long as that array is
        // unchanged.
        for (const auto& other : portsOfTheOther)
            if (other.name == port.name && place-- == 0)
                return &other;

        return nullptr;
    }

    bool MidiPortInfo::operator== (const MidiPortInfo& other) const
    {
        return name == other.name && identifier == other.identifier && card == other.card
            && usbPath == other.usbPath && serial == other.serial;
    }
}
