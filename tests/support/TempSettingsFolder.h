#pragma once

#include <core/SettingsPaths.h>

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace zelmo
{
    /** Moves the settings files into a fresh temporary folder for the test's lifetime: on Linux
        through XDG_CONFIG_HOME, elsewhere through SettingsPaths' test root. */
    struct TempSettingsFolder
    {
        TempSettingsFolder()
        {
            folder.createDirectory();
           #if JUCE_WINDOWS
            SettingsPaths::setRootForTesting (folder);
           #else
            setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
           #endif
        }

        ~TempSettingsFolder()
        {
           #if JUCE_WINDOWS
            SettingsPaths::setRootForTesting ({});
           #else
            unsetenv ("XDG_CONFIG_HOME");
           #endif
            folder.deleteRecursively();
        }

        /** The file written at exit when every folder can be written: the common file where
            the platform has one, else the per-user file. */
        juce::File settingsFile() const
        {
            const auto common = SettingsPaths::commonFile();
            return common != juce::File() ? common : SettingsPaths::userFile();
        }

        /** The per-user file (the fallback where there is a common file). */
        juce::File userSettingsFile() const { return SettingsPaths::userFile(); }

        const juce::File folder = juce::File::createTempFile ("zelmo-settings");
    };
}
