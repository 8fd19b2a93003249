#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstddef>

namespace zelmo::orvex
{
    /** The bootloader's frames and their wire form: plain functions of values,
        shared by the flashing run and the simulated bootloader. */
    namespace BootloaderFrames
    {
        constexpr int preambleLength = 10;
        constexpr juce::uint8 preambleByte = 0x55;
        constexpr std::array<juce::uint8, 4> frameSignature { 0x1D, 0x03, 0x00, 0x49 };

        constexpr int codeOffset = 14;
        constexpr int parameterOffset = 15;

        constexpr juce::uint8 connectCode = 0x7F;
        constexpr juce::uint8 eraseCode = 0x00;
        constexpr juce::uint8 writeBlockCode = 0x01;
        constexpr juce::uint8 resetCode = 0x02;

        constexpr int commandFrameSize = 17;
        constexpr int blockHeaderSize = 17;
        constexpr int blockSize = 512;
        constexpr int blockFrameSize = blockHeaderSize + blockSize + 1;

        /** Image sizes run from one block up to, but not including, 62 KiB. */
        constexpr size_t minImageSize = 512;
        constexpr size_t imageSizeLimit = 63488;

        /** What erased flash reads as; pads the last block of an image that ends inside it. */
        constexpr juce::uint8 erasedFlashByte = 0xFF;

        using CommandFrame = std::array<juce::uint8, commandFrameSize>;
        using BlockFrame = std::array<juce::uint8, blockFrameSize>;

        /** Sum of the bytes, modulo 256. */
        juce::uint8 checksum (const juce::uint8* bytes, size_t count) noexcept;

        CommandFrame makeCommandFrame (juce::uint8 code, juce::uint8 parameter) noexcept;

        /** The frame carrying image bytes offset .. offset + 511; bytes past the end of the
            image are sent as erased flash. */
        BlockFrame makeBlockFrame (juce::uint8 blockNumber, const juce::uint8* image, size_t imageSize, size_t offset) noexcept;

        bool isValidImageSize (size_t imageSize) noexcept;

        /** Blocks needed for an image: its size divided by 512, rounded up. */
        int countBlocks (size_t imageSize) noexcept;

        /** One frame byte as Note On, channel 16: 9F, high nibble, low nibble. */
        juce::MidiMessage encodeFrameByte (juce::uint8 byte);

        /** 8F 7F 7F, sent before every command frame. */
        juce::MidiMessage makeLeadInMessage();
        bool isLeadInMessage (const juce::MidiMessage&) noexcept;
    }
}
