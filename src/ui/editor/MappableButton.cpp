#include "MappableButton.h"

#include <core/MappingSession.h>
#include <model/ValueLabels.h>

MappableButton::MappableButton (int id) : controlId (id) {}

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

juce::String MappableButton::getLabelText (int statusNibble, int channel, int value)
{
    switch (statusNibble)
    {
        case 9:  return ValueLabels::getValueLabel (ControlKind::button, value, statusNibble);
        case 11: return "CC" + juce::String (value);
        case 12: return "PC." + juce::String (value);
        case 14: return "PB." + juce::String (channel);
        default: return {};
    }
}

void MappableButton::refreshLabel (const MappingSession& session)
{
    setButtonText (getLabelText (session.getStatusNibble(), session.getChannel (controlId), session.getValue (controlId)));
}
