// The first hour by keyboard alone, as a user without a mouse works: the demo on an X display of
// its own, without a window manager and with one, an edit, Ctrl+K and Return, Ctrl+Return, then
// Ctrl+U and Return through every step of the upgrade wizard. What the simulated controller
// received is read from the demo's device log. The keys go wherever X has the focus, so the
// program must have put it in the right place at every step; between steps the test waits for
// what a user waits for (a window, or the focus ring on the next step button).
#include <gtest/gtest.h>

#include <editor/EditorLookAndFeel.h>
#include <model/ConfigMessage.h>

#include "support/PrivateXServer.h"
#include "support/SpawnedProcess.h"
#include "support/TempSettingsFolder.h"
#include "support/TestFirmwareServer.h"
#include "support/XDisplayTools.h"

#include <juce_cryptography/juce_cryptography.h>

#include <csignal>
#include <sys/stat.h>

using namespace zelmo;

namespace
{
    const juce::File windowManager ("/usr/bin/openbox");

    struct Walkthrough
    {
        const char* what;
        bool withWindowManager;
    };

    void PrintTo (const Walkthrough& walkthrough, std::ostream* os) { *os << walkthrough.what; }

    /** The device log's events, one parsed JSON object per line. */
    std::vector<juce::var> readLog (const juce::File& log)
    {
        std::vector<juce::var> events;

        for (const auto& line : juce::StringArray::fromLines (log.loadFileAsString()))
            if (line.isNotEmpty())
                events.push_back (juce::JSON::parse (line));

        return events;
    }

    const juce::var* findEvent (const std::vector<juce::var>& events, const juce::String& name)
    {
        for (const auto& event : events)
            if (event["event"].toString() == name)
                return &event;

        return nullptr;
    }

    bool waitForEvent (const juce::File& log, const juce::String& name)
    {
        for (int attempt = 0; attempt < 150; ++attempt)
        {
            if (findEvent (readLog (log), name) != nullptr)
                return true;

            juce::Thread::sleep (100);
        }

        return false;
    }

    /** Whether the wizard window shows the focus ring on step button `step` (its left edge). */
    bool ringOnStep (const juce::String& display, const juce::String& window, int step)
    {
        const auto file = juce::File::createTempFile (".png");
        runOn (display, { "import", "-window", window, file.getFullPathName() });
        const auto image = juce::ImageFileFormat::loadFrom (file);
        file.deleteFile();

        // The wizard's layout at 514 × 464: buttons 90 × 20 at y 92, 96 apart from x 17.
        const auto x = 17 + 96 * step, y = 92;
        return image.isValid() && image.getPixelAt (x + 1, y + 10) == juce::Colour (EditorLookAndFeel::focusRingColour);
    }

    bool waitForRingOnStep (const juce::String& display, const juce::String& window, int step)
    {
        for (int attempt = 0; attempt < 150; ++attempt)
        {
            if (ringOnStep (display, window, step))
                return true;

            if (attempt % 10 == 9)
                wakeEventLoop (display, window);

            juce::Thread::sleep (100);
        }

        return false;
    }

    /** Waits until the window has the X focus, as a user waits for a dialog to be there: a key
        typed the moment a window is mapped still goes to the one before it. */
    bool waitForFocus (const juce::String& display, const juce::String& window)
    {
        for (int attempt = 0; attempt < 150; ++attempt)
        {
            if (runOn (display, { "xdotool", "getwindowfocus" }) == window)
                return true;

            juce::Thread::sleep (100);
        }

        return false;
    }

    /** Where X has the focus, for a failure's message. */
    juce::String describeFocus (const juce::String& display)
    {
        const auto window = runOn (display, { "xdotool", "getwindowfocus" });
        return "X has the focus on " + window + " " + runOn (display, { "xdotool", "getwindowname", window }).quoted()
             + "; the editor's windows: " + runOn (display, { "xdotool", "search", "--name", "V-Larno Zelmo" }).replace ("\n", " ");
    }

    /** A window shown and holding the focus; its id, or empty. */
    juce::String waitForFocusedWindow (const juce::String& display, const juce::String& title, const juce::String& wake)
    {
        const auto window = waitForWindow (display, title, wake);
        return window.isNotEmpty() && waitForFocus (display, window) ? window : juce::String();
    }

    /** A key typed with no window named: it goes where X has the focus. */
    void typeKey (const juce::String& display, const juce::String& key)
    {
        runOn (display, { "xdotool", "key", "--clearmodifiers", key });
    }

    struct AppKeyboardWalkthrough : ::testing::TestWithParam<Walkthrough> {};
}

TEST_P (AppKeyboardWalkthrough, EditConnectSendAndUpgradeWithKeysAlone)
{
    PrivateXServer screen (1280, 1024);

    if (! screen.isRunning())
        GTEST_SKIP() << "needs Xvfb (make deps installs it)";

    if (GetParam().withWindowManager && ! windowManager.existsAsFile())
        GTEST_SKIP() << "needs openbox (make deps installs it)";

    const auto display = screen.getName();
    std::unique_ptr<SpawnedProcess> manager;

    if (GetParam().withWindowManager)
    {
        manager = std::make_unique<SpawnedProcess> (std::vector<std::string> { windowManager.getFullPathName().toStdString() },
                                                    SpawnedProcess::Options { { "DISPLAY=" + display.toStdString() }, {} });

        for (int attempt = 0; attempt < 100 && ! runOn (display, { "xprop", "-root", "_NET_SUPPORTING_WM_CHECK" }).contains ("window id"); ++attempt)
            juce::Thread::sleep (100);
    }

    // The demo's server: two versions, the first listed (and preselected) the newer.
    ScopedTempFolder root;
    juce::MemoryBlock newer, older;
    juce::Random random (31);

    for (auto* image : { &newer, &older })
    {
        image->setSize (image == &newer ? 6144 : 4096);

        for (size_t i = 0; i < image->getSize(); ++i)
            static_cast<juce::uint8*> (image->getData())[i] = (juce::uint8) random.nextInt (256);
    }

    ASSERT_TRUE (root.getChildFile ("v_larno/v_larno_v1.05.bin").create().wasOk());
    ASSERT_TRUE (root.getChildFile ("v_larno/v_larno_v1.05.bin").replaceWithData (newer.getData(), newer.getSize()));
    ASSERT_TRUE (root.getChildFile ("v_larno/v_larno_v1.04.bin").replaceWithData (older.getData(), older.getSize()));
    ASSERT_TRUE (root.getChildFile ("firmware.xml").replaceWithText (
        "<firmwares>\n"
        "  <firmware pid=\"81\" name=\"V-Larno\" version=\"1.05\" fw=\"v_larno/v_larno_v1.05.bin\"/>\n"
        "  <firmware pid=\"81\" name=\"V-Larno\" version=\"1.04\" fw=\"v_larno/v_larno_v1.04.bin\"/>\n"
        "</firmwares>\n"));
    TestFirmwareServer server (root.getFolder());
    ASSERT_TRUE (server.isRunning());

    const TempSettingsFolder settings;
    ScopedTempFolder runtime;
    chmod (runtime.getFolder().getFullPathName().toRawUTF8(), 0700);
    const auto log = root.getChildFile ("device.jsonl");

    SpawnedProcess demo ({ ZELMO_DEMO_PATH, "--device-log", log.getFullPathName().toStdString() },
                         { { "DISPLAY=" + display.toStdString(),
                             "XDG_CONFIG_HOME=" + settings.folder.getFullPathName().toStdString(),
                             "XDG_RUNTIME_DIR=" + runtime.getFolder().getFullPathName().toStdString(),
                             "ZELMO_DEMO_FIRMWARE_SERVER=" + server.getBaseUrl().toStdString() },
                           { "GDK_SCALE" } });
    ASSERT_TRUE (demo.started());

    const auto editor = waitForWindow (display, juce::String ("V-Larno Zelmo V") + ZELMO_PROJECT_VERSION);
    ASSERT_TRUE (editor.isNotEmpty()) << demo.getOutput();
    ASSERT_TRUE (waitForWindow (display, "Simulated V-Larno").isNotEmpty());

    // Keys must not depend on where the pointer rests: a corner that no window covers.
    runOn (display, { "xdotool", "mousemove", "1278", "1022" });

    ASSERT_TRUE (waitForFocus (display, editor)) << "the editor has the keys from the start; " << describeFocus (display);

    // The edit: Tab to the first button, Space selects it, Tab on to Channel (the seven other
    // buttons and what follows them in reading order up to it), Down: channel 2.
    typeKey (display, "Tab");
    typeKey (display, "space");

    for (int i = 0; i < 12; ++i)
        typeKey (display, "Tab");

    typeKey (display, "Down");

    // Connect: the list has the focus, Return presses Connect.
    typeKey (display, "ctrl+k");
    ASSERT_TRUE (waitForFocusedWindow (display, "Select your device", editor).isNotEmpty());
    typeKey (display, "Return");
    ASSERT_TRUE (waitUntilGone (display, "Select your device", editor));

    typeKey (display, "ctrl+Return");
    ASSERT_TRUE (waitForFocusedWindow (display, "Send Mapping", editor).isNotEmpty());
    ASSERT_TRUE (waitForEvent (log, "configuration"));
    typeKey (display, "Return");
    ASSERT_TRUE (waitUntilGone (display, "Send Mapping", editor));

    // The upgrade: the warning's OK, then each step button as it gets the focus, and each
    // chooser's default button.
    typeKey (display, "ctrl+u");
    ASSERT_TRUE (waitForFocusedWindow (display, "Firmware Upgrader about to start", editor).isNotEmpty());
    typeKey (display, "Return");
    const auto wizard = waitForFocusedWindow (display, "Firmware Upgrade", editor);
    ASSERT_TRUE (wizard.isNotEmpty());

    const char* const stepDialogs[] { "Choose Your Orvex Device", nullptr, "Choose Your Orvex Device", "Firmware Version",
                                      "Firmware Upgrade Success" };

    for (int step = 0; step < 5; ++step)
    {
        SCOPED_TRACE ("step " + juce::String (step + 1));
        ASSERT_TRUE (waitForRingOnStep (display, wizard, step));
        ASSERT_TRUE (waitForFocus (display, wizard)) << describeFocus (display);
        typeKey (display, "Return");

        if (const auto* dialog = stepDialogs[step])
        {
            ASSERT_TRUE (waitForFocusedWindow (display, dialog, wizard).isNotEmpty());
            typeKey (display, "Return");
            ASSERT_TRUE (waitUntilGone (display, dialog, wizard));
        }
    }

    ASSERT_TRUE (waitForEvent (log, "firmware"));
    demo.sendSignal (SIGTERM);
    EXPECT_EQ (demo.waitForExit(), 0) << demo.getOutput();

    const auto events = readLog (log);
    const auto* configuration = findEvent (events, "configuration");
    ASSERT_NE (configuration, nullptr);
    juce::MemoryBlock bytes;
    bytes.loadFromHexString ((*configuration)["bytes"].toString());
    ASSERT_EQ (bytes.getSize(), (size_t) ConfigMessage::size);
    ConfigMessage sent;
    std::copy_n (static_cast<const juce::uint8*> (bytes.getData()), ConfigMessage::size, sent.bytes.begin());
    EXPECT_EQ (sent.getChannel (1), 2) << "the edit made by keys was sent";

    const auto* firmware = findEvent (events, "firmware");
    ASSERT_NE (firmware, nullptr);
    EXPECT_EQ ((int) (*firmware)["size"], (int) newer.getSize());
    EXPECT_EQ ((*firmware)["sha256"].toString(), juce::SHA256 (newer.getData(), newer.getSize()).toHexString());
}

INSTANTIATE_TEST_SUITE_P (Displays, AppKeyboardWalkthrough,
                          ::testing::Values (Walkthrough { "NoWindowManager", false }, Walkthrough { "WithWindowManager", true }),
                          [] (const ::testing::TestParamInfo<Walkthrough>& info) { return std::string (info.param.what); });
