// The editor in the real main window on the test run's X display (make test runs under
// Xvfb): what the X server shows, and keys and clicks typed as a user would. The suite's
// name starts with App so that it runs alone: another test's window over ours would show
// in the screenshot and catch the clicks.
#include <gtest/gtest.h>

#include <functional>

#include "ScriptedDialogs.h"

#include <app/MainWindow.h>
#include <core/Veltro.h>
#include <editor/ContentComponent.h>
#include <model/ConfigMessage.h>
#include <model/ValueLabels.h>
#include <SimulatedController.h>

using namespace zelmo;
using namespace zelmo::sim;

namespace
{
    // Not the product title, so that tests looking for the real app never see this window.
    const juce::String windowTitle = "Editor window under test";

    void pumpMessages (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    // Runs an X tool while the message loop turns, so the window answers what it is sent.
    juce::String runTool (const juce::StringArray& command)
    {
        juce::ChildProcess process;

        if (! process.start (command))
            return {};

        juce::String output;
        const auto end = juce::Time::getMillisecondCounter() + 20000;

        while (process.isRunning() && juce::Time::getMillisecondCounter() < end)
            pumpMessages (10);

        output = process.readAllProcessOutput();
        pumpMessages (100);
        return output.trim();
    }

    juce::String findWindow (const juce::String& title)
    {
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            const auto ids = runTool ({ "xdotool", "search", "--onlyvisible", "--name", "^" + title + "$" });

            if (ids.isNotEmpty())
                return juce::StringArray::fromLines (ids)[0];

            pumpMessages (50);
        }

        return {};
    }

    class AppEditorWindowTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
                GTEST_SKIP() << "needs an X display (make test runs under Xvfb)";

            Veltro::getInstance();
            window = std::make_unique<MainApp::MainWindow> (windowTitle);
            windowId = findWindow (windowTitle);
            ASSERT_TRUE (windowId.isNotEmpty());
            pumpMessages (200);
        }

        void TearDown() override
        {
            for (int i = juce::TopLevelWindow::getNumTopLevelWindows(); --i >= 0;)
                if (auto* dialog = dynamic_cast<juce::DialogWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                    delete dialog;

            window.reset();
        }

        ContentComponent& panel() { return *dynamic_cast<ContentComponent*> (window->getContentComponent()); }

        juce::Image screenshot()
        {
            const auto file = juce::File::createTempFile (".png");
            runTool ({ "import", "-window", windowId, file.getFullPathName() });
            auto image = juce::ImageFileFormat::loadFrom (file);
            file.deleteFile();
            return image;
        }

        void clickAt (int x, int y)
        {
            runTool ({ "xdotool", "mousemove", "--window", windowId, juce::String (x), juce::String (y), "click", "1" });
            pumpMessages (100);
        }

        // A click that comes in while JUCE repaints waits in Xlib's queue for the next X event
        // (docs/reliability.md); while this waits for the click's effect, a property change on
        // the window now and then sends one.
        bool clickAndWaitFor (int x, int y, const std::function<bool()>& done)
        {
            clickAt (x, y);

            for (int attempt = 0; attempt < 100 && ! done(); ++attempt)
            {
                if (attempt % 5 == 4)
                    runTool ({ "xprop", "-id", windowId, "-f", "ZELMO_TEST_WAKE", "8s", "-set", "ZELMO_TEST_WAKE", "1" });

                pumpMessages (100);
            }

            return done();
        }

        // Types a key into the window; with a target, that component holds the focus inside it.
        void typeKey (const juce::String& key, juce::Component* target = nullptr)
        {
            runTool ({ "xdotool", "windowfocus", "--sync", windowId });

            if (target != nullptr)
            {
                target->grabKeyboardFocus();
                ASSERT_TRUE (target->hasKeyboardFocus (false));
            }
            else
            {
                ASSERT_EQ (juce::Component::getCurrentlyFocusedComponent(), window.get());
            }

            runTool ({ "xdotool", "key", "--clearmodifiers", key });
            pumpMessages (100);
        }

        std::unique_ptr<MainApp::MainWindow> window;
        juce::String windowId;
    };
}

TEST_F (AppEditorWindowTest, ScreenShowsTheBackdropAndTheEightButtonsInPlace)
{
    const auto image = screenshot();
    ASSERT_TRUE (image.isValid());
    ASSERT_EQ (image.getWidth(), 864);
    ASSERT_EQ (image.getHeight(), 438);

    const juce::Colour backdrop (0xffc8c8c8), panelGrey (0xffeeeeee);

    // The grey control backdrop spans (62, 80, 740, 230).
    for (auto p : { juce::Point<int> (70, 150), juce::Point<int> (795, 150), juce::Point<int> (400, 85),
                    juce::Point<int> (400, 305), juce::Point<int> (100, 100), juce::Point<int> (250, 220) })
        EXPECT_EQ (image.getPixelAt (p.x, p.y), backdrop) << p.toString();

    for (auto p : { juce::Point<int> (58, 150), juce::Point<int> (806, 150), juce::Point<int> (400, 76),
                    juce::Point<int> (400, 314) })
        EXPECT_EQ (image.getPixelAt (p.x, p.y), panelGrey) << p.toString();

    // Each button darkens the backdrop inside (140 + 170 c, 118 + 100 r, 58, 58) and nowhere beside it.
    for (int row = 0; row < 2; ++row)
    {
        for (int column = 0; column < 4; ++column)
        {
            const auto x = 140 + 170 * column;
            const auto y = 118 + 100 * row;

            for (auto inside : { juce::Point<int> (x + 8, y + 8), juce::Point<int> (x + 50, y + 50),
                                 juce::Point<int> (x + 29, y + 6) })
            {
                const auto pixel = image.getPixelAt (inside.x, inside.y);
                EXPECT_LT (pixel.getBrightness() + 0.05f, backdrop.getBrightness()) << inside.toString();
            }

            for (auto outside : { juce::Point<int> (x - 3, y + 29), juce::Point<int> (x + 61, y + 29),
                                  juce::Point<int> (x + 29, y - 3), juce::Point<int> (x + 29, y + 61) })
                EXPECT_EQ (image.getPixelAt (outside.x, outside.y), backdrop) << outside.toString();
        }
    }
}

TEST_F (AppEditorWindowTest, ClickSelectsAndTheKeysWorkFromTheStart)
{
    // F1 right after start, while the window itself holds the focus.
    typeKey ("F1");
    const auto about = findWindow ("About V-Larno Zelmo");
    ASSERT_TRUE (about.isNotEmpty());
    runTool ({ "xdotool", "windowfocus", "--sync", about });
    runTool ({ "xdotool", "key", "Escape" });
    pumpMessages (200);
    EXPECT_TRUE (runTool ({ "xdotool", "search", "--onlyvisible", "--name", "^About V-Larno Zelmo$" }).isEmpty());
    EXPECT_TRUE (window->isVisible()) << "Escape in the About box closes only the box";

    // A click on the second button selects it and fills the selectors.
    clickAt (310 + 29, 118 + 29);
    ASSERT_NE (panel().getSelectedButton(), nullptr);
    EXPECT_EQ (panel().getSelectedButton()->getControlId(), 2);
    EXPECT_EQ (panel().getChannelSelector().getNumItems(), 16);

    panel().getChannelSelector().setSelectedId (12, juce::sendNotificationSync);
    EXPECT_EQ (Veltro::getInstance()->getSession().getMessage()[7], 11);

    // R, typed with the button focused, resets the mapping (its alert answered OK).
    auto& focusedButton = panel().getControlSection().getButton (0, 1);

    {
        ScriptedDialogs resetAlert;
        typeKey ("r", &focusedButton);
        ASSERT_EQ (resetAlert.shown.size(), 1u);
        EXPECT_EQ (resetAlert.shown[0].title, "Reset Mapping");
    }

    EXPECT_EQ (Veltro::getInstance()->getSession().getMessage()[7], 0);
    EXPECT_EQ (panel().getChannelSelector().getSelectedId(), 1);
    EXPECT_EQ (panel().getSelectedButton()->getControlId(), 2);

    // F1 with the button focused: the key passes the panel once, so one About box opens.
    typeKey ("F1", &focusedButton);
    ASSERT_TRUE (findWindow ("About V-Larno Zelmo").isNotEmpty());
    const auto boxes = juce::StringArray::fromLines (runTool ({ "xdotool", "search", "--onlyvisible", "--name",
                                                                "^About V-Larno Zelmo$" }));
    EXPECT_EQ (boxes.size(), 1);

    int dialogsOpen = 0;

    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (dynamic_cast<juce::DialogWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)) != nullptr)
            ++dialogsOpen;

    EXPECT_EQ (dialogsOpen, 1);
}

TEST_F (AppEditorWindowTest, TabWalksEveryControlOnceInReadingOrderWithAVisibleRing)
{
    auto& p = panel();
    std::vector<juce::Component*> expected;

    for (int index = 0; index < 8; ++index)
        expected.push_back (&p.getControlSection().getButton (index / 4, index % 4));

    for (juce::Component* c : { (juce::Component*) &p.getVerifyButton(),
                                (juce::Component*) &p.getTriggerModeSelector(), (juce::Component*) &p.getDeviceStatusSelector(),
                                (juce::Component*) &p.getModeSelector(), (juce::Component*) &p.getChannelSelector(),
                                (juce::Component*) &p.getValueSelector(), (juce::Component*) &p.getUpgradeButton(), (juce::Component*) &p.getMoreButton(),
                                (juce::Component*) &p.getTestButton(), (juce::Component*) &p.getConnectButton(), (juce::Component*) &p.getSendButton(),
                                (juce::Component*) &p.getLoadButton(), (juce::Component*) &p.getSaveButton() })
        expected.push_back (c);

    runTool ({ "xdotool", "windowfocus", "--sync", windowId });
    ASSERT_EQ (juce::Component::getCurrentlyFocusedComponent(), window.get()) << "the walk starts from the window";

    const auto walk = [this] (const char* key, size_t steps)
    {
        std::vector<juce::Component*> visited;

        for (size_t i = 0; i < steps; ++i)
        {
            runTool ({ "xdotool", "key", "--clearmodifiers", key });
            visited.push_back (juce::Component::getCurrentlyFocusedComponent());
        }

        return visited;
    };

    // Forwards round the whole panel and back to the start, then backwards.
    auto forwards = expected;
    forwards.push_back (expected.front());
    EXPECT_EQ (walk ("Tab", forwards.size()), forwards);

    std::vector<juce::Component*> backwards (expected.rbegin(), expected.rend() - 1);
    EXPECT_EQ (walk ("shift+Tab", backwards.size()), backwards) << "Shift+Tab walks the same way back";

    // The focused control shows a ring: the first button, as the screen shows it.
    expected.front()->grabKeyboardFocus();
    pumpMessages (200);
    const auto image = screenshot();
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getPixelAt (140 + 1, 118 + 29), juce::Colour (EditorLookAndFeel::focusRingColour));
    EXPECT_NE (image.getPixelAt (310 + 1, 118 + 29), juce::Colour (EditorLookAndFeel::focusRingColour)) << "only there";
}

TEST_F (AppEditorWindowTest, SpaceAndReturnPressAndArrowsMoveBetweenTheEightButtons)
{
    // Keys only, as a keyboard user works: Tab into the panel, then arrows, Space and Return.
    runTool ({ "xdotool", "windowfocus", "--sync", windowId });

    const auto press = [this] (const char* key)
    {
        runTool ({ "xdotool", "key", "--clearmodifiers", key });
        auto* focused = dynamic_cast<MappableButton*> (juce::Component::getCurrentlyFocusedComponent());
        return focused != nullptr ? focused->getControlId() : 0;
    };

    struct Step { const char* key; int focusedId; int selectedId; };
    const Step steps[] {
        { "Tab", 1, 0 }, { "Right", 2, 0 }, { "Right", 3, 0 }, { "space", 3, 3 },
        { "Down", 7, 3 }, { "Left", 6, 3 }, { "Return", 6, 6 },
        { "Right", 7, 6 }, { "Right", 8, 6 }, { "Right", 8, 6 }, { "Up", 4, 6 }, { "Up", 4, 6 },
        { "Left", 3, 6 }, { "Down", 7, 6 }, { "Left", 6, 6 }, { "Left", 5, 6 }, { "Left", 4, 6 },
    };

    for (const auto& step : steps)
    {
        EXPECT_EQ (press (step.key), step.focusedId) << step.key;
        auto* selected = panel().getSelectedButton();
        EXPECT_EQ (selected != nullptr ? selected->getControlId() : 0, step.selectedId) << step.key;
    }

    // Space on a command button runs its command: from the last button, Tab reaches "Verify", the
    // selectors and then "Firmware Upgrade", "More", "Test", "Connect", "Send Data", "Load File", "Save File".
    ScriptedDialogs dialogs;

    for (int i = 0; i < 4 + 1 + 5 + 7; ++i)
        press ("Tab");

    ASSERT_EQ (juce::Component::getCurrentlyFocusedComponent(), &panel().getSaveButton());
    press ("space");
    ASSERT_EQ (dialogs.shown.size(), 1u);
    EXPECT_EQ (dialogs.shown[0].title, "Save Mapping");
}

TEST_F (AppEditorWindowTest, AClickFocusesTheButtonAndArrowsChangeTheModeOnlyInTheOpenList)
{
    runTool ({ "xdotool", "windowfocus", "--sync", windowId });
    auto& modeBox = panel().getModeSelector();
    auto& session = Veltro::getInstance()->getSession();

    // The Mode box has the focus; a click on the second button takes it.
    modeBox.grabKeyboardFocus();
    ASSERT_TRUE (modeBox.hasKeyboardFocus (true));
    clickAt (310 + 29, 118 + 29);
    EXPECT_TRUE (panel().getControlSection().getButton (0, 1).hasKeyboardFocus (false));

    // So the arrows move between the buttons, and the mode stays.
    for (const auto* key : { "Up", "Down", "Right", "Left" })
        runTool ({ "xdotool", "key", "--clearmodifiers", key });

    pumpMessages (100);
    EXPECT_EQ (session.getCurrentMode(), Mode (Mode::GTR));

    // Focused but closed, the Mode box lets the arrows pass.
    modeBox.grabKeyboardFocus();

    for (const auto* key : { "Down", "Down", "Right", "Up" })
        runTool ({ "xdotool", "key", "--clearmodifiers", key });

    pumpMessages (100);
    EXPECT_EQ (session.getCurrentMode(), Mode (Mode::GTR));
    EXPECT_EQ (modeBox.getText(), "GTR");

    // Open, the list takes them: Down and Return choose the next mode.
    runTool ({ "xdotool", "key", "--clearmodifiers", "Return" });
    pumpMessages (300);
    ASSERT_TRUE (modeBox.isPopupActive());
    runTool ({ "xdotool", "key", "--clearmodifiers", "Down" });
    pumpMessages (100);
    runTool ({ "xdotool", "key", "--clearmodifiers", "Return" });
    pumpMessages (300);
    EXPECT_EQ (session.getCurrentMode(), Mode (Mode::Live));
}

TEST_F (AppEditorWindowTest, TestLightsTheButtonOfAFootSwitchHeldDown)
{
    // The simulated controller behind the seam, chosen as Connect would.
    VirtualMidiService service;
    SimulatedController controller (service);
    MidiService::install (&service);
    panel().getSession().setPortName (SimulatedController::normalPortName);

    // A click on "Test" as the user makes it, then foot switch 6 held down.
    const auto test = panel().getTestButton().getBounds();
    auto& testButton = panel().getTestButton();
    ASSERT_TRUE (clickAndWaitFor (test.getCentreX(), test.getCentreY(), [&] { return testButton.getToggleState(); }));
    EXPECT_EQ (service.getNumOpenHandles (controller.getNormalInputPortId()), 1);

    controller.footSwitchDown (6);
    service.waitUntilDelivered();
    pumpMessages (200);

    // Button 6 (second row, second column) shows the light; button 5 does not.
    const auto image = screenshot();
    ASSERT_TRUE (image.isValid());
    const juce::Colour lit (MappableButton::litColour);
    const auto six = image.getPixelAt (310 + 29, 218 + 5);
    const auto five = image.getPixelAt (140 + 29, 218 + 5);
    EXPECT_GT (six.getGreen(), six.getRed() + 40) << six.toDisplayString (true);
    EXPECT_LT (five.getGreen(), five.getRed() + 20) << five.toDisplayString (true);
    EXPECT_TRUE (panel().getStatusLine().getText().startsWith ("Button 6")) << panel().getStatusLine().getText();

    // The release handled before the click, as the press was: a click sent while it was
    // still landing was lost one run in three.
    controller.footSwitchUp (6);
    service.waitUntilDelivered();
    pumpMessages (200);
    EXPECT_TRUE (clickAndWaitFor (test.getCentreX(), test.getCentreY(), [&] { return ! testButton.getToggleState(); }));
    EXPECT_EQ (service.getNumOpenHandles (controller.getNormalInputPortId()), 0);

    // Ended in any case: the panel outlives this service and must not hold its port then.
    if (panel().getTestButton().getToggleState())
    {
        panel().getTestButton().triggerClick();
        pumpMessages (100);
    }

    MidiService::install (nullptr);
}

TEST_F (AppEditorWindowTest, CommandKeysWorkWhereverTheFocusIsAndTheTooltipsNameThem)
{
    auto& p = panel();
    auto& firstButton = p.getControlSection().getButton (0, 0);

    struct Case
    {
        const char* key;
        juce::Button* command;
        const char* shortcut;
        ScriptedDialogs::Kind shows;
        const char* title;
    };
    const Case cases[] {
        { "ctrl+k", &p.getConnectButton(), "Ctrl+K", ScriptedDialogs::Kind::modal, "Select your device" },
        { "ctrl+Return", &p.getSendButton(), "Ctrl+Return", ScriptedDialogs::Kind::message, "Send Mapping" },
        { "ctrl+o", &p.getLoadButton(), "Ctrl+O", ScriptedDialogs::Kind::openFile, "Load Mapping" },
        { "ctrl+s", &p.getSaveButton(), "Ctrl+S", ScriptedDialogs::Kind::saveFile, "Save Mapping" },
        { "ctrl+u", &p.getUpgradeButton(), "Ctrl+U", ScriptedDialogs::Kind::okCancel, "Firmware Upgrader about to start" },
    };

    // Typed on the window itself, on a focused button (which would take Return for itself) and
    // in the open Mode list's selector.
    for (juce::Component* target : { (juce::Component*) nullptr, (juce::Component*) &firstButton, (juce::Component*) &p.getModeSelector() })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.key) + (target == nullptr ? " on the window" : " on " + target->getTitle()));
            ScriptedDialogs dialogs;
            dialogs.okCancelAnswers.push_back (false);   // the upgrade's warning: Cancel

            if (target == nullptr)
                window->grabKeyboardFocus();

            typeKey (c.key, target);

            // The command runs from the message loop, as a click's does: under load that takes a
            // while. A key that came in during a repaint waits in Xlib's queue for the next event
            // (see XDisplayTools.h): a property change on the window, which the editor ignores, is one.
            for (int i = 0; i < 250 && dialogs.shown.empty(); ++i)
            {
                pumpMessages (20);

                if (i % 25 == 24)
                    runTool ({ "xprop", "-id", windowId, "-f", "ZELMO_TEST_WAKE", "8s", "-set", "ZELMO_TEST_WAKE", "1" });
            }

            ASSERT_FALSE (dialogs.shown.empty());
            EXPECT_EQ (dialogs.shown[0].kind, c.shows);
            EXPECT_EQ (dialogs.shown[0].title, c.title);
            EXPECT_EQ (p.getSelectedButton(), nullptr) << "the focused button was not pressed";
            EXPECT_TRUE (c.command->getTooltip().contains (juce::String (" (") + c.shortcut + ")")) << c.command->getTooltip();
        }
    }

    // Ctrl+T turns Test on and off (no port chosen: it says so and stays off).
    typeKey ("ctrl+t", &firstButton);
    EXPECT_EQ (p.getStatusLine().getText(), "No device selected: click Connect first");
    EXPECT_TRUE (p.getTestButton().getTooltip().endsWith ("(Ctrl+T)"));
}
