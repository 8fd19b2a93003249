#pragma once

#include "EditorActions.h"

#include <array>

namespace zelmo
{
    /** One command of the panel. Every command button, its text, its key, its tooltip and what it
        does is a row of editorCommands; the panel makes, lays out, explains and wires the buttons
        from it. */
    struct EditorCommand
    {
        enum class Id { upgrade, more, test, connect, send, load, save, verify, exportAll, importAll, history, exportSyx };

        /** Where it sits on the bottom row: from the left edge, or in the group that ends at the
            right; at the end of the status line under the eight buttons; or no button of its own
            but an item of the "More" button's menu. */
        enum class Place { left, right, status, menu };

        Id id;
        const char* label;          // the button's text and its accessible title (UTF-8)
        int keyCode;                // with Ctrl (Cmd on a Mac); 0: none (always for a menu item)
        const char* what;           // its tooltip and description, in a musician's words; the key follows
        Place place;
        void (EditorActions::*action)();   // null: Test, the panel's own toggle
        int width = 94;             // of its button

        /** Its key, with the command modifier. */
        juce::KeyPress getKey() const;

        /** The tooltip its button shows: what it does, then its key if it has one ("… (Ctrl+K)"). */
        juce::String describe() const;

        /** The row whose key this is (Ctrl or Cmd alone, letters in either case); null if none. */
        static const EditorCommand* forKey (const juce::KeyPress&);
    };

    /** In layout order, left to right. */
    constexpr size_t numEditorCommands = 12;
    inline const std::array<EditorCommand, numEditorCommands> editorCommands { {
        { EditorCommand::Id::upgrade, "Firmware Upgrade", 'U', "Put new firmware on the controller, step by step",
          EditorCommand::Place::left, &EditorActions::upgradeFirmware },
        { EditorCommand::Id::more, "More", 0, "Export All, Import All (every mode, the mode and the options in one backup file), History of what was sent, Export .syx",
          EditorCommand::Place::left, &EditorActions::showMore, 60 },
        { EditorCommand::Id::test, "Test", 'T', "Listen to the controller: each foot switch lights its button here",
          EditorCommand::Place::right, nullptr },
        { EditorCommand::Id::connect, "Connect", 'K', "Choose the MIDI port of your V-Larno",
          EditorCommand::Place::right, &EditorActions::connect },
        { EditorCommand::Id::send, "Send Data", juce::KeyPress::returnKey, "Send the eight buttons, the mode and the options to the controller",
          EditorCommand::Place::right, &EditorActions::send },
        { EditorCommand::Id::load, "Load File", 'O', "Load a mapping from a .zelmo file; it becomes the mapping of its mode",
          EditorCommand::Place::right, &EditorActions::load },
        { EditorCommand::Id::save, "Save File", 'S', "Save this mode's mapping of the eight buttons as a .zelmo file",
          EditorCommand::Place::right, &EditorActions::save },
        { EditorCommand::Id::verify, "Verify", 'I', "Check what the controller holds: press each of its buttons when asked",
          EditorCommand::Place::status, &EditorActions::verify, 78 },
        { EditorCommand::Id::exportAll, "Export All\xe2\x80\xa6", 0, "Save every mode, the mode and the options as one .zelmobackup file",
          EditorCommand::Place::menu, &EditorActions::exportAll },
        { EditorCommand::Id::importAll, "Import All\xe2\x80\xa6", 0, "Take every mode, the mode and the options from a .zelmobackup file",
          EditorCommand::Place::menu, &EditorActions::importAll },
        { EditorCommand::Id::history, "History\xe2\x80\xa6", 0, "What was sent to the controller, send by send; restore any of it",
          EditorCommand::Place::menu, &EditorActions::showHistory },
        { EditorCommand::Id::exportSyx, "Export .syx\xe2\x80\xa6", 0, "Write the configuration message as a .syx file, for amidi or a librarian to send",
          EditorCommand::Place::menu, &EditorActions::exportSysEx },
    } };
}
