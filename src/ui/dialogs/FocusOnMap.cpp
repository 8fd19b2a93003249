#include "FocusOnMap.h"

namespace zelmo
{
    void FocusOnMap::takeIfModal (juce::Component& window)
    {
        if (window.isCurrentlyModal (false))
            take (window);
    }

    void FocusOnMap::takeAtFirstMapping (juce::Component& window)
    {
        // JUCE also calls it before the window is viewable, when X refuses the focus: the first
        // call that finds the window focused ends it.
        if (! focused)
            focused = take (window);
    }

    bool FocusOnMap::take (juce::Component& window)
    {
        auto* peer = window.getPeer();

        if (peer == nullptr || window.isCurrentlyBlockedByAnotherModalComponent())
            return false;

        if (! peer->isFocused())
            peer->grabFocus();

        return peer->isFocused();
    }
}
