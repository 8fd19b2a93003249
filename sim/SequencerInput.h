#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <alsa/asoundlib.h>

#include <atomic>
#include <functional>
#include <thread>

namespace zelmo::sim
{
    /** Listens to an ALSA sequencer port through a client of its own whose input pool is as large
        as the sequencer allows. JUCE's client keeps the default of 200 events: a bootloader block
        (530 messages) arriving at USB speed overflowed it on the device side (245 of 566 events
        dropped under emulation), so the device side reads here and answers through JUCE. */
    class SequencerInput final
    {
    public:
        using Callback = std::function<void (const juce::MidiMessage&)>;

        /** Subscribes to the first port named so (on that ALSA card, when card >= 0); isOpen()
            tells whether that worked. */
        SequencerInput (const juce::String& portName, Callback, int card = -1);
        ~SequencerInput();

        bool isOpen() const noexcept { return sequencer != nullptr && subscribed; }

    private:
        const Callback callback;
        snd_seq_t* sequencer = nullptr;
        int ownPort = -1;
        bool subscribed = false;
        std::atomic<bool> stopping { false };
        std::thread thread;
        juce::MemoryBlock sysex;   // a system-exclusive message comes in pieces

        void run();
        void deliver (const juce::uint8* bytes, long size);

        JUCE_DECLARE_NON_COPYABLE (SequencerInput)
    };
}
