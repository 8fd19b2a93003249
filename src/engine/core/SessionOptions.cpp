/*
 * Turns the two options into words and back through the same arrays, so parsing accepts what the
 * getters return.
 */
#include "SessionOptions.h"

namespace zelmo
{
    juce::String SessionOptions::getTriggerModeName (TriggerMode mode)
    {
        // The enum's value is the index: toggle is 1 and gives "Toggle".
        return triggerModeNames[(size_t) mode];
    }

    juce::String SessionOptions::getDeviceStatusName (DeviceStatus status)
    {
        return deviceStatusNames[(size_t) status];
    }

    std::optional<SessionOptions::TriggerMode> SessionOptions::parseTriggerMode (const juce::String& text)
    {
        // An enumerator left out of this list would have a word that parses to nullopt.
        for (auto mode : { TriggerMode::trigger, TriggerMode::toggle })
            if (text == getTriggerModeName (mode))
                return mode;

        return std::nullopt;
    }

    std::optional<SessionOptions::DeviceStatus> SessionOptions::parseDeviceStatus (const juce::String& text)
    {
        for (auto status : { DeviceStatus::master, DeviceStatus::slave })
            if (text == getDeviceStatusName (status))
                return status;

        return std::nullopt;
    }
}
