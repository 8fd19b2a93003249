#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace zelmo::sim
{
    /** How a controller asks to go into firmware-upgrade mode: the enter-upgrade-mode message
        with its own code, then the lead-in message straight after it. Both simulated
        controllers watch their input with one of these. Not thread-safe. */
    class UpgradeModeRequest
    {
    public:
        /** Whether this message completes the request for the code; after it the watch
            starts over, as it does on any message that breaks the pair. */
        bool isCompletedBy (const juce::MidiMessage&, int code);

        void reset() noexcept { started = false; }

    private:
        bool started = false;   // the enter-upgrade-mode message came; the lead-in may follow
    };
}
