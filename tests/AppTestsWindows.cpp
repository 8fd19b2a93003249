// The real editor and demo on Windows (under Wine in the test run): windows found and driven
// through the Windows API, single instance through the framework's own hand-over.
#include <gtest/gtest.h>

#include <core/SettingsPaths.h>
#include <core/SettingsStore.h>
#include <model/ModelIds.h>

#include <juce_gui_basics/juce_gui_basics.h>

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#include <windows.h>

using namespace zelmo;

namespace
{
    const juce::String title = "V-Larno Zelmo V1.03";

    /** The visible top-level windows with exactly this title. */
    std::vector<HWND> findWindows (const juce::String& wanted)
    {
        struct Search { std::wstring title; std::vector<HWND> found; } search { wanted.toWideCharPointer(), {} };

        EnumWindows ([] (HWND window, LPARAM data) -> BOOL
        {
            auto& s = *reinterpret_cast<Search*> (data);
            wchar_t text[256] {};
            GetWindowTextW (window, text, 256);

            if (IsWindowVisible (window) && s.title == text)
                s.found.push_back (window);

            return TRUE;
        }, reinterpret_cast<LPARAM> (&search));

        return search.found;
    }

    std::vector<HWND> waitForWindows (const juce::String& wanted, int timeoutMs = 30000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        for (;;)
        {
            auto found = findWindows (wanted);

            if (! found.empty() || juce::Time::getMillisecondCounter() > end)
                return found;

            juce::Thread::sleep (100);
        }
    }

    /** The program in a process of its own, killed if the test leaves it running. */
    struct Running
    {
        explicit Running (const juce::String& path) { started = process.start (path); }
        ~Running()
        {
            if (process.isRunning())
                process.kill();
        }

        juce::ChildProcess process;
        bool started = false;
    };

    /** The settings files are in the system's folders (the Wine prefix of the test run):
        they are put back as they were after each test. */
    struct AppTest : ::testing::Test
    {
        void SetUp() override
        {
            ASSERT_TRUE (findWindows (title).empty()) << "an editor is already running";

            for (const auto& file : files)
            {
                saved.push_back (file.existsAsFile() ? file.loadFileAsString() : juce::String());
                file.deleteFile();
            }
        }

        void TearDown() override
        {
            for (size_t i = 0; i < files.size(); ++i)
                if (saved[i].isNotEmpty())
                    files[i].replaceWithText (saved[i]);
        }

        const std::vector<juce::File> files { SettingsPaths::commonFile(), SettingsPaths::userFile() };
        std::vector<juce::String> saved;
    };
}

TEST_F (AppTest, OneFixedSizeWindowThatEscapeClosesLeavingTheCommonSettings)
{
    Running app (ZELMO_APP_PATH);
    ASSERT_TRUE (app.started);

    const auto windows = waitForWindows (title);
    ASSERT_EQ (windows.size(), 1u) << "window titled exactly \"" << title << "\"";

    RECT client {};
    GetClientRect (windows[0], &client);
    EXPECT_EQ (client.right - client.left, 864);
    EXPECT_EQ (client.bottom - client.top, 438);
    EXPECT_EQ (GetWindowLongW (windows[0], GWL_STYLE) & (WS_MAXIMIZEBOX | WS_THICKFRAME), 0) << "not resizable";

    PostMessageW (windows[0], WM_KEYDOWN, VK_ESCAPE, 1);
    PostMessageW (windows[0], WM_KEYUP, VK_ESCAPE, 1 | (1u << 30) | (1u << 31));

    ASSERT_TRUE (app.process.waitForProcessToFinish (30000)) << "Escape quits without a prompt";
    EXPECT_EQ (app.process.getExitCode(), 0u);

    // Everything can be written here, so the common file it is.
    ASSERT_TRUE (SettingsPaths::commonFile().existsAsFile());
    EXPECT_FALSE (SettingsPaths::userFile().exists());
    juce::PropertiesFile file (SettingsPaths::commonFile(), SettingsStore::getOptions());
    ASSERT_EQ (file.getAllProperties().size(), 1);
    const auto modes = juce::ValueTree::fromXml (file.getValue ("modes"));
    EXPECT_EQ (modes.getType(), ModelIds::modes);
    EXPECT_EQ (modes.getNumChildren(), 7);
}

TEST_F (AppTest, SecondStartRaisesTheFirstAndExits)
{
    Running first (ZELMO_APP_PATH);
    ASSERT_TRUE (first.started);
    const auto windows = waitForWindows (title);
    ASSERT_EQ (windows.size(), 1u);

    // A window of ours in front, so that raising the first one shows.
    juce::DocumentWindow other ("other", juce::Colours::grey, 0);
    other.setBounds (0, 0, 300, 200);
    other.setVisible (true);
    other.toFront (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
    ASSERT_NE (GetForegroundWindow(), windows[0]);

    // The second start hands over by sending a message to every JUCE message window, ours too,
    // and waits up to 8 s for each answer: this loop keeps answering while it waits.
    Running second (ZELMO_APP_PATH);
    ASSERT_TRUE (second.started);
    const auto handOverEnd = juce::Time::getMillisecondCounter() + 30000;

    while (second.process.isRunning() && juce::Time::getMillisecondCounter() < handOverEnd)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    ASSERT_FALSE (second.process.isRunning()) << "the second start ends by itself";
    EXPECT_EQ (second.process.getExitCode(), 0u);

    EXPECT_EQ (findWindows (title).size(), 1u);
    EXPECT_TRUE (first.process.isRunning());

    const auto end = juce::Time::getMillisecondCounter() + 10000;

    while (GetForegroundWindow() != windows[0] && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    EXPECT_EQ (GetForegroundWindow(), windows[0]) << "the first window is brought to the front";
}

TEST_F (AppTest, DemoOpensTheEditorAndTheSimulatedDevice)
{
    Running demo (ZELMO_DEMO_PATH);
    ASSERT_TRUE (demo.started);

    EXPECT_EQ (waitForWindows (title).size(), 1u);
    EXPECT_EQ (waitForWindows ("Simulated V-Larno").size(), 1u);
}
