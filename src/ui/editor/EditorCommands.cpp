/*
 * Links the command table to the keyboard in both directions: it names a row's key for the tooltip
 * and finds the row for a pressed key.
 */
#include "EditorCommands.h"

namespace zelmo
{
    juce::KeyPress EditorCommand::getKey() const
    {
        return juce::KeyPress (keyCode, juce::ModifierKeys::commandModifier, 0);
    }

    juce::String EditorCommand::describe() const
    {
        if (keyCode == 0)
            return what;

        const auto key = getKey();
        // Return has no printable character, so it is spelled out.
        const auto keyName = key.isKeyCode (juce::KeyPress::returnKey) ? juce::String ("Return")
                                                                       : juce::String::charToString ((juce::juce_wchar) key.getKeyCode());
        const auto modifier = (juce::SystemStats::getOperatingSystemType() & juce::SystemStats::MacOSX) != 0 ? "Cmd+" : "Ctrl+";
        return what + juce::String (" (") + modifier + keyName + ")";
    }

    const EditorCommand* EditorCommand::forKey (const juce::KeyPress& key)
    {
        const auto mods = key.getModifiers();

        // Shift is refused so that Ctrl+Shift+S, for example, does not save.
        if (! mods.isCommandDown() || mods.isAltDown() || mods.isShiftDown())
            return nullptr;

        const auto code = key.isKeyCode (juce::KeyPress::returnKey) ? key.getKeyCode()
                                                                    : (int) juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key.getKeyCode());

        // Rows without a key hold 0, which must not match a key press whose own code is 0.
        for (const auto& command : editorCommands)
            if (command.keyCode != 0 && command.keyCode == code)
                return &command;

        return nullptr;
    }
}
