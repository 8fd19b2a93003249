#pragma once

#include <juce_core/juce_core.h>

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

    /** "note", "cc", "program", "pitch"; empty for none. */
    juce::String messageTypeName (MessageType);
}
