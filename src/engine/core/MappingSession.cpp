/*
 * Keeps one editing session: a modes tree with a child per mode, the current mode, the trigger
 * mode, the device status and a flag per mode telling whether its tree is filled. Changes to this
 * state run through edit, which captures it before and after, records the step and calls the
 * listeners; undo, redo and restoreSavedState go their own way and call the listeners themselves.
 * The history hands a capture back through applyState. The configuration message is not stored:
 * getMessage builds it from the current tree and options. Mode trees are found by the name in
 * their mode property, so loading rewrites that name exactly.
 */
#include "MappingSession.h"

#include "ControllerLink.h"
#include "MappingFile.h"

#include <model/ModelIds.h>

#include <array>
#include <utility>

namespace zelmo
{
    namespace
    {
        constexpr int numButtons = ControllerLayout::numButtons;
        const juce::String loadFailure ("Could not load mapping data");

        bool isButtonId (int controlId)     { return controlId >= 1 && controlId <= numButtons; }

        // Trees are checked on the way in; the limits keep the message's bytes in range regardless.
        int channelOf (const juce::ValueTree& control)
        {
            // A control without "chan" reads as channel 1, the same as a control that is missing.
            // A stored 17 would read as 16, and 0 as 1.
            return control.isValid() ? juce::jlimit (1, 16, (int) control.getProperty (ModelIds::chan, 1)) : 1;
        }

        int valueOf (const juce::ValueTree& control)
        {
            // Missing control or property gives 0; a stored 200 would read as 127.
            return control.isValid() ? juce::jlimit (0, 127, (int) control.getProperty (ModelIds::value, 0)) : 0;
        }

        /** Written once per mode: a restore without "filled" compares every tree with it. */
        const juce::String& freshTreeText (Mode mode)
        {
            // A function-local static: the texts are made on the first call and then kept, so the
            // returned reference stays good for the rest of the run.
            static const auto texts = []
            {
                std::array<juce::String, Mode::count> written;

                for (int m = 0; m < Mode::count; ++m)
                    written[(size_t) m] = Mapping (Mode (m)).getTree().toXmlString();

                return written;
            }();

            return texts[(size_t) mode.toInt()];
        }
    }

    MappingSession::MappingSession() : modes (ModelIds::modes)
    {
        // The trees go in by mode number, so child m belongs to Mode (m); takeState relies on that
        // order when it compares trees by position.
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

        edit ("Mode", [&]
        {
            // Filling happens once per mode. Choosing a filled mode again only makes it current,
            // so edits made there earlier survive.
            if (! filled[(size_t) mode.toInt()])
            {
                std::array<int, numButtons> channels {}, values {};

                // All numbers are collected before makeCurrent below, because getChannel and
                // getValue read the tree of the mode being left. After the switch they would read
                // the new mode's own tree.
                for (int id = 1; id <= numButtons; ++id)
                {
                    // Note, CC and Program start from what the screen showed; the others from their template.
                    const auto* source = configTemplates[(size_t) mode.toInt()];
                    // Control ids start at 1 and array slots at 0: id 8 goes to slot 7.
                    channels[(size_t) id - 1] = source != nullptr ? source->getChannel (id) : getChannel (id);
                    values[(size_t) id - 1] = source != nullptr ? source->getValue (id) : getValue (id);
                }

                fillFrom (mode, channels, values);
            }

            makeCurrent (mode);
        });
    }

    void MappingSession::setChannel (int controlId, int channel)
    {
        // Refused before edit, so an input out of range such as channel 0 or 17 leaves no history
        // step and calls no listener.
        if (! isButtonId (controlId) || channel < 1 || channel > 16)
            return;

        // No UndoManager is passed here or elsewhere in this class: undo works from whole captures
        // taken by edit, not from single property changes.
        edit ("Channel", [&] { getOrAddControl (controlId).setProperty (ModelIds::chan, channel, nullptr); });
    }

    void MappingSession::setValue (int controlId, int value)
    {
        if (! isButtonId (controlId) || value < 0 || value > 127)
            return;

        edit ("Value", [&] { getOrAddControl (controlId).setProperty (ModelIds::value, value, nullptr); });
    }

    void MappingSession::setTriggerMode (TriggerMode newMode)
    {
        edit ("Trigger Mode", [&] { triggerMode = newMode; });
    }

    void MappingSession::setDeviceStatus (DeviceStatus newStatus)
    {
        edit ("Device Status", [&] { deviceStatus = newStatus; });
    }

    void MappingSession::resetMode()
    {
        auto tree = getModeTree (currentMode);

        if (! tree.isValid())
            return;

        // A mode without a template of its own has a null entry and falls back to the GTR
        // template.
        const auto& source = configTemplates[(size_t) currentMode.toInt()] != nullptr ? *configTemplates[(size_t) currentMode.toInt()]
                                                                                       : *configTemplates[Mode::GTR];
        // Keeps the step's number so that canUndoReset can recognise it later. A reset that
        // changed nothing stores 0 and so offers nothing to take back.
        lastResetStep = edit ("Reset Mapping", [&]
        {
            // Every control back to the fresh tree's numbers (ids outside 1..8: channel 1, value 0),
            // then the eight buttons to the template, each present, so the wire shows the template.
            Mapping (tree).applyModeDefaults();

            for (int id = 1; id <= numButtons; ++id)
            {
                auto control = getOrAddControl (id);
                control.setProperty (ModelIds::chan, source.getChannel (id), nullptr);
                control.setProperty (ModelIds::value, source.getValue (id), nullptr);
            }

            filled[(size_t) currentMode.toInt()] = true;
        });
    }

    bool MappingSession::canUndoReset() const
    {
        // Any later recorded step becomes the top one, so its number no longer matches and the
        // reset can't be undone out of turn. 0 stands for no reset.
        return lastResetStep != 0 && history.getTopStep() == lastResetStep;
    }

    void MappingSession::undoReset()
    {
        if (canUndoReset())
            undo();
    }

    void MappingSession::undo()
    {
        // The history puts the state back through applyState, which calls no listener itself, so
        // they are told here, once and after all fields are set.
        if (history.undo())
            changed();
    }

    void MappingSession::redo()
    {
        if (history.redo())
            changed();
    }

    MappingSession::State MappingSession::captureState() const
    {
        return { history.capture (modes), currentMode, triggerMode, deviceStatus, filled };
    }

    void MappingSession::applyState (const State& state)
    {
        // Replaces the content of the modes node but keeps the node, so handles from getModes go
        // on showing the session. Handles to single mode trees taken earlier are no longer part of
        // it.
        modes.copyPropertiesAndChildrenFrom (juce::ValueTree::readFromData (state.modes->getData(), state.modes->getSize()), nullptr);

        triggerMode = state.triggerMode;
        deviceStatus = state.deviceStatus;
        filled = state.filled;
        makeCurrent (state.currentMode);
    }

    /** Runs the change as one step of the undo history (none when it changed nothing), then tells
        the listeners. The step's number, or 0. */
    template <typename Change>
    int MappingSession::edit (const juce::String& stepName, Change&& change)
    {
        // Must be taken before the change runs, since the change works directly on the live trees
        // and fields. The capture is moved into the history afterwards.
        auto before = captureState();
        change();
        const auto number = history.record (stepName, std::move (before), captureState());
        // Called even when no step was recorded, so a listener can't take a call as proof that
        // something differs.
        changed();
        return number;
    }

    //==============================================================================
    juce::Result MappingSession::loadFile (const juce::File& file, MappingFile::Problem* problem)
    {
        juce::ValueTree loaded;
        // On failure loaded stays invalid, which is how takeLoadedTree tells a refusal; the result
        // is used only for its text.
        const auto read = MappingFile::read (file, loaded, problem);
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
            // Nothing was changed, yet the listeners are called so that a view can show the kept
            // state again.
            changed();
            return juce::Result::fail (loadFailure + "\n" + failurePrefix + reason);
        }

        const auto mode = Mapping (loaded).getMode();

        edit ("Load Mapping", [&]
        {
            // The tree takes its mode's exact names, so every mode keeps exactly one tree and the
            // current tree is always found again (a foreign "mode" text falls back to GTR).
            auto tree = MappingFile::withModeNames (loaded, mode);
            // Taken off the copy only; loaded still holds both words and is read for them further
            // down.
            tree.removeProperty (ModelIds::trigger, nullptr);   // the session's, not the tree's
            tree.removeProperty (ModelIds::status, nullptr);
            // The old tree's place is noted before it is removed, so the new one goes into the
            // same slot and the mode order holds. If none is found the position is -1, nothing is
            // removed and the tree is appended.
            const auto position = modes.indexOf (getModeTree (mode));

            if (position >= 0)
                modes.removeChild (position, nullptr);

            modes.addChild (tree, position, nullptr);
            filled[(size_t) mode.toInt()] = true;
            // Comes after the new tree is in place. An option the file doesn't record keeps the
            // session's present setting.
            makeCurrent (mode);

            // MappingFile has checked them: a word it records is a word the selectors have.
            if (const auto recorded = SessionOptions::parseTriggerMode (loaded[ModelIds::trigger].toString()))
                triggerMode = *recorded;

            if (const auto recorded = SessionOptions::parseDeviceStatus (loaded[ModelIds::status].toString()))
                deviceStatus = *recorded;
        });

        return juce::Result::ok();
    }

    juce::Result MappingSession::saveFile (const juce::File& file) const
    {
        const auto tree = createFileTree();

        if (! tree.isValid())
            return juce::Result::fail ("Could not save current mapping to disk");

        return MappingFile::write (tree, file);
    }

    juce::ValueTree MappingSession::createFileTree() const
    {
        const auto tree = getModeTree (currentMode);

        if (! tree.isValid())
            return {};

        // Works on a copy, as the options belong to the session: set on the live tree, they would
        // stay there and turn up in captures and saved states.
        auto withOptions = tree.createCopy();
        withOptions.setProperty (ModelIds::trigger, SessionOptions::getTriggerModeName (triggerMode), nullptr);
        withOptions.setProperty (ModelIds::status, SessionOptions::getDeviceStatusName (deviceStatus), nullptr);
        return withOptions;
    }

    juce::File MappingSession::withMappingExtension (const juce::File& file)
    {
        return MappingFile::withExtension (file, ".zelmo");
    }

    void MappingSession::setPortName (const juce::String& name)
    {
        setPort (MidiPortInfo (name, {}));
    }

    void MappingSession::setPort (const MidiPortInfo& chosen)
    {
        port = chosen;
        // Set without edit, so choosing a port leaves no undo step and undo doesn't bring the
        // former port back.
        changed();
    }

    juce::Result MappingSession::send() const
    {
        return ControllerLink::sendConfiguration (port, getMessage());
    }

    //==============================================================================
    ConfigMessage MappingSession::getMessage() const
    {
        // A copy of the template, so the shared one stays as it is; the bytes not set below keep
        // the template's content.
        auto message = *configTemplates[Mode::GTR];   // header, zeros and the end byte

        // The tree and each control looked up once: the message is built after every change.
        const auto mapping = getCurrentMapping();

        for (int id = 1; id <= numButtons; ++id)
        {
            const auto control = mapping.getControlById (id);
            // An invalid control is fine here: channelOf and valueOf turn it into channel 1 and
            // value 0, so the template's own numbers never show through for a missing button.
            message.setChannel (id, channelOf (control));
            message.setValue (id, valueOf (control));
        }

        message.stampMode (currentMode);
        // On the wire the trigger mode and the device status are each 1 or 2, with 1 for trigger
        // and for master.
        message.setTriggerMode (triggerMode == TriggerMode::trigger ? 1 : 2);
        message.setDeviceStatus (deviceStatus == DeviceStatus::master ? 1 : 2);
        return message;
    }

    int MappingSession::getStatusNibble() const
    {
        return getMessage().getStatusNibble();
    }

    int MappingSession::getChannel (int controlId) const
    {
        return channelOf (getCurrentMapping().getControlById (controlId));
    }

    int MappingSession::getValue (int controlId) const
    {
        return valueOf (getCurrentMapping().getControlById (controlId));
    }

    Mapping MappingSession::getCurrentMapping() const
    {
        return Mapping (getModeTree (currentMode));
    }

    bool MappingSession::isFilled (Mode mode) const
    {
        // The validity test comes first, because an invalid mode must not be used as an index.
        return mode.isValid() && filled[(size_t) mode.toInt()];
    }

    //==============================================================================
    juce::ValueTree MappingSession::createSavedState() const
    {
        // The copy already carries "current", which makeCurrent keeps on the root; the other
        // options are added here.
        auto saved = modes.createCopy();
        saved.setProperty (ModelIds::trigger, SessionOptions::getTriggerModeName (triggerMode), nullptr);
        saved.setProperty (ModelIds::status, SessionOptions::getDeviceStatusName (deviceStatus), nullptr);

        juce::StringArray used;

        for (int m = 0; m < Mode::count; ++m)
            if (filled[(size_t) m])
                used.add (shortModeName (Mode (m)));

        // Short names joined by single blanks; takeState splits at blanks, so a short name must
        // not contain one.
        saved.setProperty (ModelIds::filled, used.joinIntoString (" "), nullptr);
        return saved;
    }

    void MappingSession::restoreSavedState (const juce::ValueTree& saved)
    {
        // Anything but a full set is ignored before the first change: no tree, history or listener
        // is touched.
        if (saved.getNumChildren() != Mode::count)
            return;

        takeState (saved);
        history.clear();
        // The steps are gone, so the remembered number must go too and canUndoReset gives false.
        lastResetStep = 0;
        changed();
    }

    void MappingSession::takeSavedState (const juce::ValueTree& saved, const juce::String& stepName)
    {
        if (saved.getNumChildren() == Mode::count)
            edit (stepName, [&] { takeState (saved); });
    }

    void MappingSession::takeState (const juce::ValueTree& saved)
    {
        // The saved tree must be another node than modes, as getModes returns it: that one would
        // be emptied here before its children are read.
        modes.removeAllChildren (nullptr);

        // A tree node can have only one parent, so copies are added and the saved set stays whole.
        for (const auto& tree : saved)
            modes.appendChild (tree.createCopy(), nullptr);

        const auto used = juce::StringArray::fromTokens (saved[ModelIds::filled].toString(), " ", {});

        for (int m = 0; m < Mode::count; ++m)
        {
            // Before "filled" was kept, a tree still as fresh had not been used.
            filled[(size_t) m] = saved.hasProperty (ModelIds::filled) ? used.contains (shortModeName (Mode (m)))
                                                              : modes.getChild (m).toXmlString() != freshTreeText (Mode (m));
        }

        // A missing or unknown name leaves GTR as the current mode.
        const auto current = saved[ModelIds::current].toString();
        auto mode = Mode (Mode::GTR);

        for (int m = 0; m < Mode::count; ++m)
            if (current == shortModeName (Mode (m)))
                mode = Mode (m);

        triggerMode = SessionOptions::parseTriggerMode (saved[ModelIds::trigger].toString()).value_or (TriggerMode::trigger);
        deviceStatus = SessionOptions::parseDeviceStatus (saved[ModelIds::status].toString()).value_or (DeviceStatus::master);
        // Set after the loop above, which may have found this mode unused. Otherwise choosing it
        // again would fill it and overwrite the numbers on show.
        filled[(size_t) mode.toInt()] = true;   // shown as it was kept
        makeCurrent (mode);
    }

    // Only the pointer is kept, so a listener must be removed before it is destroyed.
    void MappingSession::addListener (Listener* listener)      { listeners.add (listener); }
    void MappingSession::removeListener (Listener* listener)   { listeners.remove (listener); }

    //==============================================================================
    juce::ValueTree MappingSession::getModeTree (Mode mode) const
    {
        const auto name = shortModeName (mode);

        // The child returned shares its node with modes: changing it changes the session. A name
        // not found gives an invalid tree, which callers test for.
        for (const auto& child : modes)
            if (child[ModelIds::mode].toString() == name)
                return child;

        return {};
    }

    juce::ValueTree MappingSession::getOrAddControl (int controlId)
    {
        return Mapping (getModeTree (currentMode)).getOrAddControl (controlId);
    }

    void MappingSession::makeCurrent (Mode mode)
    {
        // The mode is held twice, as a field for the code and as a property that travels with
        // copies and captures. Setting both here keeps them in step.
        currentMode = mode;
        modes.setProperty (ModelIds::current, shortModeName (mode), nullptr);
    }

    void MappingSession::fillFrom (Mode mode, const std::array<int, ControllerLayout::numButtons>& channels, const std::array<int, ControllerLayout::numButtons>& values)
    {
        const Mapping mapping (getModeTree (mode));

        // Writes only to controls the tree has; unlike setChannel and resetMode it adds none.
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

    // Runs last in an operation, when tree, options and current mode agree, because a listener may
    // read the session from within the call.
    void MappingSession::changed()
    {
        // GCC 12 at -O2 takes the iterator that JUCE's ListenerList links into the list while it
        // calls (and unlinks when it goes) for a dangling pointer.
        JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdangling-pointer")
        listeners.call ([this] (Listener& l) { l.mappingSessionChanged (*this); });
        JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    }
}
