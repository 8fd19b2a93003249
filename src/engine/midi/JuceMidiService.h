#pragma once

#include "MidiService.h"

namespace zelmo
{
    /** MidiService over JUCE's MidiInput and MidiOutput. JUCE opens ports by identifier;
        this is the one place where an index of the list becomes an identifier. */
    class JuceMidiService final : public MidiService
    {
    public:
        JuceMidiService();

        juce::Array<MidiPortInfo> getInputPorts() override;
        juce::Array<MidiPortInfo> getOutputPorts() override;
        juce::Array<MidiPortInfo> getInputPortsWithoutDetails() override;
        juce::Array<MidiPortInfo> getOutputPortsWithoutDetails() override;
        std::unique_ptr<MidiOutputPort> openOutput (int index) override;
        std::unique_ptr<MidiInputPort> openInput (int index, juce::MidiInputCallback&) override;
        juce::String getUnavailableReason() override;

    private:
        /** Fills in what the system tells of the device behind each port (a file per platform). */
        static void addSystemDetails (juce::Array<MidiPortInfo>&);
    };
}
