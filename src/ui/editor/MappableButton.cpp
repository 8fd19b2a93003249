#include "MappableButton.h"

#include <model/ConfigMessage.h>
#include <model/ModelIds.h>
#include <model/ValueLabels.h>

MappableButton::MappableButton (const juce::String& name) : juce::TextButton (name) {}

MappableButton::~MappableButton() = default;

bool MappableButton::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::spaceKey && isEnabled())
    {
        triggerClick();
        return true;
    }

    return juce::TextButton::keyPressed (key);
}

juce::String MappableButton::getLabelText()
{
    const auto slot = slotForControlId (controlId);

    // A control outside 1..8 owns no liveConfig bytes: reading byte 6 + slot would be a header byte.
    if (slot < 0)
        return {};

    const auto type = (int) liveConfig[ConfigMessage::statusByte];
    const auto channel = liveConfig.getChannel (controlId);
    const auto value = liveConfig.getValue (controlId);

    switch (type)
    {
        case 9:  return ValueLabels::getValueLabel (ControlKind::button, value, type);
        case 11: return "CC" + juce::String (value);
        case 12: return "PC." + juce::String (value);
        case 14: return "PB." + juce::String (channel);
        default: return {};
    }
}

void MappableButton::refreshLabel()
{
    setButtonText (getLabelText());
}

void MappableButton::bindToControl (juce::ValueTree control)
{
    controlId = (int) control[ModelIds::id];
    bound = control.isValid();

    // Writing these Values writes the mapping; the text is never read back from them.
    typeLink.referTo (control.getPropertyAsValue (ModelIds::type, nullptr, false));
    channelLink.referTo (control.getPropertyAsValue (ModelIds::chan, nullptr, false));
    valueLink.referTo (control.getPropertyAsValue (ModelIds::value, nullptr, false));

    refreshLabel();
}

void MappableButton::setChannel (int channel)
{
    liveConfig.setChannel (controlId, channel);

    if (bound)
        channelLink = channel;

    refreshLabel();
}

void MappableButton::setValue (int value)
{
    liveConfig.setValue (controlId, value);

    if (bound)
        valueLink = value;

    refreshLabel();
}

int MappableButton::getAssignedChannel() const
{
    if (slotForControlId (controlId) >= 0)
        return liveConfig.getChannel (controlId);

    const auto chan = channelLink.getValue();
    return chan.isVoid() ? 1 : (int) chan;
}

int MappableButton::getAssignedValue() const
{
    if (slotForControlId (controlId) >= 0)
        return liveConfig.getValue (controlId);

    return (int) valueLink.getValue();
}
