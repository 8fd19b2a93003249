// The settings file is outside input (damaged, edited by hand, written by another program),
// and the editor reads the seven mode trees back from it at start-up. Any value either gives
// a whole set the editor can work with, which it then saves and reads back unchanged, or
// nothing at all (the defaults stay).
#include "FuzzCheck.h"

#include <core/MappingFile.h>
#include <core/MappingSession.h>
#include <core/SavedModes.h>
#include <model/Mode.h>
#include <model/ModelIds.h>

using namespace zelmo;

namespace
{
    void checkWholeSet (const juce::ValueTree& modes, const juce::String& context)
    {
        ZELMO_FUZZ_CHECK (modes.getType() == ModelIds::modes, context + ": root");
        ZELMO_FUZZ_CHECK (modes.getNumChildren() == Mode::count, context + ": seven trees");
        ZELMO_FUZZ_CHECK (! zelmofuzz::hasRepeatedProperty (modes), context + ": no property twice");

        for (int m = 0; m < Mode::count; ++m)
        {
            const auto tree = modes.getChild (m);
            ZELMO_FUZZ_CHECK (tree[ModelIds::mode].toString() == shortModeName (Mode (m)), context + ": mode " + juce::String (m));
            ZELMO_FUZZ_CHECK (tree[ModelIds::name].toString() == modeDisplayName (Mode (m)), context + ": name " + juce::String (m));
            ZELMO_FUZZ_CHECK (MappingFile::hasUsableControls (tree), context + ": channels and values");
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto value = zelmofuzz::textFromBytes (data, size);
    const auto modes = SavedModes::read (value);

    if (! modes.isValid())
        return 0;

    checkWholeSet (modes, "read");

    // What the editor writes at exit, read back at the next start: the same trees.
    const auto xml = modes.createXml();
    ZELMO_FUZZ_CHECK (xml != nullptr, "a restored set has XML");
    const auto saved = xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    const auto again = SavedModes::read (saved);
    ZELMO_FUZZ_CHECK (again.isValid(), "the saved value reads back");
    checkWholeSet (again, "read back");
    ZELMO_FUZZ_CHECK (zelmofuzz::sameTrees (again, modes), "the saved value gives the same trees");

    // The editor's start: a session takes the set; what it keeps at exit reads back as the same
    // session, and its message stays in range.
    // Made once: a session's seven fresh trees cost more than the rest of an input, and
    // restoring replaces every tree, the mode and the options anyway.
    static MappingSession session, restarted;
    session.restoreSavedState (modes);
    const auto kept = SavedModes::read (session.createSavedState().toXmlString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
    ZELMO_FUZZ_CHECK (kept.isValid(), "a restored session's state reads back");
    restarted.restoreSavedState (kept);
    ZELMO_FUZZ_CHECK (zelmofuzz::sameTrees (restarted.createSavedState(), session.createSavedState()), "a restored session comes back whole");
    ZELMO_FUZZ_CHECK (restarted.getMessage() == session.getMessage(), "a restored session sends the same bytes");

    const auto message = session.getMessage();

    for (int slot = 0; slot < 8; ++slot)
        ZELMO_FUZZ_CHECK (message[ConfigMessage::channelBase + slot] <= 15 && message[ConfigMessage::valueBase + slot] <= 127,
                          "restored bytes in range");

    return 0;
}
