#pragma once

#include <juce_core/juce_core.h>

namespace zelmo
{
    /** Kinds of hardware control. The V-Larno has buttons only; the other names exist for files. */
    enum class ControlKind : int
    {
        invalid = -1,
        button = 0,
        knob,
        jogWheel,
        fader,
        masterFader
    };

    /** "button", "knob", "jog-wheel", "fader", "master-fader"; empty for anything else. */
    juce::String controlKindName (ControlKind);

    /** button for ids 1..8, invalid for every other id. */
    ControlKind kindForControlId (int id);
}
