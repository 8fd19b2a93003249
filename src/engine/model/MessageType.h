#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace zelmo
{
    /** Message types a control can send. "pitch" has a name but is never produced. */
    enum class MessageType : int
    {
        none = -1,
        note = 0,
        cc,
        program,
        pitch
    };

    struct MessageTypeInfo
    {
        const char* name;    // as the files and the JSON output spell it
        int statusNibble;    // 0: sent by no control
    };

    /** Indexed by MessageType. */
    inline constexpr std::array<MessageTypeInfo, 4> messageTypeTable { { { "note", 9 }, { "cc", 11 }, { "program", 12 }, { "pitch", 0 } } };

    /** The MIDI status nibble: 9 note, 11 cc, 12 program; 0 for the others. */
    constexpr int statusNibbleOf (MessageType type) noexcept
    {
        const auto index = (int) type;
        return index >= 0 && index < (int) messageTypeTable.size() ? messageTypeTable[(size_t) index].statusNibble : 0;
    }

    /** "note", "cc", "program", "pitch"; empty for none. */
    juce::String messageTypeName (MessageType);

    /** 9 → note, 11 → cc, 12 → program; none for any other nibble. */
    MessageType messageTypeForStatus (int statusNibble);
}
