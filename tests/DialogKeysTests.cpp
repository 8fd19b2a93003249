// Every dialog by keyboard, in the real window on the test run's display: which control holds
// the focus when the dialog opens, what Return, Escape and Tab do. Keys are typed through the X
// server to wherever it has the focus, as a keyboard user's are. The suite's name starts with
// App so that it runs alone: another test's window would take the keys.
#include <gtest/gtest.h>

#include "ScriptedDialogs.h"

#include <QuickTimings.h>
#include <SimulatedController.h>
#include <VirtualMidiService.h>
#include <dialogs/JuceDialogs.h>
#include <editor/AboutComponent.h>
#include <editor/EditorDeviceSelectComponent.h>
#include <upgrade/ProductCatalogue.h>
#include <wizard/FirmwareSelectComponent.h>
#include <wizard/FirmwareUpgradeComponent.h>
#include <wizard/UpgradeDeviceSelectComponent.h>

using namespace zelmo;
using namespace zelmo::sim;

namespace
{
    void pumpMessages (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    /** A key typed through the X server into the window that holds JUCE's focus, the message loop
        turning meanwhile. X moves its input focus to a new dialog's window a moment after JUCE
        focuses the dialog's control; a key typed before then reaches the window behind the modal
        dialog and is lost (seen under load: the chooser never got its Return and the test hung). */
    void typeKey (const juce::String& key)
    {
        juce::StringArray command { "xdotool" };

        if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
            if (auto* peer = focused->getPeer())
                command.addArray ({ "windowfocus", "--sync", juce::String ((juce::pointer_sized_uint) peer->getNativeHandle()) });

        command.addArray ({ "key", "--clearmodifiers", key });
        juce::ChildProcess process;
        ASSERT_TRUE (process.start (command));

        while (process.isRunning())
            pumpMessages (10);

        pumpMessages (150);
    }

    /** Waits, the loop turning, until the focus is on that control (the window needs a moment to
        be mapped and given the focus). */
    bool waitForFocusOn (const juce::Component* control)
    {
        for (int i = 0; i < 200 && juce::Component::getCurrentlyFocusedComponent() != control; ++i)
            pumpMessages (20);

        return juce::Component::getCurrentlyFocusedComponent() == control;
    }

    juce::ValueTree makeIndex()
    {
        juce::ValueTree tree ("firmwares");

        for (const auto* version : { "1.05", "1.04" })
            tree.appendChild (juce::ValueTree ("firmware", {}, {})
                                  .setProperty ("pid", 81, nullptr)
                                  .setProperty ("name", "V-Larno", nullptr)
                                  .setProperty ("version", version, nullptr)
                                  .setProperty ("fw", juce::String ("v") + version + ".bin", nullptr),
                              nullptr);

        return tree;
    }

    /** One chooser: its list, its default button and the button after it in Tab order. */
    struct ChooserRow
    {
        const char* what;
        std::function<std::unique_ptr<juce::Component>()> make;
        std::function<juce::ComboBox& (juce::Component&)> list;
        std::function<juce::Button& (juce::Component&)> defaultButton;
        std::function<juce::Button& (juce::Component&)> otherButton;
    };

    struct AppDialogKeysTest : ::testing::Test
    {
        void SetUp() override
        {
            if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
                GTEST_SKIP() << "needs an X display (make test runs under Xvfb)";

            MidiService::install (&service);
        }

        void TearDown() override { MidiService::install (nullptr); }

        /** Runs the content in the real modal dialog; act gets it once the loop turns. */
        static int runDialog (juce::Component& content, std::function<void (juce::Component&)> act)
        {
            Dialogs::DialogOptions options;
            options.title = "Dialog under test";
            options.content = &content;
            return ScriptedDialogs::runRealDialog (options, std::move (act));
        }

        VirtualMidiService service;
    };
}

TEST_F (AppDialogKeysTest, ChoosersOpenOnTheListReturnConfirmsEscapeCancelsTabWalks)
{
    service.addInput ("V-Larno MIDI 1");
    service.addOutput ("V-Larno MIDI 1");

    const ChooserRow rows[] {
        { "the editor's device chooser", [] { return std::make_unique<EditorDeviceSelectComponent>(); },
          [] (juce::Component& c) -> juce::ComboBox& { return dynamic_cast<EditorDeviceSelectComponent&> (c).getDeviceList(); },
          [] (juce::Component& c) -> juce::Button& { return dynamic_cast<EditorDeviceSelectComponent&> (c).getConnectButton(); },
          [] (juce::Component& c) -> juce::Button& { return dynamic_cast<EditorDeviceSelectComponent&> (c).getCancelButton(); } },
        { "the upgrader's device chooser",
          []
          {
              auto chooser = std::make_unique<orvex::UpgradeDeviceSelectComponent>();
              chooser->setCancelPauseMs (0);
              return std::unique_ptr<juce::Component> (std::move (chooser));
          },
          [] (juce::Component& c) -> juce::ComboBox& { return dynamic_cast<orvex::UpgradeDeviceSelectComponent&> (c).getComboBox(); },
          [] (juce::Component& c) -> juce::Button& { return dynamic_cast<orvex::UpgradeDeviceSelectComponent&> (c).getOkButton(); },
          [] (juce::Component& c) -> juce::Button& { return dynamic_cast<orvex::UpgradeDeviceSelectComponent&> (c).getCancelButton(); } },
        { "the version chooser", [] { return std::make_unique<orvex::FirmwareSelectComponent> (makeIndex()); },
          [] (juce::Component& c) -> juce::ComboBox& { return dynamic_cast<orvex::FirmwareSelectComponent&> (c).getComboBox(); },
          [] (juce::Component& c) -> juce::Button& { return dynamic_cast<orvex::FirmwareSelectComponent&> (c).getOkButton(); },
          [] (juce::Component& c) -> juce::Button& { return dynamic_cast<orvex::FirmwareSelectComponent&> (c).getCancelButton(); } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);

        // Return: the default button, not the list's menu.
        {
            auto chooser = row.make();
            bool focusedAtOpen = false;
            EXPECT_EQ (runDialog (*chooser, [&] (juce::Component& c)
                                  {
                                      focusedAtOpen = waitForFocusOn (&row.list (c));
                                      typeKey ("Return");
                                  }),
                       1);
            EXPECT_TRUE (focusedAtOpen) << "the list has the focus when the dialog opens";
        }

        // Down moves in the list; Escape is Cancel.
        {
            auto chooser = row.make();
            int selectedAfterDown = -1;
            EXPECT_EQ (runDialog (*chooser, [&] (juce::Component& c)
                                  {
                                      waitForFocusOn (&row.list (c));
                                      typeKey ("Down");
                                      selectedAfterDown = row.list (c).getSelectedItemIndex();
                                      typeKey ("Escape");
                                  }),
                       0);
            EXPECT_EQ (selectedAfterDown, row.list (*chooser).getNumItems() > 1 ? 1 : 0);
        }

        // Tab: the default button, then the other one, each with the ring; Space presses it.
        {
            auto chooser = row.make();
            std::vector<juce::Component*> walk;
            EXPECT_EQ (runDialog (*chooser, [&] (juce::Component& c)
                                  {
                                      waitForFocusOn (&row.list (c));

                                      for (int i = 0; i < 3; ++i)
                                      {
                                          typeKey ("Tab");
                                          walk.push_back (juce::Component::getCurrentlyFocusedComponent());
                                      }

                                      typeKey ("Tab");
                                      typeKey ("space");   // on the default button again
                                  }),
                       1);
            const std::vector<juce::Component*> expected { &row.defaultButton (*chooser), &row.otherButton (*chooser), &row.list (*chooser) };
            EXPECT_EQ (walk, expected);
        }
    }
}

TEST_F (AppDialogKeysTest, AKeyThatFindsTheWindowItselfFocusedGoesToItsControls)
{
    // A window manager may take the X focus away for a moment just as a dialog hands the focus to
    // its content; JUCE then leaves it on the window itself. The controls refusing it for that
    // moment put the dialog in the same state.
    orvex::FirmwareSelectComponent chooser (makeIndex());
    juce::Component* const controls[] { &chooser.getComboBox(), &chooser.getOkButton(), &chooser.getCancelButton() };
    bool windowHeldTheFocus = false;

    EXPECT_EQ (runDialog (chooser, [&] (juce::Component& content)
                          {
                              waitForFocusOn (&chooser.getComboBox());
                              auto& window = *content.getTopLevelComponent();

                              for (auto* control : controls)
                                  control->setWantsKeyboardFocus (false);

                              window.grabKeyboardFocus();
                              windowHeldTheFocus = window.hasKeyboardFocus (false);

                              for (auto* control : controls)
                                  control->setWantsKeyboardFocus (true);

                              typeKey ("Return");

                              if (content.isShowing())
                                  typeKey ("Escape");   // the window's own key: Return went nowhere
                          }),
               1)
        << "Return answered the dialog";
    EXPECT_TRUE (windowHeldTheFocus);
}

TEST_F (AppDialogKeysTest, TheEditorsChooserWithoutPortsSaysWhyAndOnlyCancels)
{
    struct Case { const char* what; juce::String unavailable; juce::String expected; };
    const Case cases[] {
        { "no controller", {}, "No V-Larno connected: plug it in, then click Connect again." },
        { "no MIDI service", "the ALSA sequencer cannot be opened (No such file or directory)",
          "No MIDI service: the ALSA sequencer cannot be opened (No such file or directory)." },
    };

    for (const auto& c : cases)
        EXPECT_EQ (EditorDeviceSelectComponent::describeNoPorts (c.unavailable), c.expected) << c.what;

    service.addOutput ("USB Audio Device");   // not the controller's
    EditorDeviceSelectComponent chooser;
    EXPECT_EQ (chooser.getDeviceList().getNumItems(), 0);
    EXPECT_FALSE (chooser.getConnectButton().isEnabled());
    EXPECT_TRUE (chooser.getReasonLabel().isVisible());
    EXPECT_EQ (chooser.getReasonLabel().getText(), cases[0].expected);

    bool stillOpenAfterReturn = false;
    EXPECT_EQ (runDialog (chooser, [&] (juce::Component& content)
                          {
                              waitForFocusOn (&chooser.getDeviceList());
                              typeKey ("Return");
                              stillOpenAfterReturn = content.isShowing();
                              typeKey ("Escape");
                          }),
               0);
    EXPECT_TRUE (stillOpenAfterReturn);
}

TEST_F (AppDialogKeysTest, TheAboutBoxHoldsTheFocusAndClosesWithReturnOrEscape)
{
    for (const auto* key : { "Return", "Escape" })
    {
        SCOPED_TRACE (key);
        auto about = std::make_unique<AboutComponent>();
        juce::Component* tabbedTo = nullptr;
        bool focusedAtOpen = false;

        runDialog (*about, [&] (juce::Component& content)
                   {
                       focusedAtOpen = waitForFocusOn (&content);
                       typeKey ("Tab");
                       tabbedTo = juce::Component::getCurrentlyFocusedComponent();
                       content.grabKeyboardFocus();
                       typeKey (key);
                   });

        EXPECT_TRUE (focusedAtOpen);
        EXPECT_EQ (tabbedTo, &about->getWebLink());
        EXPECT_FALSE (about->isShowing()) << "closed";
    }
}

TEST_F (AppDialogKeysTest, AlertsTakeReturnForTheirDefaultButtonAndEscapeForTheOther)
{
    JuceDialogs dialogs;

    for (const auto& [key, expected] : { std::pair { "Return", true }, std::pair { "Escape", false } })
    {
        SCOPED_TRACE (key);
        std::optional<bool> answer;
        dialogs.showChoiceAsync (DialogIcon::InfoIcon, "Alert under test", "Text", "OK", "Undo", [&answer] (bool ok) { answer = ok; });

        // The box is up once a button of it holds the focus.
        for (int i = 0; i < 200 && dynamic_cast<juce::Button*> (juce::Component::getCurrentlyFocusedComponent()) == nullptr; ++i)
            pumpMessages (20);

        typeKey (key);

        for (int i = 0; i < 100 && ! answer.has_value(); ++i)
            pumpMessages (20);

        EXPECT_EQ (answer, std::optional<bool> (expected));
    }
}

TEST_F (AppDialogKeysTest, TheWizardFocusesTheStepToPressNext)
{
    SimulatedController controller (service);
    ScriptedDialogs scripted;
    orvex::FirmwareUpgradeComponent wizard (orvex::vLarnoProductId, true);
    wizard.setTimings (quickTimings());

    // The device chooser, answered by its own keys: it opens on the list, Return confirms.
    for (int i = 0; i < 2; ++i)
        scripted.modalScripts.push_back ([] (const Dialogs::DialogOptions& options)
        {
            return ScriptedDialogs::runRealDialog (options, [] (juce::Component& content)
                                                   {
                                                       waitForFocusOn (&dynamic_cast<orvex::UpgradeDeviceSelectComponent&> (content).getComboBox());
                                                       typeKey ("Return");
                                                   });
        });

    std::vector<juce::Component*> focused, tabbedTo;

    runDialog (wizard, [&] (juce::Component&)
               {
                   // Connect at open; Return runs it, Space runs Erase, Return Activate: each time
                   // the next step's button has the focus.
                   focused.push_back (waitForFocusOn (&wizard.getStepButton (0)) ? &wizard.getStepButton (0) : nullptr);

                   for (int step = 1; step <= 3; ++step)
                   {
                       typeKey (step == 2 ? "space" : "Return");
                       focused.push_back (waitForFocusOn (&wizard.getStepButton (step)) ? &wizard.getStepButton (step) : nullptr);
                   }

                   // Tab walks the enabled buttons (Erase, Activate, Select Version, From File...), round.
                   for (int i = 0; i < 2; ++i)
                   {
                       typeKey ("Tab");
                       tabbedTo.push_back (juce::Component::getCurrentlyFocusedComponent());
                   }
                   typeKey ("Escape");
               });

    const std::vector<juce::Component*> expected { &wizard.getStepButton (0), &wizard.getStepButton (1),
                                                   &wizard.getStepButton (2), &wizard.getStepButton (3) };
    EXPECT_EQ (focused, expected);
    const std::vector<juce::Component*> round { &wizard.getFromFileButton(), &wizard.getStepButton (1) };
    EXPECT_EQ (tabbedTo, round);
    EXPECT_EQ (wizard.getStatusText(), "Upgrade port open: " + wizard.getUpgradePortName());
}
