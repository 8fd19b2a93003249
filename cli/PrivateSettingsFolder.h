#pragma once

#include <juce_core/juce_core.h>

namespace cli
{
    /** The tool shares the editor's central object, whose end writes the editor's settings
        file. For as long as this object lives that write goes to a throw-away folder, so the
        tool never touches the user's settings. Create it before Veltro and delete Veltro
        before it goes. */
    class PrivateSettingsFolder
    {
    public:
        PrivateSettingsFolder();
        ~PrivateSettingsFolder();

        /** False where the settings store cannot be pointed elsewhere: Veltro must then be
            left undeleted, so that its settings write never runs. */
        static bool isSupported() noexcept;

    private:
        juce::File folder;

        JUCE_DECLARE_NON_COPYABLE (PrivateSettingsFolder)
    };
}
