#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zelmo::orvex
{
    /** The keys typed into the wizard's window while nothing inside the wizard has the focus,
        passed on to the wizard: a modal dialog takes the keyboard focus itself, so such keys
        reach the window, not the wizard. */
    class WizardWindowKeys final : private juce::KeyListener
    {
    public:
        WizardWindowKeys (juce::Component& wizard, juce::Component& window);
        ~WizardWindowKeys() override;

        bool isOn (const juce::Component& window) const noexcept { return windowListened == &window; }

    private:
        juce::Component& wizard;
        juce::Component::SafePointer<juce::Component> windowListened;

        bool keyPressed (const juce::KeyPress&, juce::Component*) override;

        JUCE_DECLARE_NON_COPYABLE (WizardWindowKeys)
    };
}
