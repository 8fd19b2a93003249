#include "WindowKeyForwarder.h"

namespace zelmo
{
    WindowKeyForwarder::~WindowKeyForwarder()
    {
        attachTo (nullptr);
    }

    void WindowKeyForwarder::attachTo (juce::Component* newWindow)
    {
        if (window == newWindow)
            return;

        if (window != nullptr)
            window->removeKeyListener (this);

        window = newWindow;

        if (window != nullptr)
            window->addKeyListener (this);
    }

    bool WindowKeyForwarder::keyPressed (const juce::KeyPress& key, juce::Component*)
    {
        // A key typed while a widget of the panel had the focus travels up through the panel
        // first, and this listener is next in line. Asking for the focus here would not do:
        // the About box that F1 opened may hold it by now.
        if (std::exchange (passed, false))
            return false;

        return onKey != nullptr && onKey (key);
    }
}
