#pragma once

#include <juce_core/juce_core.h>

namespace zelmo::orvex
{
    /** The one test of whether a port is the controller's in firmware-upgrade mode: its name
        holds "Orvex firmware upgrade". */
    struct UpgradePortName
    {
        static constexpr const char* text = "Orvex firmware upgrade";

        /** The wizard's Connect and Activate checks compare letter case; finding the upgrade
            ports (the Activate list, the closing reset, zelmo upgrade) ignores it. */
        enum class LetterCase { ignored, exact };

        static bool matches (const juce::String& portName, LetterCase letterCase);
    };
}
