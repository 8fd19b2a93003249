/*
 * Turns the rows of editorCommands into buttons, with slot i of the array belonging to row i of
 * the table. Menu rows keep their slot but leave it null, so the indices stay aligned. Since
 * create fills the slots, it has to run before the other methods. A click or a shortcut ends in
 * the same onClick, which runs the row's action on EditorActions and then the panel's follow-up.
 */
#include "EditorCommandButtons.h"

#include "CommandButton.h"

#include <algorithm>
#include <utility>

namespace zelmo
{
    void EditorCommandButtons::create (juce::Component& parent, EditorActions& actions, std::function<void()> afterAction,
                                       std::function<void (bool)> onTestToggled)
    {
        for (size_t i = 0; i < editorCommands.size(); ++i)
        {
            const auto& command = editorCommands[i];

            if (command.place == EditorCommand::Place::menu)
                continue;   // an item of the "More" menu (EditorActions::showMore), no button

            // A null action marks the toggle, which gets a plain TextButton.
            auto& button = *(buttons[i] = command.action != nullptr ? std::make_unique<CommandButton>()
                                                                     : std::make_unique<juce::TextButton>());
            parent.addAndMakeVisible (button);
            button.setButtonText (command.label);
            button.setTitle (command.label);
            button.setComponentID (command.label);   // where the "More" menu opens

            if (command.action == nullptr)
            {
                button.setClickingTogglesState (true);
                button.onClick = [onTestToggled, &button] { onTestToggled (button.getToggleState()); };
                continue;
            }

            // actions is captured by reference and must outlive the buttons; afterAction is copied
            // into each one.
            button.onClick = [&actions, afterAction, action = command.action]
            {
                (actions.*action)();
                afterAction();
            };
        }
    }

    juce::TextButton& EditorCommandButtons::get (EditorCommand::Id id)
    {
        // Ask only for rows that have a button: a menu row's slot is null.
        for (size_t i = 0; i < editorCommands.size(); ++i)
            if (editorCommands[i].id == id)
                return *buttons[i];

        jassertfalse;
        return *buttons.front();
    }

    void EditorCommandButtons::explain()
    {
        // The tooltip is also what a screen reader says about the button.
        for (size_t i = 0; i < editorCommands.size(); ++i)
        {
            if (buttons[i] != nullptr)
            {
                buttons[i]->setTooltip (editorCommands[i].describe());
                buttons[i]->setDescription (editorCommands[i].describe());
            }
        }
    }

    void EditorCommandButtons::layout (int panelHeight, juce::Rectangle<int>& statusRow)
    {
        // The left group from the left edge; the right group ends under the picture's right side.
        constexpr int gap = 12, step = 106, leftX = 65, lastRightX = 661;
        const auto y = panelHeight - 33;

        // Runs backwards because each button is cut from the right end, which keeps table order on
        // screen. Verify's width of 78 takes 78 pixels from the row: a 6 pixel gap, then a 72
        // pixel button.
        for (size_t i = editorCommands.size(); i-- > 0;)
            if (editorCommands[i].place == EditorCommand::Place::status)
                buttons[i]->setBounds (statusRow.removeFromRight (editorCommands[i].width).withTrimmedLeft (6));

        const auto numRight = (int) std::count_if (editorCommands.begin(), editorCommands.end(),
                                                   [] (const auto& c) { return c.place == EditorCommand::Place::right; });
        int nextLeftX = leftX, right = 0;

        for (size_t i = 0; i < editorCommands.size(); ++i)
        {
            // Left buttons follow one another by their widths: the first at 65, the next at 65 +
            // 94 + 12 = 171. Right buttons use a fixed step, counted back from the last one's left
            // edge: five of them start at 237, 343, 449, 555 and 661.
            if (const auto& command = editorCommands[i]; command.place == EditorCommand::Place::left)
                buttons[i]->setBounds (std::exchange (nextLeftX, nextLeftX + command.width + gap), y, command.width, 23);
            else if (command.place == EditorCommand::Place::right)
                buttons[i]->setBounds (lastRightX - step * (numRight - 1 - right++), y, command.width, 23);
        }
    }

    bool EditorCommandButtons::runShortcut (const juce::KeyPress& key)
    {
        const auto* command = EditorCommand::forKey (key);

        // As a click: the command runs from the message loop, after the key is done.
        if (command != nullptr)
            buttons[(size_t) (command - editorCommands.data())]->triggerClick();

        return command != nullptr;
    }
}
