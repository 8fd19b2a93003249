/*
 * Turns the result of a command into a tree of juce::var values and prints it through JsonText and
 * Console::out. The print functions build their objects with the chained Fields helper and send
 * optional texts through orNull, so an absent text shows as null while its field stays in place.
 * The order of the set calls is the order of the fields in the output. Nothing is kept from one
 * call to the next.
 */
#include "JsonOutput.h"

#include "Console.h"
#include "JsonText.h"

#include <model/ValueLabels.h>
#include <upgrade/ProductCatalogue.h>

namespace zelmo::cli
{
    namespace
    {
        // Lets an object be built in one expression. The temporary lives until that expression
        // ends, so .object has to be taken within it; the var copied out shares the
        // reference-counted object and outlives the builder.
        struct Fields
        {
            juce::var object = JsonText::makeObject();

            Fields& set (const char* name, const juce::var& value)
            {
                object.getDynamicObject()->setProperty (name, value);
                return *this;
            }
        };

        juce::var describePortName (const juce::String& name)
        {
            const auto productId = orvex::identifyProduct (name);
            return Fields().set ("name", name).set ("productId", productId).set ("model", orvex::getProductName (productId)).object;
        }

        // An empty list of names still gives an array, so it prints as [] and not as null.
        juce::var describePortNames (const juce::StringArray& names)
        {
            juce::Array<juce::var> list;

            for (const auto& name : names)
                list.add (describePortName (name));

            return list;
        }

        juce::var orNull (const juce::String& text)
        {
            return text.isEmpty() ? juce::var() : juce::var (text);
        }

        void print (const juce::var& value)
        {
            Console::out (JsonText::toText (value));
        }
    }

    juce::String JsonOutput::typeName (int statusNibble)
    {
        // These are the upper four bits of a MIDI status byte: 0xB0 gives 11, so "cc". Only
        // note-on, 9, counts as "note"; note-off, 8, falls to "other".
        switch (statusNibble)
        {
            case 9:  return "note";
            case 11: return "cc";
            case 12: return "program";
            default: return "other";
        }
    }

    bool JsonOutput::isWanted (const Context& context)
    {
        return context.line.has (Option::json);
    }

    void JsonOutput::printPorts (const juce::StringArray& outputs, const juce::StringArray& inputs, const juce::String& unavailable)
    {
        print (Fields().set ("outputs", describePortNames (outputs))
                       .set ("inputs", describePortNames (inputs))
                       .set ("unavailable", orNull (unavailable)).object);
    }

    void JsonOutput::printIdentify (const juce::StringArray& names)
    {
        print (describePortNames (names));
    }

    void JsonOutput::printConfiguration (const ConfigMessage& config)
    {
        const auto status = config.getStatusNibble();
        juce::Array<juce::var> buttons;

        // Button ids start at 1, unlike an array index.
        for (int id = 1; id <= 8; ++id)
        {
            const auto number = config.getValue (id);
            const auto label = ValueLabels::getValueLabel (ControlKind::button, number, status).trim();

            // A label of nothing but dashes means no label and becomes null. An empty one does
            // too, since containsOnly is true for an empty string. The trim above matters here, as
            // a padding space would make the test fail.
            buttons.add (Fields().set ("button", id)
                                 .set ("channel", config.getChannel (id))
                                 .set ("number", number)
                                 .set ("label", label.containsOnly ("-") ? juce::var() : juce::var (label)).object);
        }

        const Mode mode ((int) config[ConfigMessage::modeByte]);

        // For the two switch bytes just 0 is told apart: any other value reads as "Toggle" or
        // "Slave".
        print (Fields().set ("bytes", toHexBytes (config.bytes.data(), ConfigMessage::size))
                       .set ("mode", orNull (shortModeName (mode)))
                       .set ("modeName", orNull (modeDisplayName (mode)))
                       .set ("type", typeName (status))
                       .set ("triggerMode", config[ConfigMessage::triggerModeByte] == 0 ? "Trigger" : "Toggle")
                       .set ("deviceStatus", config[ConfigMessage::deviceStatusByte] == 0 ? "Master" : "Slave")
                       .set ("buttons", buttons).object);
    }

    void JsonOutput::printFirmwareList (const juce::ValueTree& firmwares, const juce::String& baseUrl)
    {
        juce::Array<juce::var> list;

        // The url is a plain concatenation with no slash put in between, so baseUrl and the "fw"
        // text must fit together as they are.
        for (const auto& entry : firmwares)
            list.add (Fields().set ("name", entry["name"].toString())
                              .set ("version", entry["version"].toString())
                              .set ("url", baseUrl + entry["fw"].toString()).object);

        print (list);
    }

    void JsonOutput::printFirmwareCheck (const juce::File& file, int productId, bool fits, juce::int64 size, int blocks,
                                         const juce::String& error, const juce::String& reason)
    {
        // A negative size stands for unknown and prints as null, while 0 is a real size and stays
        // a number. For blocks, 0 is already null.
        print (Fields().set ("file", file.getFullPathName())
                       .set ("productId", productId)
                       .set ("model", orvex::getProductName (productId))
                       .set ("fits", fits)
                       .set ("size", size >= 0 ? juce::var (size) : juce::var())
                       .set ("blocks", blocks > 0 ? juce::var (blocks) : juce::var())
                       .set ("error", orNull (error))
                       .set ("reason", orNull (reason)).object);
    }
}
