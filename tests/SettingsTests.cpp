#include <gtest/gtest.h>

#include <core/SettingsStore.h>
#include <core/Veltro.h>
#include <model/ModelIds.h>

#include "support/TempSettingsFolder.h"

namespace
{
    std::unique_ptr<juce::PropertiesFile> readBack (const juce::File& file)
    {
        auto options = SettingsStore::getOptions();
        options.commonToAllUsers = false;
        return std::make_unique<juce::PropertiesFile> (file, options);
    }
}

TEST (Settings, UserFileFollowsXdgConfigHome)
{
    TempSettingsFolder folder;
    EXPECT_EQ (SettingsStore::getUserSettingsFile(), folder.settingsFile());

    setenv ("XDG_CONFIG_HOME", "relative/path", 1);
    EXPECT_EQ (SettingsStore::getUserSettingsFile(),
               juce::File ("~/.config").getChildFile ("OrvexAudio/VLarno/VLarno.conf"));
}

TEST (Settings, QuittingWritesExactlyTheModesKeyAsSingleLineXml)
{
    TempSettingsFolder folder;
    Veltro::getInstance()->setCurrentMode (Mode::Logic);
    EXPECT_FALSE (folder.settingsFile().exists()) << "nothing is written before quitting";

    Veltro::deleteInstance();

    ASSERT_TRUE (folder.settingsFile().existsAsFile());
    const auto settings = readBack (folder.settingsFile());
    const auto& all = settings->getAllProperties();
    ASSERT_EQ (all.size(), 1);
    EXPECT_EQ (all.getAllKeys()[0], "modes");

    const auto text = settings->getValue ("modes");
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_FALSE (text.startsWith ("<?xml"));

    const auto modes = juce::ValueTree::fromXml (text);
    EXPECT_EQ (modes.getType(), ModelIds::modes);
    EXPECT_EQ (modes[ModelIds::current].toString(), "Logic");
    EXPECT_EQ (modes.getNumChildren(), 7);
    EXPECT_TRUE (text.contains ("<control id=\"1\" kind=\"button\" chan=\"1\" value=\"23\"/>"));
}

TEST (Settings, AFolderThatCannotBeCreatedMeansSilentlyNotSaved)
{
    TempSettingsFolder folder;
    // A plain file where the settings folder would go.
    const auto blocker = folder.folder.getChildFile ("OrvexAudio");
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));

    Veltro::getInstance();
    Veltro::deleteInstance();

    EXPECT_TRUE (blocker.existsAsFile());
    EXPECT_EQ (blocker.loadFileAsString(), "not a folder");
}

TEST (Settings, AnExistingForeignFileIsNeverReadAndIsReplaced)
{
    TempSettingsFolder folder;
    ASSERT_TRUE (folder.settingsFile().create());
    ASSERT_TRUE (folder.settingsFile().replaceWithText ("garbage that is not a properties file"));

    auto& veltro = *Veltro::getInstance();
    EXPECT_EQ (veltro.getCurrentMode().toInt(), Mode::GTR);
    Veltro::deleteInstance();

    const auto settings = readBack (folder.settingsFile());
    EXPECT_EQ (settings->getAllProperties().size(), 1);
    EXPECT_TRUE (settings->containsKey ("modes"));
}
