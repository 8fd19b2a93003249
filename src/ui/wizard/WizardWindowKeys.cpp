/*
 * Forwards a window's key presses to the wizard through a listener registered from construction to
 * destruction.
 */
#include "WizardWindowKeys.h"

namespace zelmo::orvex
{
    WizardWindowKeys::WizardWindowKeys (juce::Component& wizardToServe, juce::Component& window)
        : wizard (wizardToServe), windowListened (&window)
    {
        window.addKeyListener (this);
    }

    WizardWindowKeys::~WizardWindowKeys()
    {
        // The SafePointer is null if the window was destroyed first, leaving nothing to unregister
        // from.
        if (windowListened != nullptr)
            windowListened->removeKeyListener (this);
    }

    bool WizardWindowKeys::keyPressed (const juce::KeyPress& key, juce::Component*)
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();

        // Keys typed inside the wizard have already been through its keyPressed.
        if (focused != nullptr && (focused == &wizard || wizard.isParentOf (focused)))
            return false;

        // Also reached when no component has the focus.
        return wizard.keyPressed (key);
    }
}
