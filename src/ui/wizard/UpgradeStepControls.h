#pragma once

#include <upgrade/UpgradeSession.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace zelmo::orvex
{
    /** The wizard's five steps on its face: each step's header and button in a strip under the
        progress bar, its row label and instruction in the rows below. They are the wizard's own
        children, so that its layout and its keyboard round stay as one. */
    class UpgradeStepControls
    {
    public:
        static constexpr int numSteps = UpgradeSession::numSteps;

        UpgradeStepControls (bool useServer, std::function<void (int step)> onStepClicked);

        /** Adds each step's header, button, row label and instruction to the wizard, in that order. */
        void addTo (juce::Component& wizard);

        /** The image step's button and instruction, from the server or from a file. */
        void showImageStep (bool useServer);

        /** Enables the buttons of the steps the session allows now. */
        void enableAllowed (const UpgradeSession&);

        /** The highest enabled step button: the one a user presses next; null if none. */
        juce::TextButton* getLastEnabledButton();

        /** The strip at top, the rows under it with the note (its header and text) after step
            1's, and fromFile at the end of the image step's row. */
        void layOut (int width, int top, juce::Label& noteHeader, juce::Label& note, juce::Button& fromFile);

        juce::TextButton& getButton (int step) { return buttons[(size_t) step]; }
        juce::Label& getHeaderLabel (int step) { return headerLabels[(size_t) step]; }
        juce::Label& getRowLabel (int step) { return rowLabels[(size_t) step]; }
        juce::Label& getTextLabel (int step) { return textLabels[(size_t) step]; }

    private:
        std::array<juce::Label, numSteps> headerLabels, rowLabels, textLabels;
        std::array<juce::TextButton, numSteps> buttons;

        JUCE_DECLARE_NON_COPYABLE (UpgradeStepControls)
    };
}
