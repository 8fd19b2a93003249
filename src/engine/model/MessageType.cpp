#include "MessageType.h"

#include <array>

namespace
{
    constexpr std::array<const char*, 4> typeNames { "note", "cc", "program", "pitch" };

    struct StatusType { int nibble; MessageType type; };
    constexpr std::array<StatusType, 3> statusTypes { { { 9, MessageType::note }, { 11, MessageType::cc }, { 12, MessageType::program } } };
}

juce::String messageTypeName (MessageType type)
{
    const auto index = (int) type;
    return index >= 0 && index < (int) typeNames.size() ? juce::String (typeNames[(size_t) index]) : juce::String();
}

MessageType parseMessageType (const juce::String& text)
{
    for (size_t i = 0; i < typeNames.size(); ++i)
        if (text == typeNames[i])
            return (MessageType) i;

    return MessageType::none;
}

MessageType messageTypeForStatus (int statusNibble)
{
    for (const auto& entry : statusTypes)
        if (entry.nibble == statusNibble)
            return entry.type;

    return MessageType::none;
}
