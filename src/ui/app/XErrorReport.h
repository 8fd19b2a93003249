#pragma once

/** The debug build's X error handler. JUCE's own prints a line for every X error in a debug
    build, and an X server without a window manager answers many of its property requests
    with a harmless BadAtom: hundreds of lines in a test or demo run. Ours counts those and
    says so once, at exit; any other error is printed as before. Linux only. */
namespace zelmo::XErrorReport
{
    /** Takes over from JUCE's handler: call once JUCE has opened the display. */
    void install();

    /** One line on stderr with the count, if there was any BadAtom. */
    void reportAtExit();

    int getNumBadAtoms();
}
