#pragma once

#include "MidiService.h"

namespace zelmo
{
    /** MidiService over JUCE's MidiInput and MidiOutput. JUCE opens ports by identifier;
        this is the one place where an index of the name list becomes an identifier. */
    class JuceMidiService final : public MidiService
    {
    public:
        JuceMidiService();

        juce::StringArray getInputNames() override;
        juce::StringArray getOutputNames() override;
        std::unique_ptr<MidiOutputPort> openOutput (int index) override;
        std::unique_ptr<MidiInputPort> openInput (int index, juce::MidiInputCallback&) override;
        juce::String getUnavailableReason() override;
    };
}
