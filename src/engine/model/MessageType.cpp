#include "MessageType.h"

namespace zelmo
{
    juce::String messageTypeName (MessageType type)
    {
        const auto index = (int) type;
        return index >= 0 && index < (int) messageTypeTable.size() ? juce::String (messageTypeTable[(size_t) index].name) : juce::String();
    }

    MessageType messageTypeForStatus (int statusNibble)
    {
        for (size_t i = 0; i < messageTypeTable.size(); ++i)
            if (statusNibble != 0 && messageTypeTable[i].statusNibble == statusNibble)
                return (MessageType) i;

        return MessageType::none;
    }
}
