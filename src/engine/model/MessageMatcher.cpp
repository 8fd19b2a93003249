#include "MessageMatcher.h"

#include "ValueLabels.h"

namespace zelmo
{
    namespace
    {
        constexpr int noteStatus = statusNibbleOf (MessageType::note);
        constexpr int controllerStatus = statusNibbleOf (MessageType::cc);
        constexpr int programStatus = statusNibbleOf (MessageType::program);

        // Needs the UTF-8 wrapper because juce::String expects plain ASCII from an ordinary char
        // pointer.
        const juce::String dot (juce::CharPointer_UTF8 (" \xc2\xb7 "));

        /** The label table's name of a number, empty where the table has none ("--", "---"). */
        juce::String labelFor (int number, int statusNibble)
        {
            // Trimming removes the padding of one-letter note names, so 60 gives "C(4)". Dashes
            // mark a number without a name, so CC 20 is shown as the bare number.
            const auto label = ValueLabels::getValueLabel (ControlKind::button, number, statusNibble).trim();
            return label.containsOnly ("-") ? juce::String() : label;
        }

        juce::String withLabel (const juce::String& kind, int number, int statusNibble)
        {
            const auto label = labelFor (number, statusNibble);
            return kind + " " + juce::String (number) + (label.isEmpty() ? juce::String() : " " + label);
        }
    }

    MessageMatcher::Match MessageMatcher::match (const ConfigMessage& config, const juce::MidiMessage& message)
    {
        Match result;

        if (message.isNoteOnOrOff())
        {
            result.statusNibble = noteStatus;
            result.value = message.isNoteOn() ? (int) message.getVelocity() : 0;   // a note on at velocity 0 is a note off
            result.light = result.value > 0 ? Light::on : Light::off;
            result.number = message.getNoteNumber();
        }
        else if (message.isController())
        {
            result.statusNibble = controllerStatus;
            result.number = message.getControllerNumber();
            result.value = message.getControllerValue();
            result.light = result.value > 0 ? Light::on : Light::off;
        }
        else if (message.isProgramChange())
        {
            result.statusNibble = programStatus;
            result.number = message.getProgramChangeNumber();
            result.light = Light::flash;
        }
        else
        {
            return result;
        }

        result.channel = message.getChannel();

        // All eight buttons share the message type; each has its own channel and number.
        if (config.getStatusNibble() == result.statusNibble)
            for (int id = ControllerLayout::firstButtonId; id <= ControllerLayout::lastButtonId; ++id)
                if (config.getChannel (id) == result.channel && config.getValue (id) == result.number)
                    result.buttons.add (id);

        if (! result.isMatched())
            result.light = Light::none;

        return result;
    }

    // The type tests run from the button messages to the rarer ones; whatever is left falls
    // through to JUCE's own description.
    juce::String MessageMatcher::describeMessage (const juce::MidiMessage& message)
    {
        const auto channel = dot + "ch " + juce::String (message.getChannel());

        if (message.isNoteOnOrOff())
        {
            const auto velocity = message.isNoteOn() ? (int) message.getVelocity() : 0;
            return withLabel ("Note", message.getNoteNumber(), noteStatus) + channel + dot
                 + (velocity > 0 ? juce::String (velocity) : juce::String ("off"));
        }

        if (message.isController())
            return withLabel ("CC", message.getControllerNumber(), controllerStatus) + channel + dot
                 + juce::String (message.getControllerValue());

        if (message.isProgramChange())
            return withLabel ("Program", message.getProgramChangeNumber(), programStatus) + channel;

        if (message.isPitchWheel())
            return "Pitch bend" + channel + dot + juce::String (message.getPitchWheelValue());

        if (message.isChannelPressure())
            return "Channel pressure" + channel + dot + juce::String (message.getChannelPressureValue());

        if (message.isAftertouch())
            return "Aftertouch " + juce::String (message.getNoteNumber()) + channel + dot + juce::String (message.getAfterTouchValue());

        // System exclusive messages have no channel, so that part is left out. The size counts the
        // F0 and F7 bytes too.
        if (message.isSysEx())
            return "System exclusive, " + juce::String (message.getRawDataSize()) + " bytes";

        return message.getDescription();
    }

    juce::String MessageMatcher::describeButtons (const Match& match)
    {
        if (! match.isMatched())
            return {};

        juce::StringArray ids;

        for (auto id : match.buttons)
            ids.add (juce::String (id));

        // More than one id appears when several buttons share the same channel and number.
        return (match.buttons.size() == 1 ? "Button " : "Buttons ") + ids.joinIntoString (", ");
    }

    juce::String MessageMatcher::describe (const Match& match, const juce::MidiMessage& message)
    {
        if (! match.isMatched())
            return "not from this mapping: " + describeMessage (message);

        return describeButtons (match) + dot + describeMessage (message);
    }

    bool MessageMatcher::isRealTime (const juce::MidiMessage& message)
    {
        // The length test keeps out meta events, which also start with 0xFF but are longer.
        return message.getRawDataSize() == 1 && message.getRawData()[0] >= 0xF8;
    }
}
