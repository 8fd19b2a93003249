// The real editor under the test run's X display (make test runs under Xvfb).
#include <gtest/gtest.h>

#include <app/DesktopScale.h>
#include <core/SettingsStore.h>
#include <model/Mode.h>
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
        explicit RunningApp (const TempSettingsFolder& settings, const juce::File& runtime,
                             const juce::StringArray& environment = {})
        {
            started = start (process, settings, runtime, environment);
        }

        static bool start (juce::ChildProcess& process, const TempSettingsFolder& settings, const juce::File& runtime,
                           const juce::StringArray& environment = {})
        {
            juce::StringArray command { "env", "-u", "GDK_SCALE", "XDG_CONFIG_HOME=" + settings.folder.getFullPathName(),
                                        "XDG_RUNTIME_DIR=" + runtime.getFullPathName() };
            command.addArray (environment);
            command.add (ZELMO_APP_PATH);
            return process.start (command);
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

TEST_F (AppTest, EditsOfTheLastRunSurviveARestart)
{
    // A previous run's settings: GTR button 1 on channel 5, value 60; Logic button 8 on value 127.
    juce::ValueTree modes (ModelIds::modes);
    modes.setProperty (ModelIds::current, "Logic", nullptr);

    for (int m = 0; m < Mode::count; ++m)
    {
        juce::ValueTree map (ModelIds::map);
        map.setProperty (ModelIds::mode, shortModeName (Mode (m)), nullptr);
        map.setProperty (ModelIds::name, modeDisplayName (Mode (m)), nullptr);
        auto controls = map.getOrCreateChildWithName (ModelIds::controls, nullptr);

        for (int id = 1; id <= 8; ++id)
            controls.appendChild (juce::ValueTree (ModelIds::control, { { ModelIds::id, id }, { ModelIds::kind, "button" },
                                                                          { ModelIds::chan, 1 }, { ModelIds::value, 23 } }), nullptr);

        modes.appendChild (map, nullptr);
    }

    auto gtrButton1 = modes.getChild (0).getChildWithName (ModelIds::controls).getChild (0);
    gtrButton1.setProperty (ModelIds::chan, 5, nullptr).setProperty (ModelIds::value, 60, nullptr);
    modes.getChild (2).getChildWithName (ModelIds::controls).getChild (7).setProperty (ModelIds::value, 127, nullptr);
    const auto value = modes.toXmlString (juce::XmlElement::TextFormat().singleLine().withoutHeader());

    auto options = SettingsStore::getOptions();
    options.commonToAllUsers = false;
    settings.settingsFile().getParentDirectory().createDirectory();
    {
        juce::PropertiesFile file (settings.settingsFile(), options);
        file.setValue ("modes", value);
        ASSERT_TRUE (file.save());
    }

    RunningApp app (settings, runtime);
    ASSERT_TRUE (app.started);
    const auto windows = waitForWindows (title);
    ASSERT_EQ (windows.size(), 1);

    run ({ "xdotool", "windowfocus", "--sync", windows[0] });
    run ({ "xdotool", "key", "--clearmodifiers", "Escape" });
    ASSERT_TRUE (app.process.waitForProcessToFinish (15000));

    // Read back at start, written again at exit: the edits are there, GTR is current.
    juce::PropertiesFile file (settings.settingsFile(), options);
    const auto written = juce::ValueTree::fromXml (file.getValue ("modes"));
    EXPECT_EQ (written[ModelIds::current].toString(), "GTR");
    modes.setProperty (ModelIds::current, "GTR", nullptr);
    EXPECT_TRUE (written.isEquivalentTo (modes)) << file.getValue ("modes");
}

TEST_F (AppTest, AtScaleTwoTheWindowHasTwiceThePixels)
{
    struct Case { const char* what; juce::StringArray environment; const char* resources; };
    const Case cases[] {
        { "GDK_SCALE=2", { "GDK_SCALE=2" }, nullptr },
        { "Xft.dpi: 192", {}, "Xft.dpi:\t192\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // Xvfb forgets the root's properties whenever its last client leaves: one stays connected.
        juce::ChildProcess holdDisplay;

        if (c.resources != nullptr)
        {
            ASSERT_TRUE (holdDisplay.start ({ "xprop", "-root", "-spy" }));
            juce::Thread::sleep (300);
            run ({ "xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER", c.resources });
            ASSERT_TRUE (run ({ "xprop", "-root", "RESOURCE_MANAGER" }).contains ("Xft.dpi"));
        }

        {
            RunningApp app (settings, runtime, c.environment);
            ASSERT_TRUE (app.started);
            const auto windows = waitForWindows (title);
            ASSERT_EQ (windows.size(), 1);

            // Give a late resize the time to show.
            juce::Thread::sleep (500);
            const auto info = run ({ "xwininfo", "-id", windows[0] });
            EXPECT_EQ (geometryValue (info, "Width:"), 1728);
            EXPECT_EQ (geometryValue (info, "Height:"), 876);

            run ({ "xdotool", "windowfocus", "--sync", windows[0] });
            run ({ "xdotool", "key", "--clearmodifiers", "Escape" });
            EXPECT_TRUE (app.process.waitForProcessToFinish (15000));
        }

        if (c.resources != nullptr)
        {
            run ({ "xprop", "-root", "-remove", "RESOURCE_MANAGER" });
            holdDisplay.kill();
        }
    }
}

TEST (DesktopScaleTest, GdkScaleThenXftDpiElseOne)
{
    struct Case { const char* gdkScale; const char* resources; double expected; };
    const Case cases[] {
        { "", "", 1.0 },
        { "2", "", 2.0 },
        { " 3 ", "Xft.dpi:\t96\n", 3.0 },
        { "", "Xft.dpi:\t192\n", 2.0 },
        { "", "Xcursor.size:\t24\nXft.dpi:\t144\nXft.antialias:\t1\n", 1.5 },
        { "", "xft.DPI: 192", 2.0 },
        { "0", "Xft.dpi:\t192\n", 2.0 },          // no usable GDK_SCALE: the X resource counts
        { "1.5", "Xft.dpi:\t192\n", 2.0 },        // GTK's window scale is a whole number
        { "2x", "", 1.0 },
        { "", "Xft.dpi:\t72\n", 1.0 },            // never below the logical size
        { "", "Xft.dpi:\t9600\n", 4.0 },
        { "99", "", 4.0 },
        { "", "Xft.dpi:\tlarge\n", 1.0 },
        { "", "Xft.dpi:\n", 1.0 },
        { "", "Xft.dpix:\t192\n", 1.0 },
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (DesktopScale::fromSettings (c.gdkScale, c.resources), c.expected)
            << "GDK_SCALE \"" << c.gdkScale << "\", resources \"" << c.resources << "\"";
}
