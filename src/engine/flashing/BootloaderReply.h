#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace zelmo::orvex
{
    /** What one message from the bootloader means to the flashing run. */
    enum class BootloaderReply
    {
        none,
        connectAcknowledged,
        eraseAcknowledged,
        blockAcknowledged,
        resetAcknowledged,
        powerCycle
    };

    /** Decodes the first three bytes: Note On channel 16, reply code, value (127 asks for a power cycle). */
    BootloaderReply decodeBootloaderReply (const juce::uint8* data, int size) noexcept;
    BootloaderReply decodeBootloaderReply (const juce::MidiMessage&) noexcept;

    /** The reply a bootloader sends: 9F code value. */
    juce::MidiMessage makeBootloaderReply (juce::uint8 code, juce::uint8 value);
}
