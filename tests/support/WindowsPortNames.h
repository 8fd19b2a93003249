// The names a V-Larno's MIDI ports get on Windows, in normal and in upgrade mode, and what the
// program makes of each: the catalogue's recognition, the editor chooser's filter and the upgrade
// port's test (docs/platforms.md, "Port names on Windows"). One table for the engine's and the
// editor's tests.
#pragma once

#include <juce_core/juce_core.h>

namespace zelmo::WindowsPortNames
{
    struct Row
    {
        const char* built;   // the name as Windows builds it, before the multimedia API's cut
        int productId;       // identifyProduct
        bool editorLists;    // the editor chooser's filter
        bool upgradePort;    // the wizard's and the command line's upgrade-port test
    };

    /** The multimedia MIDI API's name buffer holds 32 characters with the terminator. */
    inline juce::String asShown (const Row& row)
    {
        return juce::String (row.built).substring (0, 31);
    }

    constexpr Row rows[] = {
        // the multimedia API's own: the USB product name, a "2- " for another unit of the same
        // kind, "MIDIIN2 (…)"/"MIDIOUT2 (…)" for a second port of a device, or a second device
        { "V-Larno",                            81, true,  false },
        { "2- V-Larno",                         81, true,  false },
        { "3- V-Larno",                         81, true,  false },
        { "MIDIIN2 (V-Larno)",                  81, true,  false },
        { "MIDIOUT2 (V-Larno)",                 81, true,  false },
        { "Orvex firmware upgrade",             2000, false, true },
        { "2- Orvex firmware upgrade",          2000, false, true },
        { "MIDIIN2 (Orvex firmware upgrade)",   2000, false, true },    // cut to "…upgrade"
        // cut to "MIDIOUT2 (Orvex firmware upgrad": missed (docs/platforms.md)
        { "MIDIOUT2 (Orvex firmware upgrade)",  2000, false, false },
        // JUCE's own "-2" for the second of equal names in the multimedia API's list
        { "V-Larno-2",                          81, true,  false },
        { "Orvex firmware upgrade-2",           2000, false, true },
        // Windows MIDI Services' new-style names: the interface's name and the jack's
        { "V-Larno MIDI Out",                   81, true,  false },
        { "V-Larno MIDI In",                    81, true,  false },
        { "Orvex firmware upgrade MIDI Out",    2000, false, true },    // 31 characters
        { "Orvex firmware upgrade MIDI Out 1",  2000, false, true },    // cut to 31
        // ... or the jack's name alone, when the device names its jacks without the product:
        // missed, nothing in the name says what it is (docs/platforms.md)
        { "MIDI Out",                           2000, false, false },
        { "MIDIOUT2 (MIDI Out)",                2000, false, false },
        // no product string at all: Windows' class driver's name
        { "USB Audio Device",                   2000, false, false },
        // what Wine (8.0, its ALSA driver) makes of the ALSA names, measured in make test-device
        { "V-Larno - V-Larno MIDI 1",           81, true,  false },
        { "Orvex firmware upgrade MIDI 1",      2000, false, true },
    };
}
