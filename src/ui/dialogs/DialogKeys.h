#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace zelmo
{
    /** The keys of a dialog's controls as a keyboard user expects them: Space presses a focused
        button (JUCE's buttons take only Return), and Return in the list presses the dialog's
        default button (a JUCE combo box opens its menu on Return; the arrows still move in it).
        Declare it after the controls it serves. */
    class DialogKeys final : private juce::KeyListener
    {
    public:
        DialogKeys() = default;
        ~DialogKeys() override;

        /** Return in this list presses the default button, when that is enabled. */
        void setDefault (juce::ComboBox& list, juce::Button& defaultButton);

        /** Space presses these buttons while they hold the focus. */
        void addButtons (std::initializer_list<juce::Button*>);

    private:
        std::vector<juce::Component::SafePointer<juce::Component>> watched;
        juce::Component::SafePointer<juce::ComboBox> list;
        juce::Component::SafePointer<juce::Button> defaultButton;

        void watch (juce::Component&);
        bool keyPressed (const juce::KeyPress&, juce::Component* origin) override;

        JUCE_DECLARE_NON_COPYABLE (DialogKeys)
    };
}
