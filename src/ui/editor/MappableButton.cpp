/*
 * Labels a panel button with the message its control sends and draws a translucent glow over it
 * while lit. refreshLabel pulls the status, channel and value from the session and lets the static
 * getLabelText format them, so the text changes when refreshLabel is called, not when the session
 * changes.
 */
#include "MappableButton.h"

#include <core/MappingSession.h>
#include <model/ValueLabels.h>

namespace zelmo
{
    MappableButton::MappableButton (int id) : controlId (id) {}

    MappableButton::~MappableButton() = default;

    bool MappableButton::keyPressed (const juce::KeyPress& key)
    {
        if (key == juce::KeyPress::spaceKey && isEnabled())
        {
            // triggerClick posts the click, so the button's handlers run later from the message
            // loop and not inside this key callback.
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
            // For status 14 the channel is shown and the value is ignored.
            case 14: return "PB." + juce::String (channel);
            default: return {};
        }
    }

    void MappableButton::refreshLabel (const MappingSession& session)
    {
        setButtonText (getLabelText (session.getStatusNibble(), session.getChannel (controlId), session.getValue (controlId)));
    }

    void MappableButton::setLit (bool shouldBeLit)
    {
        // Repeated calls with the same state cost no repaint.
        if (lit == shouldBeLit)
            return;

        lit = shouldBeLit;
        repaint();
    }

    void MappableButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
    {
        juce::TextButton::paintButton (g, highlighted, down);

        // Over the face, translucent: the text stays readable through it.
        if (lit)
        {
            const auto area = getLocalBounds().toFloat().reduced (1.5f);
            g.setColour (juce::Colour (litColour));
            g.fillRoundedRectangle (area, 4.0f);
            // The fill keeps the colour's alpha of 0xb0, about 69 percent; the outline is made
            // opaque.
            g.setColour (juce::Colour (litColour).withAlpha (1.0f));
            g.drawRoundedRectangle (area, 4.0f, 2.0f);
        }
    }
}
