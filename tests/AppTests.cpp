// The real editor under the test run's X display (make test runs under Xvfb).
#include <gtest/gtest.h>

#include <app/DesktopScale.h>
#include <core/SettingsStore.h>
#include <model/Mode.h>
#include <model/ModelIds.h>

#include "support/PrivateXServer.h"
#include "support/SpawnedProcess.h"
#include "support/TempSettingsFolder.h"

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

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

    /** Ids of the visible windows with exactly this title. Only the id lines count: while
        windows come and go, xdotool also prints its failed property reads. */
    juce::StringArray findWindows (const juce::String& title)
    {
        juce::StringArray ids;

        for (const auto& line : juce::StringArray::fromLines (run ({ "xdotool", "search", "--onlyvisible", "--name", "^" + title + "$" })))
            if (line.isNotEmpty() && line.containsOnly ("0123456789"))
                ids.add (line);

        return ids;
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

    /** A runtime folder as the session makes it: mode 0700, else it is not used. */
    juce::File makePrivateFolder (const juce::String& prefix)
    {
        auto folder = juce::File::createTempFile (prefix);
        folder.createDirectory();
        chmod (folder.getFullPathName().toRawUTF8(), 0700);
        return folder;
    }

    /** The settings file a run left: its one entry, "modes", or an invalid tree. */
    juce::ValueTree readSavedModes (const TempSettingsFolder& settings)
    {
        auto options = SettingsStore::getOptions();
        options.commonToAllUsers = false;
        juce::PropertiesFile file (settings.settingsFile(), options);

        if (file.getAllProperties().size() != 1)
            return {};

        return juce::ValueTree::fromXml (file.getValue ("modes"));
    }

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
        juce::File runtime = makePrivateFolder ("zelmo-runtime");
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

    // The menu entry's StartupWMClass is the window's class, so docks group it with the entry.
    const auto desktopEntry = juce::StringArray::fromLines (juce::File (ZELMO_DESKTOP_FILE).loadFileAsString());
    juce::String startupWMClass;

    for (const auto& line : desktopEntry)
        if (line.startsWith ("StartupWMClass="))
            startupWMClass = line.fromFirstOccurrenceOf ("=", false, false);

    EXPECT_EQ (run ({ "xprop", "-id", window, "WM_CLASS" }),
               "WM_CLASS(STRING) = " + startupWMClass.quoted() + ", " + startupWMClass.quoted());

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
    // A screen wide enough for 1728 pixels (make test's is 1280 wide, where the scale steps down).
    PrivateXServer screen (1920, 1200);

    if (! screen.isRunning())
        GTEST_SKIP() << "needs Xvfb (make deps installs it)";

    struct UseDisplay
    {
        explicit UseDisplay (const juce::String& name) { setenv ("DISPLAY", name.toRawUTF8(), 1); }
        ~UseDisplay() { setenv ("DISPLAY", previous.toRawUTF8(), 1); }
        const juce::String previous = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
    };

    const UseDisplay useScreen (screen.getName());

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
            ASSERT_FALSE (waitForWindows (title).isEmpty());

            // Give a late resize the time to show, then ask again: one window, at twice the size.
            juce::Thread::sleep (500);
            const auto windows = findWindows (title);
            ASSERT_EQ (windows.size(), 1) << windows.joinIntoString (" ");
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

//==============================================================================
namespace
{
    SpawnedProcess::Options appEnvironment (const TempSettingsFolder& settings, const juce::File& runtime)
    {
        return { { "XDG_CONFIG_HOME=" + settings.folder.getFullPathName().toStdString(),
                   "XDG_RUNTIME_DIR=" + runtime.getFullPathName().toStdString() }, { "GDK_SCALE" } };
    }

    /** A thread's voluntary context switches so far (each wake-up of a sleeping thread adds one). */
    long wakeUpsOfThread (pid_t pid, const juce::String& threadName)
    {
        for (const auto& task : juce::File ("/proc/" + juce::String (pid) + "/task").findChildFiles (juce::File::findDirectories, false))
        {
            if (task.getChildFile ("comm").loadFileAsString().trim() != threadName)
                continue;

            for (const auto& line : juce::StringArray::fromLines (task.getChildFile ("status").loadFileAsString()))
                if (line.startsWith ("voluntary_ctxt_switches:"))
                    return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
        }

        return -1;
    }
}

TEST_F (AppTest, QuitSignalsCloseLikeTheCloseButtonLeavingTheSettings)
{
    for (const auto signalNumber : { SIGTERM, SIGINT, SIGHUP })
    {
        SCOPED_TRACE (strsignal (signalNumber));
        settings.settingsFile().deleteFile();

        SpawnedProcess app ({ ZELMO_APP_PATH }, appEnvironment (settings, runtime));
        ASSERT_TRUE (app.started());
        ASSERT_EQ (waitForWindows (title).size(), 1);

        app.sendSignal (signalNumber);
        EXPECT_EQ (app.waitForExit(), 0) << app.getOutput();

        const auto modes = readSavedModes (settings);
        EXPECT_EQ (modes.getType(), ModelIds::modes);
        EXPECT_EQ (modes.getNumChildren(), 7);
        EXPECT_TRUE (findWindows (title).joinIntoString ("").isEmpty());
    }
}

TEST_F (AppTest, HandOverThreadSleepsWhileIdle)
{
    SpawnedProcess app ({ ZELMO_APP_PATH }, appEnvironment (settings, runtime));
    ASSERT_TRUE (app.started());
    ASSERT_EQ (waitForWindows (title).size(), 1);

    const juce::String threadName ("Zelmo hand-over");
    const auto before = wakeUpsOfThread (app.pid, threadName);
    ASSERT_GE (before, 0) << "no hand-over thread";
    juce::Thread::sleep (1500);
    EXPECT_LE (wakeUpsOfThread (app.pid, threadName) - before, 1) << "it polls";

    app.sendSignal (SIGTERM);
    EXPECT_EQ (app.waitForExit(), 0);
}

TEST_F (AppTest, DemoAndEditorRunSideBySide)
{
    SpawnedProcess demo ({ ZELMO_DEMO_PATH }, appEnvironment (settings, runtime));
    ASSERT_TRUE (demo.started());
    ASSERT_EQ (waitForWindows (title).size(), 1);
    ASSERT_EQ (waitForWindows ("Simulated V-Larno").size(), 1);

    SpawnedProcess editor ({ ZELMO_APP_PATH }, appEnvironment (settings, runtime));
    ASSERT_TRUE (editor.started());

    const auto end = juce::Time::getMillisecondCounter() + 15000;

    while (findWindows (title).size() < 2 && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (100);

    EXPECT_EQ (findWindows (title).size(), 2) << "the demo does not hold the editor's lock";

    // A second editor goes to the editor, not to the demo.
    SpawnedProcess second ({ ZELMO_APP_PATH }, appEnvironment (settings, runtime));
    EXPECT_EQ (second.waitForExit(), 0);
    EXPECT_EQ (findWindows (title).size(), 2);

    editor.sendSignal (SIGTERM);
    demo.sendSignal (SIGTERM);
    EXPECT_EQ (editor.waitForExit(), 0);
    EXPECT_EQ (demo.waitForExit(), 0);
}

TEST_F (AppTest, TwoUsersEachGetTheirOwnEditor)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to start the second user's editor";

    RunningApp first (settings, runtime);
    ASSERT_TRUE (first.started);
    ASSERT_EQ (waitForWindows (title).size(), 1);

    // The second user, nobody: own settings and home, no XDG_RUNTIME_DIR (so the private
    // fallback folder under its TMPDIR), the X display's cookie readable.
    constexpr uid_t otherUser = 65534;
    const auto home = makePrivateFolder ("zelmo-other-user");
    const auto chownToOther = [&] (const juce::File& f) { return chown (f.getFullPathName().toRawUTF8(), otherUser, otherUser) == 0; };
    ASSERT_TRUE (chownToOther (home));

    SpawnedProcess::Options options { { "HOME=" + home.getFullPathName().toStdString(),
                                        "XDG_CONFIG_HOME=" + home.getChildFile ("config").getFullPathName().toStdString(),
                                        "TMPDIR=" + home.getFullPathName().toStdString() },
                                      { "XDG_RUNTIME_DIR" }, otherUser };
    const auto authority = juce::SystemStats::getEnvironmentVariable ("XAUTHORITY", {});

    if (authority.isNotEmpty())
    {
        const auto copy = home.getChildFile ("Xauthority");
        ASSERT_TRUE (juce::File (authority).copyFileTo (copy));
        ASSERT_TRUE (chownToOther (copy));
        options.set.push_back ("XAUTHORITY=" + copy.getFullPathName().toStdString());
    }

    SpawnedProcess other ({ ZELMO_APP_PATH }, options);
    ASSERT_TRUE (other.started());

    const auto end = juce::Time::getMillisecondCounter() + 15000;

    while (findWindows (title).size() < 2 && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (100);

    EXPECT_EQ (findWindows (title).size(), 2) << other.getOutput();
    EXPECT_TRUE (home.getChildFile ("vlarno-zelmo-" + juce::String ((int) otherUser) + "/vlarno-zelmo.sock").exists());

    other.sendSignal (SIGTERM);
    EXPECT_EQ (other.waitForExit(), 0) << other.getOutput();
    EXPECT_TRUE (home.getChildFile ("config/OrvexAudio/VLarno/VLarno.conf").existsAsFile()) << "the second user's settings";
    home.deleteRecursively();
}
