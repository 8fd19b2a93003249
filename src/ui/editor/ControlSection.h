#pragma once

#include "MappableButton.h"

#include <array>
#include <memory>

/** The controller's hardware on the panel: eight MappableButtons in two rows of four,
    bound to the current mapping. Transparent: the panel paints the backdrop. */
class ControlSection : public juce::Component,
                       public juce::Button::Listener
{
public:
    static constexpr int numRows = 2;
    static constexpr int numColumns = 4;
    static constexpr juce::uint32 buttonTextColour = 0xff003636;

    ControlSection();
    ~ControlSection() override;

    /** Binds button n (row-major, from 1) to control id n of Veltro's current mapping. */
    void bindButtonsToMapping();

    MappableButton& getButton (int row, int column) const { return *buttons[(size_t) row][(size_t) column]; }

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The arrow keys move the key focus between the eight buttons: left and right in reading
        order, up and down between the rows; at an end the focus stays. */
    bool keyPressed (const juce::KeyPress&) override;
    void buttonClicked (juce::Button*) override;

private:
    std::array<std::array<std::unique_ptr<MappableButton>, numColumns>, numRows> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlSection)
};
