/*
 * Prints the MIDI ports and the product models their names stand for, as tab-separated lines or as
 * JSON. Each command chooses the format first, and both plain forms get the model from
 * describeModel. Having no ports still ends with exitOk, with the explanation on Console::err.
 */
#include "Commands.h"
#include "Console.h"
#include "JsonOutput.h"
#include "OutsideText.h"

#include <midi/MidiService.h>
#include <midi/PortChoice.h>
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

        /** "<direction> name product model identifier", and what tells the unit apart when
            other ports share its name. */
        void printPorts (const char* direction, const juce::Array<MidiPortInfo>& ports)
        {
            for (const auto& port : ports)
            {
                const auto shared = PortChoice::labelFor (port, ports) != port.name;
                // Name, identifier and unit text are escaped, so a tab inside one cannot shift the
                // columns. describeModel gets the name unescaped, because recognition has to see
                // the name as the system gives it. The unit text is a sixth column, added only for
                // a shared name.
                Console::out (juce::String (direction) + "\t" + OutsideText::forDisplay (port.name) + "\t" + describeModel (port.name)
                              + "\t" + OutsideText::forDisplay (port.identifier)
                              + (shared ? "\t" + OutsideText::forDisplay (port.describeUnit()) : juce::String()));
            }
        }
    }

    int runPorts (const Context& context)
    {
        auto& midi = MidiService::get();
        const auto outputs = midi.getOutputPorts();
        const auto inputs = midi.getInputPorts();

        if (JsonOutput::isWanted (context))
        {
            // The reason is passed on only when both lists are empty; with a port in either one
            // the text is empty.
            JsonOutput::printPorts (outputs, inputs, outputs.isEmpty() && inputs.isEmpty() ? midi.getUnavailableReason() : juce::String());
        }
        else
        {
            printPorts ("out", outputs);
            printPorts ("in", inputs);
        }

        // Nothing on stdout is a true answer for scripts; people are told why.
        if (outputs.isEmpty() && inputs.isEmpty())
        {
            const auto reason = midi.getUnavailableReason();
            // Printed in JSON mode too. Without a reason the text is "No MIDI ports available.";
            // otherwise the reason follows a colon.
            Console::err ("No MIDI ports available" + (reason.isEmpty() ? juce::String (".") : ": " + reason + "."));
        }

        return exitOk;
    }

    // Works on the names typed, without asking the MIDI service, so the ports need not be
    // connected. Plain output has one line per name in the order given, which is how a caller
    // pairs them, since the name itself is not repeated.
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
