#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace zelmo
{
    namespace sim
    {
        class SimulatedController;
        class SimulatedBootloader;
    }

    /** zelmo-demo --device-log FILE: one JSON object per line for each event the simulated
        controller sees (a configuration or other system-exclusive message received, with its
        bytes in hex; its switch into upgrade mode and back; a firmware image written, with its
        size and SHA-256; a foot switch pressed or let go), appended and flushed at once, so
        that a script can follow a walkthrough. The simulator changes on MIDI threads and has
        no hooks: the log polls it on the message thread. */
    class DeviceLog : private juce::Timer
    {
    public:
        using BootloaderSource = std::function<sim::SimulatedBootloader*()>;

        DeviceLog (const juce::File&, sim::SimulatedController&, BootloaderSource);
        ~DeviceLog() override;

        /** False when the file cannot be written. */
        bool isOpen() const noexcept { return stream != nullptr; }

        /** A foot switch of the demo's window went down (true) or up. */
        void footSwitch (int number, bool down);

        /** Looks for what is new since the last look; the timer calls it. */
        void poll();

        /** One event as the line written for it (without the line end). */
        static juce::String toLine (const juce::String& event, const juce::NamedValueSet& fields);

        /** "F0 1D 03 ..." */
        static juce::String toHex (const void* data, size_t size);

    private:
        std::unique_ptr<juce::FileOutputStream> stream;
        sim::SimulatedController& controller;
        BootloaderSource bootloader;
        size_t sysExSeen = 0;
        bool upgradeMode = false;
        int resetsSeen = 0;

        void write (const juce::String& event, const juce::NamedValueSet& fields = {});
        void timerCallback() override { poll(); }
    };
}
