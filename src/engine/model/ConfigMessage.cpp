#include "ConfigMessage.h"

namespace zelmo
{
    namespace
    {
        constexpr ConfigMessage makeTemplate (Mode mode)
        {
            ConfigMessage m {};

            for (size_t i = 0; i < ConfigMessage::header.size(); ++i)
                m.bytes[i] = ConfigMessage::header[i];

            for (size_t i = 0; i < (size_t) ControllerLayout::numButtons; ++i)
                m.bytes[(size_t) ConfigMessage::valueBase + i] = mode.info().templateValues[i];

            m.bytes[ConfigMessage::statusByte] = (uint8_t) statusNibbleOf (mode.info().messageType);
            m.bytes[ConfigMessage::modeByte] = (uint8_t) mode.toInt();
            m.bytes[ConfigMessage::endByte] = 0xF7;
            return m;
        }

        constexpr auto templateMessages = []
        {
            std::array<ConfigMessage, Mode::count> all {};

            for (int m = 0; m < Mode::count; ++m)
                all[(size_t) m] = makeTemplate (Mode (m));

            return all;
        }();

        constexpr auto templatePointers = []
        {
            std::array<const ConfigMessage*, Mode::count> all {};

            for (size_t m = 0; m < all.size(); ++m)
                all[m] = modeTable[m].hasTemplate ? &templateMessages[m] : nullptr;

            return all;
        }();
    }

    const std::array<const ConfigMessage*, Mode::count> configTemplates = templatePointers;

    int slotForControlId (int controlId)
    {
        return ControllerLayout::isButtonId (controlId) ? controlId - ControllerLayout::firstButtonId : -1;
    }

    void ConfigMessage::stampMode (Mode mode)
    {
        if (! mode.isValid())
            return;

        bytes[modeByte] = (uint8_t) mode.toInt();
        bytes[statusByte] = (uint8_t) statusNibbleOf (mode.info().messageType);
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
