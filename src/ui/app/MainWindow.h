#pragma once

#include "MainApp.h"

#include <dialogs/FocusOnMap.h>

namespace zelmo
{
    /** The main window: native title bar, minimise and close only, a fixed 864 × 438 client area. */
    class MainApp::MainWindow : public juce::DocumentWindow
    {
    public:
        explicit MainWindow (const juce::String& title);

        void closeButtonPressed() override;
        bool keyPressed (const juce::KeyPress&) override;
        void broughtToFront() override { focusOnMap.takeAtFirstMapping (*this); }

    private:
        FocusOnMap focusOnMap;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };
}
