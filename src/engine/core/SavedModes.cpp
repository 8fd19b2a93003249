#include "SavedModes.h"

#include "MappingFile.h"
#include "SessionOptions.h"
#include "XmlReader.h"

#include <model/ConfigMessage.h>
#include <model/ControlKind.h>
#include <model/Mode.h>
#include <model/ModelIds.h>

#include <array>
#include <cstring>
#include <optional>

namespace zelmo::SavedModes
{

    namespace
    {
        constexpr int numButtons = ControllerLayout::numButtons;
        constexpr const char* everyModeReset = "every mode was reset (the saved modes could not be read)";

        /** Outside text as a message shows it: short, so a huge attribute cannot fill the alert. */
        juce::String shown (const juce::var& property)
        {
            const auto text = property.toString();
            return text.length() <= 20 ? text : text.substring (0, 20) + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
        }

        juce::String modeWords (Mode mode)
        {
            return modeDisplayName (mode) + " mode";
        }

        /** The trees found in the value, whole or salvaged, and the root's options. */
        struct Found
        {
            juce::ValueTree root;                       // invalid when its start tag could not be read
            juce::Array<juce::ValueTree> maps;          // in the value's order
            std::array<juce::String, Mode::count> why;  // for a mode whose tree was there but refused
        };

        std::optional<Mode> modeNamed (const juce::String& text)
        {
            for (int m = 0; m < Mode::count; ++m)
                if (text == shortModeName (Mode (m)))
                    return Mode (m);

            return std::nullopt;
        }

        bool isTagBoundary (char c) { return c == ' ' || c == '>' || c == '/'; }

        juce::String textOf (const std::string& bytes, size_t start, size_t end)
        {
            return juce::String::fromUTF8 (bytes.data() + start, (int) (end - start));
        }

        /** The trees of a value that is not one document (cut off, damaged, too long): every
            "map" element that is whole in the text is read on its own. The value is single-line
            XML as the program writes it, so an element's end is the first "</map>" after it
            (JUCE writes '>' in attributes as "&gt;"). Every search moves forward only, so the
            work stays linear in the value's length, whatever it holds. */
        Found salvage (const juce::String& value)
        {
            Found found;
            const auto bytes = value.toStdString();
            constexpr auto none = std::string::npos;

            if (bytes.rfind ("<modes", 0) == 0 && bytes.size() > 6 && isTagBoundary (bytes[6]))
            {
                const auto end = bytes.find ('>');

                if (end != none && end < (size_t) maxRootLength)
                {
                    const auto tag = textOf (bytes, 0, end + 1);
                    found.root = XmlReader::parse (tag.endsWith ("/>") ? tag : tag + "</modes>");
                }
            }

            auto tagEnd = (size_t) 0, close = (size_t) 0;
            auto tagEndFound = false, closeFound = false;

            for (auto start = bytes.find ("<map"); start != none; start = bytes.find ("<map", start + 4))
            {
                if (start + 4 >= bytes.size() || ! isTagBoundary (bytes[start + 4]))
                    continue;

                if (! tagEndFound || tagEnd < start)
                {
                    tagEnd = bytes.find ('>', start);
                    tagEndFound = true;
                }

                if (tagEnd == none)
                    break;

                const auto selfClosing = bytes[tagEnd - 1] == '/';

                if (! closeFound || (close != none && close < tagEnd))
                {
                    close = bytes.find ("</map>", tagEnd);
                    closeFound = true;
                }

                const auto next = bytes.find ("<map", start + 4);
                const auto end = selfClosing ? tagEnd + 1 : (close == none ? none : close + 6);

                // The start tag alone tells which mode a refused element was for; read only for
                // one refused, as most elements read whole.
                const auto refuse = [&] (const char* why)
                {
                    std::optional<Mode> named;

                    if (tagEnd - start < (size_t) maxRootLength)
                    {
                        const auto startTag = textOf (bytes, start, tagEnd + 1);
                        named = modeNamed (XmlReader::parse (selfClosing ? startTag : startTag + "</map>")[ModelIds::mode].toString());
                    }
                    else if (bytes.compare (start + 4, 7, " mode=\"") == 0)
                    {
                        // Too long to read whole: the program writes "mode" first.
                        const auto nameEnd = bytes.find ('"', start + 11);

                        if (nameEnd != none && nameEnd < tagEnd)
                            named = modeNamed (textOf (bytes, start + 11, nameEnd));
                    }

                    if (named.has_value() && found.why[(size_t) named->toInt()].isEmpty())
                        found.why[(size_t) named->toInt()] = why;
                };

                if (end == none || (! selfClosing && next != none && next < close))
                    refuse ("it was cut off");
                else if (end - start > (size_t) maxModeLength)
                    refuse ("it is larger than 1 MiB");
                else if (const auto tree = XmlReader::parse (textOf (bytes, start, end)); tree.isValid())
                    found.maps.add (tree);
                else
                    refuse ("it could not be read");
            }

            return found;
        }

        Found findTrees (const juce::String& value)
        {
            // A damaged value is salvaged piece by piece: expat alone tells one that is not
            // well-formed, without the tree up to its fault being built and thrown away.
            // No more bytes than the limit is no more characters either, known without counting them.
            if ((std::strlen (value.toRawUTF8()) <= (size_t) maxValueLength || value.length() <= maxValueLength)
                 && XmlReader::isWellFormed (value))
            {
                if (const auto whole = XmlReader::parse (value); whole.isValid())
                {
                    Found found;

                    if (whole.getType() != ModelIds::modes)
                        return found;

                    found.root = whole.createCopy();
                    found.root.removeAllChildren (nullptr);

                    if (found.root.toXmlString (juce::XmlElement::TextFormat().singleLine().withoutHeader()).getNumBytesAsUTF8() > (size_t) maxRootLength)
                        found.root = {};

                    // Written again, a tree's text grows at most sixfold ('"' becomes "&quot;"):
                    // a short value needs no writing to know each tree fits.
                    const auto mayBeTooLong = (juce::int64) value.getNumBytesAsUTF8() * 6 > maxModeLength;

                    for (const auto& child : whole)
                    {
                        if (! mayBeTooLong || child.toXmlString (juce::XmlElement::TextFormat().singleLine().withoutHeader()).getNumBytesAsUTF8() <= (size_t) maxModeLength)
                            found.maps.add (child);
                        else if (const auto named = modeNamed (child[ModelIds::mode].toString()))
                            found.why[(size_t) named->toInt()] = "it is larger than 1 MiB";
                    }

                    return found;
                }
            }

            return salvage (value);
        }

        /** The first tree for the mode among those found. */
        juce::ValueTree treeFor (const Found& found, Mode mode)
        {
            for (const auto& tree : found.maps)
                if (tree.getType() == ModelIds::map && tree[ModelIds::mode].toString() == shortModeName (mode))
                    return tree;

            return {};
        }

        bool hasAnyModeTree (const Found& found)
        {
            for (int m = 0; m < Mode::count; ++m)
                if (treeFor (found, Mode (m)).isValid())
                    return true;

            return false;
        }

        /** A fresh tree per mode, made once: a copy shares its texts, where a new Mapping makes
            each again (a damaged value makes up to seven). */
        const juce::ValueTree& freshTree (Mode mode)
        {
            static const auto trees = []
            {
                std::array<juce::ValueTree, Mode::count> made;

                for (int m = 0; m < Mode::count; ++m)
                    made[(size_t) m] = Mapping (Mode (m)).getTree();

                return made;
            }();

            return trees[(size_t) mode.toInt()];
        }

        /** What a reset control holds: the mode's template (GTR's for Note, CC and Program, as a
            reset of the mode gives). */
        const ConfigMessage& templateFor (Mode mode)
        {
            const auto* source = configTemplates[(size_t) mode.toInt()];
            return source != nullptr ? *source : *configTemplates[Mode::GTR];
        }

        /** The tree with every unusable or missing control of 1..8 at its template; a problem each. */
        juce::ValueTree withUsableControls (const juce::ValueTree& stored, Mode mode, juce::StringArray& problems)
        {
            auto tree = MappingFile::withModeNames (stored, mode);
            const Mapping mapping (tree);
            const auto& source = templateFor (mode);

            for (int id = 1; id <= numButtons; ++id)
            {
                auto control = mapping.getControlById (id);
                juce::StringArray why;

                if (! control.isValid())
                {
                    why.add ("it was missing");
                    control = juce::ValueTree (ModelIds::control, { { ModelIds::id, id },
                                                                    { ModelIds::kind, controlKindName (kindForControlId (id)) } });
                    tree.getOrCreateChildWithName (ModelIds::controls, nullptr).appendChild (control, nullptr);
                }
                else
                {
                    if (control.hasProperty (ModelIds::chan) && ! MappingFile::isUsableChannel (control[ModelIds::chan]))
                        why.add ("channel " + shown (control[ModelIds::chan]) + " is not 1" + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x93")) + "16");

                    if (control.hasProperty (ModelIds::value) && ! MappingFile::isUsableValue (control[ModelIds::value]))
                        why.add ("value " + shown (control[ModelIds::value]) + " is not 0" + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x93")) + "127");
                }

                if (why.isEmpty())
                    continue;

                control.setProperty (ModelIds::chan, source.getChannel (id), nullptr);
                control.setProperty (ModelIds::value, source.getValue (id), nullptr);
                problems.add (modeWords (mode) + ", button " + juce::String (id) + " was reset (" + why.joinIntoString (", ") + ")");
            }

            return tree;
        }

        /** The root's options that hold one of their values; the others go (and take their defaults). */
        juce::ValueTree usableOptions (const juce::ValueTree& root, juce::StringArray& problems)
        {
            struct Option { const juce::Identifier& name; const char* what; juce::StringArray allowed; };
            const auto modeNames = getShortModeNames();
            const auto& triggers = SessionOptions::triggerModeNames;
            const auto& statuses = SessionOptions::deviceStatusNames;
            const Option options[] {
                { ModelIds::current, "the current mode", modeNames },
                { ModelIds::trigger, "the trigger mode", { triggers[0], triggers[1] } },
                { ModelIds::status, "the device status", { statuses[0], statuses[1] } },
            };

            auto kept = root.isValid() ? root.createCopy() : juce::ValueTree (ModelIds::modes);

            for (const auto& option : options)
            {
                if (! kept.hasProperty (option.name) || option.allowed.contains (kept[option.name].toString()))
                    continue;

                problems.add (juce::String (option.what) + " was reset (" + shown (kept[option.name]) + " is not "
                              + option.allowed.joinIntoString (", ") + ")");
                kept.removeProperty (option.name, nullptr);
            }

            return kept;
        }
    }

    Restored restore (const juce::String& value)
    {
        Restored restored;

        if (value.isEmpty())
            return restored;

        const auto found = findTrees (value);
        // Known before seven fresh trees are made only to be thrown away.
        if (! hasAnyModeTree (found))
        {
            restored.problems = { everyModeReset };
            return restored;
        }

        auto modes = usableOptions (found.root, restored.problems);

        if (! found.root.isValid())
            restored.problems.add ("the options were reset (they could not be read)");

        auto used = juce::StringArray::fromTokens (modes[ModelIds::filled].toString(), " ", {});

        for (int m = 0; m < Mode::count; ++m)
        {
            const Mode mode (m);

            if (const auto tree = treeFor (found, mode); tree.isValid())
            {
                modes.appendChild (withUsableControls (tree, mode, restored.problems), nullptr);
                continue;
            }

            // A fresh tree, not yet used: the mode starts from its template when first chosen.
            modes.appendChild (freshTree (mode).createCopy(), nullptr);
            used.removeString (shortModeName (mode));
            const auto& why = found.why[(size_t) m];
            restored.problems.add (modeWords (mode) + " was reset (" + (why.isNotEmpty() ? why : juce::String ("it could not be read")) + ")");
        }

        if (modes.hasProperty (ModelIds::filled))
            modes.setProperty (ModelIds::filled, used.joinIntoString (" "), nullptr);

        restored.modes = modes;
        return restored;
    }

    juce::ValueTree read (const juce::String& value)
    {
        auto restored = restore (value);
        return restored.problems.isEmpty() ? restored.modes : juce::ValueTree();
    }
}
