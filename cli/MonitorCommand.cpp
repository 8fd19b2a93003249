/*
 * Carries out the monitor command: it checks the count, has the port and configuration prepared,
 * then opens the port and writes lines until the monitor ends. Message lines go to Console::out
 * and remarks for people to Console::err, so the two do not mix. The signal handler and the
 * monitor's loop share one atomic flag, the only link between them.
 */
#include "Commands.h"
#include "Console.h"
#include "MidiMonitor.h"
#include "PortNameMatch.h"
#include "Simulation.h"

#include <csignal>

namespace zelmo::cli
{
    namespace
    {
        std::atomic<bool> interrupted { false };

        extern "C" void onInterrupt (int)
        {
            interrupted = true;   // lock-free: all a signal handler may touch
        }

        /** Ctrl+C (and a plain kill) end the listening with exit 0, for as long as it lives. */
        struct InterruptFlag
        {
            // The flag is cleared before the handlers go in; the other way round, a signal
            // arriving in between would be wiped out.
            InterruptFlag()
            {
                interrupted = false;
                oldInt = std::signal (SIGINT, onInterrupt);
                oldTerm = std::signal (SIGTERM, onInterrupt);
            }

            // Puts the former handlers back, so a later Ctrl+C acts as it did before the command.
            ~InterruptFlag()
            {
                std::signal (SIGINT, oldInt);
                std::signal (SIGTERM, oldTerm);
            }

            void (*oldInt) (int) = nullptr;
            void (*oldTerm) (int) = nullptr;
        };

        // At most nine digits, so the largest value, 999999999, still fits an int. Signs and
        // spaces are refused by the digit test, and "0" by the minimum of 1.
        std::optional<int> parseCountOption (const juce::String& text)
        {
            if (text.isEmpty() || text.length() > 9 || ! text.containsOnly ("0123456789") || text.getIntValue() < 1)
                return std::nullopt;

            return text.getIntValue();
        }
    }

    int runMonitor (const Context& context)
    {
        const auto& line = context.line;
        int count = 0;
        double seconds = 0;

        if (line.has (Option::count))
        {
            const auto parsed = parseCountOption (line.get (Option::count));

            if (! parsed.has_value())
                return reportUsageError (line.command, "--count needs a whole number of messages from 1, not " + line.get (Option::count).quoted());

            count = *parsed;
        }

        ConfigMessage configuration;
        PortMatch port;

        if (const auto exitCode = prepareListening (context, seconds, configuration, port); exitCode != exitOk)
            return exitCode;

        MidiMonitor monitor (configuration, line.has (Option::json), [] (const juce::String& text) { Console::out (text); });
        monitor.timestamps = line.has (Option::timestamps);
        // Installed before the port opens, so Ctrl+C during opening is kept for run's first pass.
        // Declared after the monitor, so the old handlers return before the monitor is destroyed.
        const InterruptFlag interruptFlag;

        if (const auto result = monitor.open (port.port); result.failed())
            return reportFailure (result.getErrorMessage());

        if (! line.has (Option::json))
            Console::err ("Listening to " + port.name + (count > 0 || seconds > 0 ? juce::String() : juce::String (" (Ctrl+C ends)")));

        // Between open and run: earlier no input would be open for the presses, and run does not
        // return until the listening is over.
        if (context.simulation != nullptr)
            context.simulation->pressFootSwitches();

        const auto end = monitor.run (count, seconds, interrupted);

        if (const auto dropped = monitor.getNumDropped(); dropped > 0)
            Console::err (juce::String (dropped) + (dropped == 1 ? " message" : " messages") + " dropped: the output could not keep up");

        if (end == MidiMonitor::End::portGone)
            return reportFailure (port.name + ": the input went away");

        return exitOk;
    }
}
