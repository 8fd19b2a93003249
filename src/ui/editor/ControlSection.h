#pragma once

#include "MappableButton.h"

#include <model/ControllerLayout.h>

#include <array>
#include <functional>
#include <memory>

namespace zelmo
{
    /** The controller's hardware on the panel: eight MappableButtons in two rows of four, for
        control ids 1..8 in reading order. Transparent: the panel paints the backdrop. */
    class ControlSection : public juce::Component
    {
    public:
        static constexpr int numRows = 2;
        static constexpr int numColumns = 4;
        static_assert (numRows * numColumns == ControllerLayout::numButtons);
        static constexpr juce::uint32 buttonTextColour = 0xff003636;

        ControlSection();
        ~ControlSection() override;

        /** Every button's text from the session. */
        void showSession (const MappingSession&);

        MappableButton& getButton (int row, int column) const { return *buttons[(size_t) row][(size_t) column]; }

        /** Control id 1..8, in reading order. */
        MappableButton& getButtonById (int id) const
        {
            const auto slot = id - ControllerLayout::firstButtonId;
            return getButton (slot / numColumns, slot % numColumns);
        }

        /** Each button's tooltip and description: which button it is and how to edit it. */
        void explainButtons();

        /** Called with a button when it is clicked. */
        std::function<void (MappableButton&)> onButtonClicked;

        void paint (juce::Graphics&) override;
        void resized() override;

        /** The arrow keys move the key focus between the eight buttons: left and right in reading
            order, up and down between the rows; at an end the focus stays. */
        bool keyPressed (const juce::KeyPress&) override;

    private:
        std::array<std::array<std::unique_ptr<MappableButton>, numColumns>, numRows> buttons;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlSection)
    };
}
