/*
 * Carries out the panel's commands on the session it was given. The file commands share one path:
 * a chooser opens in the last used folder, a cancel ends the command quietly, the folder is
 * remembered, and then the session or a file helper does the work, with a failure shown in an
 * alert. Veltro may be absent, so its instance is checked before use; sending and history also
 * check that the panel edits Veltro's own session. Some dialogs block until they are answered,
 * while others return at once, so code after those must not expect an answer.
 */
#include "EditorActions.h"

#include "AboutComponent.h"
#include "EditorCommands.h"
#include "EditorDeviceSelectComponent.h"
#include "HistoryComponent.h"
#include "VerifyComponent.h"

#include <core/BackupFile.h>
#include <core/SysExFile.h>

#include <core/Veltro.h>
#include <dialogs/Dialogs.h>
#include <upgrade/ProductCatalogue.h>
#include <wizard/FirmwareUpgradeComponent.h>

namespace zelmo
{
    namespace
    {
        void warn (const juce::String& title, const juce::String& text)
        {
            Dialogs::get().showMessage (DialogIcon::WarningIcon, title, text, {}, true);
        }
    }

    EditorActions::EditorActions (MappingSession& s, juce::Component& p) : session (s), panel (p) {}

    void EditorActions::connect()
    {
        auto chooser = std::make_unique<EditorDeviceSelectComponent>();

        // The chooser stays owned by this method, not by the dialog, so the chosen port can still
        // be read once the dialog has closed. A result of 0 or less leaves the session's port as
        // it was.
        if (Dialogs::get().runModalDialog (Dialogs::DialogOptions::fixedSize ("Select your device", chooser.get(), false, &panel)) > 0)
        {
            session.setPort (chooser->getChosenPort());

            if (onPortChosen != nullptr)
                onPortChosen();
        }
    }

    void EditorActions::send()
    {
        if (session.getPortName().isEmpty())
        {
            warn ("Send Mapping", "No device selected\nClick Connect first to choose the controller's MIDI port.");
            return;
        }

        // Through Veltro, which records what the port was sent (the panel's own session: no record).
        auto* veltro = Veltro::getInstance();
        // sendMapping takes no session, so it is used only when this panel edits the very object
        // Veltro holds, compared by address. A panel over another session sends that session
        // directly.
        const auto result = veltro != nullptr && &veltro->getSession() == &session ? veltro->sendMapping() : session.send();

        if (result.failed())
            warn ("Send Mapping", result.getErrorMessage());
        else
            Dialogs::get().showMessage (DialogIcon::InfoIcon, "Send Mapping", "Done!", {}, true);
    }

    juce::File EditorActions::chooserStartFolder() const
    {
        // The remembered folder may have been deleted or unmounted since, so it counts only while
        // it still exists; after it come Documents, then the home folder.
        if (auto* veltro = Veltro::getInstance())
            if (const auto last = veltro->getLastFolder(); last.isDirectory())
                return last;

        const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
        return documents.isDirectory() ? documents : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    }

    void EditorActions::load()
    {
        const auto file = Dialogs::get().browseForFileToOpen ("Load Mapping", chooserStartFolder(), "*.zelmo");

        if (file == juce::File())
            return;

        // Remembered before the file is read, so the next chooser opens here even when this file
        // fails to load.
        if (auto* veltro = Veltro::getInstance())
            veltro->setLastFolder (file.getParentDirectory());

        // What it means first; then, smaller, the file and why (the chooser is gone by then).
        auto problem = MappingFile::Problem::none;

        if (const auto result = session.loadFile (file, &problem); result.failed())
        {
            // The first line is dropped from the detail in either case, and serves as the meaning
            // only when no Problem was reported. For "A\nB\nC" the detail is "B\nC"; the meaning
            // is "A" without a Problem, otherwise the Problem's description.
            auto lines = juce::StringArray::fromLines (result.getErrorMessage());
            const auto meaning = problem != MappingFile::Problem::none ? MappingFile::describe (problem) + "." : lines[0];
            lines.remove (0);
            Dialogs::get().showMessageWithDetail (DialogIcon::WarningIcon, "Load Mapping", meaning, lines.joinIntoString ("\n"), true);
        }
    }

    void EditorActions::save()
    {
        const juce::String title ("Save Mapping");

        if (const auto file = chooseFileToSave (title, ".zelmo"); file != juce::File())
            if (const auto result = session.saveFile (file); result.failed())
                warn (title, result.getErrorMessage());
    }

    juce::File EditorActions::chooseFileToSave (const juce::String& title, const juce::String& extension)
    {
        const auto chosen = Dialogs::get().browseForFileToSave (title, chooserStartFolder(), "*" + extension, true);

        if (chosen == juce::File())
            return {};

        // Load and Import list only their extension: a name without it gets it ("gig v1.2" too).
        // The chooser warned about the name as typed, so a file under the completed name is asked about here.
        const auto file = MappingFile::withExtension (chosen, extension);

        // An empty File here is not a cancel: something was chosen, but no file name could be
        // completed from it. The user is told why, while the caller sees the same empty File as
        // for a cancel and stops.
        if (file == juce::File())
        {
            warn (title, "Please type a name for the file.");
            return {};
        }

        if (! mayWriteCompletedName (chosen, file))
            return {};

        // Reached only once the name is settled, so a refused overwrite leaves the remembered
        // folder unchanged.
        rememberFolder (file.getParentDirectory());
        return file;
    }

    void EditorActions::upgradeFirmware()
    {
        orvex::runWizardDialogModal (orvex::vLarnoProductId, &panel, true, true);
    }

    void EditorActions::showAbout()
    {
        // Owned by the dialog, which deletes it when dismissed.
        Dialogs::get().launchAsyncDialog (Dialogs::DialogOptions::fixedSize ("About V-Larno Zelmo", new AboutComponent(), true, nullptr, false));
    }

    void EditorActions::resetMode()
    {
        // The reset comes before the alert, which only reports it; pressing OK therefore has
        // nothing left to do.
        session.resetMode();

        // Asynchronous, so Ctrl+Z works as well once it is closed; Undo is the same step.
        juce::Component::SafePointer<juce::Component> alive (&panel);
        Dialogs::get().showChoiceAsync (DialogIcon::InfoIcon, "Reset Mapping",
                                        "The " + modeDisplayName (session.getCurrentMode())
                                            + " mapping is back to its defaults.\nUndo, or Ctrl+Z, brings the edits back.",
                                        "OK", "Undo",
                                        [alive, this] (bool ok)
                                        {
                                            // The panel may be deleted while the alert is open.
                                            // The pointer is tested before session, which is
                                            // reached through this, so a late Undo then does
                                            // nothing.
                                            if (! ok && alive != nullptr)
                                                session.undoReset();
                                        });
    }

    bool EditorActions::mayWriteCompletedName (const juce::File& chosen, const juce::File& completed)
    {
        // The order matters: an unchanged name was already asked about by the chooser, and a name
        // with no file has nothing to overwrite. Typing "gig" when gig.zelmo exists asks here;
        // typing "gig.zelmo" does not ask a second time.
        return completed == chosen || ! completed.exists()
            || Dialogs::get().askOkCancel (DialogIcon::WarningIcon, "File already exists",
                                           "There's already a file called: " + completed.getFullPathName()
                                               + "\n\nAre you sure you want to overwrite it?",
                                           "Overwrite", "Cancel");
    }

    void EditorActions::rememberFolder (const juce::File& folder)
    {
        if (auto* veltro = Veltro::getInstance())
            veltro->setLastFolder (folder);
    }

    bool EditorActions::undoOrRedo (const juce::KeyPress& key)
    {
        // X11 may report the letter in either case.
        const auto code = juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key.getKeyCode());
        const auto mods = key.getModifiers();

        if (! mods.isCommandDown() || mods.isAltDown())
            return false;

        // Each Windows version's value in JUCE contains the common Windows bit, so the mask
        // matches them all where == would not. Shift+Y is left out, so Ctrl+Shift+Y is not taken
        // as a redo.
        const auto redo = (code == 'Z' && mods.isShiftDown())
                       || ((juce::SystemStats::getOperatingSystemType() & juce::SystemStats::Windows) != 0 && code == 'Y' && ! mods.isShiftDown());

        if (redo)
            session.redo();
        else if (code == 'Z')
            session.undo();

        // The key counts as handled even when there was nothing to undo or redo, so it does not
        // travel on to another component.
        return redo || code == 'Z';
    }

    void EditorActions::showMore()
    {
        juce::PopupMenu menu;

        // Items appear in table order. The member pointer is copied into the lambda, and the call
        // goes through this when the item is picked, after showMore has returned.
        for (const auto& command : editorCommands)
            if (command.place == EditorCommand::Place::menu)
                menu.addItem (juce::String::fromUTF8 (command.label), [this, action = command.action] { (this->*action)(); });

        // The menu finds its button by the component ID that EditorCommandButtons::create sets
        // from the row's label, so renaming "More" in the table means changing this string too.
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (panel.findChildWithID ("More")));
    }

    void EditorActions::verify()
    {
        // Must stay ahead of the VerifyComponent built below, so that a running Test has been told
        // to let go of the input first.
        if (onInputWanted != nullptr)
            onInputWanted();

        Dialogs::get().launchAsyncDialog (Dialogs::DialogOptions::fixedSize (
            "Verify", new VerifyComponent (session.getMessage(), session.getPortName()), true, &panel));
    }

    void EditorActions::exportSysEx()
    {
        const juce::String title ("Export .syx");
        const auto chosen = Dialogs::get().browseForFileToSave (title, chooserStartFolder(), "*.syx", true);

        if (chosen == juce::File())
            return;

        const auto file = chosen.hasFileExtension ("syx") ? chosen : chosen.withFileExtension ("syx");

        if (! mayWriteCompletedName (chosen, file))
            return;

        // As in chooseFileToSave, the folder is kept before the write, so a failed write still
        // reopens the chooser here.
        rememberFolder (file.getParentDirectory());

        if (const auto result = SysExFile::write (file, session.getMessage()); result.failed())
            Dialogs::get().showMessageWithDetail (DialogIcon::WarningIcon, title, "Could not write the .syx file",
                                                  file.getFullPathName() + ": " + result.getErrorMessage(), true);
    }

    void EditorActions::exportAll()
    {
        const juce::String title ("Export All");

        if (const auto file = chooseFileToSave (title, BackupFile::extension); file != juce::File())
            if (const auto result = BackupFile::write (session, file); result.failed())
                warn (title, result.getErrorMessage());
    }

    void EditorActions::importAll()
    {
        const juce::String title ("Import All");
        const auto file = Dialogs::get().browseForFileToOpen (title, chooserStartFolder(), juce::String ("*") + BackupFile::extension);

        if (file == juce::File())
            return;

        rememberFolder (file.getParentDirectory());
        juce::ValueTree state;

        // The backup goes into a local tree first and the session takes it only at the end. A file
        // that cannot be read, or a Cancel, leaves the mapping as it was.
        if (const auto result = BackupFile::readForImport (file, state); result.failed())
        {
            warn (title, result.getErrorMessage());
            return;
        }

        const auto changes = BackupFile::describeChanges (session, state);

        // A backup without differences stops at this message, so it adds no undo step that would
        // appear to do nothing.
        if (changes.isEmpty())
            Dialogs::get().showMessage (DialogIcon::InfoIcon, title, file.getFileName() + " holds what the editor shows: nothing to change.", {}, true);
        else if (Dialogs::get().askOkCancel (DialogIcon::QuestionIcon, title,
                                             "Importing " + file.getFileName() + " changes:\n" + changes.joinIntoString ("\n")
                                                 + "\n\nUndo, or Ctrl+Z, takes it back.",
                                             "Import", "Cancel"))
            session.takeSavedState (state, title);
    }

    void EditorActions::showHistory()
    {
        // The history is Veltro's: a panel over a session of its own has sent nothing it kept.
        auto* veltro = Veltro::getInstance();
        const auto ownsHistory = veltro != nullptr && &veltro->getSession() == &session;
        juce::StringArray rows;

        // Rows are added in the order of getRevisions and none is skipped, because the row chosen
        // below is passed to restoreRevision as it is.
        if (ownsHistory)
            for (const auto& revision : veltro->getHistory().getRevisions())
                rows.add (SendHistory::describe (revision, juce::Time::getCurrentTime()));

        HistoryComponent content (rows);

        // The content lives on the stack, so the dialog is told not to delete it. Testing
        // ownsHistory again also guarantees that veltro is not null; without it the list is empty
        // and a confirmed dialog restores nothing.
        if (Dialogs::get().runModalDialog (Dialogs::DialogOptions::fixedSize ("History", &content, false, &panel)) > 0 && ownsHistory)
            veltro->restoreRevision (content.getChosenRow());
    }
}
