/*
 * Exercises the session owned by the Veltro singleton: its lifetime, the seven default mode trees,
 * switching between them and the port name. The fixture is built before each test body, so the
 * temporary settings folder is in place before the test first asks for the instance. Most checks
 * then act on the session and read the results back from its modes tree.
 */
#include <gtest/gtest.h>

#include <core/Veltro.h>
#include <model/ConfigMessage.h>
#include <model/ModelIds.h>

#include "support/TempSettingsFolder.h"

using namespace zelmo;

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
    auto& session = Veltro::getInstance()->getSession();
    const auto modes = session.getModes();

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
    EXPECT_EQ (session.getCurrentMode().toInt(), Mode::GTR);
    EXPECT_EQ (session.getCurrentMapping().getTree()[ModelIds::name].toString(), "GTR");
    // ValueTree equality compares the shared node and not its contents, so this proves the mapping
    // is the first child itself and edits through it reach the modes tree.
    EXPECT_EQ (session.getCurrentMapping().getTree(), modes.getChild (0));
    EXPECT_EQ (session.getMessage(), *configTemplates[Mode::GTR]);
    EXPECT_EQ (session.getPortName(), "");
}

TEST_F (VeltroTest, ChoosingAModeSwitchesTreesAndNames)
{
    auto& session = Veltro::getInstance()->getSession();
    session.chooseMode (Mode::Samplitude);

    EXPECT_EQ (session.getCurrentMode().toInt(), Mode::Samplitude);
    EXPECT_EQ (session.getCurrentMapping().getTree()[ModelIds::name].toString(), "Samplitude/Cubase");
    // The current property holds the short name, while the tree's own name is the longer display
    // name.
    EXPECT_EQ (session.getModes()[ModelIds::current].toString(), "Samplitude");

    // Edits go to the current tree.
    session.setChannel (1, 4);
    // Control numbers start at 1, so control 1 is child 0.
    EXPECT_EQ ((int) session.getModes().getChild (3).getChildWithName (ModelIds::controls).getChild (0)[ModelIds::chan], 4);
}

TEST_F (VeltroTest, PortNameIsTakenAsGiven)
{
    auto& session = Veltro::getInstance()->getSession();

    // Spaces and the empty name must survive unchanged.
    for (const auto* name : { "V-Larno MIDI 1", "  odd name ", "" })
    {
        session.setPortName (name);
        EXPECT_EQ (session.getPortName(), name);
    }
}
