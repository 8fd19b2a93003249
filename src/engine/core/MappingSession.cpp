/*
 * Holds one tree per mode under a single root and works out from them the message to send, the
 * file to save and the state to keep. Edits go into the current mode's tree in place, since the
 * ValueTree handles passed around here share their nodes. An operation that alters a tree or the
 * mode also settles the pending reset undo, and it calls the listeners last, so they see the
 * finished state. Trees from files or saved settings come in as whole replacements.
 */
#include "MappingSession.h"

#include "ControllerLink.h"
#include "MappingFile.h"

#include <model/ControlKind.h>
#include <model/ModelIds.h>

namespace zelmo
{
    namespace
    {
        // createSavedState writes these names and restoreSavedState looks for them, so a changed
        // spelling would lose options already stored.
        const juce::Identifier triggerId ("trigger"), statusId ("status"), filledId ("filled");

        // fillFrom takes arrays declared with a literal 8 in the header, so the two have to change
        // together.
        constexpr int numButtons = 8;
        const juce::String loadFailure ("Could not load mapping data");

        bool isButtonId (int controlId)     { return controlId >= 1 && controlId <= numButtons; }

        juce::String freshTreeText (Mode mode)
        {
            return Mapping (mode).getTree().toXmlString();
        }
    }

    MappingSession::MappingSession() : modes (ModelIds::modes)
    {
        // Appended in mode order, so child m belongs to mode m; takeLoadedTree keeps these
        // positions and a saved state passes them on.
        for (int m = 0; m < Mode::count; ++m)
            modes.appendChild (Mapping (Mode (m)).getTree(), nullptr);

        makeCurrent (Mode::GTR);
        filled[Mode::GTR] = true;   // the GTR template is what a fresh tree holds
    }

    //==============================================================================
    void MappingSession::chooseMode (Mode mode)
    {
        if (! mode.isValid())
            return;

        undo.reset();

        if (! filled[(size_t) mode.toInt()])
        {
            // The numbers are gathered before makeCurrent below, because getChannel and getValue
            // read whichever mode is current. Going from GTR with control 3 on channel 5 to an
            // unused Note mode puts 5 at index 2, and Note's control 3 gets channel 5 as well.
            std::array<int, numButtons> channels {}, values {};

            for (int id = 1; id <= numButtons; ++id)
            {
                // Note, CC and Program start from what the screen showed; the others from their template.
                const auto* source = configTemplates[(size_t) mode.toInt()];
                channels[(size_t) id - 1] = source != nullptr ? source->getChannel (id) : getChannel (id);
                values[(size_t) id - 1] = source != nullptr ? source->getValue (id) : getValue (id);
            }

            fillFrom (mode, channels, values);
        }

        makeCurrent (mode);
        changed();
    }

    void MappingSession::setChannel (int controlId, int channel)
    {
        if (! isButtonId (controlId) || channel < 1 || channel > 16)
            return;

        undo.reset();
        getOrAddControl (controlId).setProperty (ModelIds::chan, channel, nullptr);
        changed();
    }

    void MappingSession::setValue (int controlId, int value)
    {
        if (! isButtonId (controlId) || value < 0 || value > 127)
            return;

        undo.reset();
        getOrAddControl (controlId).setProperty (ModelIds::value, value, nullptr);
        changed();
    }

    // Belongs to the session and not to a tree, so it holds across modes and leaves a pending undo
    // alone; setDeviceStatus works the same way.
    void MappingSession::setTriggerMode (TriggerMode newMode)
    {
        triggerMode = newMode;
        changed();
    }

    void MappingSession::setDeviceStatus (DeviceStatus newStatus)
    {
        deviceStatus = newStatus;
        changed();
    }

    void MappingSession::resetMode()
    {
        auto tree = getModeTree (currentMode);

        if (! tree.isValid())
            return;

        // A deep copy, since tree shares its node with the session and the writes below would
        // otherwise change the undo state too.
        const auto before = tree.createCopy();
        const auto& source = configTemplates[(size_t) currentMode.toInt()] != nullptr ? *configTemplates[(size_t) currentMode.toInt()]
                                                                                       : *configTemplates[Mode::GTR];
        // Every control back to the fresh tree's numbers (ids outside 1..8: channel 1, value 0),
        // then the eight buttons to the template, each present, so the wire shows the template.
        Mapping (tree).applyModeDefaults();

        for (int id = 1; id <= numButtons; ++id)
        {
            // Written to the control directly: setChannel and setValue would call the listeners
            // sixteen times in all, mostly with a half-reset tree.
            auto control = getOrAddControl (id);
            control.setProperty (ModelIds::chan, source.getChannel (id), nullptr);
            control.setProperty (ModelIds::value, source.getValue (id), nullptr);
        }

        filled[(size_t) currentMode.toInt()] = true;
        undo = ResetUndo { currentMode, before };
        changed();
    }

    void MappingSession::undoReset()
    {
        if (! undo.has_value())
            return;

        auto tree = getModeTree (undo->mode);

        // The contents go back into the existing node, so it keeps its place under the root and
        // handles already given out stay current.
        if (tree.isValid())
            tree.copyPropertiesAndChildrenFrom (undo->before, nullptr);

        undo.reset();
        changed();
    }

    //==============================================================================
    juce::Result MappingSession::loadFile (const juce::File& file)
    {
        juce::ValueTree loaded;
        // A failed read leaves loaded invalid, and that alone tells takeLoadedTree of the failure;
        // the message is empty after a good read.
        const auto read = MappingFile::read (file, loaded);
        return takeLoadedTree (loaded, file.getFullPathName() + ": ", read.getErrorMessage());
    }

    juce::Result MappingSession::loadData (const void* data, size_t size)
    {
        juce::ValueTree loaded;
        const auto read = MappingFile::fromData (data, size, loaded);
        return takeLoadedTree (loaded, {}, read.getErrorMessage());
    }

    juce::Result MappingSession::takeLoadedTree (const juce::ValueTree& loaded, const juce::String& failurePrefix,
                                                 const juce::String& reason)
    {
        if (! loaded.isValid())
        {
            changed();
            return juce::Result::fail (loadFailure + "\n" + failurePrefix + reason);
        }

        const auto mode = Mapping (loaded).getMode();

        // The tree takes its mode's exact names, so every mode keeps exactly one tree and the
        // current tree is always found again (a foreign "mode" text falls back to GTR).
        const auto tree = MappingFile::withModeNames (loaded, mode);
        // The new tree goes in at the index of the old one, because SavedModes::read refuses a set
        // that is out of mode order. A tree at index 2 is removed and its successor inserted at 2,
        // so the others end where they were. With no old tree the index is -1, which makes
        // addChild append.
        const auto position = modes.indexOf (getModeTree (mode));

        if (position >= 0)
            modes.removeChild (position, nullptr);

        modes.addChild (tree, position, nullptr);
        filled[(size_t) mode.toInt()] = true;
        // The undo copy may belong to the tree just replaced, and putting it back would overwrite
        // what was loaded.
        undo.reset();
        makeCurrent (mode);
        changed();
        return juce::Result::ok();
    }

    juce::Result MappingSession::saveFile (const juce::File& file) const
    {
        const auto tree = getModeTree (currentMode);

        if (! tree.isValid())
            return juce::Result::fail ("Could not save current mapping to disk");

        return MappingFile::write (tree, file);
    }

    juce::File MappingSession::withMappingExtension (const juce::File& file)
    {
        // Only the exact extension counts: the Load chooser lists "*.zelmo", letter case included.
        if (file == juce::File() || file.getFileName().endsWith (".zelmo"))
            return file;

        // Appended to the whole path: withFileExtension would replace the text after the last dot
        // and turn "gig v1.2" into "gig v1.zelmo".
        return juce::File (file.getFullPathName() + ".zelmo");
    }

    void MappingSession::setPortName (const juce::String& name)
    {
        portName = name;
        changed();
    }

    juce::Result MappingSession::send() const
    {
        return ControllerLink::sendConfiguration (portName, getMessage());
    }

    //==============================================================================
    ConfigMessage MappingSession::getMessage() const
    {
        auto message = *configTemplates[Mode::GTR];   // header, zeros and the end byte

        for (int id = 1; id <= numButtons; ++id)
        {
            message.setChannel (id, getChannel (id));
            message.setValue (id, getValue (id));
        }

        message.stampMode (currentMode);
        message.setTriggerMode (triggerMode == TriggerMode::trigger ? 1 : 2);
        message.setDeviceStatus (deviceStatus == DeviceStatus::master ? 1 : 2);
        return message;
    }

    // Taken from a fully built message, so the nibble shown is the one that would be sent.
    int MappingSession::getStatusNibble() const
    {
        return getMessage().getStatusNibble();
    }

    // Loaded attributes are strings, which the int cast parses: "7" gives 7, "99" is limited to
    // 16, and a control without the attribute gives 1.
    int MappingSession::getChannel (int controlId) const
    {
        const auto control = getCurrentMapping().getControlById (controlId);

        // Trees are checked on the way in; the limits keep the message's bytes in range regardless.
        return control.isValid() ? juce::jlimit (1, 16, (int) control.getProperty (ModelIds::chan, 1)) : 1;
    }

    int MappingSession::getValue (int controlId) const
    {
        const auto control = getCurrentMapping().getControlById (controlId);
        return control.isValid() ? juce::jlimit (0, 127, (int) control.getProperty (ModelIds::value, 0)) : 0;
    }

    Mapping MappingSession::getCurrentMapping() const
    {
        return Mapping (getModeTree (currentMode));
    }

    bool MappingSession::isFilled (Mode mode) const
    {
        return mode.isValid() && filled[(size_t) mode.toInt()];
    }

    //==============================================================================
    juce::ValueTree MappingSession::createSavedState() const
    {
        auto saved = modes.createCopy();
        saved.setProperty (triggerId, triggerMode == TriggerMode::toggle ? "Toggle" : "Trigger", nullptr);
        saved.setProperty (statusId, deviceStatus == DeviceStatus::slave ? "Slave" : "Master", nullptr);

        juce::StringArray used;

        for (int m = 0; m < Mode::count; ++m)
            if (filled[(size_t) m])
                used.add (shortModeName (Mode (m)));

        // Joined with blanks, which restoreSavedState splits on, so a short mode name must not
        // contain one.
        saved.setProperty (filledId, used.joinIntoString (" "), nullptr);
        return saved;
    }

    void MappingSession::restoreSavedState (const juce::ValueTree& saved)
    {
        // Any other number of children leaves the session as it was and the listeners uncalled.
        // The children have to come in mode order, since the filled flags below go by index.
        if (saved.getNumChildren() != Mode::count)
            return;

        modes.removeAllChildren (nullptr);

        for (const auto& tree : saved)
            modes.appendChild (tree.createCopy(), nullptr);

        const auto used = juce::StringArray::fromTokens (saved[filledId].toString(), " ", {});

        // Trees are compared as XML text, so a number held as a string equals the same number held
        // as an int.
        for (int m = 0; m < Mode::count; ++m)
        {
            // Before "filled" was kept, a tree still as fresh had not been used.
            filled[(size_t) m] = saved.hasProperty (filledId) ? used.contains (shortModeName (Mode (m)))
                                                              : modes.getChild (m).toXmlString() != freshTreeText (Mode (m));
        }

        // An unknown or missing name leaves GTR current. The options work alike: only the exact
        // texts "Toggle" and "Slave" select those, and anything else gives Trigger and Master.
        const auto current = saved[ModelIds::current].toString();
        auto mode = Mode (Mode::GTR);

        for (int m = 0; m < Mode::count; ++m)
            if (current == shortModeName (Mode (m)))
                mode = Mode (m);

        triggerMode = saved[triggerId].toString() == "Toggle" ? TriggerMode::toggle : TriggerMode::trigger;
        deviceStatus = saved[statusId].toString() == "Slave" ? DeviceStatus::slave : DeviceStatus::master;
        // Without this, choosing the shown mode again would fill over its tree.
        filled[(size_t) mode.toInt()] = true;   // shown at start as it was kept
        undo.reset();
        makeCurrent (mode);
        changed();
    }

    void MappingSession::addListener (Listener* listener)      { listeners.add (listener); }
    void MappingSession::removeListener (Listener* listener)   { listeners.remove (listener); }

    //==============================================================================
    juce::ValueTree MappingSession::getModeTree (Mode mode) const
    {
        // Searches by the "mode" attribute, not by index. The result shares its node with the
        // session, so callers write through it; no match gives an invalid tree.
        const auto name = shortModeName (mode);

        for (const auto& child : modes)
            if (child[ModelIds::mode].toString() == name)
                return child;

        return {};
    }

    // The handle returned refers to the node in the tree, so the caller's setProperty lands there.
    // setValue (5, 90) on a tree without control 5 first adds it here with channel 1 and value 0,
    // then sets the value to 90.
    juce::ValueTree MappingSession::getOrAddControl (int controlId)
    {
        const auto mapping = getCurrentMapping();

        if (auto control = mapping.getControlById (controlId); control.isValid())
            return control;

        // What a fresh control holds, in the property order a fresh tree has.
        juce::ValueTree control (ModelIds::control);
        control.setProperty (ModelIds::id, controlId, nullptr);
        control.setProperty (ModelIds::kind, controlKindName (kindForControlId (controlId)), nullptr);
        control.setProperty (ModelIds::chan, 1, nullptr);
        control.setProperty (ModelIds::value, 0, nullptr);

        auto tree = getModeTree (currentMode);
        tree.getOrCreateChildWithName (ModelIds::controls, nullptr).appendChild (control, nullptr);
        return control;
    }

    // The mode is kept twice, in the member and as "current" on the root that createSavedState
    // copies; setting either elsewhere would let them drift apart.
    void MappingSession::makeCurrent (Mode mode)
    {
        currentMode = mode;
        modes.setProperty (ModelIds::current, shortModeName (mode), nullptr);
    }

    // Writes only to controls that exist, with control id n taking element n - 1. The mode is
    // passed in because chooseMode calls this while the old one is still current.
    void MappingSession::fillFrom (Mode mode, const std::array<int, 8>& channels, const std::array<int, 8>& values)
    {
        const Mapping mapping (getModeTree (mode));

        for (int id = 1; id <= numButtons; ++id)
        {
            auto control = mapping.getControlById (id);

            if (control.isValid())
            {
                control.setProperty (ModelIds::chan, channels[(size_t) id - 1], nullptr);
                control.setProperty (ModelIds::value, values[(size_t) id - 1], nullptr);
            }
        }

        filled[(size_t) mode.toInt()] = true;
    }

    // Runs the listeners inside the calling operation, so it belongs after the last write: a
    // listener may call getMessage at once.
    void MappingSession::changed()
    {
        listeners.call ([this] (Listener& l) { l.mappingSessionChanged (*this); });
    }
}
