#pragma once

#include <juce_core/juce_core.h>

namespace zelmo
{
    /** Bytes as upper-case hex pairs separated by blanks: "F0 1D 03 ...", as zelmo prints
        configurations and MIDI messages and the device rig logs them. */
    juce::String toHexBytes (const juce::uint8* bytes, int count);
}
