/*
 * Turns a stored settings string back into the tree of modes, or into an invalid tree when a size,
 * parse or content check fails.
 */
#include "SavedModes.h"

#include "MappingFile.h"
#include "XmlReader.h"

#include <model/Mode.h>
#include <model/ModelIds.h>

namespace zelmo::SavedModes
{
    juce::ValueTree read (const juce::String& value)
    {
        if (value.isEmpty() || value.length() > maxValueLength)
            return {};

        const auto modes = XmlReader::parse (value);

        if (modes.getType() != ModelIds::modes || modes.getNumChildren() != Mode::count)
            return {};

        for (int m = 0; m < Mode::count; ++m)
        {
            const auto tree = modes.getChild (m);

            // Compared by position, so child 0 must carry mode 0's names, and a swapped or
            // repeated mode is refused.
            if (tree[ModelIds::mode].toString() != shortModeName (Mode (m))
                 || tree[ModelIds::name].toString() != modeDisplayName (Mode (m))
                 || ! MappingFile::hasUsableControls (tree))
                return {};
        }

        return modes;
    }
}
