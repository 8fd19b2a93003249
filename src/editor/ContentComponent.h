#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The whole client area of the main window: the V-Larno editor panel. */
class ContentComponent : public juce::Component
{
public:
    ContentComponent();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContentComponent)
};
