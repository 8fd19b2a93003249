/*
 * Builds and recognises the messages that put a controller into firmware-upgrade mode. Builder and
 * parser share the same byte tables, so a message made here is also one that parses here. The
 * sequence builder picks the form by product and puts a lead-in after each message.
 */
#include "UpgradeModeMessage.h"

namespace zelmo::orvex
{
    namespace
    {
        constexpr uint8_t header[] { 0xF0, 0x1D, 0x03 };
        constexpr uint8_t longTail[] { 0x00, 0x7F, 0x7F, 0xF7 };
        constexpr uint8_t shortTail[] { 0x55, 0x7F, 0xF7 };

        constexpr int shortFormProducts[] { 26, 81 };
        constexpr int firstRepeatProduct = 101;
        constexpr int lastRepeatProduct = 104;

        // Reads n bytes without a length check, so the caller must first make sure that they are
        // there.
        template <size_t n>
        bool matchesAt (const uint8_t* data, const uint8_t (&expected)[n])
        {
            return std::equal (expected, expected + n, data);
        }
    }

    juce::MidiMessage makeEnterUpgradeModeMessage (int code, bool shortForm)
    {
        std::vector<uint8_t> bytes (std::begin (header), std::end (header));
        // MIDI data bytes carry seven bits, so the code is split in two: 300 becomes 2 and 44.
        // Bits above the fourteenth are dropped.
        bytes.push_back ((uint8_t) ((code >> 7) & 0x7F));
        bytes.push_back ((uint8_t) (code & 0x7F));

        if (shortForm)
            bytes.insert (bytes.end(), std::begin (shortTail), std::end (shortTail));
        else
            bytes.insert (bytes.end(), std::begin (longTail), std::end (longTail));

        return juce::MidiMessage (bytes.data(), (int) bytes.size());
    }

    bool usesShortUpgradeForm (int productId)
    {
        return std::find (std::begin (shortFormProducts), std::end (shortFormProducts), productId)
                   != std::end (shortFormProducts);
    }

    std::vector<juce::MidiMessage> buildEnterUpgradeModeSequence (int productId, int code)
    {
        std::vector<juce::MidiMessage> sequence { makeEnterUpgradeModeMessage (code, usesShortUpgradeForm (productId)),
                                                  makeLeadInMessage() };

        if (productId >= firstRepeatProduct && productId <= lastRepeatProduct)
        {
            sequence.push_back (makeEnterUpgradeModeMessage (code, true));
            sequence.push_back (makeLeadInMessage());
        }

        return sequence;
    }

    bool parseEnterUpgradeModeMessage (const juce::MidiMessage& message, int& code)
    {
        const auto* data = message.getRawData();
        const auto size = message.getRawDataSize();
        const auto headerSize = (int) std::size (header) + 2;

        // The size test comes first because the others read the first five bytes.
        if (size < headerSize || ! matchesAt (data, header) || data[3] > 0x7F || data[4] > 0x7F)
            return false;

        const auto* tail = data + headerSize;
        // The size must fit exactly, 9 bytes for the long form and 8 for the short; an extra byte
        // makes the message foreign.
        const auto isLong = size == headerSize + (int) std::size (longTail) && matchesAt (tail, longTail);
        const auto isShort = size == headerSize + (int) std::size (shortTail) && matchesAt (tail, shortTail);

        if (! (isLong || isShort))
            return false;

        // Joins the halves again: 2 and 44 give 300. On failure code keeps its old value.
        code = (data[3] << 7) | data[4];
        return true;
    }
}
