#include "UpgradePortName.h"

namespace zelmo::orvex
{
    bool UpgradePortName::matches (const juce::String& portName, LetterCase letterCase)
    {
        return letterCase == LetterCase::exact ? portName.contains (text) : portName.containsIgnoreCase (text);
    }
}
