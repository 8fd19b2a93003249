#pragma once

#include <SimulatedBootloader.h>
#include <SimulatedController.h>

#include <vector>

namespace zelmo::cli
{
    /** --simulate: a simulated V-Larno behind the MIDI seam for as long as the object lives,
        in normal mode ("V-Larno MIDI 1") or already in its upgrade mode ("Orvex firmware
        upgrade"), its bootloader set to misbehave as the faults say, its foot switches
        pressed as press=K asks once the command's port is open. */
    class Simulation
    {
    public:
        /** What --simulate=... asks for: the bootloader's faults and the foot switches to press. */
        struct Options
        {
            sim::SimulatedBootloader::Faults faults;
            std::vector<int> presses;   // foot switches 1..8, in the order given
            bool strayBootloader = false; // a second unit, already in upgrade mode, listed first
        };

        /** Reads names such as "silent-block=3", "latency=20" or "press=3"; fails with a text
            naming the first one it does not know. */
        static juce::Result parseOptions (const juce::StringArray& names, Options&);

        /** The fault names as typed, "silent-block=K" for one that takes a value, press=K last. */
        static juce::StringArray getFaultNames();

        /** The fault names, for usage texts. */
        static juce::String describeFaultNames();

        Simulation (bool startInUpgradeMode, const Options&);
        ~Simulation();

        /** "simulated device: <size> bytes, sha256 <hex>": the image the bootloader holds
            (0 bytes before it was ever reached); with a stray unit, a second line
            "simulated stray unit: …" says the same of it. */
        juce::String describeImage() const;

        /** The last configuration message the device received, as hex bytes ("nothing" if none). */
        juce::String describeLastConfiguration() const;

        /** Presses the foot switches press=K named, one after another: a command calls it once
            its port is open. */
        void pressFootSwitches();

    private:
        sim::VirtualMidiService service;
        std::unique_ptr<sim::SimulatedController> strayUnit;
        std::unique_ptr<sim::SimulatedController> controller;
        std::vector<int> presses;

        JUCE_DECLARE_NON_COPYABLE (Simulation)
    };
}
