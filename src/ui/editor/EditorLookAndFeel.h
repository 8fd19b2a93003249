#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zelmo
{
    /** The program's look: JUCE's default look with a visible ring around the control that holds
        the key focus (JUCE's own draws none for buttons and combo boxes), and a progress bar
        whose percentage stays readable over the filled and the empty part alike (JUCE's draws
        one grey over both, 2.2:1 on the wizard's sky blue). The app makes it the default look. */
    class EditorLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        /** Dark blue outside, white inside: at least 3:1 against the grey panel on one side and
            against a dark or a light control on the other. */
        static constexpr juce::uint32 focusRingColour = 0xff0b57d0;
        static constexpr juce::uint32 focusRingInnerColour = 0xffffffff;

        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

        void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                           int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;

        /** The percentage in black or white, whichever reads better on each part of the bar. */
        void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height, double progress,
                              const juce::String& textToShow) override;

        /** JUCE's alert, which takes the keyboard focus once it is mapped (see FocusOnMap). */
        juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message, const juce::String& button1,
                                              const juce::String& button2, const juce::String& button3, juce::MessageBoxIconType,
                                              int numButtons, juce::Component* associatedComponent) override;

        static void drawFocusRing (juce::Graphics&, juce::Rectangle<int> bounds);

        /** The panel's grey fields: behind the eight buttons and behind the selectors. */
        static void drawPanelBackdrop (juce::Graphics&, float width, float height);

        /** "About.." beside the mouse, over the logo. */
        static void drawAboutTip (juce::Graphics&, juce::Point<float> mouse);

        /** Black or white, whichever has the higher contrast ratio on the (opaque) background. */
        static juce::Colour readableTextOn (juce::Colour background);

        /** The WCAG contrast ratio of two opaque colours, 1 to 21. */
        static double contrastRatio (juce::Colour a, juce::Colour b);
    };
}
