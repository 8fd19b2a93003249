#pragma once

#include <core/MappingSession.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zelmo
{
    /** What the panel's commands do: each opens its dialog or chooser, makes one call to the
        session (or to Veltro, which also records what a port was sent) and shows the result in
        an alert titled after the action. */
    class EditorActions
    {
    public:
        /** Over the panel's session; dialogs open over the panel. */
        EditorActions (MappingSession&, juce::Component& panel);

        /** Called after Connect gave the session a port. */
        std::function<void()> onPortChosen;

        /** Called before Verify opens the controller's input: a Test holding it ends (some
            systems let only one listener open an input). */
        std::function<void()> onInputWanted;

        void connect();
        void send();
        void load();
        void save();
        void upgradeFirmware();
        void showAbout();

        /** R: the current mode back to its template, with Undo in the alert. */
        void resetMode();

        /** Ctrl+Z (Cmd+Z) undoes the last edit, Ctrl+Shift+Z (and Ctrl+Y on Windows) redoes it;
            whether the key was one of them. */
        bool undoOrRedo (const juce::KeyPress&);

        /** "More": a menu of the command rows placed there (Export All…, Import All…, History…). */
        void showMore();

        /** "Export All…": the session as one .zelmobackup file. */
        void exportAll();

        /** "Import All…": a .zelmobackup file, after saying what it will change; one undo step. */
        void importAll();

        /** "History…": what was sent; the revision chosen comes back as one undo step. */
        void showHistory();

        /** "Verify": a dialog that asks for each button in turn and says whether the unit holds
            what the screen shows. */
        void verify();

        /** "Export .syx…": the configuration message Send Data would send, as a .syx file. */
        void exportSysEx();

    private:
        MappingSession& session;
        juce::Component& panel;

        juce::File chooserStartFolder() const;
        void rememberFolder (const juce::File&);

        /** A save chooser's file, its name completed with the extension and asked about where that
            names a file already there; File() when cancelled or refused. */
        juce::File chooseFileToSave (const juce::String& title, const juce::String& extension);

        /** A save chooser warned about the name typed, not about the completed one: asks before
            writing over a file of that name. True to go on. */
        static bool mayWriteCompletedName (const juce::File& chosen, const juce::File& completed);

        JUCE_DECLARE_NON_COPYABLE (EditorActions)
    };
}
