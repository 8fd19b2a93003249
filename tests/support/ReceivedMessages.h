#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <mutex>
#include <utility>
#include <vector>

namespace zelmo
{
    /** Messages as hex, one message a group: "B0177F | B01700". */
    inline juce::String joinedHex (const std::vector<juce::MidiMessage>& messages)
    {
        juce::StringArray all;

        for (const auto& m : messages)
            all.add (juce::String::toHexString (m.getRawData(), m.getRawDataSize(), 0).toUpperCase());

        return all.joinIntoString (" | ");
    }

    /** An open input's callback that keeps what arrives, on whatever thread delivers it. */
    class ReceivedMessages : public juce::MidiInputCallback
    {
    public:
        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& m) override
        {
            const std::lock_guard<std::mutex> guard (lock);
            received.push_back (m);
        }

        /** What came since the last take. */
        std::vector<juce::MidiMessage> take()
        {
            const std::lock_guard<std::mutex> guard (lock);
            return std::exchange (received, {});
        }

        juce::String takeHex()   { return joinedHex (take()); }

    private:
        std::mutex lock;
        std::vector<juce::MidiMessage> received;
    };
}
