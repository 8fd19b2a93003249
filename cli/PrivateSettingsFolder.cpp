/*
 * Points the settings store at a temporary folder through XDG_CONFIG_HOME on Linux and BSD;
 * elsewhere it changes nothing.
 */
#include "PrivateSettingsFolder.h"

#include <cstdlib>

namespace cli
{
    bool PrivateSettingsFolder::isSupported() noexcept
    {
       #if JUCE_LINUX || JUCE_BSD
        return true;   // the store follows XDG_CONFIG_HOME there
       #else
        return false;
       #endif
    }

    PrivateSettingsFolder::PrivateSettingsFolder()
    {
       #if JUCE_LINUX || JUCE_BSD
        folder = juce::File::createTempFile ("zelmo-cli-settings");
        folder.createDirectory();
        setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
       #endif
    }

    PrivateSettingsFolder::~PrivateSettingsFolder()
    {
        // Where the constructor made no folder, this is still the default File.
        if (folder != juce::File())
            folder.deleteRecursively();
    }
}
