#pragma once

#include <juce_core/juce_core.h>

namespace zelmo
{
    /** One port as the system lists it: its name and the system's identifier for it (JUCE's
        MidiDeviceInfo::identifier), which tells ports of the same name apart and stays the same
        while the device stays plugged in. On Linux it is the ALSA sequencer's "client-port",
        shared by a unit's input and output. The details are what the system tells of the
        device behind the port, where it tells anything. */
    struct MidiPortInfo
    {
        MidiPortInfo() = default;
        MidiPortInfo (juce::String portName, juce::String portIdentifier, int cardNumber = -1,
                      juce::String path = {}, juce::String serialNumber = {})
            : name (std::move (portName)), identifier (std::move (portIdentifier)), card (cardNumber),
              usbPath (std::move (path)), serial (std::move (serialNumber)) {}

        juce::String name;
        juce::String identifier;
        int card = -1;          // Linux: the ALSA card number; -1 where there is none
        juce::String usbPath;   // Linux: the USB path of the device ("1-1.4"), where it is on USB
        juce::String serial;    // the device's USB serial number, where it reports one

        /** What tells the unit apart from others of its name, for people:
            "card 2, USB 1-1, serial 0042", else the identifier. */
        juce::String describeUnit() const;

        /** The port of the other direction that belongs to the same unit: the one with the same
            identifier, else the one of the same name at the same place among equal names (as
            systems list a unit's input and output in the same order); null if none. */
        static const MidiPortInfo* findCounterpart (const MidiPortInfo& port,
                                                    const juce::Array<MidiPortInfo>& portsOfItsDirection,
                                                    const juce::Array<MidiPortInfo>& portsOfTheOther);

        /** The same port: name and identifier equal, whatever the details say. */
        bool isSamePortAs (const MidiPortInfo& other) const { return identifier == other.identifier && name == other.name; }

        bool operator== (const MidiPortInfo&) const;
        bool operator!= (const MidiPortInfo& other) const { return ! operator== (other); }
    };
}
