#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zelmo
{
    /** The text button class of the panel's command buttons; the panel recognises them by this type. */
    class CommandButton : public juce::TextButton
    {
    public:
        CommandButton();
        ~CommandButton() override;

        /** Space presses a focused button, as Return does. */
        bool keyPressed (const juce::KeyPress&) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CommandButton)
    };
}
