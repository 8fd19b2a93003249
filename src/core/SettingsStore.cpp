#include "SettingsStore.h"

SettingsStore::SettingsStore() = default;

SettingsStore::~SettingsStore()
{
    // Failures stay silent: a folder that cannot be created means nothing is saved.
    if (commonFile != nullptr)
        commonFile->saveIfNeeded();

    if (userFile != nullptr)
        userFile->saveIfNeeded();
}

juce::PropertiesFile::Options SettingsStore::getOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "VLarno";
    options.folderName = "OrvexAudio/VLarno";
    options.filenameSuffix = ".conf";
    options.commonToAllUsers = true;
    options.storageFormat = juce::PropertiesFile::storeAsCompressedBinary;
    return options;
}

juce::File SettingsStore::getUserSettingsFile()
{
    auto options = getOptions();
    options.commonToAllUsers = false;

   #if JUCE_LINUX || JUCE_BSD
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    // The base directory spec ignores a relative XDG_CONFIG_HOME.
    const auto base = juce::File::isAbsolutePath (xdg) ? juce::File (xdg)
                                                       : juce::File ("~/.config");
    return base.getChildFile (options.folderName)
               .getChildFile (options.applicationName + options.filenameSuffix);
   #else
    return options.getDefaultFile();
   #endif
}

juce::PropertiesFile* SettingsStore::getUserSettings()
{
    if (userFile == nullptr)
    {
        auto options = getOptions();
        options.commonToAllUsers = false;
        userFile = std::make_unique<juce::PropertiesFile> (getUserSettingsFile(), options);
    }

    return userFile.get();
}

juce::PropertiesFile* SettingsStore::getCommonSettings()
{
   #if JUCE_LINUX || JUCE_BSD
    // No all-users folder a user can write here: the per-user file takes its place.
    return getUserSettings();
   #else
    if (commonFile == nullptr)
        commonFile = std::make_unique<juce::PropertiesFile> (getOptions());

    if (! commonChecked)
    {
        commonChecked = true;
        commonWritable = commonFile->save();
    }

    return commonWritable ? commonFile.get() : getUserSettings();
   #endif
}
