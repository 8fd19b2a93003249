// .syx files: the configuration message's 40 raw bytes, written whole, read only when the file
// holds exactly one message the controller can hold; every refusal says why.
#include <gtest/gtest.h>

#include "TestFirmwareServer.h"

#include <core/SysExFile.h>

using namespace zelmo;

namespace
{
    // The constructor copies the array, so the block stays as it was when the message it came from
    // is changed later. It also has the type that loadFileAsData fills, which lets the two be
    // compared directly.
    juce::MemoryBlock bytesOf (const ConfigMessage& message)
    {
        return { message.bytes.data(), message.bytes.size() };
    }

    // Changes a single byte of a template and leaves the length, header and end byte alone (for
    // the positions used below), so that a refusal has to come from the check on that position.
    juce::MemoryBlock withByte (int index, int value)
    {
        auto config = *configTemplates[2];
        config[index] = (uint8_t) value;
        return bytesOf (config);
    }
}

TEST (SysExFile, WritesTheRawMessageAndReadsItBack)
{
    const ScopedTempFolder temp;
    auto config = *configTemplates[2];
    config.stampMode (Mode::Logic);
    // The setters take option numbers, not raw bytes: a raw 02 at byte 23 or 24 is refused in the
    // next test, yet what these two calls store must be readable again.
    config.setTriggerMode (2);
    config.setDeviceStatus (2);
    config.setChannel (8, 16);

    const auto file = temp.getChildFile ("logic.syx");
    ASSERT_TRUE (SysExFile::write (file, config).wasOk());

    // Loaded without SysExFile::read, since a mistake made the same way in write and read would
    // pass a plain round trip.
    juce::MemoryBlock written;
    ASSERT_TRUE (file.loadFileAsData (written));
    EXPECT_EQ (written, bytesOf (config)) << "the bytes as they go over MIDI, as amidi -r records them";

    ConfigMessage read;
    ASSERT_TRUE (SysExFile::read (file, read).wasOk());
    EXPECT_EQ (read, config);

    // A folder in the way is refused, and stays.
    const auto folder = temp.getChildFile ("folder.syx");
    folder.createDirectory();
    EXPECT_TRUE (SysExFile::write (folder, config).failed());
    EXPECT_TRUE (folder.isDirectory());
}

TEST (SysExFile, RefusesAnythingButOneConfigurationMessageAndSaysWhy)
{
    const auto good = bytesOf (*configTemplates[0]);
    juce::MemoryBlock twice (good);
    twice.append (good.getData(), good.getSize());
    juce::MemoryBlock trailing (good);
    trailing.append ("\n", 1);
    // 39 of the 40 bytes: what is missing is the closing F7, so the parser meets the end of the
    // data inside an open message.
    juce::MemoryBlock noEnd (good.getData(), 39);
    auto cutOff = good;
    // Data bytes inside a system-exclusive message have the top bit clear. 90 has it set, so it
    // ends the message at byte 10 although an F7 still follows at byte 39.
    cutOff[10] = (char) 0x90;
    juce::MemoryBlock tooLarge ((size_t) SysExFile::maxFileSize + 1);
    // A correct first byte, so that the size is the reason given and not a missing F0.
    tooLarge[0] = (char) 0xF0;
    const juce::MemoryBlock other ("\xF0\x43\x10\x4C\x00\x00\x7E\x00\xF7", 9);
    // Still 40 bytes from F0 to F7, so it gets past the length check and is refused for its
    // header.
    auto otherMaker = good;
    otherMaker[1] = 0x43;

    // The reasons are compared as whole strings. Positions in them are decimal and byte values
    // hexadecimal: withByte (8, 16) reads "byte 8 ... is 10".
    const struct { const char* what; juce::MemoryBlock bytes; const char* reason; } cases[] = {
        { "empty", {}, "the file is empty" },
        { "text", juce::MemoryBlock ("F0 1D 03", 8), "it does not start with F0: not a system-exclusive (.syx) file" },
        { "two messages", twice, "it holds 2 messages; a configuration file holds exactly one" },
        { "a line end after it", trailing, "byte 40 (0A) is outside any system-exclusive message" },
        { "no end", noEnd, "the message that starts at byte 0 has no end (F7)" },
        { "a status byte inside", cutOff, "the message that starts at byte 0 is cut off by 90 at byte 10" },
        { "too large", tooLarge, "the file is larger than 64 KiB; a configuration message is 40 bytes" },
        { "another message", other, "its message is 9 bytes; a configuration message is 40" },
        { "another maker's header", otherMaker, "its message is not a V-Larno configuration (it does not start F0 1D 03 00 4E 4E)" },
        { "channel 17", withByte (8, 16), "byte 8 (a button's channel) is 10; a configuration has 0 to 15 there" },
        { "pitch bend", withByte (22, 14), "byte 22 (the message type) is 0E; a configuration has 09, 0B or 0C there" },
        { "trigger mode 1", withByte (23, 1), "byte 23 (the trigger mode) is 01; a configuration has 00 or 55 there" },
        { "device status 2", withByte (24, 2), "byte 24 (the device status) is 02; a configuration has 00 or 01 there" },
        { "a reserved byte", withByte (26, 5), "byte 26 (unused) is 05; a configuration has 00 there" },
        { "mode 7", withByte (29, 7), "byte 29 (the mode) is 07; a configuration has 00 to 06 there" },
        { "after the mode", withByte (38, 1), "byte 38 (unused) is 01; a configuration has 00 there" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Starts from a real template rather than an empty message, so that a parse which wrote
        // part of the refused bytes before failing would show as a difference.
        auto message = *configTemplates[1];
        const auto before = message;
        const auto result = SysExFile::parse (c.bytes.getData(), c.bytes.getSize(), message);
        EXPECT_EQ (result.getErrorMessage(), c.reason);
        EXPECT_EQ (message, before) << "a refused file changes nothing";
    }

    // Every mode's template, either option set, is taken.
    for (int m = 0; m < Mode::count; ++m)
    {
        // The template index stops at 3, so a later mode borrows that template: mode 5 is template
        // 3 with mode 5 stamped on it.
        auto config = *configTemplates[(size_t) juce::jmin (m, 3)];
        config.stampMode (Mode (m));
        config.setTriggerMode (2);
        ConfigMessage read;
        EXPECT_TRUE (SysExFile::parse (config.bytes.data(), config.bytes.size(), read).wasOk()) << m;
        EXPECT_EQ (read, config);
    }
}
