#include <gtest/gtest.h>

#include <core/Veltro.h>
#include <model/ConfigMessage.h>
#include <model/ModelIds.h>

#include "support/TempSettingsFolder.h"

namespace
{
    struct VeltroTest : ::testing::Test
    {
        TempSettingsFolder settingsFolder;   // keeps the user's real settings out of it
    };
}

TEST_F (VeltroTest, SingletonLifeCycle)
{
    auto* first = Veltro::getInstance();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (Veltro::getInstance(), first);

    Veltro::deleteInstance();
    EXPECT_EQ (Veltro::getInstance(), nullptr);
    EXPECT_EQ (Veltro::getInstance(), nullptr);

    Veltro::deleteInstance();   // deleting nothing is harmless
}

TEST_F (VeltroTest, StartsWithSevenDefaultTreesAndGtrCurrent)
{
    auto& veltro = *Veltro::getInstance();
    const auto modes = veltro.getModes();

    EXPECT_EQ (modes.getType(), ModelIds::modes);
    ASSERT_EQ (modes.getNumChildren(), 7);

    for (int m = 0; m < Mode::count; ++m)
    {
        const auto tree = modes.getChild (m);
        EXPECT_EQ (tree[ModelIds::mode].toString(), shortModeName (Mode (m)));
        EXPECT_EQ (tree[ModelIds::name].toString(), modeDisplayName (Mode (m)));
        EXPECT_EQ ((int) tree.getChildWithName (ModelIds::controls).getChild (0)[ModelIds::value], 23);
    }

    EXPECT_EQ (modes[ModelIds::current].toString(), "GTR");
    EXPECT_EQ (veltro.getCurrentMode().toInt(), Mode::GTR);
    EXPECT_EQ (veltro.getCurrentMapping().getTree()[ModelIds::name].toString(), "GTR");
    EXPECT_EQ (veltro.getCurrentMapping().getTree(), modes.getChild (0));
    EXPECT_EQ (liveConfig, *configTemplates[Mode::GTR]);
    EXPECT_EQ (veltro.getDeviceName(), "");
}

TEST_F (VeltroTest, SetCurrentModeSwitchesTreesButNotTheMessage)
{
    auto& veltro = *Veltro::getInstance();
    liveConfig.setValue (1, 99);
    const auto before = liveConfig;

    veltro.setCurrentMode (Mode::Samplitude);

    EXPECT_EQ (veltro.getCurrentMode().toInt(), Mode::Samplitude);
    EXPECT_EQ (veltro.getCurrentMapping().getTree()[ModelIds::name].toString(), "Samplitude/Cubase");
    EXPECT_EQ (veltro.getModes()[ModelIds::current].toString(), "Samplitude");
    EXPECT_EQ (liveConfig, before);

    // Edits through the current mapping are edits of the model.
    veltro.getCurrentMapping().getControlById (1).setProperty (ModelIds::chan, 4, nullptr);
    EXPECT_EQ ((int) veltro.getModes().getChild (3).getChildWithName (ModelIds::controls).getChild (0)[ModelIds::chan], 4);
}

TEST_F (VeltroTest, DeviceNameIsTakenAsGiven)
{
    auto& veltro = *Veltro::getInstance();

    for (const auto* name : { "V-Larno MIDI 1", "  odd name ", "" })
    {
        veltro.setDeviceName (name);
        EXPECT_EQ (veltro.getDeviceName(), name);
    }
}
