#pragma once

#include <SimulatedBootloader.h>
#include <SimulatedController.h>

namespace cli
{
    /** --simulate: a simulated V-Larno behind the MIDI seam for as long as the object lives,
        in normal mode ("V-Larno MIDI 1") or already in its upgrade mode ("Orvex firmware
        upgrade"), its bootloader set to misbehave as the faults say. */
    class Simulation
    {
    public:
        /** Reads fault names such as "silent-block=3" or "latency=20"; fails with a text
            naming the first one it does not know. */
        static juce::Result parseFaults (const juce::StringArray& names, SimulatedBootloader::Faults&);

        /** The fault names, for usage texts. */
        static juce::String describeFaultNames();

        Simulation (bool startInUpgradeMode, const SimulatedBootloader::Faults&);
        ~Simulation();

        /** "simulated device: <size> bytes, sha256 <hex>": the image the bootloader holds
            (0 bytes before it was ever reached). */
        juce::String describeImage() const;

        /** The last configuration message the device received, as hex bytes ("nothing" if none). */
        juce::String describeLastConfiguration() const;

    private:
        VirtualMidiService service;
        std::unique_ptr<SimulatedController> controller;

        JUCE_DECLARE_NON_COPYABLE (Simulation)
    };
}
