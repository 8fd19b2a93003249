#pragma once

#include <juce_core/juce_core.h>

namespace zelmo::cli
{
    /** --json output: a value as one line of JSON (RFC 8259). Objects keep their fields in the
        order they were set; void is null. Strings are written as UTF-8 with only the escapes
        JSON knows (JUCE's own writer also emits "\a", which JSON readers refuse). */
    namespace JsonText
    {
        juce::String toText (const juce::var&);

        /** An object to fill with setProperty, in field order. */
        juce::var makeObject();
    }
}
