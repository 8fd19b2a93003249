#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zelmo
{
    /** The keyboard focus for a window that was just mapped (JUCE calls broughtToFront then).
        Under a window manager a window is mapped a moment after JUCE asked X for the focus, which
        X refuses while the window is not yet viewable, and the manager may not give it either (a
        key was typed just before, or another window of ours opened beside it): a keyboard user
        would be left with no window to type into. */
    class FocusOnMap final
    {
    public:
        /** A modal window nothing blocks takes the focus each time it is mapped, for as long as it
            exists; for the program's dialogs and for JUCE's own alerts alike. */
        static void followModal (juce::Component& window);

        /** What followModal does at each mapping. */
        static void takeIfModal (juce::Component& window);

        /** A main window takes it when it is first mapped only: later (a restore, a raise) it is
            the window manager's and the user's to decide. */
        void takeAtFirstMapping (juce::Component& window);

    private:
        static bool take (juce::Component& window);

        bool focused = false;
    };
}
