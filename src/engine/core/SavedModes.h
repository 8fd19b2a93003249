#pragma once

#include <model/Mode.h>

#include <juce_data_structures/juce_data_structures.h>

/** Reads back the seven mode trees that the editor stores in its settings (single-line XML of
    the "modes" tree). The settings file is outside input: it may be damaged, cut short, edited
    by hand, written by another program or hostile, so every tree passes the same strict checks
    as a mapping file. What passes comes back mode by mode and control by control; the rest
    takes its template, and each loss is named in the user's words. */
namespace zelmo::SavedModes
{
    /** One mode's tree as stored (a mapping file's limit: a mapping that loads is one the
        settings keep). A longer tree is refused unread, and only that mode starts afresh. */
    constexpr int maxModeLength = 1024 * 1024;

    /** The options on the root ("current", "trigger", "status", "filled") take a few dozen characters. */
    constexpr int maxRootLength = 4096;

    /** Seven trees at their limit and the root. */
    constexpr int maxValueLength = Mode::count * maxModeLength + maxRootLength;

    struct Restored
    {
        /** Root "modes" with seven "map" trees in mode order, each usable (channels 1..16 and
            values 0..127 in controls 1..8), and the root's valid options; invalid when the
            value held nothing (an empty value: nothing was stored). */
        juce::ValueTree modes;

        /** What did not come back, one item each: "Program mode, button 1 was reset (channel 17
            is not 1–16)", "Logic mode was reset (it could not be read)". Empty when whole. */
        juce::StringArray problems;
    };

    /** Takes every mode tree, control and option that is usable. A mode missing or unreadable
        starts from a fresh tree (and counts as not yet used); a control out of range or missing
        takes the mode's template; a damaged or cut-off value gives back the trees that are
        whole in it. A value without the options of later versions loads as before. */
    Restored restore (const juce::String& value);

    /** The "modes" tree only when restore took the value whole, without a problem; else invalid. */
    juce::ValueTree read (const juce::String& value);
}
