/*
 * Looks up a message type's name by its enum value, so the table order must follow MessageType;
 * none (-1) fails the range check and gives an empty string.
 */
#include "MessageType.h"

#include <array>

namespace zelmo
{
    namespace
    {
        constexpr std::array<const char*, 4> typeNames { "note", "cc", "program", "pitch" };
    }

    juce::String messageTypeName (MessageType type)
    {
        const auto index = (int) type;
        return index >= 0 && index < (int) typeNames.size() ? juce::String (typeNames[(size_t) index]) : juce::String();
    }
}
