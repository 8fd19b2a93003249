#pragma once

#include "MidiInputPort.h"
#include "MidiOutputPort.h"
#include "MidiPortInfo.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

namespace zelmo
{
    /** The platform's MIDI service: every port listing, opening, sending and listening
        goes through here, so that a simulated controller can stand in for hardware. */
    class MidiService
    {
    public:
        virtual ~MidiService() = default;

        /** The ports in the system's order, duplicate names kept, each with its identifier. */
        virtual juce::Array<MidiPortInfo> getInputPorts() = 0;
        virtual juce::Array<MidiPortInfo> getOutputPorts() = 0;

        /** The same lists without what the system tells of each port's device (card, USB path,
            serial): all that finding and opening a port by name or identifier needs, and
            cheaper where those details cost a look at each device. */
        virtual juce::Array<MidiPortInfo> getInputPortsWithoutDetails()  { return getInputPorts(); }
        virtual juce::Array<MidiPortInfo> getOutputPortsWithoutDetails() { return getOutputPorts(); }

        /** The ports' names in the same order. */
        juce::StringArray getInputNames();
        juce::StringArray getOutputNames();

        /** Opens the port at that index of the current list; null on failure. */
        virtual std::unique_ptr<MidiOutputPort> openOutput (int index) = 0;
        virtual std::unique_ptr<MidiInputPort> openInput (int index, juce::MidiInputCallback&) = 0;

        /** Why there can be no ports at all (the system's MIDI service cannot be reached), for
            people; empty while the service works, with or without ports. */
        virtual juce::String getUnavailableReason() { return {}; }

        /** Open the first port called exactly so (case counts), or give null. A port list can
            change between reading it and opening by index (a device unplugged or plugged in):
            the list is read again once the port is open, and if it changed, the handle is
            dropped and the lookup made afresh, so that another device never stands in for
            the one named. */
        std::unique_ptr<MidiOutputPort> openOutputNamed (const juce::String& name);
        std::unique_ptr<MidiInputPort> openInputNamed (const juce::String& name, juce::MidiInputCallback&);

        /** Open the port with that identifier, or give null; checked against a changing list
            as openOutputNamed is. */
        std::unique_ptr<MidiOutputPort> openOutputWithId (const juce::String& identifier);
        std::unique_ptr<MidiInputPort> openInputWithId (const juce::String& identifier, juce::MidiInputCallback&);

        /** The installed service, or the platform's own one. */
        static MidiService& get();

        /** Installs a service (not owned) in place of the platform's; null restores it. */
        static void install (MidiService*);
    };
}
