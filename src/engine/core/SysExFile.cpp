/*
 * Turns the bytes of a .syx file into a ConfigMessage, or into a one-sentence reason for refusing
 * them, and writes such a message back out. Reading gathers a bounded number of bytes and hands
 * them to parse, which checks size, framing, message count, length, header and byte values in that
 * order, because the later checks index the data on the strength of the earlier ones. The caller's
 * message is filled in only after they have all passed.
 */
#include "SysExFile.h"

#include "WholeFileWriter.h"

#include <model/HexBytes.h>

namespace zelmo
{
    namespace
    {
        constexpr juce::uint8 sysExStart = 0xF0, sysExEnd = 0xF7;
        constexpr juce::uint8 header[] = { 0xF0, 0x1D, 0x03, 0x00, 0x4E, 0x4E };

        juce::String plural (int count, const char* word)
        {
            return juce::String (count) + " " + word + (count == 1 ? "" : "s");
        }

        /** Where each byte of the message may hold what. */
        struct ByteRule
        {
            int first, last;
            const char* meaning;
            bool (*allows) (int);
            const char* allowed;
        };

        // Both ends of a range are inclusive. The last one stops at ConfigMessage::size - 2, index
        // 38 of the 40 bytes, because index 39 holds the closing F7.
        const ByteRule byteRules[] = {
            { ConfigMessage::channelBase, ConfigMessage::channelBase + 7, "a button's channel", [] (int v) { return v <= 15; }, "0 to 15" },
            { ConfigMessage::statusByte, ConfigMessage::statusByte, "the message type", [] (int v) { return v == 9 || v == 11 || v == 12; }, "09, 0B or 0C" },
            { ConfigMessage::triggerModeByte, ConfigMessage::triggerModeByte, "the trigger mode", [] (int v) { return v == 0 || v == ConfigMessage::toggleValue; }, "00 or 55" },
            { ConfigMessage::deviceStatusByte, ConfigMessage::deviceStatusByte, "the device status", [] (int v) { return v <= 1; }, "00 or 01" },
            { ConfigMessage::deviceStatusByte + 1, ConfigMessage::modeByte - 1, "unused", [] (int v) { return v == 0; }, "00" },
            { ConfigMessage::modeByte, ConfigMessage::modeByte, "the mode", [] (int v) { return v < Mode::count; }, "00 to 06" },
            { ConfigMessage::modeByte + 1, ConfigMessage::size - 2, "unused", [] (int v) { return v == 0; }, "00" },
        };

        /** The system-exclusive messages in the bytes, as [start, end] pairs; fails at the first
            byte that is not part of one. */
        juce::Result splitMessages (const juce::uint8* bytes, int size, juce::Array<juce::Range<int>>& messages)
        {
            // Index of the F0 that opened the current message, or -1 between messages.
            int start = -1;

            for (int i = 0; i < size; ++i)
            {
                const auto b = bytes[i];

                if (start < 0 && b != sysExStart)
                    return juce::Result::fail ("byte " + juce::String (i) + " (" + toHexByte (b) + ") is outside any system-exclusive message");

                if (start >= 0 && b == sysExEnd)
                {
                    // The end of a juce::Range is exclusive, hence i + 1: F0 at 0 and F7 at 39
                    // give the range 0 to 40.
                    messages.add ({ start, i + 1 });
                    start = -1;
                }
                else if (start >= 0 && b >= 0x80)
                {
                    // Data bytes inside a message stay below 0x80, so any other status byte, a
                    // second F0 included, means it was broken off. The bytes F0 01 F0 fail here
                    // with start 0 and i 2.
                    return juce::Result::fail ("the message that starts at byte " + juce::String (start) + " is cut off by "
                                               + toHexByte (b) + " at byte " + juce::String (i));
                }
                else if (b == sysExStart)
                {
                    start = i;
                }
            }

            if (start >= 0)
                return juce::Result::fail ("the message that starts at byte " + juce::String (start) + " has no end (F7)");

            return juce::Result::ok();
        }
    }

    juce::Result SysExFile::parse (const void* data, size_t size, ConfigMessage& message)
    {
        const auto* bytes = static_cast<const juce::uint8*> (data);

        // Must come before the look at bytes[0] below.
        if (size == 0)
            return juce::Result::fail ("the file is empty");

        // 65536 bytes still pass and 65537 do not. The limit also keeps the cast of size to int
        // below in range.
        if ((juce::int64) size > maxFileSize)
            return juce::Result::fail ("the file is larger than " + juce::String (maxFileSize / 1024) + " KiB; a configuration message is 40 bytes");

        if (bytes[0] != sysExStart)
            return juce::Result::fail ("it does not start with F0: not a system-exclusive (.syx) file");

        juce::Array<juce::Range<int>> messages;

        if (const auto split = splitMessages (bytes, (int) size, messages); split.failed())
            return split;

        // The first byte is F0 and the split succeeded, so there is at least one message here;
        // this refuses two or more.
        if (messages.size() != 1)
            return juce::Result::fail ("it holds " + plural (messages.size(), "message") + "; a configuration file holds exactly one");

        // A single message with nothing outside it spans the whole data, so size is its length.
        // From here on the header and rule indexes lie within the bytes.
        if (size != (size_t) ConfigMessage::size)
            return juce::Result::fail ("its message is " + juce::String ((int) size) + " bytes; a configuration message is 40");

        if (memcmp (bytes, header, sizeof (header)) != 0)
            return juce::Result::fail ("its message is not a V-Larno configuration (it does not start F0 1D 03 00 4E 4E)");

        for (const auto& rule : byteRules)
            for (int i = rule.first; i <= rule.last; ++i)
                if (! rule.allows (bytes[i]))
                    return juce::Result::fail ("byte " + juce::String (i) + " (" + rule.meaning + ") is " + toHexByte (bytes[i])
                                               + "; a configuration has " + rule.allowed + " there");

        std::copy (bytes, bytes + ConfigMessage::size, message.bytes.begin());
        return juce::Result::ok();
    }

    juce::Result SysExFile::read (const juce::File& file, ConfigMessage& message)
    {
        // Tested on its own because existsAsFile is also false for a folder, which would then be
        // reported as missing.
        if (file.isDirectory())
            return juce::Result::fail ("it is a folder");

        if (! file.existsAsFile())
            return juce::Result::fail ("no such file");

        juce::FileInputStream stream (file);

        if (! stream.openedOk())
            return juce::Result::fail ("it cannot be read: " + stream.getStatus().getErrorMessage());

        // One byte past the limit tells a file that is too large from one that is just so.
        juce::MemoryBlock data;
        // Reads at most 65537 bytes, however large the file is; parse then refuses that count by
        // its own limit.
        stream.readIntoMemoryBlock (data, (ssize_t) maxFileSize + 1);
        return parse (data.getData(), data.getSize(), message);
    }

    juce::Result SysExFile::write (const juce::File& file, const ConfigMessage& message)
    {
        return WholeFileWriter::write (file, message.bytes.data(), message.bytes.size());
    }
}
