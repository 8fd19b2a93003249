/*
 * Sends frames one byte per MIDI message, sleeping 1 ms whenever the shared pacer says so; its
 * count carries over from one frame to the next.
 */
#include "FrameSender.h"

namespace zelmo::orvex
{
    FrameSender::FrameSender (MidiOutputPort& o, bool pacing)
        : output (o), pacer (pacing)
    {
        buffer.ensureSize (16);
    }

    void FrameSender::sendCommandFrame (const BootloaderFrames::CommandFrame& frame)
    {
        // Counted by the pacer as well: with the 17 frame bytes it makes 18 messages, hence 9
        // pauses when pacing is on.
        output.sendMessageNow (BootloaderFrames::makeLeadInMessage());
        pace();

        for (auto byte : frame)
        {
            output.sendMessageNow (BootloaderFrames::encodeFrameByte (byte));
            pace();
        }
    }

    void FrameSender::sendBlockFrame (const BootloaderFrames::BlockFrame& frame)
    {
        for (auto byte : frame)
        {
            buffer.addEvent (BootloaderFrames::encodeFrameByte (byte), 0);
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
