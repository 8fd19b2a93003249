/*
 * Turns keys on a dialog's controls into button clicks. setDefault and addButtons register this
 * listener on each control through watch; keyPressed then decides by the control the key came to,
 * and returning false leaves the key to JUCE.
 */
#include "DialogKeys.h"

namespace zelmo
{
    DialogKeys::~DialogKeys()
    {
        // A SafePointer turns null when its component is deleted, so controls that went first are
        // skipped.
        for (auto& component : watched)
            if (component != nullptr)
                component->removeKeyListener (this);
    }

    void DialogKeys::watch (juce::Component& component)
    {
        component.addKeyListener (this);
        watched.emplace_back (&component);
    }

    void DialogKeys::setDefault (juce::ComboBox& newList, juce::Button& newDefault)
    {
        list = &newList;
        defaultButton = &newDefault;
        watch (newList);
    }

    void DialogKeys::addButtons (std::initializer_list<juce::Button*> buttons)
    {
        for (auto* button : buttons)
            watch (*button);
    }

    bool DialogKeys::keyPressed (const juce::KeyPress& key, juce::Component* origin)
    {
        // With Shift, Ctrl or another modifier held, the key is not ours.
        if (key.getModifiers().isAnyModifierKeyDown())
            return false;

        if (origin == list.getComponent() && key.isKeyCode (juce::KeyPress::returnKey))
        {
            if (defaultButton != nullptr && defaultButton->isEnabled())
                defaultButton->triggerClick();

            return true;   // never the menu: Return answers the dialog
        }

        if (auto* button = dynamic_cast<juce::Button*> (origin); button != nullptr && key.isKeyCode (juce::KeyPress::spaceKey))
        {
            if (button->isEnabled())
                button->triggerClick();

            // A disabled button swallows Space too, so the key goes no further.
            return true;
        }

        return false;
    }
}
