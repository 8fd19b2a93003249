// Verify: each button pressed twice on the simulated unit, what it sends judged against a
// mapping and trigger mode, in every mode, with units that hold it and units that do not.
#include <gtest/gtest.h>

#include <ReceivedMessages.h>
#include <SimulatedController.h>

#include <core/MappingSession.h>
#include <core/MappingVerifier.h>

using namespace zelmo;
using namespace zelmo::sim;

namespace
{
    using Verdict = MappingVerifier::Verdict;
    using TriggerMode = MappingSession::TriggerMode;

    // Goes through MappingSession instead of filling in bytes by hand, so the simulated unit and
    // the verifier both work with the message the session itself produces.
    ConfigMessage configFor (Mode mode, TriggerMode trigger)
    {
        MappingSession session;
        session.chooseMode (mode);
        session.setTriggerMode (trigger);
        return session.getMessage();
    }

    /** A simulated unit that holds a configuration (none: the factory's GTR default). */
    struct SimulatedUnit
    {
        // The member order matters: the controller is built on the service, so the service comes
        // first and is destroyed last. The input follows the listener it reports to, so it closes
        // while the listener still exists.
        VirtualMidiService service;
        SimulatedController controller { service };
        ReceivedMessages listener;
        std::unique_ptr<MidiInputPort> input;

        // The port opened here by name has to exist already. It does, because the controller
        // member is constructed before this body runs.
        explicit SimulatedUnit (const std::optional<ConfigMessage>& holds)
        {
            if (holds.has_value())
                service.openOutputNamed (SimulatedController::normalPortName)
                       ->sendMessageNow (juce::MidiMessage (holds->bytes.data(), ConfigMessage::size));

            // An opened input delivers nothing until start() is called, so without it play() would
            // have no messages to hand over.
            input = service.openInputNamed (SimulatedController::normalPortName, listener);
            input->start();
        }

        /** Presses the buttons as given and hands what came to the verifier, all at one moment,
            then lets the last button settle. */
        void play (MappingVerifier& verifier, std::initializer_list<int> presses)
        {
            // Time is whatever the caller passes in, in milliseconds, so the tests need no
            // sleeping.
            verifier.start (0);

            for (auto button : presses)
                controller.press (button);

            // Messages arrive on the service's own thread; taking them without this wait could
            // miss the last ones.
            service.waitUntilDelivered();

            // All the messages carry time 10, so no settling time can pass between them. The
            // buttons before the last must be concluded from the messages alone, and only the last
            // one can depend on the advance below.
            for (const auto& message : listener.take())
                verifier.handleMessage (message, 10);

            verifier.advance (10 + MappingVerifier::settleMs);
        }

        // One press cannot tell the trigger modes apart, since a single message fits a Toggle
        // button as well as a Trigger button still held down. Two presses in Trigger mode give
        // four messages: 127, 0, 127, 0. The order 1 to 8 follows the verifier, which asks for one
        // button at a time.
        void pressEachTwice (MappingVerifier& verifier)
        {
            play (verifier, { 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8 });
        }
    };

    // Gives a failed expectation one line per button, such as "3: CC 20 on channel 1, Toggle".
    juce::String describe (const MappingVerifier& verifier)
    {
        juce::StringArray lines;

        for (const auto& result : verifier.getResults())
            lines.add (juce::String (result.button) + ": " + result.text);

        return lines.joinIntoString ("\n");
    }
}

TEST (MappingVerifier, EveryModeInEitherTriggerModePassesOnAUnitThatHoldsIt)
{
    // The cast from the loop counter relies on the modes being numbered from 0 to count - 1
    // without gaps.
    for (int m = 0; m < Mode::count; ++m)
    {
        for (auto trigger : { TriggerMode::trigger, TriggerMode::toggle })
        {
            const auto config = configFor (Mode (m), trigger);
            SCOPED_TRACE (shortModeName (Mode (m)) + (trigger == TriggerMode::toggle ? " Toggle" : " Trigger"));

            // A new unit for each combination keeps a configuration or a toggle state from
            // carrying over into the next one.
            SimulatedUnit unit (config);
            MappingVerifier verifier (config);
            unit.pressEachTwice (verifier);

            ASSERT_TRUE (verifier.isFinished());
            EXPECT_TRUE (verifier.allMatch()) << describe (verifier);
            EXPECT_EQ (verifier.getSummary(), "The V-Larno holds this mapping");
        }
    }

    // The words of a match: the assignment and, where a press has a release, the trigger mode.
    const auto gtr = configFor (Mode::GTR, TriggerMode::toggle);
    SimulatedUnit unit (gtr);
    MappingVerifier verifier (gtr);
    unit.pressEachTwice (verifier);
    // Results are stored in button order from index 0, so index 2 is button 3.
    EXPECT_EQ (verifier.getResults()[2].text, "CC 20 on channel 1, Toggle");

    const auto programs = configFor (Mode::Program, TriggerMode::trigger);
    SimulatedUnit programUnit (programs);
    MappingVerifier programVerifier (programs);
    programUnit.pressEachTwice (programVerifier);
    EXPECT_EQ (programVerifier.getResults()[0].text, "Program 23 on channel 1");
}

TEST (MappingVerifier, AUnitThatDiffersIsNamedButtonByButtonInWords)
{
    // The factory default (GTR: control changes) against Live's notes.
    {
        // No configuration is sent, so this unit answers with what it holds from the start.
        SimulatedUnit unit (std::nullopt);
        MappingVerifier verifier (configFor (Mode::Live, TriggerMode::trigger));
        unit.pressEachTwice (verifier);
        ASSERT_EQ (verifier.getResults().size(), 8u);

        for (const auto& result : verifier.getResults())
            EXPECT_EQ (result.verdict, Verdict::differs) << result.button;

        // The trigger mode is left out here. It is named only where the unit and the mapping
        // disagree about it, as the next test shows.
        EXPECT_EQ (verifier.getResults()[0].text, "sends CC 23 on channel 1; the mapping says Note 40 on channel 1");
        EXPECT_EQ (verifier.getSummary(), "The V-Larno differs in 8 buttons: Send Data to update it");
    }

    // One button edited on screen since the unit was configured.
    for (int m = 0; m < Mode::count; ++m)
    {
        SCOPED_TRACE (shortModeName (Mode (m)));
        const auto held = configFor (Mode (m), TriggerMode::trigger);
        // The unit gets the untouched copy and the verifier the edited one. Button 3 differs in
        // every mode, even one where its value was 7 already, because its channel moves from 1 to
        // 5.
        auto edited = held;
        edited.setChannel (3, 5);
        edited.setValue (3, 7);

        SimulatedUnit unit (held);
        MappingVerifier verifier (edited);
        unit.pressEachTwice (verifier);
        ASSERT_EQ (verifier.getResults().size(), 8u);

        for (const auto& result : verifier.getResults())
            EXPECT_EQ (result.verdict, result.button == 3 ? Verdict::differs : Verdict::matches) << describe (verifier);

        // The expected words are built from the mode's own status nibble, so one check serves
        // notes, control changes and programs alike. The edit leaves that nibble alone, so it
        // describes both halves of the sentence.
        const auto kind = MappingVerifier::describeAssignment (held.getStatusNibble(), 1, held.getValue (3));
        EXPECT_EQ (verifier.getResults()[2].text, "sends " + kind + "; the mapping says "
                                                   + MappingVerifier::describeAssignment (held.getStatusNibble(), 5, 7));
        EXPECT_EQ (verifier.getSummary(), "The V-Larno differs in 1 button: Send Data to update it");
    }
}

TEST (MappingVerifier, TriggerAndToggleAreToldApartByTwoPresses)
{
    const struct { TriggerMode holds, expects; const char* text; } cases[] = {
        { TriggerMode::toggle,  TriggerMode::trigger, "sends CC 23 on channel 1 as Toggle; the mapping says Trigger" },
        { TriggerMode::trigger, TriggerMode::toggle,  "sends CC 23 on channel 1 as Trigger; the mapping says Toggle" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // Both sides use GTR, so the assignments agree and the trigger mode is the only thing that
        // can make all 8 buttons differ.
        SimulatedUnit unit (configFor (Mode::GTR, c.holds));
        MappingVerifier verifier (configFor (Mode::GTR, c.expects));
        unit.pressEachTwice (verifier);
        ASSERT_EQ (verifier.getResults().size(), 8u);
        EXPECT_EQ (verifier.getResults()[0].text, c.text);
        EXPECT_EQ (verifier.getSummary(), "The V-Larno differs in 8 buttons: Send Data to update it");
    }

    // Both differ: the assignment and the trigger mode are named together.
    SimulatedUnit unit (configFor (Mode::GTR, TriggerMode::toggle));
    MappingVerifier verifier (configFor (Mode::Live, TriggerMode::trigger));
    unit.pressEachTwice (verifier);
    EXPECT_EQ (verifier.getResults()[0].text, "sends CC 23 on channel 1 as Toggle; the mapping says Note 40 on channel 1 as Trigger");
}

TEST (MappingVerifier, EachButtonWaitsItsTimeCanBeSkippedAndSettlesAfterItsLastMessage)
{
    const auto gtr = configFor (Mode::GTR, TriggerMode::trigger);
    // The second argument is how long each button may wait. Started at 1000, button 1 runs out at
    // 1000 + 30000 = 31000, so 30999 still leaves it current.
    MappingVerifier verifier (gtr, 30000);
    verifier.start (1000);
    EXPECT_EQ (verifier.getPrompt(), "Press button 1");

    // Real-time and other messages are not presses.
    verifier.handleMessage (juce::MidiMessage::midiClock(), 1100);
    verifier.handleMessage (juce::MidiMessage::pitchWheel (1, 100), 1100);
    verifier.advance (30999);
    EXPECT_EQ (verifier.getCurrentButton(), 1);
    verifier.advance (31000);
    ASSERT_EQ (verifier.getResults().size(), 1u);
    EXPECT_EQ (verifier.getResults()[0].verdict, Verdict::timedOut);
    EXPECT_EQ (verifier.getResults()[0].text, "nothing came in 30 s");
    EXPECT_EQ (verifier.getPrompt(), "Press button 2");

    // Button 2 pressed once and held: one message waits for the rest as long as the button may.
    verifier.handleMessage (juce::MidiMessage::controllerEvent (1, 24, 127), 32000);
    verifier.advance (32000 + MappingVerifier::settleMs * 2);
    EXPECT_EQ (verifier.getCurrentButton(), 2);
    // Button 2 became current at 31000, so its time ends at 61000. The limit counts from there and
    // not from its message at 32000, which would give 62000.
    verifier.advance (31000 + 30000);
    EXPECT_EQ (verifier.getResults()[1].text, "sent one message only: press it twice to show Trigger");

    // Button 3: one press, then the second comes within the settling time and completes it.
    double t = 62000;
    verifier.handleMessage (juce::MidiMessage::controllerEvent (1, 20, 127), t += 100);
    verifier.handleMessage (juce::MidiMessage::controllerEvent (1, 20, 0), t += 150);
    verifier.advance (t += MappingVerifier::settleMs - 1);
    EXPECT_EQ (verifier.getCurrentButton(), 3);
    verifier.handleMessage (juce::MidiMessage::controllerEvent (1, 20, 127), t += 1);
    verifier.handleMessage (juce::MidiMessage::controllerEvent (1, 20, 0), t += 150);
    // The fourth message completes the button at once, with no advance() in between.
    ASSERT_EQ (verifier.getResults().size(), 3u);
    EXPECT_EQ (verifier.getResults()[2].verdict, Verdict::matches);

    // The rest skipped.
    for (int i = 0; i < 5; ++i)
        verifier.skip (t);

    ASSERT_TRUE (verifier.isFinished());
    EXPECT_EQ (verifier.getResults()[7].verdict, Verdict::skipped);
    EXPECT_EQ (verifier.getPrompt(), "");
    EXPECT_FALSE (verifier.allMatch());
    // Button 3 matches and five were skipped. Of the two that ran out of time, one counts as
    // differing and the other as not verified, which gives 1 and 6.
    EXPECT_EQ (verifier.getSummary(), "The V-Larno differs in 1 button: Send Data to update it (6 buttons not verified)");

    MappingVerifier skipped (gtr);
    skipped.start (0);

    // Moves on to button 4, so the presses below are judged against the right assignment.
    for (int i = 0; i < 3; ++i)
        skipped.skip (0);

    SimulatedUnit unit (gtr);
    unit.controller.press (4);
    unit.controller.press (4);
    unit.service.waitUntilDelivered();

    for (const auto& message : unit.listener.take())
        skipped.handleMessage (message, 0);

    // Four skips finish the run only if button 4 has already completed from its own messages: 3 +
    // 1 + 4 = 8.
    for (int i = 0; i < 4; ++i)
        skipped.skip (0);

    EXPECT_EQ (skipped.getResults()[3].verdict, Verdict::matches);
    EXPECT_EQ (skipped.getSummary(), "7 buttons not verified; the others match this mapping");
}
