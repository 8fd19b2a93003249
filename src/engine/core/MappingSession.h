#pragma once

#include <model/ConfigMessage.h>
#include <model/Mapping.h>

#include <array>
#include <optional>

namespace zelmo
{
    /** One editing session: the one owner of the seven mode trees, the current mode, the trigger
        mode, the device status and the chosen port. The panel and the command line both drive it
        by its operations; the 40-byte message is derived from it whenever it is sent or printed,
        so nothing is ever kept in step by hand. No GUI; message thread only. */
    class MappingSession
    {
    public:
        enum class TriggerMode { trigger, toggle };
        enum class DeviceStatus { master, slave };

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
            and Program, as a fresh tree has them); undoReset brings the tree back as it was. */
        void resetMode();

        /** Whether undoReset would do anything: only right after resetMode, until the next change
            of a tree or the mode. */
        bool canUndoReset() const noexcept { return undo.has_value(); }
        void undoReset();

        /** Replaces the tree of the file's mode with the file's tree (taking that mode's exact
            names) and makes that mode current. On failure nothing changes and the text is
            "Could not load mapping data", then on a second line the path and the reason. */
        juce::Result loadFile (const juce::File&);

        /** loadFile for a file's bytes already in memory; the second line holds only the reason. */
        juce::Result loadData (const void* data, size_t size);

        /** Writes the current mode's tree. "Could not save current mapping to disk" or
            "Failed to write mapping file". */
        juce::Result saveFile (const juce::File&) const;

        /** The name a save writes to: the name as given when it ends in ".zelmo", else the name with
            ".zelmo" added (a dot elsewhere in the name is part of the name: "gig v1.2.zelmo"). */
        static juce::File withMappingExtension (const juce::File&);

        /** No test of any kind: an empty name means no port chosen. */
        void setPortName (const juce::String&);
        juce::String getPortName() const { return portName; }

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
            their defaults. */
        void restoreSavedState (const juce::ValueTree& saved);

        void addListener (Listener*);
        void removeListener (Listener*);

    private:
        juce::ValueTree modes;
        Mode currentMode { Mode::GTR };
        TriggerMode triggerMode = TriggerMode::trigger;
        DeviceStatus deviceStatus = DeviceStatus::master;
        juce::String portName;
        std::array<bool, Mode::count> filled {};

        struct ResetUndo
        {
            Mode mode;
            juce::ValueTree before;
        };
        std::optional<ResetUndo> undo;

        juce::ListenerList<Listener> listeners;

        juce::ValueTree getModeTree (Mode) const;
        juce::ValueTree getOrAddControl (int controlId);
        void makeCurrent (Mode);
        void fillFrom (Mode, const std::array<int, 8>& channels, const std::array<int, 8>& values);
        juce::Result takeLoadedTree (const juce::ValueTree& loaded, const juce::String& failurePrefix, const juce::String& reason);
        void changed();

        JUCE_DECLARE_NON_COPYABLE (MappingSession)
    };
}
