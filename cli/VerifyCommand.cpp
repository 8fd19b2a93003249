/*
 * Listens on a MIDI port while the user presses buttons, and reports for each button whether what
 * arrived fits the expected configuration. The preparation step supplies that configuration, the
 * port and the time limit; arrivals then go from the listener's callback to the verifier, while a
 * polling loop feeds it skips and the clock. Prompts go to the error stream and results to
 * standard output, so piped output holds results alone. The exit code says whether the whole
 * mapping matched.
 */
#include "Commands.h"
#include "Console.h"
#include "JsonOutput.h"
#include "JsonText.h"
#include "PortNameMatch.h"
#include "Simulation.h"

#include <core/MappingVerifier.h>
#include <midi/LiveListener.h>

namespace zelmo::cli
{
    namespace
    {
        // The one clock behind start, skip and advance, so the times the verifier gets from this
        // loop can be compared.
        double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

        const char* verdictName (MappingVerifier::Verdict verdict)
        {
            switch (verdict)
            {
                case MappingVerifier::Verdict::matches:  return "matches";
                case MappingVerifier::Verdict::differs:  return "differs";
                case MappingVerifier::Verdict::skipped:  return "skipped";
                case MappingVerifier::Verdict::timedOut: return "timed out";
            }

            // Reached only by a value outside the enumerators; with no default case, compilers can
            // warn when a new verdict lacks a name.
            return "";
        }

        /** "Button 3<TAB>differs<TAB>sends ...": the words left out where they only repeat the verdict. */
        juce::String formatLine (const MappingVerifier::ButtonResult& result)
        {
            // A result whose text is just "skipped" gives "Button 4<TAB>skipped", with no third
            // column.
            const juce::String verdict (verdictName (result.verdict));
            return "Button " + juce::String (result.button) + "\t" + verdict
                 + (result.text == verdict ? juce::String() : "\t" + result.text);
        }

        void printJson (const MappingVerifier& verifier, const juce::String& portName)
        {
            juce::Array<juce::var> buttons;

            for (const auto& result : verifier.getResults())
            {
                auto entry = JsonText::makeObject();
                entry.getDynamicObject()->setProperty ("button", result.button);
                entry.getDynamicObject()->setProperty ("result", verdictName (result.verdict));
                entry.getDynamicObject()->setProperty ("text", result.text);
                buttons.add (entry);
            }

            auto object = JsonText::makeObject();
            object.getDynamicObject()->setProperty ("port", portName);
            // The same test that decides the exit code, so the two agree.
            object.getDynamicObject()->setProperty ("holdsMapping", verifier.allMatch());
            object.getDynamicObject()->setProperty ("summary", verifier.getSummary());
            object.getDynamicObject()->setProperty ("buttons", buttons);
            Console::out (JsonText::toText (object));
        }
    }

    int runVerify (const Context& context)
    {
        auto seconds = MappingVerifier::defaultButtonTimeoutMs / 1000.0;
        ConfigMessage configuration;
        PortMatch port;

        if (const auto exitCode = prepareListening (context, seconds, configuration, port); exitCode != exitOk)
            return exitCode;

        // The limit is held in seconds until here: 2.5 becomes 2500.0 ms.
        MappingVerifier verifier (configuration, seconds * 1000.0);
        LiveListener input { 4096, 250 };
        bool portGone = false;

        input.getConfiguration = [configuration] { return configuration; };
        input.onMessages = [&verifier] (const std::vector<LiveListener::Arrival>& arrivals, const LiveListener::Overflow*)
        {
            for (const auto& arrival : arrivals)
                verifier.handleMessage (arrival.message, arrival.arrivedMs);
        };

        // Only sets a flag: the pass under way still prints its results before the loop ends.
        input.onPortGone = [&portGone] (const juce::String&) { portGone = true; };

        // Opened after the callbacks are set, so no early message finds them missing.
        if (const auto result = input.open (port.port); result.failed())
            return reportFailure (result.getErrorMessage());

        const bool json = JsonOutput::isWanted (context);
        Console::err ("Press each button twice when asked (Enter skips a button).");
        verifier.start (nowMs());

        // Simulated presses come after start, when the verifier is already under way.
        if (context.simulation != nullptr)
            context.simulation->pressFootSwitches();

        size_t printed = 0;
        int prompted = 0;

        while (! verifier.isFinished() && ! portGone)
        {
            // Prompts once per change of button, not on every pass.
            if (verifier.getCurrentButton() != prompted)
            {
                prompted = verifier.getCurrentButton();
                Console::err (verifier.getPrompt());
            }

            // Waits about 20 ms per pass, which bounds the delay before a typed line or a timeout
            // is noticed.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

            if (Console::takeTypedLine())
                verifier.skip (nowMs());

            // Runs even when nothing arrived, since a silent button can only end by time.
            verifier.advance (nowMs());

            // One pass may add several results: with 2 printed and 4 held, indices 2 and 3 follow.
            // The count also moves on in JSON mode, where printJson writes them all at the end.
            for (const auto& results = verifier.getResults(); printed < results.size(); ++printed)
                if (! json)
                    Console::out (formatLine (results[printed]));
        }

        // Checked first, so a lost port gives an error and no summary or JSON, even if the
        // verifier finished in the same pass.
        if (portGone)
            return reportFailure (port.name + ": the input went away");

        if (json)
            printJson (verifier, port.name);
        else
            Console::out (verifier.getSummary());

        return verifier.allMatch() ? exitOk : exitFailed;
    }
}
