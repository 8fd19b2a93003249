#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zelmo
{
    /** Right after start (and after a click on the bare window) the window itself holds the key
        focus, so the panel's keys would never reach it: this listener on the window hands over
        the keys that did not come through the panel. */
    class WindowKeyForwarder : private juce::KeyListener
    {
    public:
        WindowKeyForwarder() = default;
        ~WindowKeyForwarder() override;

        /** A key that the window got without the panel seeing it first; true consumes it. */
        std::function<bool (const juce::KeyPress&)> onKey;

        /** Listens to that window (null: to none). */
        void attachTo (juce::Component* window);

        /** The panel saw the key on its way up: the window's listener, next in line, lets it be. */
        void keyPassedPanel() noexcept { passed = true; }

    private:
        juce::Component::SafePointer<juce::Component> window;
        bool passed = false;

        bool keyPressed (const juce::KeyPress&, juce::Component*) override;

        JUCE_DECLARE_NON_COPYABLE (WindowKeyForwarder)
    };
}
