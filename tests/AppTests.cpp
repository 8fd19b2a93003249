// The real editor under the test run's X display (make test runs under Xvfb).
#include <gtest/gtest.h>

#include <core/SettingsStore.h>
#include <model/ModelIds.h>

#include "support/TempSettingsFolder.h"

namespace
{
    juce::String run (const juce::StringArray& command, int timeoutMs = 20000)
    {
        juce::ChildProcess process;

        if (! process.start (command))
            return {};

        const auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish (timeoutMs);
        return output.trim();
    }

    /** Ids of the visible windows with exactly this title. */
    juce::StringArray findWindows (const juce::String& title)
    {
        return juce::StringArray::fromLines (run ({ "xdotool", "search", "--onlyvisible", "--name", "^" + title + "$" }));
    }

    juce::StringArray waitForWindows (const juce::String& title, int timeoutMs = 15000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        for (;;)
        {
            auto ids = findWindows (title);
            ids.removeEmptyStrings();

            if (! ids.isEmpty() || juce::Time::getMillisecondCounter() > end)
                return ids;

            juce::Thread::sleep (100);
        }
    }

    int geometryValue (const juce::String& info, const juce::String& key)
    {
        for (const auto& line : juce::StringArray::fromLines (info))
            if (line.trim().startsWith (key))
                return line.fromFirstOccurrenceOf (":", false, false).trim().getIntValue();

        return -1;
    }

    /** The editor started in a process of its own, with its own settings and runtime folders. */
    struct RunningApp
    {
        explicit RunningApp (const TempSettingsFolder& settings, const juce::File& runtime)
        {
            start (settings, runtime);
        }

        static bool start (juce::ChildProcess& process, const TempSettingsFolder& settings, const juce::File& runtime)
        {
            return process.start ({ "env", "XDG_CONFIG_HOME=" + settings.folder.getFullPathName(),
                                    "XDG_RUNTIME_DIR=" + runtime.getFullPathName(), ZELMO_APP_PATH });
        }

        void start (const TempSettingsFolder& settings, const juce::File& runtime)
        {
            started = start (process, settings, runtime);
        }

        ~RunningApp()
        {
            if (process.isRunning())
                process.kill();
        }

        juce::ChildProcess process;
        bool started = false;
    };

    const juce::String title = "V-Larno Zelmo V1.03";

    struct AppTest : ::testing::Test
    {
        void SetUp() override
        {
            if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
                GTEST_SKIP() << "needs an X display (make test runs under Xvfb)";

            runtime.createDirectory();
            ASSERT_TRUE (findWindows (title).joinIntoString ("").isEmpty()) << "an editor is already running";
        }

        void TearDown() override { runtime.deleteRecursively(); }

        TempSettingsFolder settings;
        juce::File runtime = juce::File::createTempFile ("zelmo-runtime");
    };
}

TEST_F (AppTest, OneFixedSizeWindowThatEscapeClosesLeavingTheSettings)
{
    RunningApp app (settings, runtime);
    ASSERT_TRUE (app.started);

    const auto windows = waitForWindows (title);
    ASSERT_EQ (windows.size(), 1) << "window titled exactly \"" << title << "\"";
    const auto window = windows[0];

    const auto info = run ({ "xwininfo", "-id", window });
    EXPECT_EQ (geometryValue (info, "Width:"), 864);
    EXPECT_EQ (geometryValue (info, "Height:"), 438);

    run ({ "xdotool", "windowfocus", "--sync", window });
    run ({ "xdotool", "key", "--clearmodifiers", "Escape" });

    ASSERT_TRUE (app.process.waitForProcessToFinish (15000)) << "Escape quits without a prompt";
    EXPECT_EQ (app.process.getExitCode(), 0u);

    auto options = SettingsStore::getOptions();
    options.commonToAllUsers = false;
    juce::PropertiesFile file (settings.settingsFile(), options);
    ASSERT_EQ (file.getAllProperties().size(), 1);
    const auto modes = juce::ValueTree::fromXml (file.getValue ("modes"));
    EXPECT_EQ (modes.getType(), ModelIds::modes);
    EXPECT_EQ (modes.getNumChildren(), 7);
    EXPECT_EQ (modes[ModelIds::current].toString(), "GTR");
}

TEST_F (AppTest, SecondStartRaisesTheFirstAndExits)
{
    RunningApp first (settings, runtime);
    ASSERT_TRUE (first.started);
    const auto windows = waitForWindows (title);
    ASSERT_EQ (windows.size(), 1);

    // Take the focus away, so that raising the first window shows.
    const auto root = run ({ "xwininfo", "-root" }).fromFirstOccurrenceOf ("Window id: ", false, false).upToFirstOccurrenceOf (" ", false, false);
    run ({ "xdotool", "windowfocus", "--sync", root });
    ASSERT_NE (run ({ "xdotool", "getwindowfocus" }), windows[0]);

    juce::ChildProcess second;
    ASSERT_TRUE (RunningApp::start (second, settings, runtime));
    ASSERT_TRUE (second.waitForProcessToFinish (15000)) << "the second start ends by itself";
    EXPECT_EQ (second.getExitCode(), 0u);

    EXPECT_EQ (findWindows (title).size(), 1);
    EXPECT_TRUE (first.process.isRunning());

    const auto end = juce::Time::getMillisecondCounter() + 5000;

    while (run ({ "xdotool", "getwindowfocus" }) != windows[0] && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (50);

    EXPECT_EQ (run ({ "xdotool", "getwindowfocus" }), windows[0]) << "the first window is brought to the front";
    EXPECT_TRUE (runtime.getChildFile ("vlarno-zelmo.sock").exists());
}
