/*
 * Translates between three-byte MIDI messages and the meanings the flashing run acts on. Decoding
 * checks length and status first, then the value byte, and only then looks up the code.
 */
#include "BootloaderReply.h"

#include "BootloaderFrames.h"

namespace zelmo::orvex
{
    namespace
    {
        constexpr juce::uint8 replyStatus = 0x9F;
        constexpr juce::uint8 powerCycleValue = 127;

        struct ReplyCode
        {
            juce::uint8 code;
            BootloaderReply reply;
        };

        // Replies are matched by the same codes the command and block frames carry, so a new frame
        // code needs an entry here to be recognised.
        constexpr ReplyCode replyCodes[] = {
            { BootloaderFrames::eraseCode, BootloaderReply::eraseAcknowledged },
            { BootloaderFrames::writeBlockCode, BootloaderReply::blockAcknowledged },
            { BootloaderFrames::resetCode, BootloaderReply::resetAcknowledged },
            { BootloaderFrames::connectCode, BootloaderReply::connectAcknowledged },
        };
    }

    BootloaderReply decodeBootloaderReply (const juce::uint8* data, int size) noexcept
    {
        if (data == nullptr || size < 3 || data[0] != replyStatus)
            return BootloaderReply::none;

        // Takes precedence over the code: 9F 01 7F is a power cycle request, not a block
        // acknowledgement.
        if (data[2] == powerCycleValue)
            return BootloaderReply::powerCycle;

        for (const auto& entry : replyCodes)
            if (entry.code == data[1])
                return entry.reply;

        return BootloaderReply::none;
    }

    BootloaderReply decodeBootloaderReply (const juce::MidiMessage& message) noexcept
    {
        return decodeBootloaderReply (message.getRawData(), message.getRawDataSize());
    }

    juce::MidiMessage makeBootloaderReply (juce::uint8 code, juce::uint8 value)
    {
        return juce::MidiMessage (replyStatus, code, value);
    }
}
