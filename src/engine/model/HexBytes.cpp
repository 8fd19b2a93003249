#include "HexBytes.h"

namespace zelmo
{
    juce::String toHexBytes (const juce::uint8* bytes, int count)
    {
        juce::StringArray pairs;

        for (int i = 0; i < count; ++i)
            pairs.add (juce::String::toHexString ((int) bytes[i]).paddedLeft ('0', 2).toUpperCase());

        return pairs.joinIntoString (" ");
    }
}
