// Whatever arrives on the upgrade-mode input while a flash runs (the bootloader's replies,
// other devices' traffic, garbage) may set only the reply mark its table names.
#include "FuzzCheck.h"

#include <flashing/BootloaderReply.h>
#include <flashing/MidiInputHandler.h>

using namespace zelmo;

namespace
{
    using namespace orvex;

    struct Owner final : UpgradeLinkOwner
    {
        int getProductId() const override              { return vLarnoId; }
        void setFlashProgress (int, int) override       {}
        void setStatusText (const juce::String&) override {}

        static constexpr int vLarnoId = 81;
    };

    /** The reply table written out once more: 9F code value, value 127 asks for a power
        cycle whatever the code, codes 0, 1, 2 and 127 acknowledge a phase. */
    BootloaderReply expectedReply (const uint8_t* bytes, size_t size)
    {
        if (size < 3 || bytes[0] != 0x9F)
            return BootloaderReply::none;

        if (bytes[2] == 127)
            return BootloaderReply::powerCycle;

        switch (bytes[1])
        {
            case 0:   return BootloaderReply::eraseAcknowledged;
            case 1:   return BootloaderReply::blockAcknowledged;
            case 2:   return BootloaderReply::resetAcknowledged;
            case 127: return BootloaderReply::connectAcknowledged;
            default:  return BootloaderReply::none;
        }
    }

    void mark (MidiInputHandler::ReplyMarks& marks, BootloaderReply reply)
    {
        switch (reply)
        {
            case BootloaderReply::powerCycle:          marks.powerCycleReply = true; break;
            case BootloaderReply::eraseAcknowledged:   marks.eraseAcknowledged = true; break;
            case BootloaderReply::blockAcknowledged:   marks.blockAcknowledged = true; break;
            case BootloaderReply::resetAcknowledged:   marks.resetAcknowledged = true; break;
            case BootloaderReply::connectAcknowledged: marks.connectAcknowledged = true; break;
            case BootloaderReply::none:                break;
        }
    }

    bool operator== (const MidiInputHandler::ReplyMarks& a, const MidiInputHandler::ReplyMarks& b)
    {
        return a.resetAcknowledged == b.resetAcknowledged && a.blockAcknowledged == b.blockAcknowledged
            && a.eraseAcknowledged == b.eraseAcknowledged && a.connectAcknowledged == b.connectAcknowledged
            && a.powerCycleReply == b.powerCycleReply;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    Owner owner;
    MidiInputHandler link (owner);
    MidiInputHandler::ReplyMarks expected {};

    // The input is a stream of messages: a length byte (0 clears the marks, as the
    // flashing run does between phases), then that many message bytes.
    zelmofuzz::FuzzInput input (data, size);

    while (! input.isEmpty())
    {
        const auto length = (size_t) (input.byte() % 12);

        if (length == 0)
        {
            link.clearReplyMarks();
            expected = {};
            continue;
        }

        size_t taken = 0;
        const auto* bytes = input.take (length, taken);

        if (taken == 0)
            break;

        // The decoder takes any bytes; the link only what a MIDI input can deliver.
        const auto reply = decodeBootloaderReply (bytes, (int) taken);
        ZELMO_FUZZ_CHECK (reply == expectedReply (bytes, taken), juce::String::toHexString (bytes, (int) taken));

        if (! zelmofuzz::isDeliverable (bytes, taken))
            continue;

        link.handleIncomingMidiMessage (nullptr, juce::MidiMessage (bytes, (int) taken));
        mark (expected, reply);

        ZELMO_FUZZ_CHECK (link.getReplyMarks() == expected, juce::String::toHexString (bytes, (int) taken));
    }

    return 0;
}
