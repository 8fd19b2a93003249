/*
 * Leads the user through the buttons one at a time and turns what each one sends into a verdict
 * with a text. handleMessage gathers messages in observed until the set is complete, a message of
 * another kind arrives, or advance finds that time is up; judge then compares them with the
 * expected configuration. Each ending passes through finishButton, which adds a result, clears
 * observed and restarts the prompt time. The length of results is the only progress counter, so
 * the current button follows from it. Call start before the first advance, and take all times from
 * one millisecond clock.
 */
#include "MappingVerifier.h"

#include <model/MessageMatcher.h>

namespace zelmo
{
    namespace
    {
        constexpr int programStatus = 12;

        // Two presses: a Trigger button sends on, off, on, off; a program change comes once a press.
        constexpr int messagesForTwoPresses = 4;
        constexpr int programChangesForTwoPresses = 2;

        enum class Seen { trigger, toggle, oneMessage, outOfTurn };

        // Two equal states in a row are out of turn, whatever else came. On, off, on is already a
        // Trigger; on, off or off, on, off is a Toggle. Program changes leave the list empty and
        // give oneMessage, which judge does not use for them.
        Seen classify (const std::vector<bool>& onStates)
        {
            if (onStates.size() < 2)
                return Seen::oneMessage;

            for (size_t i = 1; i < onStates.size(); ++i)
                if (onStates[i] == onStates[i - 1])
                    return Seen::outOfTurn;

            // Two presses of a Toggle button give two messages; a Trigger button starts each press with on.
            return onStates.size() >= 3 && onStates.front() ? Seen::trigger : Seen::toggle;
        }

        /** "30", "0.5": whole seconds without a decimal point. */
        juce::String describeSeconds (double ms)
        {
            // Rounding to tenths first lets an integer decide the form: 30000 ms gives 300 and
            // "30", 500 ms gives 5 and "0.5".
            const auto tenths = juce::roundToInt (ms / 100.0);
            return tenths % 10 == 0 ? juce::String (tenths / 10) : juce::String (tenths / 10.0, 1);
        }

        juce::String plural (int count, const char* word)
        {
            return juce::String (count) + " " + word + (count == 1 ? "" : "s");
        }
    }

    MappingVerifier::MappingVerifier (const ConfigMessage& e, double timeoutMs)
        : expected (e), buttonTimeoutMs (timeoutMs)
    {
    }

    void MappingVerifier::start (double nowMs)
    {
        results.clear();
        observed = {};
        // lastMessageMs needs no reset: advance reads it only once two messages are observed, and
        // handleMessage has set it by then.
        promptMs = nowMs;
    }

    juce::String MappingVerifier::getPrompt() const
    {
        return isFinished() ? juce::String() : "Press button " + juce::String (getCurrentButton());
    }

    void MappingVerifier::handleMessage (const juce::MidiMessage& message, double nowMs)
    {
        if (isFinished() || MessageMatcher::isRealTime (message))
            return;

        const auto match = MessageMatcher::match (expected, message);

        if (! match.isButtonMessage())
            return;

        const bool sameKind = match.statusNibble == observed.statusNibble && match.channel == observed.channel
                           && match.number == observed.number;

        // A message of another kind means the user has gone on to the next button.
        if (observed.count > 0 && ! sameKind)
        {
            // judge clears observed, so this same message carries on below as the first of the
            // next button. After the last button it is dropped.
            judge (nowMs);

            if (isFinished())
                return;
        }

        if (observed.count == 0)
        {
            observed.statusNibble = match.statusNibble;
            observed.channel = match.channel;
            observed.number = match.number;
        }

        ++observed.count;

        // A value of 0 counts as off. Program changes have no off, so they are only counted.
        if (match.statusNibble != programStatus)
            observed.onStates.push_back (match.value > 0);

        lastMessageMs = nowMs;

        if (isComplete())
            judge (nowMs);
    }

    // With two or more messages, the last at 5000 ms, the first call from 7000 ms on judges the
    // button. The timeout counts from the prompt and can cut that wait short: prompt at 0, last
    // message at 29000, judged at 30000 by default.
    void MappingVerifier::advance (double nowMs)
    {
        if (isFinished())
            return;

        // One message alone (a Toggle pressed once, a Trigger held) waits for the next press.
        if (observed.count >= 2 && nowMs - lastMessageMs >= settleMs)
            judge (nowMs);
        else if (nowMs - promptMs >= buttonTimeoutMs)
            observed.count > 0 ? judge (nowMs)
                               : finishButton (Verdict::timedOut,
                                               "nothing came in " + describeSeconds (buttonTimeoutMs) + " s", nowMs);
    }

    void MappingVerifier::skip (double nowMs)
    {
        if (! isFinished())
            finishButton (Verdict::skipped, "skipped", nowMs);
    }

    // Only a Trigger's four messages or two program changes end a button at once. A Toggle pressed
    // twice stops at two messages and is left to advance.
    bool MappingVerifier::isComplete() const
    {
        return observed.count >= (observed.statusNibble == programStatus ? programChangesForTwoPresses
                                                                         : messagesForTwoPresses);
    }

    void MappingVerifier::finishButton (Verdict verdict, const juce::String& text, double nowMs)
    {
        // The button number is derived from the size of results, so it has to be read before this
        // result is added.
        results.push_back ({ getCurrentButton(), verdict, text });
        observed = {};
        promptMs = nowMs;
    }

    juce::String MappingVerifier::describeAssignment (int statusNibble, int channel, int number)
    {
        // judge compares these texts to decide whether two assignments are equal, so type, number
        // and channel must all stay in the wording.
        const char* kind = statusNibble == 9 ? "Note" : statusNibble == 11 ? "CC" : "Program";
        return juce::String (kind) + " " + juce::String (number) + " on channel " + juce::String (channel);
    }

    juce::String MappingVerifier::describeTriggerMode (bool toggle, int statusNibble)
    {
        if (statusNibble == programStatus)
            return {};

        return toggle ? "Toggle" : "Trigger";
    }

    // Needs an unfinished run and at least one observed message. Each path calls finishButton
    // exactly once, as its last step, because that call clears observed and moves on to the next
    // button.
    void MappingVerifier::judge (double nowMs)
    {
        const auto button = getCurrentButton();
        const auto expectedNibble = expected.getStatusNibble();
        const bool expectToggle = expected[ConfigMessage::triggerModeByte] != 0;

        const auto sends = describeAssignment (observed.statusNibble, observed.channel, observed.number);
        const auto says = describeAssignment (expectedNibble, expected.getChannel (button), expected.getValue (button));
        const bool sameAssignment = sends == says;

        const bool hasTriggerMode = observed.statusNibble != programStatus && expectedNibble != programStatus;
        const auto seen = classify (observed.onStates);
        const bool seenKnown = seen == Seen::trigger || seen == Seen::toggle;
        // With a program change on either side there is no mode to compare, so it counts as
        // matching. If Toggle is expected and on, off, on, off came, seen is trigger and this is
        // false.
        const bool modeMatches = ! hasTriggerMode || (seenKnown && (seen == Seen::toggle) == expectToggle);
        const auto expectedMode = describeTriggerMode (expectToggle, expectedNibble);
        // This reads "Trigger" for oneMessage and outOfTurn too, so it may be used only where the
        // seen mode is known, as both uses below ensure.
        const auto seenMode = " as " + describeTriggerMode (seen == Seen::toggle, observed.statusNibble);

        if (sameAssignment && modeMatches)
            return finishButton (Verdict::matches, says + (hasTriggerMode ? ", " + expectedMode : juce::String()), nowMs);

        if (! sameAssignment)
        {
            // The trigger mode is named only where it is known and differs too.
            const bool modeDiffers = hasTriggerMode && seenKnown && ! modeMatches;
            return finishButton (Verdict::differs,
                                 "sends " + sends + (modeDiffers ? seenMode : juce::String()) + "; the mapping says "
                                   + says + (modeDiffers ? " as " + expectedMode : juce::String()),
                                 nowMs);
        }

        // From here on the assignment is right and only the mode failed, so both sides have a mode
        // and expectedMode is not empty.
        if (seen == Seen::oneMessage)
            return finishButton (Verdict::differs, "sent one message only: press it twice to show " + expectedMode, nowMs);

        if (seen == Seen::outOfTurn)
            return finishButton (Verdict::differs, "sends " + sends + " switched on and off out of turn; the mapping says "
                                                     + expectedMode, nowMs);

        finishButton (Verdict::differs, "sends " + sends + seenMode + "; the mapping says " + expectedMode, nowMs);
    }

    bool MappingVerifier::allMatch() const
    {
        if (! isFinished())
            return false;

        for (const auto& result : results)
            if (result.verdict != Verdict::matches)
                return false;

        return true;
    }

    juce::String MappingVerifier::getSummary() const
    {
        int differing = 0, unverified = 0;

        for (const auto& result : results)
        {
            if (result.verdict == Verdict::differs)
                ++differing;
            else if (result.verdict != Verdict::matches)
                ++unverified;
        }

        // Buttons without a result yet count as unverified. With five matching, one differing, one
        // skipped and one not reached, the text names 1 button and ends in "(2 buttons not
        // verified)".
        unverified += buttonCount - (int) results.size();

        const auto notVerified = plural (unverified, "button") + " not verified";

        if (differing > 0)
            return "The V-Larno differs in " + plural (differing, "button") + ": Send Data to update it"
                 + (unverified > 0 ? " (" + notVerified + ")" : juce::String());

        // When all eight are unverified there are no others that could match, so that half of the
        // sentence is left out.
        if (unverified > 0)
            return notVerified + (unverified < buttonCount ? "; the others match this mapping" : juce::String());

        return "The V-Larno holds this mapping";
    }
}
