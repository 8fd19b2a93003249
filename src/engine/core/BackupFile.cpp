/*
 * Turns a session's saved state into a backup document and back. Writing copies the state's
 * attributes and mode trees under a root that also carries the format number, then uses the
 * mapping file's text form and writer. Reading, from a file or from memory, gets a tree from the
 * mapping file's reader and hands it to takeState, which rebuilds the state, checks format,
 * options and trees, and fills the caller's tree last. describeChanges compares a session with
 * such a state and counts on those checks having passed.
 */
#include "BackupFile.h"

#include "MappingFile.h"
#include "MappingSession.h"

#include <model/ControllerLayout.h>
#include <model/Mapping.h>
#include <model/ModelIds.h>

namespace zelmo
{
    namespace
    {
        const juce::Identifier rootType ("zelmo-backup"), formatId ("format");

        juce::Result refused (const juce::String& why)    { return juce::Result::fail (why); }

        // The comparison is exact, letter case included: "GTR" gives the mode, "gtr" gives
        // nullopt.
        std::optional<Mode> findMode (const juce::String& shortName)
        {
            for (int m = 0; m < Mode::count; ++m)
                if (shortName == shortModeName (Mode (m)))
                    return Mode (m);

            return std::nullopt;
        }

        juce::Result checkFormat (const juce::ValueTree& root)
        {
            if (! root.hasProperty (formatId))
                return refused ("The file has no format version.");

            const auto format = root[formatId].toString();

            // Compared as text, so "01" or "1.0" is refused although its number would be 1.
            if (format == juce::String (BackupFile::formatVersion))
                return juce::Result::ok();

            // Nine digits at most keep getIntValue within an int. "2" is reported as newer, while
            // "0", an empty text or a ten-digit number falls through to the general refusal.
            if (format.containsOnly ("0123456789") && format.length() <= 9 && format.getIntValue() > BackupFile::formatVersion)
                return refused ("The file was written by a newer version (format " + format + "); this version reads format "
                                + juce::String (BackupFile::formatVersion) + ".");

            return refused ("The format version \"" + format + "\" is not one this version reads.");
        }

        juce::Result checkOptions (const juce::ValueTree& state)
        {
            if (! findMode (state[ModelIds::current].toString()))
                return refused ("The current mode \"" + state[ModelIds::current].toString() + "\" is not one of "
                                + getShortModeNames().joinIntoString (", ") + ".");

            if (! SessionOptions::parseTriggerMode (state[ModelIds::trigger].toString()))
                return refused ("The trigger mode \"" + state[ModelIds::trigger].toString() + "\" is neither Trigger nor Toggle.");

            if (! SessionOptions::parseDeviceStatus (state[ModelIds::status].toString()))
                return refused ("The device status \"" + state[ModelIds::status].toString() + "\" is neither Master nor Slave.");

            juce::StringArray seen;

            // An empty or absent list gives no tokens and passes, meaning that no mode is used
            // yet. Two blanks in a row give an empty token, which is refused, as is the second GTR
            // in "GTR Live GTR".
            for (const auto& name : juce::StringArray::fromTokens (state[ModelIds::filled].toString(), " ", {}))
            {
                if (! findMode (name) || seen.contains (name))
                    return refused ("The list of modes used, \"" + state[ModelIds::filled].toString() + "\", is not a list of modes.");

                seen.add (name);
            }

            return juce::Result::ok();
        }

        juce::Result checkTrees (const juce::ValueTree& state)
        {
            // With the count settled first, getChild below finds a tree for every mode, and the
            // loop leaves no extra child unexamined.
            if (state.getNumChildren() != Mode::count)
                return refused ("The file holds " + juce::String (state.getNumChildren()) + " elements, not the "
                                + juce::String (Mode::count) + " modes' mappings.");

            for (int m = 0; m < Mode::count; ++m)
            {
                const auto tree = state.getChild (m);
                const auto expected = shortModeName (Mode (m));

                // The position decides which mode is expected, so two valid trees in swapped
                // places are refused at the first of them.
                if (tree.getType() != ModelIds::map || tree[ModelIds::mode].toString() != expected
                     || tree[ModelIds::name].toString() != modeDisplayName (Mode (m)))
                    return refused ("Mapping " + juce::String (m + 1) + " is not the " + modeDisplayName (Mode (m))
                                    + " mode's (<map mode=\"" + expected + "\" name=\"" + modeDisplayName (Mode (m)) + "\">).");

                // This refuses a channel or value that is present and out of range; a control
                // without the attribute passes, as it does in a mapping file.
                if (const auto controls = MappingFile::checkControls (tree); controls.failed())
                    return refused (modeDisplayName (Mode (m)) + ": " + controls.getErrorMessage());
            }

            return juce::Result::ok();
        }

        // Works on a state of its own and assigns the destination only after the last check, so a
        // refusal leaves the caller's tree as it was.
        juce::Result takeState (const juce::ValueTree& root, juce::ValueTree& destination)
        {
            if (! BackupFile::isBackup (root))
                return refused (root.getType() == ModelIds::map ? "The file holds one mode's mapping, not a backup of every mode: Load File takes it."
                                                                 : "The file is not a backup: its root element is <" + root.getType().toString() + ">.");

            // The saved state's form: the root's attributes but the format, the seven trees.
            juce::ValueTree state (ModelIds::modes);

            for (int i = 0; i < root.getNumProperties(); ++i)
                if (root.getPropertyName (i) != formatId)
                    state.setProperty (root.getPropertyName (i), root[root.getPropertyName (i)], nullptr);

            // A tree node can have only one parent, so the children are copied rather than moved
            // out of the root being iterated.
            for (const auto& child : root)
                state.appendChild (child.createCopy(), nullptr);

            // Both checks run while the list is built, but the format's failure is returned first:
            // a file of a newer format is reported as such, not by whatever else in it looks
            // unfamiliar.
            for (const auto& check : { checkFormat (root), BackupFile::checkSavedState (state) })
                if (check.failed())
                    return check;

            destination = state;
            return juce::Result::ok();
        }

        /** The buttons whose channel or value differ in the mode, as choosing it after taking
            either state shows it (a mode not used yet from its template). A mode used in neither
            changes nothing: it starts from what is shown when it is first chosen. */
        int numChangedButtons (const juce::ValueTree& before, const juce::ValueTree& after, Mode mode)
        {
            // Two temporary sessions take the states, so choosing modes here does not touch the
            // session being edited.
            MappingSession a, b;
            a.restoreSavedState (before);
            b.restoreSavedState (after);

            if (! a.isFilled (mode) && ! b.isFilled (mode))
                return 0;

            a.chooseMode (mode);
            b.chooseMode (mode);
            int changed = 0;

            // A button counts once even when both differ: channel 1 to 2 together with value 10 to
            // 20 adds one.
            for (int id = ControllerLayout::firstButtonId; id <= ControllerLayout::lastButtonId; ++id)
                if (a.getChannel (id) != b.getChannel (id) || a.getValue (id) != b.getValue (id))
                    ++changed;

            return changed;
        }
    }

    juce::Result BackupFile::checkSavedState (const juce::ValueTree& state)
    {
        if (state.getType() != ModelIds::modes)
            return refused ("The saved state is not a set of modes.");

        const auto options = checkOptions (state);
        return options.failed() ? options : checkTrees (state);
    }

    // Looks at the root's type alone. MappingFile uses it too, to turn a backup away when a single
    // mapping is loaded.
    bool BackupFile::isBackup (const juce::ValueTree& root)
    {
        return root.getType() == rootType;
    }

    // The inverse of takeState: an attribute added to the saved state is carried both ways without
    // a change here, but checkOptions checks only those it names.
    juce::String BackupFile::toText (const MappingSession& session)
    {
        const auto state = session.createSavedState();
        juce::ValueTree root (rootType);
        root.setProperty (formatId, formatVersion, nullptr);

        for (int i = 0; i < state.getNumProperties(); ++i)
            root.setProperty (state.getPropertyName (i), state[state.getPropertyName (i)], nullptr);

        for (const auto& tree : state)
            root.appendChild (tree.createCopy(), nullptr);

        return MappingFile::toText (root);
    }

    juce::Result BackupFile::write (const MappingSession& session, const juce::File& target)
    {
        // The mapping file's writer and layout; only its failure text names the other kind of file.
        const auto written = MappingFile::writeText (toText (session), target);

        // This depends on the exact wording in MappingFile::writeText; if that text changes, the
        // replacement finds nothing and the message speaks of a mapping file again.
        if (written.failed())
            return juce::Result::fail (written.getErrorMessage().replace ("Failed to write mapping file", "Failed to write backup file"));

        return written;
    }

    juce::Result BackupFile::read (const juce::File& source, juce::ValueTree& state)
    {
        // The document is parsed into a local tree, so a file that fails to parse does not reach
        // the caller's state.
        juce::ValueTree root;
        const auto document = MappingFile::readDocument (source, root);
        return document.failed() ? document : takeState (root, state);
    }

    juce::Result BackupFile::readForImport (const juce::File& source, juce::ValueTree& state)
    {
        const auto result = read (source, state);
        return result.failed() ? juce::Result::fail ("Could not import backup\n" + source.getFullPathName() + ": " + result.getErrorMessage())
                               : result;
    }

    juce::Result BackupFile::fromData (const void* data, size_t size, juce::ValueTree& state)
    {
        juce::ValueTree root;
        const auto document = MappingFile::parseDocument (data, size, root);
        return document.failed() ? document : takeState (root, state);
    }

    // "Show.ZELMOBACKUP" becomes "Show.zelmobackup", while "Show.zelmo" keeps its ending and
    // becomes "Show.zelmo.zelmobackup".
    juce::File BackupFile::withExtension (const juce::File& file)
    {
        return MappingFile::withExtension (file, extension);
    }

    // The state must have passed checkSavedState, as one filled by read or fromData has: the mode
    // names below are looked up without a test.
    juce::StringArray BackupFile::describeChanges (const MappingSession& session, const juce::ValueTree& state)
    {
        juce::StringArray lines;
        const auto now = session.createSavedState();

        for (int m = 0; m < Mode::count; ++m)
            if (const auto n = numChangedButtons (now, state, Mode (m)); n > 0)
                lines.add (modeDisplayName (Mode (m)) + ": " + juce::String (n) + (n == 1 ? " button" : " buttons"));

        // The arrow is given as UTF-8 bytes and wrapped accordingly, because juce::String takes a
        // plain char pointer as ASCII.
        const auto arrow = juce::String (juce::CharPointer_UTF8 (" \xe2\x86\x92 "));

        struct Option { const char* what; juce::Identifier id; };

        for (const auto& option : { Option { "Mode", ModelIds::current }, Option { "Trigger mode", ModelIds::trigger },
                                    Option { "Device status", ModelIds::status } })
        {
            auto before = now[option.id].toString(), after = state[option.id].toString();

            if (option.id == ModelIds::current)
            {
                // The state holds the short name and the line shows the display name.
                // Dereferencing needs findMode to succeed, hence the precondition on the state.
                before = modeDisplayName (*findMode (before));
                after = modeDisplayName (*findMode (after));
            }

            if (before != after)
                lines.add (juce::String (option.what) + ": " + before + arrow + after);
        }

        return lines;
    }
}
