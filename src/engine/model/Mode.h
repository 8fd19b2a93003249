#pragma once

#include <juce_core/juce_core.h>

namespace zelmo
{
    /** One of the controller's seven operating modes, 0..6. Values outside that range
        can be held (they name no mode and have empty names). */
    class Mode
    {
    public:
        enum Value : int { GTR = 0, Live, Logic, Samplitude, Note, CC, Program };
        static constexpr int count = 7;

        constexpr Mode() = default;
        constexpr Mode (Value v) : value (v) {}
        constexpr explicit Mode (int v) : value (v) {}

        constexpr int toInt() const noexcept                  { return value; }
        constexpr bool isValid() const noexcept               { return value >= 0 && value < count; }
        constexpr bool operator== (Mode other) const noexcept { return value == other.value; }
        constexpr bool operator!= (Mode other) const noexcept { return value != other.value; }

    private:
        int value = GTR;
    };

    /** The name stored in a tree's "mode" property; empty outside 0..6. */
    juce::String shortModeName (Mode);

    /** The name shown to the user and stored in "name"; empty outside 0..6. */
    juce::String modeDisplayName (Mode);

    /** Trimmed, case-sensitive match against the short names; GTR when nothing matches. */
    Mode parseMode (const juce::String& text);
}
