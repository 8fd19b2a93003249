#pragma once

#include <juce_graphics/juce_graphics.h>

namespace zelmo
{
    /** Where the demo puts its two windows on the main screen's free area: the "Simulated
        V-Larno" window and the editor side by side where they fit, else one above the other,
        else the simulated window in its compact form (the state and the foot switches) above
        the editor, so that the switches are never under it. Sizes are the windows' content;
        each window gets room for a window manager's title bar above it. */
    struct DemoLayout
    {
        juce::Rectangle<int> device, editor;   // the contents' bounds
        bool compact = false;

        static constexpr int gap = 10, titleBarRoom = 32;

        static DemoLayout arrange (juce::Rectangle<int> area, juce::Point<int> deviceSize,
                                   juce::Point<int> compactDeviceSize, juce::Point<int> editorSize);
    };
}
