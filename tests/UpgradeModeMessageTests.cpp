/*
 * Pins the exact bytes of the messages that put a controller into upgrade mode, the order in which
 * they are sent for each product, and what the parser accepts. Expected values are written out as
 * literal bytes instead of being built with the functions under test. Building and parsing are
 * checked against each other, so a change to the layout has to be made on both sides.
 */
#include <gtest/gtest.h>

#include <upgrade/UpgradeModeMessage.h>

using namespace zelmo;

namespace
{
    std::vector<uint8_t> bytesOf (const juce::MidiMessage& m)
    {
        return { m.getRawData(), m.getRawData() + m.getRawDataSize() };
    }

    // Turns a whole sequence into plain bytes, so that one comparison covers the count, the order
    // and the content of its messages.
    std::vector<std::vector<uint8_t>> bytesOf (const std::vector<juce::MidiMessage>& messages)
    {
        std::vector<std::vector<uint8_t>> result;

        for (const auto& m : messages)
            result.push_back (bytesOf (m));

        return result;
    }

    using Bytes = std::vector<uint8_t>;
    // A Note Off on channel 16 with key and velocity 127, so it is not system-exclusive.
    const Bytes leadIn { 0x8F, 0x7F, 0x7F };
}

TEST (UpgradeModeMessage, FormsCarryTheCodeInTwoSevenBitHalves)
{
    struct Case { int code; bool shortForm; Bytes expected; };
    // The code is split into code / 128 and code % 128: 300 is 2 * 128 + 44, giving 0x02 0x2C, and
    // 16383 fills both halves. For code 85 the low half equals the short form's 0x55 that follows
    // it; the row for 128 tells the two apart.
    const Case cases[] {
        { 85,    true,  { 0xF0, 0x1D, 0x03, 0x00, 0x55, 0x55, 0x7F, 0xF7 } },
        { 85,    false, { 0xF0, 0x1D, 0x03, 0x00, 0x55, 0x00, 0x7F, 0x7F, 0xF7 } },
        { 94,    false, { 0xF0, 0x1D, 0x03, 0x00, 0x5E, 0x00, 0x7F, 0x7F, 0xF7 } },
        { 128,   true,  { 0xF0, 0x1D, 0x03, 0x01, 0x00, 0x55, 0x7F, 0xF7 } },
        { 300,   false, { 0xF0, 0x1D, 0x03, 0x02, 0x2C, 0x00, 0x7F, 0x7F, 0xF7 } },
        { 16383, true,  { 0xF0, 0x1D, 0x03, 0x7F, 0x7F, 0x55, 0x7F, 0xF7 } },
    };

    for (const auto& c : cases)
    {
        const auto message = orvex::makeEnterUpgradeModeMessage (c.code, c.shortForm);
        EXPECT_EQ (bytesOf (message), c.expected) << "code " << c.code << (c.shortForm ? " short" : " long");
        EXPECT_TRUE (message.isSysEx());

        // No code is negative, so a parser that returns true without writing the code is caught.
        int parsed = -1;
        EXPECT_TRUE (orvex::parseEnterUpgradeModeMessage (message, parsed));
        EXPECT_EQ (parsed, c.code);
    }

    EXPECT_EQ (bytesOf (orvex::makeLeadInMessage()), leadIn);
    EXPECT_TRUE (orvex::isLeadInMessage (orvex::makeLeadInMessage()));
}

TEST (UpgradeModeMessage, EraseSequenceFollowsTheProduct)
{
    const Bytes shortV { 0xF0, 0x1D, 0x03, 0x00, 0x55, 0x55, 0x7F, 0xF7 };
    const Bytes long94 { 0xF0, 0x1D, 0x03, 0x00, 0x5E, 0x00, 0x7F, 0x7F, 0xF7 };
    const Bytes long102 { 0xF0, 0x1D, 0x03, 0x00, 0x66, 0x00, 0x7F, 0x7F, 0xF7 };
    const Bytes short102 { 0xF0, 0x1D, 0x03, 0x00, 0x66, 0x55, 0x7F, 0xF7 };

    struct Case { int productId; int code; std::vector<Bytes> expected; };
    // The sequence depends on the product id and not on the code alone: 104 and 105 share code
    // 102, but only 104 gets the short form as a second attempt. Each enter message has its own
    // lead-in.
    const Case cases[] {
        { 81,  85,  { shortV, leadIn } },
        { 26,  85,  { shortV, leadIn } },
        { 94,  94,  { long94, leadIn } },
        { 100, 94,  { long94, leadIn } },
        { 102, 102, { long102, leadIn, short102, leadIn } },
        { 101, 102, { long102, leadIn, short102, leadIn } },
        { 104, 102, { long102, leadIn, short102, leadIn } },
        { 105, 102, { long102, leadIn } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (bytesOf (orvex::buildEnterUpgradeModeSequence (c.productId, c.code)), c.expected) << "product " << c.productId;
}

TEST (UpgradeModeMessage, ParserRefusesLookAlikes)
{
    // Each entry breaks one part of the layout. The last one ends before the code bytes, so the
    // length has to be checked before they are read.
    const Bytes lookAlikes[] {
        { 0xF0, 0x1D, 0x03, 0x00, 0x55, 0x55, 0x7E, 0xF7 },        // wrong tail
        { 0xF0, 0x1D, 0x04, 0x00, 0x55, 0x55, 0x7F, 0xF7 },        // wrong header
        { 0xF0, 0x1D, 0x03, 0x00, 0x55, 0x00, 0x7F, 0xF7 },        // long tail cut short
        { 0xF0, 0x1D, 0x03, 0x00, 0x4E, 0x4E, 0x00, 0x00, 0xF7 },  // configuration header
        { 0xF0, 0x1D, 0x03, 0xF7 },
    };

    for (const auto& bytes : lookAlikes)
    {
        int code = -1;
        EXPECT_FALSE (orvex::parseEnterUpgradeModeMessage (juce::MidiMessage (bytes.data(), (int) bytes.size()), code));
    }

    // All three bytes must match: here the channel differs, below only the velocity.
    EXPECT_FALSE (orvex::isLeadInMessage (juce::MidiMessage (0x8E, 0x7F, 0x7F)));
    EXPECT_FALSE (orvex::isLeadInMessage (juce::MidiMessage (0x8F, 0x7F, 0x7E)));
}
