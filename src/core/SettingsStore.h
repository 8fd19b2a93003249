#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The program's write-only settings: JUCE properties files with the options below.
    On Linux the per-user file follows the XDG base directories and there is no
    all-users file; elsewhere the framework's default places are kept. */
class SettingsStore
{
public:
    SettingsStore();
    ~SettingsStore();   // writes any pending change

    /** "VLarno", "OrvexAudio/VLarno", ".conf", common to all users, compressed binary. */
    static juce::PropertiesFile::Options getOptions();

    /** Where the per-user file lives. */
    static juce::File getUserSettingsFile();

    /** The common file when it can be written, else the per-user one (as JUCE's
        ApplicationProperties::getCommonSettings (true) decides). */
    juce::PropertiesFile* getCommonSettings();

    juce::PropertiesFile* getUserSettings();

private:
    std::unique_ptr<juce::PropertiesFile> userFile, commonFile;
    [[maybe_unused]] bool commonChecked = false;    // not on Linux, where there is no common file
    [[maybe_unused]] bool commonWritable = false;

    JUCE_DECLARE_NON_COPYABLE (SettingsStore)
};
