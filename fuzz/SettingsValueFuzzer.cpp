// The settings file is outside input (damaged, edited by hand, written by another program),
// and the editor reads the seven mode trees back from it at start-up. Any value either gives
// a whole set the editor can work with, which it then saves and reads back unchanged, or
// nothing at all (the defaults stay).
#include "FuzzCheck.h"

#include <core/MappingFile.h>
#include <core/SavedModes.h>
#include <model/Mode.h>
#include <model/ModelIds.h>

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
    return 0;
}
