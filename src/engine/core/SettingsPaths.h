#pragma once

#include <juce_core/juce_core.h>

/** Where the settings files live on this platform (one source file per platform). */
namespace zelmo::SettingsPaths
{
    /** The per-user file. */
    juce::File userFile();

    /** The all-users file, or File() where there is no all-users folder a user can write. */
    juce::File commonFile();

    /** The files' name, "VLarno.conf" unless set. The demo sets its own, so that it never
        writes over the editor's settings while both run. */
    void setFileName (const juce::String&);
    juce::String getFileName();

    /** Tests: for as long as it is set, both files live under this folder instead of the
        system's (in "common" and "user"); File() goes back to the system's. Platforms whose
        places an environment variable moves (XDG on Linux) ignore it. */
    void setRootForTesting (const juce::File&);
}
