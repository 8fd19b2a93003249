/*
 * Turns a Space press on an enabled button into a click and leaves other keys to the text button.
 */
#include "CommandButton.h"

namespace zelmo
{
    CommandButton::CommandButton() = default;

    CommandButton::~CommandButton() = default;

    bool CommandButton::keyPressed (const juce::KeyPress& key)
    {
        if (key == juce::KeyPress::spaceKey && isEnabled())
        {
            triggerClick();
            return true;
        }

        return juce::TextButton::keyPressed (key);
    }
}
