#include "SavedModes.h"

#include "MappingFile.h"
#include "StrictXml.h"

#include <model/Mode.h>
#include <model/ModelIds.h>

namespace SavedModes
{
    juce::ValueTree read (const juce::String& value)
    {
        if (value.isEmpty() || value.length() > maxValueLength)
            return {};

        const auto xml = StrictXml::parse (value);

        if (xml == nullptr || xml->getTagName() != ModelIds::modes.toString())
            return {};

        auto modes = juce::ValueTree::fromXml (*xml);

        if (! modes.isValid() || modes.getNumChildren() != Mode::count || StrictXml::hasRepeatedProperty (modes))
            return {};

        for (int m = 0; m < Mode::count; ++m)
        {
            const auto tree = modes.getChild (m);

            if (tree[ModelIds::mode].toString() != shortModeName (Mode (m))
                 || tree[ModelIds::name].toString() != modeDisplayName (Mode (m))
                 || ! MappingFile::hasUsableControls (tree))
                return {};
        }

        return modes;
    }
}
