/*
 * Converts between modes and their names through two tables indexed by mode number, so both must
 * keep the order of Mode::Value.
 */
#include "Mode.h"

#include <array>

namespace zelmo
{
    namespace
    {
        constexpr std::array<const char*, Mode::count> shortNames { "GTR", "Live", "Logic", "Samplitude", "Note", "CC", "Program" };
        constexpr std::array<const char*, Mode::count> displayNames { "GTR", "Ableton Live", "Logic", "Samplitude/Cubase", "Note", "CC", "Program" };

        juce::String lookUp (const std::array<const char*, Mode::count>& names, Mode mode)
        {
            return mode.isValid() ? juce::String (names[(size_t) mode.toInt()]) : juce::String();
        }
    }

    juce::String shortModeName (Mode mode)   { return lookUp (shortNames, mode); }
    juce::String modeDisplayName (Mode mode) { return lookUp (displayNames, mode); }

    Mode parseMode (const juce::String& text)
    {
        // Display names are not recognised: "Live" gives Live, but "Ableton Live" falls through to
        // GTR.
        const auto trimmed = text.trim();

        for (int i = 0; i < Mode::count; ++i)
            if (trimmed == shortNames[(size_t) i])
                return Mode (i);

        return Mode::GTR;
    }
}
