#include "Mode.h"

namespace zelmo
{
    juce::String shortModeName (Mode mode)   { return mode.isValid() ? juce::String (mode.info().shortName) : juce::String(); }
    juce::String modeDisplayName (Mode mode) { return mode.isValid() ? juce::String (mode.info().displayName) : juce::String(); }

    juce::StringArray getShortModeNames()
    {
        juce::StringArray names;

        for (const auto& mode : modeTable)
            names.add (mode.shortName);

        return names;
    }

    Mode parseMode (const juce::String& text)
    {
        const auto trimmed = text.trim();

        for (int i = 0; i < Mode::count; ++i)
            if (trimmed == modeTable[(size_t) i].shortName)
                return Mode (i);

        return Mode::GTR;
    }
}
