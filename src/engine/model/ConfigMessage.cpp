/*
 * Builds and edits the 40-byte configuration message: four constant templates are assembled at
 * compile time, and the member functions change single bytes of a message in place. Control ids go
 * through slotForControlId, which turns an id into an offset shared by the channel block and the
 * value block. stampMode draws on the plain-mode table or on a template, depending on the mode.
 */
#include "ConfigMessage.h"

namespace zelmo
{
    namespace
    {
        constexpr ConfigMessage makeMessage (std::array<uint8_t, 8> values, uint8_t status, uint8_t mode)
        {
            // Zeroing matters: the steps below never write bytes 6..13, so each template reads
            // back as channel 1 on all eight slots.
            ConfigMessage m {};
            const uint8_t header[] { 0xF0, 0x1D, 0x03, 0x00, 0x4E, 0x4E };

            for (size_t i = 0; i < 6; ++i)
                m.bytes[i] = header[i];

            for (size_t i = 0; i < 8; ++i)
                m.bytes[(size_t) ConfigMessage::valueBase + i] = values[i];

            m.bytes[ConfigMessage::statusByte] = status;
            m.bytes[ConfigMessage::modeByte] = mode;
            m.bytes[ConfigMessage::size - 1] = 0xF7;
            return m;
        }

        constexpr ConfigMessage gtrTemplate        = makeMessage ({ 23, 24, 20, 21, 16, 17, 18, 19 }, 11, 0);
        constexpr ConfigMessage liveTemplate       = makeMessage ({ 40, 41, 42, 43, 44, 45, 46, 47 }, 9, 1);
        constexpr ConfigMessage logicTemplate      = makeMessage ({ 89, 88, 86, 95, 91, 92, 93, 94 }, 9, 2);
        constexpr ConfigMessage samplitudeTemplate = makeMessage ({ 78, 89, 86, 95, 91, 92, 93, 94 }, 9, 3);

        struct ModeStatus { Mode mode; uint8_t status; };
        constexpr ModeStatus plainModeStatus[] { { Mode::Note, 9 }, { Mode::CC, 11 }, { Mode::Program, 12 } };
    }

    // Indexed by mode number, so the order must follow Mode::Value. The last three entries are
    // null and must be checked before use.
    const std::array<const ConfigMessage*, Mode::count> configTemplates {
        &gtrTemplate, &liveTemplate, &logicTemplate, &samplitudeTemplate, nullptr, nullptr, nullptr
    };

    int slotForControlId (int controlId)
    {
        return controlId >= 1 && controlId <= 8 ? controlId - 1 : -1;
    }

    // Changes the mode and status bytes only; channels and values stay as they were. An invalid
    // mode changes nothing.
    void ConfigMessage::stampMode (Mode mode)
    {
        if (! mode.isValid())
            return;

        bytes[modeByte] = (uint8_t) mode.toInt();

        // Note, CC and Program must return from this loop, because the template lookup after it
        // would dereference their null entries.
        for (const auto& entry : plainModeStatus)
        {
            if (entry.mode == mode)
            {
                bytes[statusByte] = entry.status;
                return;
            }
        }

        bytes[statusByte] = configTemplates[(size_t) mode.toInt()]->bytes[statusByte];
    }

    // The channel is not clamped, so callers keep it in 1..16: id 3 with channel 16 writes 15 to
    // byte 8.
    void ConfigMessage::setChannel (int controlId, int channel)
    {
        if (const auto slot = slotForControlId (controlId); slot >= 0)
            bytes[(size_t) (channelBase + slot)] = (uint8_t) (channel - 1);
    }

    void ConfigMessage::setValue (int controlId, int value)
    {
        if (const auto slot = slotForControlId (controlId); slot >= 0)
            bytes[(size_t) (valueBase + slot)] = (uint8_t) value;
    }

    void ConfigMessage::setTriggerMode (int item)
    {
        bytes[triggerModeByte] = item == 1 ? 0 : toggleValue;
    }

    void ConfigMessage::setDeviceStatus (int item)
    {
        bytes[deviceStatusByte] = (uint8_t) (item - 1);
    }

    int ConfigMessage::getChannel (int controlId) const
    {
        const auto slot = slotForControlId (controlId);
        // The mask keeps the result in 1..16 whatever the upper four bits hold: 0x1F reads as
        // channel 16.
        return slot >= 0 ? (bytes[(size_t) (channelBase + slot)] & 0x0F) + 1 : 1;
    }

    int ConfigMessage::getValue (int controlId) const
    {
        const auto slot = slotForControlId (controlId);
        return slot >= 0 ? bytes[(size_t) (valueBase + slot)] : 0;
    }
}
