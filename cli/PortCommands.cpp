#include "Commands.h"
#include "Console.h"

#include <midi/MidiService.h>
#include <upgrader/ProductCatalogue.h>

namespace cli
{
    namespace
    {
        juce::String describeModel (const juce::String& portName)
        {
            const auto productId = orvex::identifyProduct (portName);
            return juce::String (productId) + "\t" + orvex::getProductName (productId);
        }
    }

    int runPorts (const Context&)
    {
        auto& midi = MidiService::get();

        for (const auto& name : midi.getOutputNames())
            Console::out ("out\t" + name + "\t" + describeModel (name));

        for (const auto& name : midi.getInputNames())
            Console::out ("in\t" + name + "\t" + describeModel (name));

        return exitOk;
    }

    int runIdentify (const Context& context)
    {
        for (const auto& name : context.line.words)
            Console::out (describeModel (name));

        return exitOk;
    }
}
