#pragma once

#include <model/ConfigMessage.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace zelmo::sim
{
    /** The controller's eight foot switches: what a switch sends when it goes down or comes up,
        read from the configuration the controller holds (each switch's channel and number, the
        shared message type, Trigger or Toggle). In Trigger mode a note or controller is on while
        the switch is held; in Toggle mode each press flips it. A program change is sent on the
        press alone. Device status (Master/Slave) does not change what a switch sends.
        Not thread-safe: its owner keeps it under a lock. */
    class FootSwitches
    {
    public:
        static constexpr int count = ControllerLayout::numButtons;

        /** The messages for switch 1..8 going down (or coming up); none for other numbers. */
        std::vector<juce::MidiMessage> switchDown (const ConfigMessage&, int button);
        std::vector<juce::MidiMessage> switchUp (const ConfigMessage&, int button);

        /** Toggle mode: whether the switch's note or controller is on now. */
        bool isLatched (int button) const;

        /** A new configuration starts every switch off. */
        void reset();

    private:
        std::array<bool, count> latched {};
        std::array<bool, count> down {};
    };
}
