#pragma once

#include <midi/MidiPortInfo.h>
#include <model/ConfigMessage.h>
#include <model/Mapping.h>
#include "MappingFile.h"
#include "SessionHistory.h"
#include "SessionOptions.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <memory>
#include <optional>

namespace zelmo
{
    /** One editing session: the one owner of the seven mode trees, the current mode, the trigger
        mode, the device status and the chosen port. The panel and the command line both drive it
        by its operations; the 40-byte message is derived from it whenever it is sent or printed,
        so nothing is ever kept in step by hand. Every operation that changes what would be sent
        or saved is one step of its undo history (the port is not: it names where, not what).
        No GUI; message thread only. */
    class MappingSession
    {
    public:
        using TriggerMode = SessionOptions::TriggerMode;
        using DeviceStatus = SessionOptions::DeviceStatus;

        /** Told after every operation that changed what the session holds (also after a load
            that failed: nothing changed then, but the caller may show the state again). */
        class Listener
        {
        public:
            virtual ~Listener() = default;
            virtual void mappingSessionChanged (MappingSession&) = 0;
        };

        /** Seven fresh trees (channel 1 and the GTR values in each), GTR current, Trigger, Master. */
        MappingSession();

        //==============================================================================
        /** Makes the mode current. Its tree is filled the first time the mode is used: GTR, Live,
            Logic and Samplitude from their templates, Note, CC and Program from the channels and
            values shown so far. After that the mode always shows its own tree, edits included. */
        void chooseMode (Mode);

        /** Channel 1..16 / value 0..127 of control id 1..8 in the current tree; anything else is
            ignored. A control the tree lacks (a loaded file may omit it) is added, so the edit is
            kept, sent and saved. */
        void setChannel (int controlId, int channel);
        void setValue (int controlId, int value);

        void setTriggerMode (TriggerMode);
        void setDeviceStatus (DeviceStatus);

        /** Puts the current mode's controls 1..8 back to its template (GTR's values for Note, CC
            and Program, as a fresh tree has them). */
        void resetMode();

        /** Takes back the last resetMode while it is still the step undo would take back (the
            reset alert's Undo: an edit made since then is not undone in its place). */
        bool canUndoReset() const;
        void undoReset();

        //==============================================================================
        /** The undo history: one step per operation that changed the session (an operation that
            changed nothing, a refused file and the port leave no step). Undo and redo tell the
            listeners like any operation. The oldest steps go beyond maxUndoSteps. */
        bool canUndo() const             { return history.canUndo(); }
        bool canRedo() const             { return history.canRedo(); }
        void undo();
        void redo();

        /** The name of the step undo / redo would take ("Channel", "Reset Mapping", …); empty if none. */
        juce::String getUndoName() const { return history.getUndoName(); }
        juce::String getRedoName() const { return history.getRedoName(); }

        static constexpr int maxUndoSteps = SessionHistory::maxSteps;

        /** Replaces the tree of the file's mode with the file's tree (taking that mode's exact
            names) and makes that mode current; the file's trigger mode and device status, where
            it records them, are taken too. On failure nothing changes and the text is
            "Could not load mapping data", then on a second line the path and the reason; problem,
            when given, says what the failure means for the user. */
        juce::Result loadFile (const juce::File&, MappingFile::Problem* problem = nullptr);

        /** loadFile for a file's bytes already in memory; the second line holds only the reason. */
        juce::Result loadData (const void* data, size_t size);

        /** Writes the current mode's tree with the trigger mode and device status on its root
            (attributes that versions before them ignore). "Could not save current mapping to
            disk" or "Failed to write mapping file". */
        juce::Result saveFile (const juce::File&) const;

        /** What a save writes: a copy of the current mode's tree with the trigger mode and device
            status on its root; invalid when the tree is. */
        juce::ValueTree createFileTree() const;

        /** The name a save writes to: the name without blanks around it, ending in ".zelmo" (typed in
            any letter case, written in lower case), else with ".zelmo" added (a dot elsewhere in the
            name is part of the name: "gig v1.2.zelmo"); no file for a name of blanks only. */
        static juce::File withMappingExtension (const juce::File&);

        /** No test of any kind: an empty name means no port chosen. A name alone stands for the
            first output of that name. */
        void setPortName (const juce::String&);
        juce::String getPortName() const { return port.name; }

        /** The unit chosen: a port with its identifier, which sends reach and no other unit of
            its name; the unit a send went to, for the history of what was sent. */
        void setPort (const MidiPortInfo&);
        const MidiPortInfo& getPort() const noexcept { return port; }

        /** Sends getMessage to the port (see ControllerLink for the failure texts). */
        juce::Result send() const;

        //==============================================================================
        /** The configuration message for the session as it stands: header, the current tree's
            channels and values (a missing control: channel 1, value 0), the mode's status
            nibble, trigger mode, device status, the mode. */
        ConfigMessage getMessage() const;

        Mode getCurrentMode() const noexcept       { return currentMode; }
        TriggerMode getTriggerMode() const noexcept  { return triggerMode; }
        DeviceStatus getDeviceStatus() const noexcept { return deviceStatus; }

        /** The message status nibble of the current mode: 9 note, 11 control change, 12 program change. */
        int getStatusNibble() const;

        /** What control id n of the current tree holds: channel 1..16 (1 when missing), value 0..127 (0 when missing). */
        int getChannel (int controlId) const;
        int getValue (int controlId) const;

        /** The current mode's tree (shares the node: for reading; change it through the operations). */
        Mapping getCurrentMapping() const;

        /** The "modes" tree: seven "map" trees in mode order and "current". */
        juce::ValueTree getModes() const           { return modes; }

        /** Whether the mode's tree has been filled (used) in this session or a restored one. */
        bool isFilled (Mode) const;

        //==============================================================================
        /** What the settings keep: a copy of the "modes" tree with "current", "trigger", "status"
            and "filled" (the short names of the modes used so far) on its root. */
        juce::ValueTree createSavedState() const;

        /** Takes a whole set of seven trees as SavedModes::read gives it, with the mode, options
            and filled modes held on its root. A value without "filled" (written before it existed)
            counts a tree as used when it differs from a fresh one. Missing or unknown options keep
            their defaults. The start of a run: the undo history is cleared. */
        void restoreSavedState (const juce::ValueTree& saved);

        /** restoreSavedState as one undoable step named stepName (Import All, a revision of the
            history); a tree that is not a whole set of seven changes nothing. */
        void takeSavedState (const juce::ValueTree& saved, const juce::String& stepName);

        void addListener (Listener*);
        void removeListener (Listener*);

    private:
        juce::ValueTree modes;
        Mode currentMode { Mode::GTR };
        TriggerMode triggerMode = TriggerMode::trigger;
        DeviceStatus deviceStatus = DeviceStatus::master;
        MidiPortInfo port;
        std::array<bool, Mode::count> filled {};

        using State = SessionHistory::State;
        SessionHistory history { [this] (const State& state) { applyState (state); } };
        int lastResetStep = 0;

        // Storage kept for one: JUCE frees an emptied array's storage, and destroying it then
        // binds a reference to its null pointer (UBSan stops there).
        juce::ListenerList<Listener, juce::Array<Listener*, juce::DummyCriticalSection, 1>> listeners;

        State captureState() const;
        void applyState (const State&);
        template <typename Change> int edit (const juce::String& stepName, Change&&);
        void takeState (const juce::ValueTree& saved);

        juce::ValueTree getModeTree (Mode) const;
        juce::ValueTree getOrAddControl (int controlId);
        void makeCurrent (Mode);
        void fillFrom (Mode, const std::array<int, ControllerLayout::numButtons>& channels, const std::array<int, ControllerLayout::numButtons>& values);
        juce::Result takeLoadedTree (const juce::ValueTree& loaded, const juce::String& failurePrefix, const juce::String& reason);
        void changed();

        JUCE_DECLARE_NON_COPYABLE (MappingSession)
    };
}
