#pragma once

#include <model/ConfigMessage.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace zelmo
{
    /** Proves what the controller holds, since it cannot be read back: the user presses each of
        the eight buttons in turn (twice, so a Toggle button shows itself), and what arrives is
        judged against the configuration the screen or the options give: message type, channel,
        number, and Trigger (on then off at each press) or Toggle (on at one press, off at the
        next). The messages of one button are those with the type, channel and number of the
        first that came after its prompt; one of another kind starts the next button.

        Plain logic over messages and times handed in by whatever listens to the input: no
        port, no clock, no thread of its own. Call it from one thread. */
    class MappingVerifier
    {
    public:
        enum class Verdict { matches, differs, skipped, timedOut };

        struct ButtonResult
        {
            int button = 0;          // 1..8
            Verdict verdict = Verdict::skipped;
            juce::String text;       // "CC 23 on channel 1, Trigger" or what differs, in words
        };

        static constexpr int buttonCount = 8;
        static constexpr double defaultButtonTimeoutMs = 30000.0;

        /** How long a button stays open after its last message, once it has sent two or more:
            the user's second press may still be coming. */
        static constexpr double settleMs = 2000.0;

        explicit MappingVerifier (const ConfigMessage& expected, double buttonTimeoutMs = defaultButtonTimeoutMs);

        /** Starts at button 1; the timeout of each button counts from its prompt. */
        void start (double nowMs);

        /** A message from the controller's input; real-time and non-button messages are ignored. */
        void handleMessage (const juce::MidiMessage&, double nowMs);

        /** Ends a button that has waited long enough: call it every few tens of milliseconds. */
        void advance (double nowMs);

        /** The current button is left unverified. */
        void skip (double nowMs);

        bool isFinished() const noexcept                     { return (int) results.size() >= buttonCount; }

        /** 1..8, or 0 when finished. */
        int getCurrentButton() const noexcept                { return isFinished() ? 0 : (int) results.size() + 1; }

        /** "Press button 3"; empty when finished. */
        juce::String getPrompt() const;

        /** The buttons judged so far, in order. */
        const std::vector<ButtonResult>& getResults() const noexcept { return results; }

        bool allMatch() const;

        /** "The V-Larno holds this mapping", or "The V-Larno differs in 3 buttons: Send Data to
            update it", with the buttons that were skipped or silent counted after it. */
        juce::String getSummary() const;

        /** "Trigger" or "Toggle"; "" for a program change, which has no release. */
        static juce::String describeTriggerMode (bool toggle, int statusNibble);

        /** What a button sends, in words: "CC 23 on channel 1", "Note 40 on channel 2", "Program 5 on channel 1". */
        static juce::String describeAssignment (int statusNibble, int channel, int number);

    private:
        struct Observed
        {
            int statusNibble = 0, channel = 0, number = -1;
            std::vector<bool> onStates;   // note and controller messages: on (true) or off, in order
            int count = 0;
        };

        const ConfigMessage expected;
        const double buttonTimeoutMs;
        std::vector<ButtonResult> results;
        Observed observed;
        double promptMs = 0, lastMessageMs = 0;

        bool isComplete() const;
        void finishButton (Verdict, const juce::String& text, double nowMs);
        void judge (double nowMs);
        juce::String judgeTriggerMode (bool& matches) const;

        JUCE_DECLARE_NON_COPYABLE (MappingVerifier)
    };
}
