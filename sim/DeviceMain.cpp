// zelmo-device: plays the V-Larno on the device side of a USB gadget, for the device tests.
//   zelmo-device --results DIR --gadget-script gadget.sh [--gadget NAME] [--port NAME]
//                [--fault silent|pull-at-erase|pull-at-block=K|duplicate-ack=K] [--after-image replug|unplugged]
// Runs until SIGTERM or SIGINT; writes what the device got into DIR (configs.log, config.bin,
// image.bin, image.sha256) and one line per change of mode into DIR/events.log.
#include "GadgetController.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <optional>
#include <iostream>

namespace zelmo::sim
{
    namespace
    {
        // Signal handlers get no argument of their own to carry the controller, so it is kept
        // here. It is null except while main() has a controller for the handlers to stop.
        GadgetController* running = nullptr;

        void stopRunning (int)
        {
            if (running != nullptr)
                running->stop();
        }

        // Returns 2 so that main() can end with "return usage (...)". That keeps a bad command
        // line apart from a run that failed (1) and one that was stopped normally (0).
        int usage (const juce::String& text)
        {
            std::cerr << "zelmo-device: " << text << "\n"
                      << "usage: zelmo-device --results DIR --gadget-script FILE [--gadget NAME] [--port NAME]"
                         " [--fault silent|pull-at-erase|pull-at-block=K|duplicate-ack=K] [--after-image replug|unplugged]"
                      << std::endl;
            return 2;
        }

        /** "name=K" with K a block number: K, else nothing. */
        std::optional<int> parseBlockFault (const juce::String& text, const char* name)
        {
            const auto prefix = juce::String (name) + "=";
            const auto number = text.fromFirstOccurrenceOf (prefix, false, false);

            // The prefix is searched for anywhere in the text, so it must also be checked at the
            // start. Five digits at most keep the number well within an int: "pull-at-block=12"
            // gives 12, while "pull-at-block=", "pull-at-block=-1" and "pull-at-block=123456" give
            // nothing.
            if (! text.startsWith (prefix) || number.isEmpty() || number.length() > 5 || ! number.containsOnly ("0123456789"))
                return std::nullopt;

            return number.getIntValue();
        }

        // Changes the options only when the whole text names a fault. The block forms are tested
        // as optionals, so block 0 counts as a match and is not taken for a failure.
        bool parseFault (const juce::String& text, GadgetController::Options& options)
        {
            if (text == "silent")
                options.fault = GadgetController::Fault::silent;
            else if (text == "pull-at-erase")
                options.fault = GadgetController::Fault::pullAtErase;
            else if (const auto pulled = parseBlockFault (text, "pull-at-block"))
            {
                options.fault = GadgetController::Fault::pullAtBlock;
                options.faultBlock = *pulled;
            }
            else if (const auto duplicated = parseBlockFault (text, "duplicate-ack"))
            {
                options.fault = GadgetController::Fault::duplicateAck;
                options.faultBlock = *duplicated;
            }
            else
                return false;

            return true;
        }
    }
}

int main (int argc, char* argv[])
{
    using namespace zelmo::sim;

    GadgetController::Options options;

    // Every option takes exactly one value. The value is consumed inside the loop, so each round
    // starts on an option name.
    for (int i = 1; i < argc; ++i)
    {
        const juce::String option (argv[i]);

        if (i + 1 >= argc)
            return usage (option + " needs a value");

        const juce::String value (argv[++i]);

        if (option == "--results")
            options.resultsFolder = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (option == "--gadget-script")
            options.gadgetScript = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (option == "--gadget")
            options.gadgetName = value;
        else if (option == "--port")
            options.portName = value;
        else if (option == "--after-image" && (value == "replug" || value == "unplugged"))
            options.replugAfterImage = value == "replug";
        else if (option == "--fault")
        {
            if (! parseFault (value, options))
                return usage ("unknown fault " + value.quoted());
        }
        else
            return usage ("unknown option " + option);
    }

    // Checked before anything is plugged in, because the event log and every captured file go into
    // this folder.
    if (! options.resultsFolder.isDirectory())
        return usage ("--results must name a folder");

    if (! options.gadgetScript.existsAsFile())
        return usage ("--gadget-script must name the rig's gadget.sh");

    // Declared before the controller so that it is destroyed after it: JUCE stays up until the
    // ports are closed.
    const juce::ScopedJuceInitialiser_GUI juce;
    GadgetController controller (options);
    // Set before the handlers are installed, so the first signal already finds a controller to
    // stop.
    running = &controller;
    std::signal (SIGTERM, stopRunning);
    std::signal (SIGINT, stopRunning);

    const auto ok = controller.run();
    // Cleared while the controller still exists, so a late signal finds null and not a destroyed
    // object.
    running = nullptr;
    return ok ? 0 : 1;
}
