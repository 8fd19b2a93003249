#include "FocusOnMap.h"

namespace zelmo
{
    namespace
    {
        /** Watches a window it does not own, and goes with it. */
        class ModalFocusFollower final : private juce::ComponentListener
        {
        public:
            explicit ModalFocusFollower (juce::Component& window) { window.addComponentListener (this); }

        private:
            void componentBroughtToFront (juce::Component& window) override { FocusOnMap::takeIfModal (window); }

            void componentBeingDeleted (juce::Component& window) override
            {
                window.removeComponentListener (this);
                delete this;
            }
        };
    }

    void FocusOnMap::followModal (juce::Component& window)
    {
        new ModalFocusFollower (window);
    }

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
