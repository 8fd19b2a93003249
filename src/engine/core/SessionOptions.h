#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <optional>

namespace zelmo
{
    /** The two options a configuration carries besides its mode, and their words. */
    struct SessionOptions
    {
        enum class TriggerMode { trigger, toggle };
        enum class DeviceStatus { master, slave };

        /** How the settings write the options, in the order of the enums. */
        static constexpr std::array<const char*, 2> triggerModeNames { "Trigger", "Toggle" };
        static constexpr std::array<const char*, 2> deviceStatusNames { "Master", "Slave" };

        /** The options' words, as the selectors show them and files and settings hold them:
            "Trigger", "Toggle", "Master", "Slave"; parsing is exact, nullopt for anything else. */
        static juce::String getTriggerModeName (TriggerMode);
        static juce::String getDeviceStatusName (DeviceStatus);
        static std::optional<TriggerMode> parseTriggerMode (const juce::String&);
        static std::optional<DeviceStatus> parseDeviceStatus (const juce::String&);
    };
}
