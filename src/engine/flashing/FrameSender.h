#pragma once

#include "BootloaderFrames.h"
#include "FlashPacing.h"

#include <midi/MidiOutputPort.h>

#include <functional>

namespace zelmo::orvex
{
    /** Puts bootloader frames on a MIDI output, one Note On per frame byte, each sent at
        once, with the pacing of the run (one pacing count for the whole run). */
    class FrameSender
    {
    public:
        FrameSender (MidiOutputPort& output, bool pacing);

        /** The lead-in message, then the frame. */
        void sendCommandFrame (const BootloaderFrames::CommandFrame&);

        /** The frame alone; each message travels in a one-message block. beforeLastMessage,
            if any, runs right before the frame's last message goes out. */
        void sendBlockFrame (const BootloaderFrames::BlockFrame&, const std::function<void()>& beforeLastMessage = {});

    private:
        MidiOutputPort& output;
        MessagePacer pacer;
        juce::MidiBuffer buffer;

        void pace();
    };
}
