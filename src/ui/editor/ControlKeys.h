#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace zelmo
{
    /** The command keys on every control of the panel: a listener on each, so a command's key
        comes before a focused button takes Return. */
    class ControlKeys : private juce::KeyListener
    {
    public:
        /** A key typed on one of the controls; true when it was a command's. */
        explicit ControlKeys (std::function<bool (const juce::KeyPress&)> runShortcut);
        ~ControlKeys() override;

        void attachTo (juce::Component& control);

    private:
        std::function<bool (const juce::KeyPress&)> runShortcut;
        std::vector<juce::Component::SafePointer<juce::Component>> controls;

        bool keyPressed (const juce::KeyPress& key, juce::Component*) override { return runShortcut (key); }

        JUCE_DECLARE_NON_COPYABLE (ControlKeys)
    };
}
