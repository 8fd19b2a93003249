/*
 * Builds the bootloader's byte frames and their MIDI form. Command and block frames share a
 * 16-byte header and end in a sum of the bytes before it; a block frame carries 512 data bytes in
 * between. MIDI data bytes hold only seven bits, so a frame byte travels as two nibbles.
 */
#include "BootloaderFrames.h"

#include <algorithm>

namespace zelmo::orvex::BootloaderFrames
{
    namespace
    {
        // Fills bytes 0 to 15 only; byte 16 is left to the caller, because it is the checksum in a
        // command frame but a fixed zero in a block frame.
        template <size_t size>
        void writeHeader (std::array<juce::uint8, size>& frame, juce::uint8 code, juce::uint8 parameter) noexcept
        {
            std::fill_n (frame.begin(), preambleLength, preambleByte);
            std::copy (frameSignature.begin(), frameSignature.end(), frame.begin() + preambleLength);
            frame[codeOffset] = code;
            frame[parameterOffset] = parameter;
        }
    }

    juce::uint8 checksum (const juce::uint8* bytes, size_t count) noexcept
    {
        unsigned int sum = 0;

        for (size_t i = 0; i < count; ++i)
            sum += bytes[i];

        return (juce::uint8) (sum & 0xFF);
    }

    CommandFrame makeCommandFrame (juce::uint8 code, juce::uint8 parameter) noexcept
    {
        CommandFrame frame {};
        writeHeader (frame, code, parameter);
        frame[commandFrameSize - 1] = checksum (frame.data(), commandFrameSize - 1);
        return frame;
    }

    BlockFrame makeBlockFrame (juce::uint8 blockNumber, const juce::uint8* image, size_t imageSize, size_t offset) noexcept
    {
        BlockFrame frame {};
        writeHeader (frame, writeBlockCode, blockNumber);
        frame[blockHeaderSize - 1] = 0x00;   // block frames carry no header checksum

        auto* data = frame.data() + blockHeaderSize;
        // With 700 bytes and offset 512 this gives 188, leaving 324 to pad. The comparison comes
        // first because the unsigned subtraction would wrap for an offset past the end.
        const auto available = offset < imageSize ? std::min ((size_t) blockSize, imageSize - offset) : (size_t) 0;

        std::copy_n (image + offset, available, data);
        std::fill (data + available, data + blockSize, erasedFlashByte);

        // Computed last, since the sum covers header, image bytes and padding alike.
        frame[blockFrameSize - 1] = checksum (frame.data(), blockFrameSize - 1);
        return frame;
    }

    bool isValidImageSize (size_t imageSize) noexcept
    {
        return imageSize >= minImageSize && imageSize < imageSizeLimit;
    }

    int countBlocks (size_t imageSize) noexcept
    {
        // 512 bytes give 1 block, 513 give 1024 / 512 = 2, and 0 gives 0.
        return (int) ((imageSize + blockSize - 1) / blockSize);
    }

    juce::MidiMessage encodeFrameByte (juce::uint8 byte)
    {
        // 0xA7 becomes 9F 0A 07.
        return juce::MidiMessage (0x9F, byte >> 4, byte & 0x0F);
    }

    juce::MidiMessage makeLeadInMessage()
    {
        return juce::MidiMessage (0x8F, 0x7F, 0x7F);
    }

    bool isLeadInMessage (const juce::MidiMessage& message) noexcept
    {
        const auto* data = message.getRawData();
        return message.getRawDataSize() == 3 && data[0] == 0x8F && data[1] == 0x7F && data[2] == 0x7F;
    }
}
