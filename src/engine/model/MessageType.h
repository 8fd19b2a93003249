#pragma once

#include <juce_core/juce_core.h>

/** Message types a control can send. "pitch" has a name but is never produced. */
enum class MessageType : int
{
    none = -1,
    note = 0,
    cc,
    program,
    pitch
};

/** "note", "cc", "program", "pitch"; empty for none. */
juce::String messageTypeName (MessageType);

/** Exact match against the type names; none when nothing matches. */
MessageType parseMessageType (const juce::String& text);

/** 9 → note, 11 → cc, 12 → program; any other status nibble → none. */
MessageType messageTypeForStatus (int statusNibble);
