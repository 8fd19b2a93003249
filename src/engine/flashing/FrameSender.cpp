#include "FrameSender.h"

namespace orvex
{
    FrameSender::FrameSender (MidiOutputPort& o, bool pacing)
        : output (o), pacer (pacing)
    {
        buffer.ensureSize (16);
    }

    void FrameSender::sendCommandFrame (const bootloader::CommandFrame& frame)
    {
        output.sendMessageNow (bootloader::makeLeadInMessage());
        pace();

        for (auto byte : frame)
        {
            output.sendMessageNow (bootloader::encodeFrameByte (byte));
            pace();
        }
    }

    void FrameSender::sendBlockFrame (const bootloader::BlockFrame& frame)
    {
        for (auto byte : frame)
        {
            buffer.addEvent (bootloader::encodeFrameByte (byte), 0);
            output.sendBlockOfMessagesNow (buffer);
            buffer.clear();
            pace();
        }
    }

    void FrameSender::pace()
    {
        if (pacer.countMessage())
            juce::Thread::sleep (1);
    }
}
