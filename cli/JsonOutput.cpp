/*
 * Builds a juce::var tree for each kind of result and prints it through one function, which turns
 * the tree into text with JsonText. Fields gathers an object's fields in the order they are set,
 * and that order is the order in the output. A value that is not there shows in one of two ways:
 * as null, or, for some details of a port, by leaving the field out. The object for a
 * configuration is built in one place and serves the configuration, history and backup forms
 * alike.
 */
#include "JsonOutput.h"

#include "Console.h"
#include "JsonText.h"
#include "OutsideText.h"

#include <model/ValueLabels.h>
#include <upgrade/InstalledFirmware.h>
#include <upgrade/ProductCatalogue.h>

namespace zelmo::cli
{
    namespace
    {
        // Chains set() calls into one JSON object, taken out at the end through the object member.
        // The var holds a counted reference, so a copied Fields still fills the same underlying
        // object rather than a second one.
        struct Fields
        {
            juce::var object = JsonText::makeObject();

            Fields& set (const char* name, const juce::var& value)
            {
                // The pointer is not checked: it is there as long as the var holds an object,
                // which both the default initialiser and describePortName() give it.
                object.getDynamicObject()->setProperty (name, value);
                return *this;
            }
        };

        juce::var describePortName (const juce::String& name)
        {
            // The product is worked out from the name alone, so identify can describe names that
            // belong to no connected port.
            const auto productId = orvex::identifyProduct (name);
            Fields fields;
            fields.set ("name", name);

            // A name that is not UTF-8 shows with U+FFFD; its bytes, to give it back as it is.
            if (! OutsideText::isValidUnicode (name))
                fields.set ("nameBytes", OutsideText::hexBytes (name));

            return fields.set ("productId", productId).set ("model", orvex::getProductName (productId)).object;
        }

        juce::var describePorts (const juce::Array<MidiPortInfo>& ports)
        {
            juce::Array<juce::var> list;

            for (const auto& port : ports)
            {
                // Wraps the object describePortName() returned instead of making a new one, so
                // "id" and the fields below are appended after "name", "productId" and "model".
                auto fields = Fields { describePortName (port.name) }.set ("id", port.identifier);

                // Card 0 is a real card and is printed; only a negative number leaves the field
                // out.
                if (port.card >= 0)
                    fields.set ("card", port.card);

                if (port.usbPath.isNotEmpty())
                    fields.set ("usbPath", port.usbPath);

                if (port.serial.isNotEmpty())
                    fields.set ("serial", port.serial);

                // What this computer installed, not what the unit says: it cannot be read back.
                if (const auto installed = orvex::InstalledFirmware::find (orvex::identifyProduct (port.name), port.name))
                    fields.set ("lastInstalled", Fields().set ("firmware", installed->firmware)
                                                         .set ("source", installed->fromServer ? "server" : "file")
                                                         .set ("installed", installed->when.toISO8601 (true))
                                                         .set ("text", installed->describe()).object);

                list.add (fields.object);
            }

            return list;
        }

        juce::var describePortNames (const juce::StringArray& names)
        {
            juce::Array<juce::var> list;

            for (const auto& name : names)
                list.add (describePortName (name));

            return list;
        }

        // Empty text becomes a void var, which JsonText writes as null, so a reader can tell
        // "nothing to report" from a text.
        juce::var orNull (const juce::String& text)
        {
            return text.isEmpty() ? juce::var() : juce::var (text);
        }

        void print (const juce::var& value)
        {
            Console::out (JsonText::toText (value));
        }
    }

    // Falls back to "other" for a status nibble that maps to no message type, so the field always
    // has a text.
    juce::String JsonOutput::typeName (int statusNibble)
    {
        const auto type = messageTypeForStatus (statusNibble);
        return type == MessageType::none ? juce::String ("other") : messageTypeName (type);
    }

    bool JsonOutput::isWanted (const Context& context)
    {
        return context.line.has (Option::json);
    }

    void JsonOutput::printPorts (const juce::Array<MidiPortInfo>& outputs, const juce::Array<MidiPortInfo>& inputs,
                                 const juce::String& unavailable)
    {
        print (Fields().set ("outputs", describePorts (outputs))
                       .set ("inputs", describePorts (inputs))
                       .set ("unavailable", orNull (unavailable)).object);
    }

    void JsonOutput::printIdentify (const juce::StringArray& names)
    {
        print (describePortNames (names));
    }

    namespace
    {
        juce::var configurationObject (const ConfigMessage& config)
        {
            const auto status = config.getStatusNibble();
            juce::Array<juce::var> buttons;

            // Both ends are button ids, hence the <=: the last button is part of the list.
            for (int id = ControllerLayout::firstButtonId; id <= ControllerLayout::lastButtonId; ++id)
            {
                const auto number = config.getValue (id);
                // The label depends on the status nibble as well as the number, since one number
                // is labelled according to the message type. Trimming comes first so that padding
                // cannot hide a dashes-only label from the test below.
                const auto label = ValueLabels::getValueLabel (ControlKind::button, number, status).trim();

                // A label made only of dashes is a placeholder and becomes null: "---" gives null,
                // while "C-1" stays. An empty label also passes containsOnly() and becomes null.
                buttons.add (Fields().set ("button", id)
                                     .set ("channel", config.getChannel (id))
                                     .set ("number", number)
                                     .set ("label", label.containsOnly ("-") ? juce::var() : juce::var (label)).object);
            }

            const Mode mode ((int) config[ConfigMessage::modeByte]);

            // For triggerMode and deviceStatus zero selects the first name and every other byte
            // value the second, so a byte of 5 still reads as "Toggle" or "Slave". Modes without a
            // name give null.
            return Fields().set ("bytes", toHexBytes (config.bytes.data(), ConfigMessage::size))
                           .set ("mode", orNull (shortModeName (mode)))
                           .set ("modeName", orNull (modeDisplayName (mode)))
                           .set ("type", JsonOutput::typeName (status))
                           .set ("triggerMode", config[ConfigMessage::triggerModeByte] == 0 ? "Trigger" : "Toggle")
                           .set ("deviceStatus", config[ConfigMessage::deviceStatusByte] == 0 ? "Master" : "Slave")
                           .set ("buttons", buttons).object;
        }
    }

    void JsonOutput::printConfiguration (const ConfigMessage& config)
    {
        print (configurationObject (config));
    }

    void JsonOutput::printHistory (const SendHistory& history)
    {
        juce::Array<juce::var> revisions;

        for (const auto& revision : history.getRevisions())
        {
            auto object = configurationObject (revision.message);

            // These fields are added to the finished configuration object, so in the text they
            // come after "buttons". The object was made just above for this revision alone, so
            // adding to it touches no other entry.
            if (auto* fields = object.getDynamicObject())
            {
                fields->setProperty ("time", revision.time.toISO8601 (true));
                fields->setProperty ("port", revision.portName);
                fields->setProperty ("unit", orNull (revision.unit));
                fields->setProperty ("description", SendHistory::describe (revision, juce::Time::getCurrentTime()));
            }

            revisions.add (object);
        }

        print (revisions);
    }

    // The modes keep the order of perMode and carry no index of their own; the caller has to pass
    // them in mode order.
    void JsonOutput::printBackup (const std::vector<ConfigMessage>& perMode, Mode current)
    {
        juce::Array<juce::var> modes;

        for (const auto& message : perMode)
            modes.add (configurationObject (message));

        print (Fields().set ("current", shortModeName (current)).set ("modes", modes).object);
    }

    void JsonOutput::printFirmwareList (const juce::ValueTree& firmwares, const juce::String& baseUrl)
    {
        juce::Array<juce::var> list;

        // The address is baseUrl and the "fw" property joined with nothing between them, so any
        // slash needed has to be in one of the two.
        for (const auto& entry : firmwares)
            list.add (Fields().set ("name", entry["name"].toString())
                              .set ("version", entry["version"].toString())
                              .set ("url", baseUrl + entry["fw"].toString()).object);

        print (list);
    }

    // Size and blocks use different limits for "unknown": a size of 0 is printed as 0 and only a
    // negative one becomes null, while a block count of 0 already becomes null.
    void JsonOutput::printFirmwareCheck (const juce::File& file, int productId, bool fits, juce::int64 size, int blocks,
                                         const juce::String& error, const juce::String& reason)
    {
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
