/*
 * Holds the grid of controller buttons, numbered from 1 row by row. A click is handed to
 * onButtonClicked, and the owner decides what selecting means; showSession has the buttons refresh
 * their labels from the session. Arrow keys move the focus within the grid, using the same
 * row-by-row order as the numbering.
 */
#include "ControlSection.h"

namespace zelmo
{
    ControlSection::ControlSection()
    {
        setName ("ControlSection");
        int id = 1;

        for (auto& row : buttons)
        {
            for (auto& button : row)
            {
                button = std::make_unique<MappableButton> (id++);
                addAndMakeVisible (*button);
                // The callback belongs to the button it refers to, so the reference lives as long
                // as the callback. onButtonClicked is looked up at click time and may be set after
                // construction, or not at all.
                button->onClick = [this, &mappable = *button]
                {
                    if (onButtonClicked != nullptr)
                        onButtonClicked (mappable);
                };
                // Both fills are translucent, about 14% opaque when off and 44% when on, so the
                // backdrop shows through.
                button->setColour (juce::TextButton::buttonColourId, juce::Colour (0x24202020));
                button->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0x706655a8));
                // Dark teal, the hue of the design's light cyan (0xffd0ffff, 2.0:1 on the grey): at
                // least 4.5:1 on the button in every state, selected (0xffffffff before) included.
                button->setColour (juce::TextButton::textColourOffId, juce::Colour (buttonTextColour));
                button->setColour (juce::TextButton::textColourOnId, juce::Colour (buttonTextColour));
                button->setAlpha (1.0f);
            }
        }
    }

    ControlSection::~ControlSection()
    {
        for (auto& row : buttons)
            for (auto& button : row)
                button.reset();
    }

    void ControlSection::explainButtons()
    {
        // The tooltip is also what a screen reader says about the button.
        for (auto& row : buttons)
        {
            for (auto& button : row)
            {
                // The title is set first because the text below starts with it, as in "Button 3 of
                // the controller".
                button->setTitle ("Button " + juce::String (button->getControlId()));
                const auto text = button->getTitle() + " of the controller: select it, then set its channel and value below";
                button->setTooltip (text);
                button->setDescription (text);
            }
        }
    }

    void ControlSection::showSession (const MappingSession& session)
    {
        for (auto& row : buttons)
            for (auto& button : row)
                button->refreshLabel (session);
    }

    // Paints nothing, so the panel's backdrop stays visible between the buttons.
    void ControlSection::paint (juce::Graphics&) {}

    void ControlSection::resized()
    {
        constexpr float rowBase[numRows] { 40.0f, 140.0f };
        constexpr float size = 58.8f;

        for (int row = 0; row < numRows; ++row)
        {
            for (int column = 0; column < numColumns; ++column)
            {
                // Positions are fixed and do not follow the component's size. Row 1, column 1 goes
                // to x = 140 + 170 = 310 and y = 28 + 140 = 168, and the size is cut to 58 pixels.
                const auto x = 140.0f + 170.0f * (float) column;
                const auto y = 28.0f + rowBase[row];
                getButton (row, column).setBounds ((int) x, (int) y, (int) size, (int) size);
            }
        }
    }

    bool ControlSection::keyPressed (const juce::KeyPress& key)
    {
        struct Move { int keyCode, step; };
        const Move moves[] { { juce::KeyPress::leftKey, -1 }, { juce::KeyPress::rightKey, 1 },
                                 { juce::KeyPress::upKey, -numColumns }, { juce::KeyPress::downKey, numColumns } };
        constexpr int numButtons = numRows * numColumns;

        // The index counts row by row, so up and down are steps of numColumns. Left from the first
        // button of the second row therefore goes to the last button of the first.
        for (int index = 0; index < numButtons; ++index)
        {
            if (! getButton (index / numColumns, index % numColumns).hasKeyboardFocus (false))
                continue;

            for (const auto& move : moves)
            {
                // An arrow with a modifier held is not taken here and ends in the false below.
                if (key.getKeyCode() == move.keyCode && ! key.getModifiers().isAnyModifierKeyDown())
                {
                    // At the ends (and up from the top row, down from the bottom one) the focus stays.
                    const auto target = index + move.step;
                    const auto next = target >= 0 && target < numButtons ? target : index;
                    getButton (next / numColumns, next % numColumns).grabKeyboardFocus();
                    // Consumed even when the focus stayed where it was, so an arrow at the edge
                    // does nothing further up.
                    return true;
                }
            }
        }

        return false;
    }
}
