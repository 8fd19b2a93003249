#include "HexBytes.h"

namespace zelmo
{
    juce::String toHexBytes (const juce::uint8* bytes, int count)
    {
        juce::StringArray pairs;

        for (int i = 0; i < count; ++i)
            pairs.add (toHexByte (bytes[i]));

        return pairs.joinIntoString (" ");
    }

    juce::String toHexDigits (const juce::uint8* bytes, int count)
    {
        return toHexBytes (bytes, count).removeCharacters (" ");
    }

    juce::String toHexByte (int value)
    {
        return juce::String::toHexString (value).paddedLeft ('0', 2).toUpperCase();
    }
}
