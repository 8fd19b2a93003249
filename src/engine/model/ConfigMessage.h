#pragma once

#include "Mode.h"

#include <array>
#include <cstdint>

namespace zelmo
{
    /** The controller's 40-byte system-exclusive configuration message.

        Byte layout: 0 F0, 1..5 header, 6..13 channel - 1 per slot, 14..21 value per slot,
        22 status nibble, 23 trigger mode, 24 device status, 29 mode, 39 F7. */
    class ConfigMessage
    {
    public:
        static constexpr int size = 40;
        static constexpr std::array<uint8_t, 6> header { 0xF0, 0x1D, 0x03, 0x00, 0x4E, 0x4E };
        static constexpr int channelBase = 6;
        static constexpr int valueBase = 14;
        static constexpr int statusByte = 22;
        static constexpr int triggerModeByte = 23;
        static constexpr int deviceStatusByte = 24;
        static constexpr int modeByte = 29;
        static constexpr int endByte = size - 1;
        static constexpr uint8_t toggleValue = 85;

        std::array<uint8_t, size> bytes {};

        uint8_t operator[] (int index) const noexcept { return bytes[(size_t) index]; }
        uint8_t& operator[] (int index) noexcept      { return bytes[(size_t) index]; }
        bool operator== (const ConfigMessage& other) const noexcept { return bytes == other.bytes; }
        bool operator!= (const ConfigMessage& other) const noexcept { return bytes != other.bytes; }

        /** Byte 29 = mode; byte 22 = 9/11/12 for Note/CC/Program, else the template's byte 22. */
        void stampMode (Mode);

        /** Channel 1..16 of control id 1..8 (whole byte = channel - 1); other ids write nothing. */
        void setChannel (int controlId, int channel);

        /** Value 0..127 of control id 1..8; other ids write nothing. */
        void setValue (int controlId, int value);

        /** Editor item 1 = Trigger (0), any other = Toggle (85). */
        void setTriggerMode (int item);

        /** Editor item 1 = Master, 2 = Slave: byte 24 = item - 1. */
        void setDeviceStatus (int item);

        /** (low nibble + 1) for ids 1..8; 1 for other ids, which own no byte. */
        int getChannel (int controlId) const;

        /** The value byte for ids 1..8; 0 for other ids. */
        int getValue (int controlId) const;

        int getStatusNibble() const noexcept { return bytes[statusByte]; }
    };

    /** slot = id - 1 for ids 1..8, -1 otherwise. */
    int slotForControlId (int controlId);

    /** Per-mode templates, made from modeTable: null for the modes without one (Note, CC and
        Program), which take the channels and values they find. */
    extern const std::array<const ConfigMessage*, Mode::count> configTemplates;
}
