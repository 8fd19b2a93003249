#include "SettingsStore.h"

namespace
{
    // JUCE writes a properties file through a buffered stream that takes a full disk for
    // success, then moves the short file over the good one. So the settings go to a file
    // beside it first and are read back; only a copy that reads back whole replaces it.
    void saveWhole (juce::PropertiesFile& file, const juce::PropertiesFile::Options& options)
    {
        if (! file.needsToBeSaved())
            return;

        file.setNeedsToBeSaved (false);   // JUCE's own save must not run at destruction either

        const juce::TemporaryFile staging (file.getFile());

        {
            juce::PropertiesFile copy (staging.getFile(), options);
            copy.addAllPropertiesFrom (file);

            if (! copy.save())
                return;

            copy.setNeedsToBeSaved (false);
        }

        juce::PropertiesFile check (staging.getFile(), options);

        if (check.getAllProperties() == file.getAllProperties())
            staging.overwriteTargetFileWithTemporary();
    }
}

SettingsStore::SettingsStore() = default;

SettingsStore::~SettingsStore()
{
    // Failures stay silent: a folder that cannot be created means nothing is saved.
    if (commonFile != nullptr)
        saveWhole (*commonFile, getOptions());

    if (userFile != nullptr)
        saveWhole (*userFile, getOptions());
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
    // XDG base directories: a relative XDG_CONFIG_HOME counts as unset.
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
