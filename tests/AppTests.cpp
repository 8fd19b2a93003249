// The real editor under the test run's X display (make test runs under Xvfb).
#include <gtest/gtest.h>

#include <app/DesktopScale.h>
#include <core/MappingSession.h>
#include <core/SettingsStore.h>
#include <model/Mapping.h>
#include <model/Mode.h>
#include <model/ModelIds.h>

#include "support/PrivateXServer.h"
#include "support/SpawnedProcess.h"
#include "support/TempSettingsFolder.h"

#include <atomic>
#include <csignal>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

using namespace zelmo;

namespace
{
    // Runs a command to its end and returns its trimmed output, which with JUCE's defaults is
    // standard output and standard error together. The result is also empty when the command could
    // not be started, so callers must treat an empty answer as "nothing learned".
    juce::String run (const juce::StringArray& command, int timeoutMs = 20000)
    {
        juce::ChildProcess process;

        if (! process.start (command))
            return {};

        // Read before waiting: a child that fills its output pipe blocks until someone reads it,
        // and would then never finish.
        const auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish (timeoutMs);
        return output.trim();
    }

    /** Ids of the visible windows with exactly this title. Only the id lines count: while
        windows come and go, xdotool also prints its failed property reads. */
    juce::StringArray findWindows (const juce::String& title)
    {
        juce::StringArray ids;

        // xdotool takes the name as a regular expression and finds it anywhere in a title. The
        // anchors make it the whole title, so that "Firmware Upgrade" matches neither "Firmware
        // Upgrade: V-Larno" nor "Firmware Upgrader about to start".
        for (const auto& line : juce::StringArray::fromLines (run ({ "xdotool", "search", "--onlyvisible", "--name", "^" + title + "$" })))
            if (line.isNotEmpty() && line.containsOnly ("0123456789"))
                ids.add (line);

        return ids;
    }

    // Polls findWindows every 100 ms and returns the first list that is not empty, or an empty one
    // after the time-out. It stops at the first window found, so a test that expects a second
    // window of the same title has to loop on the count itself.
    juce::StringArray waitForWindows (const juce::String& title, int timeoutMs = 15000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        for (;;)
        {
            auto ids = findWindows (title);
            ids.removeEmptyStrings();

            // The deadline is checked after a search, so there is at least one search however
            // short the time-out is.
            if (! ids.isEmpty() || juce::Time::getMillisecondCounter() > end)
                return ids;

            juce::Thread::sleep (100);
        }
    }

    // Takes the number after the first colon of the first line that begins with the key, leading
    // blanks ignored: "  Width: 864" with the key "Width:" gives 864. A missing key gives -1,
    // which no window size equals, so a failed xwininfo fails the comparison.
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

        // Static, so that a test can also start the editor into a plain ChildProcess and wait for
        // it to end by itself, as SecondStartRaisesTheFirstAndExits does.
        static bool start (juce::ChildProcess& process, const TempSettingsFolder& settings, const juce::File& runtime,
                           const juce::StringArray& environment = {})
        {
            // A GDK_SCALE inherited from the desktop would change the window size the tests
            // expect, so env removes it first; the extra assignments come later and may set it
            // again. env replaces itself with the editor, so kill() and the exit code are the
            // editor's own.
            juce::StringArray command { "env", "-u", "GDK_SCALE", "XDG_CONFIG_HOME=" + settings.folder.getFullPathName(),
                                        "XDG_RUNTIME_DIR=" + runtime.getFullPathName() };
            command.addArray (environment);
            command.add (ZELMO_APP_PATH);
            return process.start (command);
        }

        // A failed ASSERT leaves the test body early with the editor still running. Its window
        // would then make SetUp of the following tests fail.
        ~RunningApp()
        {
            if (process.isRunning())
                process.kill();
        }

        juce::ChildProcess process;
        bool started = false;
    };

    // The demo's main window carries this same title, so counts of it include the demo when both
    // run.
    const juce::String title = "V-Larno Zelmo V1.03";

    /** DISPLAY set to another X server for as long as it lives (the programs the test starts follow it). */
    struct UseDisplay
    {
        explicit UseDisplay (const juce::String& name) { setenv ("DISPLAY", name.toRawUTF8(), 1); }
        ~UseDisplay() { setenv ("DISPLAY", previous.toRawUTF8(), 1); }
        const juce::String previous = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
    };

    /** A runtime folder as the session makes it: mode 0700, else it is not used. */
    juce::File makePrivateFolder (const juce::String& prefix)
    {
        // createTempFile only picks an unused name, so the folder still has to be created. The
        // mode is set afterwards because createDirectory leaves the permissions to the process's
        // umask.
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

        // Any other number of entries gives the invalid tree, which has no type and no children,
        // so the callers' checks on type and child count fail.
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

            // Xvfb resets whenever its last client leaves, and drops a client that connects
            // meanwhile: an editor started between two others lost its display now and then.
            // One client stays connected for the whole test.
            for (int attempt = 0; attempt < 10 && ! displayHolder.isRunning(); ++attempt)
            {
                displayHolder.start ({ "xprop", "-root", "-spy" }, 0);
                juce::Thread::sleep (100);
            }
        }

        void TearDown() override
        {
            displayHolder.kill();
            runtime.deleteRecursively();
        }

        juce::ChildProcess displayHolder;

        TempSettingsFolder settings;
        juce::File runtime = makePrivateFolder ("zelmo-runtime");
    };
}

// Follows one run from start to exit on empty settings: window size and class, Escape as the way
// out, then what was written to disk.
TEST_F (AppTest, OneFixedSizeWindowThatEscapeClosesLeavingTheSettings)
{
    RunningApp app (settings, runtime);
    ASSERT_TRUE (app.started);

    const auto windows = waitForWindows (title);
    ASSERT_EQ (windows.size(), 1) << "window titled exactly \"" << title << "\"";
    const auto window = windows[0];

    const auto info = run ({ "xwininfo", "-id", window });
    // This is the size at scale 1. The button positions further down are worked out from the same
    // height of 438, so a change of layout touches both.
    EXPECT_EQ (geometryValue (info, "Width:"), 864);
    EXPECT_EQ (geometryValue (info, "Height:"), 438);

    // The menu entry's StartupWMClass is the window's class, so docks group it with the entry.
    const auto desktopEntry = juce::StringArray::fromLines (juce::File (ZELMO_DESKTOP_FILE).loadFileAsString());
    juce::String startupWMClass;

    for (const auto& line : desktopEntry)
        if (line.startsWith ("StartupWMClass="))
            startupWMClass = line.fromFirstOccurrenceOf ("=", false, false);

    // WM_CLASS holds two strings, the instance name and the class name, and xprop prints both in
    // quotes. The editor is expected to give the menu entry's name for both.
    EXPECT_EQ (run ({ "xprop", "-id", window, "WM_CLASS" }),
               "WM_CLASS(STRING) = " + startupWMClass.quoted() + ", " + startupWMClass.quoted());

    // The key press is sent to whichever window has the focus, so the focus is moved first, and
    // --sync waits until it has moved.
    run ({ "xdotool", "windowfocus", "--sync", window });
    run ({ "xdotool", "key", "--clearmodifiers", "Escape" });

    // The exit code means something only once the process has ended, hence the fatal check before
    // it.
    ASSERT_TRUE (app.process.waitForProcessToFinish (15000)) << "Escape quits without a prompt";
    EXPECT_EQ (app.process.getExitCode(), 0u);

    auto options = SettingsStore::getOptions();
    options.commonToAllUsers = false;
    juce::PropertiesFile file (settings.settingsFile(), options);
    // Checked before the value is read: "modes" must be the only entry, so a stray setting fails
    // here too.
    ASSERT_EQ (file.getAllProperties().size(), 1);
    const auto modes = juce::ValueTree::fromXml (file.getValue ("modes"));
    EXPECT_EQ (modes.getType(), ModelIds::modes);
    EXPECT_EQ (modes.getNumChildren(), 7);
    // No settings existed before this run, so this is the mode the editor starts in by default.
    EXPECT_EQ (modes[ModelIds::current].toString(), "GTR");
}

// The second start shares the first one's settings and runtime folders. It must exit with 0, open
// no window of its own and bring the first window to the front.
TEST_F (AppTest, SecondStartRaisesTheFirstAndExits)
{
    RunningApp first (settings, runtime);
    ASSERT_TRUE (first.started);
    const auto windows = waitForWindows (title);
    ASSERT_EQ (windows.size(), 1);

    // Take the focus away, so that raising the first window shows.
    const auto root = run ({ "xwininfo", "-root" }).fromFirstOccurrenceOf ("Window id: ", false, false).upToFirstOccurrenceOf (" ", false, false);
    run ({ "xdotool", "windowfocus", "--sync", root });
    // Without this the test could pass for nothing: if the focus had stayed on the first window,
    // the final check would hold even if nothing was raised.
    ASSERT_NE (run ({ "xdotool", "getwindowfocus" }), windows[0]);

    juce::ChildProcess second;
    ASSERT_TRUE (RunningApp::start (second, settings, runtime));
    ASSERT_TRUE (second.waitForProcessToFinish (15000)) << "the second start ends by itself";
    EXPECT_EQ (second.getExitCode(), 0u);

    EXPECT_EQ (findWindows (title).size(), 1);
    EXPECT_TRUE (first.process.isRunning());

    // The second process may be gone before the window manager or X server has moved the focus, so
    // the change gets up to 5 s.
    const auto end = juce::Time::getMillisecondCounter() + 5000;

    while (run ({ "xdotool", "getwindowfocus" }) != windows[0] && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (50);

    // Asks once more after the loop, so that a time-out is reported with the window that has the
    // focus instead.
    EXPECT_EQ (run ({ "xdotool", "getwindowfocus" }), windows[0]) << "the first window is brought to the front";
    EXPECT_TRUE (runtime.getChildFile ("vlarno-zelmo.sock").exists());
}

// Writes a settings file by hand, lets the editor load it and quit, and compares the file it
// leaves with the one it was given.
TEST_F (AppTest, EditsOfTheLastRunSurviveARestart)
{
    // A previous run's settings: GTR button 1 on channel 5, value 60; Logic button 8 on value 127.
    juce::ValueTree modes (ModelIds::modes);
    // Deliberately not "GTR", the mode of a first start, so that a file the editor ignored would
    // show in the result.
    modes.setProperty (ModelIds::current, "Logic", nullptr);

    // One map for each mode, appended in the order of Mode, so a child's index is the mode's
    // number. The edits below rely on it: child 0 is GTR and child 2 is Logic.
    for (int m = 0; m < Mode::count; ++m)
    {
        juce::ValueTree map (ModelIds::map);
        map.setProperty (ModelIds::mode, shortModeName (Mode (m)), nullptr);
        map.setProperty (ModelIds::name, modeDisplayName (Mode (m)), nullptr);
        auto controls = map.getOrCreateChildWithName (ModelIds::controls, nullptr);

        // Ids count from 1 but children from 0, so button 8 is child 7. Channel 1 and value 23 are
        // the common start from which the two edited buttons then differ.
        for (int id = 1; id <= 8; ++id)
            controls.appendChild (juce::ValueTree (ModelIds::control, { { ModelIds::id, id }, { ModelIds::kind, "button" },
                                                                          { ModelIds::chan, 1 }, { ModelIds::value, 23 } }), nullptr);

        modes.appendChild (map, nullptr);
    }

    // A ValueTree is a reference to shared data, so changing this one changes the control inside
    // modes.
    auto gtrButton1 = modes.getChild (0).getChildWithName (ModelIds::controls).getChild (0);
    gtrButton1.setProperty (ModelIds::chan, 5, nullptr).setProperty (ModelIds::value, 60, nullptr);
    modes.getChild (2).getChildWithName (ModelIds::controls).getChild (7).setProperty (ModelIds::value, 127, nullptr);
    const auto value = modes.toXmlString (juce::XmlElement::TextFormat().singleLine().withoutHeader());

    auto options = SettingsStore::getOptions();
    options.commonToAllUsers = false;
    settings.settingsFile().getParentDirectory().createDirectory();
    {
        // The inner scope destroys this PropertiesFile before the editor starts, so it can't write
        // to the file once the editor uses it.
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

    // Read back at start, written again at exit: the edits are there, and the mode that was current is again.
    juce::PropertiesFile file (settings.settingsFile(), options);
    const auto written = juce::ValueTree::fromXml (file.getValue ("modes"));
    EXPECT_EQ (written[ModelIds::current].toString(), "Logic");
    // Fatal, because the loop below compares child by child and would only repeat the same failure
    // for each missing map.
    ASSERT_EQ (written.getNumChildren(), modes.getNumChildren()) << file.getValue ("modes");

    // isEquivalentTo compares types, properties and children in depth, so the XML text itself may
    // differ in layout while the content must not.
    for (int m = 0; m < modes.getNumChildren(); ++m)
        EXPECT_TRUE (written.getChild (m).isEquivalentTo (modes.getChild (m))) << file.getValue ("modes");
}

TEST_F (AppTest, AtScaleTwoTheWindowHasTwiceThePixels)
{
    // A screen wide enough for 1728 pixels (make test's is 1280 wide, where the scale steps down).
    PrivateXServer screen (1920, 1200);

    if (! screen.isRunning())
        GTEST_SKIP() << "needs Xvfb (make deps installs it)";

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

// Checks the scale rule on plain strings, with no display and no process.
TEST (DesktopScaleTest, GdkScaleThenXftDpiElseOne)
{
    struct Case { const char* gdkScale; const char* resources; double expected; };
    // A usable GDK_SCALE wins over the resource: " 3 " gives 3 although 96 dpi alone would give 1.
    // Otherwise the scale is dpi / 96, so 144 gives 1.5, kept between 1 and 4: 72 would be 0.75
    // and becomes 1, 9600 would be 100 and becomes 4. The resource's name is matched in any case
    // but as a whole, so "Xft.dpix" doesn't count.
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
    // The same surroundings as RunningApp::start gives, for SpawnedProcess: the first list is set,
    // the second removed. Tests use this form when they need to send a signal or show the
    // program's output.
    SpawnedProcess::Options appEnvironment (const TempSettingsFolder& settings, const juce::File& runtime)
    {
        return { { "XDG_CONFIG_HOME=" + settings.folder.getFullPathName().toStdString(),
                   "XDG_RUNTIME_DIR=" + runtime.getFullPathName().toStdString() }, { "GDK_SCALE" } };
    }

    /** A thread's voluntary context switches so far (each wake-up of a sleeping thread adds one). */
    long wakeUpsOfThread (pid_t pid, const juce::String& threadName)
    {
        // Linux lists each thread of a process as a folder here, with its name in "comm" and its
        // counters in "status".
        for (const auto& task : juce::File ("/proc/" + juce::String (pid) + "/task").findChildFiles (juce::File::findDirectories, false))
        {
            // The kernel keeps at most 15 characters of a thread's name. "Zelmo hand-over" has
            // exactly 15; a longer name could not be found by this comparison.
            if (task.getChildFile ("comm").loadFileAsString().trim() != threadName)
                continue;

            for (const auto& line : juce::StringArray::fromLines (task.getChildFile ("status").loadFileAsString()))
                if (line.startsWith ("voluntary_ctxt_switches:"))
                    return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
        }

        // No such thread, or the process is gone. The caller checks for this before it takes a
        // difference of two counts.
        return -1;
    }
}

TEST_F (AppTest, DamagedSettingsAreNamedOnceOverTheWindowAndKeptBeside)
{
    // A last run whose Program button 1 holds channel 17, among edits that are fine.
    juce::ValueTree modes (ModelIds::modes);

    for (int m = 0; m < Mode::count; ++m)
        modes.appendChild (Mapping (Mode (m)).getTree(), nullptr);

    Mapping (modes.getChild (Mode::GTR)).getControlById (1).setProperty (ModelIds::value, 60, nullptr);
    Mapping (modes.getChild (Mode::Program)).getControlById (1).setProperty (ModelIds::chan, 17, nullptr);
    juce::StringPairArray entries;
    entries.set ("modes", modes.toXmlString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
    const auto bytes = SettingsStore::toCompressedBinary (entries);
    settings.settingsFile().getParentDirectory().createDirectory();
    ASSERT_TRUE (settings.settingsFile().replaceWithData (bytes.getData(), bytes.getSize()));

    SpawnedProcess app ({ ZELMO_APP_PATH }, appEnvironment (settings, runtime));
    ASSERT_EQ (waitForWindows (title).size(), 1);
    EXPECT_EQ (waitForWindows ("Saved Settings").size(), 1) << "the message over the window";

    const auto copy = settings.settingsFile().getSiblingFile ("VLarno.conf.damaged");
    juce::MemoryBlock kept;
    ASSERT_TRUE (copy.loadFileAsData (kept));
    EXPECT_EQ (kept, bytes);

    app.sendSignal (SIGTERM);
    EXPECT_EQ (app.waitForExit(), 0) << app.getOutput();

    const auto written = readSavedModes (settings);
    EXPECT_EQ ((int) Mapping (written.getChild (Mode::GTR)).getControlById (1)[ModelIds::value], 60) << "the good edit stays";
    EXPECT_EQ ((int) Mapping (written.getChild (Mode::Program)).getControlById (1)[ModelIds::chan], 1);
    juce::MemoryBlock keptAfter;
    ASSERT_TRUE (copy.loadFileAsData (keptAfter));
    EXPECT_EQ (keptAfter, bytes) << "the copy outlives the exit write";
}

namespace
{
    /** The GTR value of button 1 in the settings a run left, or -1. */
    int savedGtrValue (const TempSettingsFolder& settings)
    {
        const auto entries = SettingsStore::readEntries (settings.settingsFile());

        if (! entries.has_value())
            return -1;

        const auto modes = juce::ValueTree::fromXml ((*entries)["modes"]);
        const auto control = Mapping (modes.getChild (Mode::GTR)).getControlById (1);
        return control.isValid() ? (int) control[ModelIds::value] : -1;
    }

    /** A last run whose GTR button 1 holds value 60, where R (reset) puts 23. */
    void writeEditedGtr (const TempSettingsFolder& settings)
    {
        MappingSession lastRun;
        lastRun.setValue (1, 60);
        juce::StringPairArray entries;
        entries.set ("modes", lastRun.createSavedState().toXmlString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
        const auto bytes = SettingsStore::toCompressedBinary (entries);
        settings.settingsFile().getParentDirectory().createDirectory();
        settings.settingsFile().replaceWithData (bytes.getData(), bytes.getSize());
    }

    /** Presses R in the window until the reset's alert shows (a key the moment a window appears can go missing). */
    bool resetInWindow (const juce::String& window)
    {
        for (int attempt = 0; attempt < 4; ++attempt)
        {
            run ({ "xdotool", "windowfocus", "--sync", window });
            run ({ "xdotool", "key", "--clearmodifiers", "r" });

            if (! waitForWindows ("Reset Mapping", 4000).isEmpty())
                return true;
        }

        return false;
    }

    /** Waits until the settings file holds the GTR value, for up to 15 s. */
    bool waitForSavedGtrValue (const TempSettingsFolder& settings, int value)
    {
        const auto end = juce::Time::getMillisecondCounter() + 15000;

        while (savedGtrValue (settings) != value && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (50);

        return savedGtrValue (settings) == value;
    }
}

// An edit is written once the user pauses, not only at exit: a kill loses nothing that was
// there a moment before it.
TEST_F (AppTest, AnEditIsInTheSettingsBeforeTheEditorIsKilled)
{
    writeEditedGtr (settings);
    SpawnedProcess app ({ ZELMO_APP_PATH }, appEnvironment (settings, runtime));
    const auto windows = waitForWindows (title);
    ASSERT_EQ (windows.size(), 1);
    ASSERT_EQ (savedGtrValue (settings), 60);

    ASSERT_TRUE (resetInWindow (windows[0]));
    EXPECT_TRUE (waitForSavedGtrValue (settings, 23)) << "the reset never reached the settings";

    app.sendSignal (SIGKILL);
    EXPECT_EQ (app.waitForExit(), 128 + SIGKILL);
    EXPECT_EQ (savedGtrValue (settings), 23) << "the edit is in the settings after the kill";
}

// A lost display (an X server crash, a dropped ssh -X) ends the editor inside libX11: what changed
// is written first, and it says why it ends.
TEST_F (AppTest, ALostDisplayKeepsTheEditAndSaysWhy)
{
    PrivateXServer screen (1280, 1024);

    if (! screen.isRunning())
        GTEST_SKIP() << "needs Xvfb (make deps installs it)";

    const UseDisplay useScreen (screen.getName());
    writeEditedGtr (settings);
    SpawnedProcess app ({ ZELMO_APP_PATH }, appEnvironment (settings, runtime));
    const auto windows = waitForWindows (title);
    ASSERT_EQ (windows.size(), 1);

    // The display goes as soon as the reset shows, most often before the pause has saved it.
    ASSERT_TRUE (resetInWindow (windows[0]));
    screen.crash();

    EXPECT_EQ (app.waitForExit(), 1);
    EXPECT_NE (app.getOutput().find ("vlarno-zelmo: lost the connection to the display; the settings are saved"), std::string::npos)
        << app.getOutput();
    EXPECT_EQ (savedGtrValue (settings), 23);
}

TEST_F (AppTest, QuitSignalsCloseLikeTheCloseButtonLeavingTheSettings)
{
    // Left to their default action, these signals would end the process at once with nothing
    // written. Each one gets a new editor, and the next starts only after the last has exited.
    for (const auto signalNumber : { SIGTERM, SIGINT, SIGHUP })
    {
        SCOPED_TRACE (strsignal (signalNumber));
        // Removes what the previous signal's run wrote, so the settings read below can only come
        // from this run.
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

// Counts how often the hand-over thread wakes while nothing happens: a thread blocked on its
// socket hardly ever does, one that polls does so steadily.
TEST_F (AppTest, HandOverThreadSleepsWhileIdle)
{
    SpawnedProcess app ({ ZELMO_APP_PATH }, appEnvironment (settings, runtime));
    ASSERT_TRUE (app.started());
    ASSERT_EQ (waitForWindows (title).size(), 1);

    const juce::String threadName ("Zelmo hand-over");
    const auto before = wakeUpsOfThread (app.pid, threadName);
    ASSERT_GE (before, 0) << "no hand-over thread";
    juce::Thread::sleep (1500);
    // One wake-up in the 1.5 s is tolerated. A thread polling every 100 ms would add about 15.
    EXPECT_LE (wakeUpsOfThread (app.pid, threadName) - before, 1) << "it polls";

    app.sendSignal (SIGTERM);
    EXPECT_EQ (app.waitForExit(), 0);
}

// Demo and editor share one runtime folder here, yet both must stay open, while a second editor
// must still find the first and exit.
TEST_F (AppTest, DemoAndEditorRunSideBySide)
{
    SpawnedProcess demo ({ ZELMO_DEMO_PATH }, appEnvironment (settings, runtime));
    ASSERT_TRUE (demo.started());
    ASSERT_EQ (waitForWindows (title).size(), 1);
    ASSERT_EQ (waitForWindows ("Simulated V-Larno").size(), 1);

    SpawnedProcess editor ({ ZELMO_APP_PATH }, appEnvironment (settings, runtime));
    ASSERT_TRUE (editor.started());

    const auto end = juce::Time::getMillisecondCounter() + 15000;

    // waitForWindows would return at once with the demo's window, which has the same title, so the
    // loop waits for a count of two.
    while (findWindows (title).size() < 2 && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (100);

    EXPECT_EQ (findWindows (title).size(), 2) << "the demo does not hold the editor's lock";

    // A second editor goes to the editor, not to the demo.
    SpawnedProcess second ({ ZELMO_APP_PATH }, appEnvironment (settings, runtime));
    // Exit code 0 and an unchanged count of two show that this start handed over to the running
    // editor and opened nothing.
    EXPECT_EQ (second.waitForExit(), 0);
    EXPECT_EQ (findWindows (title).size(), 2);

    editor.sendSignal (SIGTERM);
    demo.sendSignal (SIGTERM);
    EXPECT_EQ (editor.waitForExit(), 0);
    EXPECT_EQ (demo.waitForExit(), 0);
}

TEST_F (AppTest, TwoRuntimeFoldersStillGetOneEditorPerSettingsFile)
{
    SpawnedProcess first ({ ZELMO_APP_PATH }, appEnvironment (settings, runtime));
    ASSERT_EQ (waitForWindows (title).size(), 1);

    // The same settings, another runtime folder (su, sudo -u): it cannot hand over, so it says who holds them.
    const auto otherRuntime = makePrivateFolder ("zelmo-other-runtime");
    SpawnedProcess second ({ ZELMO_APP_PATH }, appEnvironment (settings, otherRuntime));
    EXPECT_EQ (second.waitForExit(), 1);
    EXPECT_NE (second.getOutput().find ("another editor (process " + std::to_string (first.pid) + ") holds the lock "
                                        + settings.settingsFile().getFullPathName().toStdString() + ".lock"),
               std::string::npos) << second.getOutput();
    EXPECT_EQ (findWindows (title).size(), 1);

    first.sendSignal (SIGTERM);
    EXPECT_EQ (first.waitForExit(), 0);
    otherRuntime.deleteRecursively();
}

// Runs one editor as the test's user and one under another user id on the same display; neither
// may take the other for its own.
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
    // The folder has mode 0700 and belongs to the test's user at first, so the second user can't
    // enter it until it is handed over.
    const auto home = makePrivateFolder ("zelmo-other-user");
    const auto chownToOther = [&] (const juce::File& f) { return chown (f.getFullPathName().toRawUTF8(), otherUser, otherUser) == 0; };
    ASSERT_TRUE (chownToOther (home));

    // The variables to set, those to remove, and the user id to run as.
    SpawnedProcess::Options options { { "HOME=" + home.getFullPathName().toStdString(),
                                        "XDG_CONFIG_HOME=" + home.getChildFile ("config").getFullPathName().toStdString(),
                                        "TMPDIR=" + home.getFullPathName().toStdString() },
                                      { "XDG_RUNTIME_DIR" }, otherUser };
    const auto authority = juce::SystemStats::getEnvironmentVariable ("XAUTHORITY", {});

    // The display's cookie file is usually readable by its owner only, so the second user gets a
    // copy. root makes the copy, which therefore has to change owner too. Without XAUTHORITY there
    // is no file to pass on.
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

    // The first user's window already has this title, so the second editor shows only as a count
    // of two.
    while (findWindows (title).size() < 2 && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (100);

    EXPECT_EQ (findWindows (title).size(), 2) << other.getOutput();
    // The fallback folder ends in the numeric user id, here vlarno-zelmo-65534, which keeps the
    // users' sockets apart.
    EXPECT_TRUE (home.getChildFile ("vlarno-zelmo-" + juce::String ((int) otherUser) + "/vlarno-zelmo.sock").exists());

    other.sendSignal (SIGTERM);
    EXPECT_EQ (other.waitForExit(), 0) << other.getOutput();
    EXPECT_TRUE (home.getChildFile ("config/OrvexAudio/VLarno/VLarno.conf").existsAsFile()) << "the second user's settings";
    // Only after the second editor has exited, since its settings and socket are in this folder.
    home.deleteRecursively();
}

//==============================================================================
TEST_F (AppTest, AStartRightAfterAQuitShowsItsWindow)
{
    SpawnedProcess first ({ ZELMO_APP_PATH }, appEnvironment (settings, runtime));
    ASSERT_TRUE (first.started());
    ASSERT_EQ (waitForWindows (title).size(), 1);

    // The new start arrives while the first one is still shutting down.
    first.sendSignal (SIGTERM);
    SpawnedProcess next ({ ZELMO_APP_PATH }, appEnvironment (settings, runtime));
    ASSERT_TRUE (next.started());
    EXPECT_EQ (first.waitForExit(), 0) << first.getOutput();

    const auto end = juce::Time::getMillisecondCounter() + 15000;

    // The first editor has exited by now, so any window found here belongs to the new start.
    while (findWindows (title).isEmpty() && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (100);

    EXPECT_EQ (findWindows (title).size(), 1) << "the second start ended without a window: " << next.getOutput();

    next.sendSignal (SIGTERM);
    EXPECT_EQ (next.waitForExit(), 0) << next.getOutput();
}

namespace
{
    /** Whether a start has connected to the socket and waits for its answer: the kernel then
        lists, beside the listening socket, the connection it queued for it under the same path. */
    bool hasAQueuedConnection (const juce::File& socket)
    {
        const auto path = socket.getFullPathName();
        int sockets = 0;

        for (const auto& line : juce::StringArray::fromLines (juce::File ("/proc/net/unix").loadFileAsString()))
            if (line.endsWith (" " + path))
                ++sockets;

        return sockets >= 2;
    }
}

// The race made certain, fifty times in a row under load (four busy threads beside the shared
// machine's own): the running editor is stopped, told to quit, and resumed only once a new
// start has connected to it, so the hand-over and the quit arrive together. Each new start
// must open its own window, never hand over to the editor that is closing.
TEST_F (AppTest, FiftyStartsRightAfterAQuitUnderLoadEachShowAWindow)
{
    std::atomic<bool> loaded { true };
    std::vector<std::thread> load;

    for (int i = 0; i < 4; ++i)
        load.emplace_back ([&loaded] { while (loaded) {} });

    const auto socket = runtime.getChildFile ("vlarno-zelmo.sock");
    auto current = std::make_unique<SpawnedProcess> (std::vector<std::string> { ZELMO_APP_PATH }, appEnvironment (settings, runtime));
    ASSERT_EQ (waitForWindows (title).size(), 1) << current->getOutput();

    for (int round = 0; round < 50 && ! HasFailure(); ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        current->sendSignal (SIGSTOP);
        current->sendSignal (SIGTERM);
        auto next = std::make_unique<SpawnedProcess> (std::vector<std::string> { ZELMO_APP_PATH }, appEnvironment (settings, runtime));
        ASSERT_TRUE (next->started());

        const auto connected = juce::Time::getMillisecondCounter() + 15000;

        while (! hasAQueuedConnection (socket) && next->waitForExit (0) < 0 && juce::Time::getMillisecondCounter() < connected)
            juce::Thread::sleep (5);

        EXPECT_TRUE (hasAQueuedConnection (socket)) << "the new start never reached the running editor";
        current->sendSignal (SIGCONT);
        EXPECT_EQ (current->waitForExit(), 0) << current->getOutput();

        // The closed editor's window is gone with its connection: one that shows is the new one's.
        const auto end = juce::Time::getMillisecondCounter() + 15000;

        while (findWindows (title).isEmpty() && next->waitForExit (0) < 0 && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (50);

        EXPECT_EQ (next->waitForExit (0), -1) << "the new start ended: " << next->getOutput();
        EXPECT_EQ (findWindows (title).size(), 1);
        current = std::move (next);
    }

    current->sendSignal (SIGTERM);
    EXPECT_EQ (current->waitForExit(), 0) << current->getOutput();

    loaded = false;

    for (auto& t : load)
        t.join();
}

// Runs the editor, then the demo, on the same configuration folder and compares the editor's file
// byte for byte before and after the demo.
TEST_F (AppTest, TheDemoKeepsItsSettingsApartFromTheEditors)
{
    // The editor's settings of an earlier run.
    SpawnedProcess editor ({ ZELMO_APP_PATH }, appEnvironment (settings, runtime));
    // The signal is sent only once the window is up, when the editor is running in full and will
    // save on its way out.
    ASSERT_EQ (waitForWindows (title).size(), 1);
    editor.sendSignal (SIGTERM);
    ASSERT_EQ (editor.waitForExit(), 0);
    juce::MemoryBlock editors;
    ASSERT_TRUE (settings.settingsFile().loadFileAsData (editors));

    SpawnedProcess demo ({ ZELMO_DEMO_PATH }, appEnvironment (settings, runtime));
    ASSERT_EQ (waitForWindows ("Simulated V-Larno").size(), 1);
    demo.sendSignal (SIGTERM);
    EXPECT_EQ (demo.waitForExit(), 0) << demo.getOutput();

    juce::MemoryBlock after;
    ASSERT_TRUE (settings.settingsFile().loadFileAsData (after));
    EXPECT_EQ (after, editors) << "the demo wrote the editor's settings";

    // The demo writes beside the editor's file, under a name of its own.
    const auto demoFile = settings.settingsFile().getSiblingFile ("VLarno-demo.conf");
    const auto entries = SettingsStore::readEntries (demoFile);
    ASSERT_TRUE (entries.has_value()) << "the demo's own settings";
    EXPECT_EQ (juce::ValueTree::fromXml ((*entries)["modes"]).getNumChildren(), 7);
}

namespace
{
    /** A stand-in for zenity on the PATH: it notes its pid and waits as a chooser would, for
        a user who never comes. */
    struct ChooserThatWaits
    {
        ChooserThatWaits()
        {
            folder.createDirectory();
            const auto script = folder.getChildFile ("zenity");
            // "$$" is the shell's pid, and exec turns that same process into sleep, so the pid in
            // the file stays the chooser's. The last argument asks for plain line feeds: JUCE's
            // default is CR LF, and the CR would become part of the interpreter's name in the
            // first line.
            script.replaceWithText ("#!/bin/sh\necho $$ > '" + pidFile.getFullPathName() + "'\nexec sleep 600\n", false, false, "\n");
            // The PATH search passes over files that are not executable.
            chmod (script.getFullPathName().toRawUTF8(), 0755);
        }

        ~ChooserThatWaits()
        {
            // Ends a chooser that is still waiting, so it doesn't sleep on for the rest of its ten
            // minutes. This comes before the folder is deleted, because running() reads the pid
            // file in it.
            if (const auto pid = running(); pid > 0)
                kill (pid, SIGKILL);

            folder.deleteRecursively();
        }

        /** The chooser's pid while its process lives, else 0. */
        pid_t running() const
        {
            // A missing or still empty file parses as 0, which stands for "no chooser".
            const auto pid = (pid_t) pidFile.loadFileAsString().trim().getIntValue();

            if (pid <= 0)
                return 0;

            // Ended but not yet reaped counts as ended: "Z" after the name in /proc's stat.
            const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
            // The line reads like "1234 (sleep) S 1 ...". The name in brackets may itself hold
            // spaces and brackets, so the state is the first character after the last ")".
            const auto state = stat.fromLastOccurrenceOf (")", false, false).trim().substring (0, 1);
            return stat.isNotEmpty() && state != "Z" ? pid : 0;
        }

        std::string path() const
        {
            // This folder comes first so that its zenity is found before an installed one. The
            // rest of the PATH stays, since the script needs it to find sleep.
            return "PATH=" + folder.getFullPathName().toStdString() + ":"
                 + juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin").toStdString();
        }

        const juce::File folder = juce::File::createTempFile ("zelmo-chooser");
        // Built from folder, so it has to be declared after it: members are initialised in order
        // of declaration.
        const juce::File pidFile = folder.getChildFile ("pid");
    };

    /** A click at a point of the window, where its component lays out the button (scale 1). */
    void clickInWindow (const juce::String& window, juce::Point<int> where)
    {
        run ({ "xdotool", "windowraise", window });   // above the demo's device window
        // The coordinates count from the window's top left corner. Moving and clicking in one
        // command leaves little room for the pointer to be moved in between.
        run ({ "xdotool", "mousemove", "--window", window, juce::String (where.x), juce::String (where.y), "click", "1" });
    }

    /** Clicks until shown() says the click showed, for up to 4 s a try: under Xvfb a click
        can go missing, most often on a window that has just appeared. */
    template <typename Shown>
    bool clickUntil (const juce::String& window, juce::Point<int> where, Shown shown)
    {
        // Four tries of 4 s, so a click that never shows costs about 16 s. shown() is asked every
        // 50 ms and should only look, not change anything.
        for (int attempt = 0; attempt < 4; ++attempt)
        {
            clickInWindow (window, where);
            const auto end = juce::Time::getMillisecondCounter() + 4000;

            while (juce::Time::getMillisecondCounter() < end)
            {
                if (shown())
                    return true;

                juce::Thread::sleep (50);
            }
        }

        // Nothing showed after the last try; the callers turn this into a failure that names the
        // button or step.
        return false;
    }

    // Works out to x = 343 + 212 + 47 = 602 and y = 438 - 33 + 11 = 416, in pixels at scale 1.
    const juce::Point<int> loadButtonCentre { 343 + 2 * 106 + 47, 438 - 33 + 11 };
    // In the same row as the button above: x = 65 + 47 = 112, y = 416.
    const juce::Point<int> upgradeButtonCentre { 65 + 47, 438 - 33 + 11 };
}

// With a chooser open that nobody answers, a quit must still end the editor, save its settings and
// take the chooser with it.
TEST_F (AppTest, AQuitWhileAFileChooserIsOpenEndsTheChooser)
{
    // Declared before the editor and so destroyed after it, which keeps the script and its folder
    // in place as long as the editor may use them.
    ChooserThatWaits chooser;
    auto environment = appEnvironment (settings, runtime);
    // Goes into the list of variables to set, so only the editor sees this PATH and the test's own
    // tools are found as before.
    environment.set.push_back (chooser.path());

    SpawnedProcess app ({ ZELMO_APP_PATH }, environment);
    const auto windows = waitForWindows (title);
    ASSERT_EQ (windows.size(), 1);
    juce::Thread::sleep (500);   // a click the moment the window appears can go missing

    ASSERT_TRUE (clickUntil (windows[0], loadButtonCentre, [&] { return chooser.running() != 0; }))
        << "\"Load File\" opened no chooser";

    app.sendSignal (SIGTERM);
    EXPECT_EQ (app.waitForExit(), 0) << "the quit waited for the chooser: " << app.getOutput();
    EXPECT_EQ (readSavedModes (settings).getNumChildren(), 7);

    // The chooser may end a moment after the editor, so it gets up to 5 s to disappear.
    const auto gone = juce::Time::getMillisecondCounter() + 5000;

    while (chooser.running() != 0 && juce::Time::getMillisecondCounter() < gone)
        juce::Thread::sleep (50);

    EXPECT_EQ (chooser.running(), 0) << "the chooser outlived the editor";
}

//==============================================================================
// A quit in every state of the firmware upgrade wizard, in the demo (the simulated controller
// and its MIDI service go right after the editor): exit 0, no crash, the settings written.
namespace
{
    // Listed in the order in which driveWizardTo passes through them; it stops at the one asked
    // for, so a later state includes the steps of the earlier ones.
    enum class WizardState
    {
        warning,              // the warning before the wizard
        open,                 // nothing done yet
        deviceChooser,        // Connect's chooser up
        connected,
        erased,               // the controller in its upgrade mode
        upgradePortChooser,   // Activate's chooser up
        activated             // the link open on the upgrade ports
    };

    struct WizardRow
    {
        // Becomes the last part of the test's name, where googletest accepts only letters, digits
        // and underscores, and needs each name once.
        const char* name;
        WizardState state;
    };

    const WizardRow wizardRows[] {
        { "Warning", WizardState::warning },
        { "Open", WizardState::open },
        { "DeviceChooser", WizardState::deviceChooser },
        { "Connected", WizardState::connected },
        { "Erased", WizardState::erased },
        { "UpgradePortChooser", WizardState::upgradePortChooser },
        { "Activated", WizardState::activated },
    };

    // Where the wizard (514 x 464) and its chooser (300 x 200) lay out their buttons.
    juce::Point<int> stepButtonCentre (int step) { return { 17 + 96 * step + 45, 66 + 26 + 10 }; }
    // The point 140, 175 in the chooser's own window, not in the wizard's.
    const juce::Point<int> chooserOkCentre { 90 + 50, 160 + 15 };

    // Titles are matched whole, so this finds the wizard only while no status text follows. Once
    // connected it is looked up with ": V-Larno" appended.
    const juce::String wizardTitle ("Firmware Upgrade");
    // The choosers of Connect and Activate share this title, which is why one helper serves both
    // steps.
    const juce::String deviceChooserTitle ("Choose Your Orvex Device");

    /** Brings the demo's wizard to the state; false with a note when a step did not show. */
    ::testing::AssertionResult driveWizardTo (WizardState state, const juce::String& mainWindow)
    {
        // Works through the wizard as a user would, from the main window's button onwards, and
        // returns as soon as the requested state is reached. Each step needs the one before it,
        // since the wizard enables its buttons in order.
        const juce::String warningTitle ("Firmware Upgrader about to start");

        if (! clickUntil (mainWindow, upgradeButtonCentre, [&] { return ! findWindows (warningTitle).isEmpty(); }))
            return ::testing::AssertionFailure() << "no warning box";

        const auto warning = findWindows (warningTitle);

        if (state == WizardState::warning)
            return ::testing::AssertionSuccess();

        // Return answers OK once the box has the keyboard focus, which can take a moment.
        juce::StringArray wizard;

        // Up to five rounds of focusing the box, pressing Return and waiting 3 s for the wizard.
        // The loop ends once the wizard is there, so no further Return reaches it.
        for (int attempt = 0; attempt < 5 && wizard.isEmpty(); ++attempt)
        {
            run ({ "xdotool", "windowfocus", "--sync", warning[0] });
            juce::Thread::sleep (200);
            run ({ "xdotool", "key", "--clearmodifiers", "Return" });
            wizard = waitForWindows (wizardTitle, 3000);
        }

        if (wizard.isEmpty())
            return ::testing::AssertionFailure() << "no wizard";

        // A step ignores clicks while it runs, and its chooser is modal: a lost click is clicked again.
        const auto choose = [] (const juce::String& wizardWindow, int step, bool confirm) -> ::testing::AssertionResult
        {
            juce::Thread::sleep (300);   // a click the moment the window appears can go missing

            if (! clickUntil (wizardWindow, stepButtonCentre (step), [] { return ! findWindows (deviceChooserTitle).isEmpty(); }))
                return ::testing::AssertionFailure() << "no chooser at step " << step;

            // Without confirm the chooser is left open, which is itself one of the states to test.
            // With it, OK is clicked until the chooser has gone.
            if (confirm && ! clickUntil (findWindows (deviceChooserTitle)[0], chooserOkCentre, [] { return findWindows (deviceChooserTitle).isEmpty(); }))
                return ::testing::AssertionFailure() << "the chooser stayed at step " << step;

            return ::testing::AssertionSuccess();
        };

        if (state == WizardState::open)
            return ::testing::AssertionSuccess();

        // Confirms the chooser unless the open chooser is the goal. It returns on failure, and
        // also when the goal is reached, where r already holds the success.
        if (auto r = choose (wizard[0], 0, state != WizardState::deviceChooser); ! r || state == WizardState::deviceChooser)
            return r;

        // Connected: the title names the model.
        wizard = waitForWindows (wizardTitle + ": V-Larno");

        if (wizard.isEmpty())
            return ::testing::AssertionFailure() << "not connected";

        if (state == WizardState::connected)
            return ::testing::AssertionSuccess();

        // Step 1 is Erase, its button at x = 17 + 96 + 45 = 158, y = 102. It is clicked once and
        // not through clickUntil, because a successful Erase shows nothing to wait for.
        clickInWindow (wizard[0], stepButtonCentre (1));
        juce::Thread::sleep (3000);   // Erase sends and waits (1.35 s); it says nothing when it worked

        if (state == WizardState::erased)
            return ::testing::AssertionSuccess();

        // The same pattern as at Connect, for step 2, Activate, whose chooser offers the upgrade
        // ports.
        if (auto r = choose (wizard[0], 2, state != WizardState::upgradePortChooser); ! r || state == WizardState::upgradePortChooser)
            return r;

        // Leaves time for a message box to appear; its absence is what the next check counts as
        // success.
        juce::Thread::sleep (500);
        return findWindows ("Midi Device").isEmpty() && findWindows ("Step 3").isEmpty()
                   ? ::testing::AssertionSuccess()
                   : ::testing::AssertionFailure() << "Activate refused the port";
    }

    // googletest finds this through the type's namespace and prints the row's name in its
    // messages, where it would otherwise dump the struct's bytes.
    void PrintTo (const WizardRow& r, std::ostream* os) { *os << r.name; }

    // Adds the parameter to AppTest, so its SetUp and TearDown, with the display check and the
    // private folders, apply to each state as well.
    struct AppWizardQuitTest : AppTest, ::testing::WithParamInterface<WizardRow> {};
}

// Runs once for each row: start the demo, bring its wizard to the row's state, send SIGTERM, and
// check the exit code and the saved settings.
TEST_P (AppWizardQuitTest, EndsCleanlyWithTheSettingsWritten)
{
    const auto& row = GetParam();

    SpawnedProcess demo ({ ZELMO_DEMO_PATH }, appEnvironment (settings, runtime));
    const auto windows = waitForWindows (title);
    // A demo that fails to start can print a great deal, so the message keeps only the first 3000
    // characters.
    ASSERT_EQ (windows.size(), 1) << demo.getOutput().substr (0, 3000);
    ASSERT_EQ (waitForWindows ("Simulated V-Larno").size(), 1);
    juce::Thread::sleep (500);   // a click the moment the window appears can go missing

    ASSERT_TRUE (driveWizardTo (row.state, windows[0]));

    demo.sendSignal (SIGTERM);
    EXPECT_EQ (demo.waitForExit(), 0) << demo.getOutput();

    // The settings folder is new for each state, so a file found here was written by this run of
    // the demo.
    const auto entries = SettingsStore::readEntries (settings.settingsFile().getSiblingFile ("VLarno-demo.conf"));
    ASSERT_TRUE (entries.has_value()) << "no settings written";
    EXPECT_EQ (juce::ValueTree::fromXml ((*entries)["modes"]).getNumChildren(), 7);
    EXPECT_TRUE (findWindows (wizardTitle).isEmpty());
}

// Names the tests after the rows, for example
// AppEveryState/AppWizardQuitTest.EndsCleanlyWithTheSettingsWritten/Erased, so a single state can
// be picked with a filter. A new row in wizardRows adds a test without a change here.
INSTANTIATE_TEST_SUITE_P (AppEveryState, AppWizardQuitTest, ::testing::ValuesIn (wizardRows),
                          [] (const auto& info) { return std::string (info.param.name); });
