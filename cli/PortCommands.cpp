/*
 * Lists the MIDI ports and tells which product a port name belongs to. The product is worked out
 * from the name alone, so identify takes any words and opens no port. Plain output is one line per
 * name with tab-separated fields; the JSON form goes through JsonOutput.
 */
#include "Commands.h"
#include "Console.h"
#include "JsonOutput.h"

#include <midi/MidiService.h>
#include <upgrade/ProductCatalogue.h>

namespace zelmo::cli
{
    namespace
    {
        juce::String describeModel (const juce::String& portName)
        {
            const auto productId = orvex::identifyProduct (portName);
            return juce::String (productId) + "\t" + orvex::getProductName (productId);
        }
    }

    int runPorts (const Context& context)
    {
        auto& midi = MidiService::get();
        const auto outputs = midi.getOutputNames();
        const auto inputs = midi.getInputNames();

        // The reason is passed on only when both lists are empty; with even one port it stays an
        // empty string.
        if (JsonOutput::isWanted (context))
            JsonOutput::printPorts (outputs, inputs, outputs.isEmpty() && inputs.isEmpty() ? midi.getUnavailableReason() : juce::String());
        else
        {

        for (const auto& name : outputs)
            Console::out ("out\t" + name + "\t" + describeModel (name));

        for (const auto& name : inputs)
            Console::out ("in\t" + name + "\t" + describeModel (name));
        }

        // Nothing on stdout is a true answer for scripts; people are told why.
        if (outputs.isEmpty() && inputs.isEmpty())
        {
            // This note appears in JSON mode too, and the command still ends with exitOk.
            const auto reason = midi.getUnavailableReason();
            Console::err ("No MIDI ports available" + (reason.isEmpty() ? juce::String (".") : ": " + reason + "."));
        }

        return exitOk;
    }

    int runIdentify (const Context& context)
    {
        if (JsonOutput::isWanted (context))
        {
            JsonOutput::printIdentify (context.line.words);
            return exitOk;
        }

        for (const auto& name : context.line.words)
            Console::out (describeModel (name));

        return exitOk;
    }
}
