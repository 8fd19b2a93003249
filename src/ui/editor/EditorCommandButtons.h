#pragma once

#include "EditorCommands.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace zelmo
{
    /** The panel's command buttons, made, placed, explained and clicked from editorCommands. */
    class EditorCommandButtons
    {
    public:
        /** One button for each row with a place on the panel, a child of parent in table order.
            A click runs the row's action on actions, then afterAction; Test's toggle tells
            onTestToggled its new state instead. */
        void create (juce::Component& parent, EditorActions& actions, std::function<void()> afterAction,
                     std::function<void (bool)> onTestToggled);

        /** The button of a command row: a CommandButton, Test a toggle. */
        juce::TextButton& get (EditorCommand::Id);

        /** Each button's tooltip and description: what its row says it does, and its key. */
        void explain();

        /** The bottom row from the panel's bottom; the status buttons at the end of statusRow,
            which is left with the room before them. */
        void layout (int panelHeight, juce::Rectangle<int>& statusRow);

        /** Clicks the button whose key this is; true when it was one. */
        bool runShortcut (const juce::KeyPress&);

    private:
        std::array<std::unique_ptr<juce::TextButton>, numEditorCommands> buttons;   // as editorCommands; null for menu items
    };
}
