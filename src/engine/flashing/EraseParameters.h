#pragma once

#include <juce_core/juce_core.h>

namespace zelmo::orvex
{
    /** The erase frame's parameter for a catalogue product id. Ids outside the table's
        0..199 get the common value 0x70. */
    juce::uint8 getEraseParameter (int productId) noexcept;
}
