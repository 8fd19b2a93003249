#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Reads back the seven mode trees that the editor stores in its settings at exit (single-line
    XML of the "modes" tree). The settings file is outside input: it may be damaged, edited by
    hand, written by another program or hostile, so the value passes the same strict checks as
    a mapping file, and anything short of a whole set of seven is refused. */
namespace zelmo::SavedModes
{
    /** Far above the seven trees of a session (a few KiB); a longer value is refused unread. */
    constexpr int maxValueLength = 1024 * 1024;

    /** The "modes" tree held by the value: root "modes" with exactly seven children whose "mode"
        and "name" are the exact short and display names of the modes 0..6 in order, each one a
        tree that loading a mapping file accepts (XmlReader's rules, channels 1..16 and values
        0..127 where present). Invalid for anything else: nothing in between. */
    juce::ValueTree read (const juce::String& value);
}
