/*
 * Turns presses and releases into MIDI messages, judging by the configuration passed in with each
 * call. Two arrays carry the state between calls: down pairs each release with a press, and
 * latched remembers what a Toggle switch sent last. The caller sends the messages; an empty vector
 * means there is nothing to send.
 */
#include "FootSwitches.h"

namespace zelmo::sim
{
    namespace
    {
        constexpr int noteStatus = 9, controllerStatus = 11, programStatus = 12;
        constexpr juce::uint8 onValue = 127;

        /** The switch's note or controller turned on or off; nothing for other message types. */
        std::vector<juce::MidiMessage> onOff (const ConfigMessage& config, int button, bool on)
        {
            const auto channel = config.getChannel (button);
            // MIDI data bytes have seven bits: a value of 200 is sent as 72.
            const auto number = config.getValue (button) & 0x7f;

            switch (config.getStatusNibble())
            {
                case noteStatus:
                    return { on ? juce::MidiMessage::noteOn (channel, number, onValue)
                                : juce::MidiMessage::noteOff (channel, number, (juce::uint8) 0) };
                case controllerStatus:
                    return { juce::MidiMessage::controllerEvent (channel, number, on ? onValue : 0) };
                default:
                    return {};
            }
        }

        bool isToggle (const ConfigMessage& config)
        {
            return config[ConfigMessage::triggerModeByte] != 0;
        }
    }

    std::vector<juce::MidiMessage> FootSwitches::switchDown (const ConfigMessage& config, int button)
    {
        // The range is tested first because button - 1 indexes the array. A second press without a
        // release in between sends nothing.
        if (button < 1 || button > count || down[(size_t) button - 1])
            return {};

        down[(size_t) button - 1] = true;

        if (config.getStatusNibble() == programStatus)
            return { juce::MidiMessage::programChange (config.getChannel (button), config.getValue (button) & 0x7f) };

        if (! isToggle (config))
            return onOff (config, button, true);

        // Flipped first, then sent: the first press after a reset sends on, the second off.
        auto& state = latched[(size_t) button - 1];
        state = ! state;
        return onOff (config, button, state);
    }

    std::vector<juce::MidiMessage> FootSwitches::switchUp (const ConfigMessage& config, int button)
    {
        if (button < 1 || button > count || ! down[(size_t) button - 1])
            return {};

        down[(size_t) button - 1] = false;

        if (config.getStatusNibble() == programStatus || isToggle (config))
            return {};

        return onOff (config, button, false);
    }

    bool FootSwitches::isLatched (int button) const
    {
        return button >= 1 && button <= count && latched[(size_t) button - 1];
    }

    void FootSwitches::reset()
    {
        // down stays as it is, so a switch held across a new configuration can still be released.
        latched = {};
    }
}
