#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

/** Points XDG_CONFIG_HOME at a fresh temporary folder for the test's lifetime. */
struct TempSettingsFolder
{
    TempSettingsFolder()
    {
        folder.createDirectory();
        setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~TempSettingsFolder()
    {
        unsetenv ("XDG_CONFIG_HOME");
        folder.deleteRecursively();
    }

    juce::File settingsFile() const { return folder.getChildFile ("OrvexAudio/VLarno/VLarno.conf"); }

    const juce::File folder = juce::File::createTempFile ("zelmo-settings");
};
