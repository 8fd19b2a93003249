#pragma once

#include <juce_core/juce_core.h>

namespace zelmo
{
    /** Bytes as upper-case hex pairs separated by blanks: "F0 1D 03 ...", as zelmo prints
        configurations and MIDI messages and the device rig logs them. */
    juce::String toHexBytes (const juce::uint8* bytes, int count);

    /** The same without blanks: "F01D03...". */
    juce::String toHexDigits (const juce::uint8* bytes, int count);

    /** One byte (0..255) as an upper-case pair: "0A". */
    juce::String toHexByte (int value);
}
