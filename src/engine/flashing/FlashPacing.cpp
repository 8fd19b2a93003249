#include "FlashPacing.h"

namespace zelmo::orvex
{
    bool isPacingWanted (juce::SystemStats::OperatingSystemType type) noexcept
    {
        using Stats = juce::SystemStats;

        // Windows type codes are the family flag plus a version number, 7 being Windows 10.
        if ((type & Stats::Windows) == 0)
            return false;

        return type - Stats::Windows >= Stats::Windows10 - Stats::Windows;
    }
}
