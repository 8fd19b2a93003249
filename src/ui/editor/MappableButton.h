#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zelmo
{
    class MappingSession;

    /** One of the controller's eight buttons on the panel, standing for control id 1..8. Its text
        shows what the control sends in the session's current mode. Only the panel changes its
        toggle (selected) state. */
    class MappableButton : public juce::TextButton
    {
    public:
        explicit MappableButton (int controlId);
        ~MappableButton() override;

        /** Space presses a focused button, as Return does. */
        bool keyPressed (const juce::KeyPress&) override;

        /** The text for an assignment: a note name for status 9, CC23 for 11, PC.5 for 12, PB.1 (the
            channel) for 14, empty for any other status. */
        static juce::String getLabelText (int statusNibble, int channel, int value);

        /** Sets the button text from what the session holds for this control. */
        void refreshLabel (const MappingSession&);

        int getControlId() const noexcept { return controlId; }

        /** Lit while the controller sends this button's message (the panel's Test). */
        void setLit (bool);
        bool isLit() const noexcept { return lit; }

        static constexpr juce::uint32 litColour = 0xb032d07a;

        void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    private:
        const int controlId;
        bool lit = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MappableButton)
    };
}
