/*
 * Listens on each attached control, so command keys run before the control's own key handling; the
 * destructor unregisters from controls still alive.
 */
#include "ControlKeys.h"

namespace zelmo
{
    ControlKeys::ControlKeys (std::function<bool (const juce::KeyPress&)> run) : runShortcut (std::move (run)) {}

    ControlKeys::~ControlKeys()
    {
        for (auto& control : controls)
            if (control != nullptr)
                control->removeKeyListener (this);
    }

    void ControlKeys::attachTo (juce::Component& control)
    {
        control.addKeyListener (this);
        controls.emplace_back (&control);
    }
}
