// The upgrader's two choosers: the port list and its clean-up, the version list and the
// URL it yields, the layout, and the buttons and Escape in the real modal dialog.
#include <ScriptedDialogs.h>
#include <VirtualMidiService.h>
#include <wizard/UpgradeDeviceSelectComponent.h>
#include <upgrade/FirmwareIndex.h>
#include <wizard/FirmwareSelectComponent.h>

#include <gtest/gtest.h>

using namespace zelmo;
using namespace zelmo::sim;
using namespace orvex;

namespace
{
    // Gives each test its own virtual MIDI system in place of the computer's real ports. Tests add
    // ports to the service before they build a chooser, since the chooser is expected to have its
    // list as soon as it is constructed.
    struct UpgradeChooserTest : ::testing::Test
    {
        VirtualMidiService service;

        UpgradeChooserTest() { MidiService::install (&service); }
        // The body runs before the members are destroyed, so the service is uninstalled while it
        // still exists and no pointer to a dead object stays behind. The firmware server address
        // is also kept outside the fixture, so it is reset here lest one test's address reach the
        // next.
        ~UpgradeChooserTest() override
        {
            MidiService::install (nullptr);
            setFirmwareServerBaseUrl ({});
        }

        // The content is passed by address. The tests keep the chooser on their own stack, so it
        // outlives the dialog and can still be asked for its selection afterwards.
        Dialogs::DialogOptions optionsFor (juce::Component& content)
        {
            Dialogs::DialogOptions options;
            options.title = "Chooser";
            options.content = &content;
            return options;
        }

        // Builds the tree a version chooser takes: one "firmware" child per row, in the order
        // given. A row is name, version and fw text; the product id is 81 for all of them.
        static juce::ValueTree makeIndex (std::initializer_list<std::array<const char*, 3>> entries)
        {
            juce::ValueTree tree ("firmwares");

            for (const auto& e : entries)
            {
                juce::ValueTree entry ("firmware");
                // setProperty returns the tree itself, which allows the chain; the null argument
                // means that no undo manager records the change.
                entry.setProperty ("pid", 81, nullptr)
                    .setProperty ("name", e[0], nullptr)
                    .setProperty ("version", e[1], nullptr)
                    .setProperty ("fw", e[2], nullptr);
                tree.appendChild (entry, nullptr);
            }

            return tree;
        }

        // Sends the key through the window's peer, the way real keyboard input arrives, so focus
        // and key routing are tested too. A peer exists only while the component is in a window on
        // the desktop, so this has to be called from inside a running dialog. The function returns
        // void because ASSERT_NE needs that.
        static void pressKey (juce::Component& content, const juce::KeyPress& key)
        {
            auto* peer = content.getTopLevelComponent()->getPeer();
            ASSERT_NE (peer, nullptr);
            peer->handleKeyPress (key);
        }
    };
}

// Two identical units are two entries, each with what tells it apart (here, with nothing
// else known, the system's identifier); names differing only in case are not the same name.
TEST_F (UpgradeChooserTest, PortChoicesDropBlanksKeepTheSystemOrderAndTellRepeatsApart)
{
    // Kept in the order of the names below, blanks included, so index 4 is the second "V-Larno
    // MIDI 1".
    std::vector<int> inputIds;

    for (auto name : {"V-Larno MIDI 1", "", "USB Audio Device", "   ", "V-Larno MIDI 1", "v-larno midi 1"})
    {
        inputIds.push_back (service.addInput (name));
        // The prefix makes even the blank names non-blank, so all 6 outputs are kept while only 4
        // of the 6 inputs are.
        service.addOutput (juce::String ("out ") + name);
    }

    // Only the second unit gets details, so its label shows card and USB position while the first
    // falls back to its identifier.
    service.setPortDetails (inputIds[4], { {}, "24-0", 2, "3-1", {} });
    const auto repeatedFirst = "V-Larno MIDI 1 (virtual-" + juce::String (inputIds[0]) + ")";

    EXPECT_EQ (PortChoice::labelsOf (getMidiPortChoices (false)),
               juce::StringArray (repeatedFirst, "USB Audio Device", "V-Larno MIDI 1 (card 2, USB 3-1)", "v-larno midi 1"));
    // Choices are counted after the blanks are dropped: inputs 0, 2, 4 and 5 remain, so choice 2
    // is input 4, the one given the identifier "24-0".
    EXPECT_EQ (getMidiPortChoices (false)[2].port.identifier, "24-0");
    EXPECT_EQ (PortChoice::labelsOf (getMidiPortChoices (true)).size(), 6) << "\"out \" is not blank";
}

TEST_F (UpgradeChooserTest, DeviceChooserListsInputsFirstPreselectedAndLaysOutAt300By200)
{
    // Added first, so a chooser that listed outputs as well would show it in the count of 3 below.
    service.addOutput ("Only An Output");
    service.addInput ("Dralm Kor R");
    service.addInput ("V-Larno MIDI 1");
    service.addInput ("Dralm Kor R");

    UpgradeDeviceSelectComponent chooser;
    EXPECT_EQ (chooser.getName(), "DeviceSelectComponent");
    EXPECT_EQ (chooser.getComboBox().getNumItems(), 3) << "both Dralm Kor R units";
    // Item ids are the index plus one, because a juce::ComboBox uses id 0 for "nothing selected".
    EXPECT_EQ (chooser.getComboBox().getItemId (1), 2);
    // The name comes back without the text that tells repeated ports apart, so the product is
    // still recognised from the plain port name.
    EXPECT_EQ (chooser.getDeviceName(), "Dralm Kor R");
    EXPECT_EQ (chooser.getProduct(), 94);

    // The synchronous notification runs the box's listeners before the call returns, so the next
    // lines see the new selection.
    chooser.getComboBox().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (chooser.getDeviceName(), "V-Larno MIDI 1");
    EXPECT_EQ (chooser.getProduct(), 81);

    EXPECT_EQ (chooser.getBounds(), juce::Rectangle<int> (0, 0, 300, 200));
    // The box keeps 8 pixels free on each side and is centred vertically: 300 - 16 = 284 wide, and
    // 200 / 2 - 24 = 76 from the top.
    EXPECT_EQ (chooser.getComboBox().getBounds(), juce::Rectangle<int> (8, 76, 284, 24));
    EXPECT_EQ (chooser.getOkButton().getBounds(), juce::Rectangle<int> (90, 160, 100, 30));
    EXPECT_EQ (chooser.getCancelButton().getBounds(), juce::Rectangle<int> (190, 160, 100, 30));

    // Another size follows the same rules.
    chooser.setSize (400, 120);
    // The same sums for 400 by 120 give 400 - 16 = 384 and 120 / 2 - 24 = 36. OK stays 210 from
    // the right edge and 40 from the bottom, at 190 and 80.
    EXPECT_EQ (chooser.getComboBox().getBounds(), juce::Rectangle<int> (8, 36, 384, 24));
    EXPECT_EQ (chooser.getOkButton().getBounds(), juce::Rectangle<int> (190, 80, 100, 30));
}

TEST_F (UpgradeChooserTest, DeviceChooserWithoutInputsIsEmptyAndOkStillConfirmsAnUnknownName)
{
    UpgradeDeviceSelectComponent chooser;
    EXPECT_EQ (chooser.getComboBox().getNumItems(), 0);
    EXPECT_EQ (chooser.getComboBox().getTextWhenNothingSelected(), "No MIDI ports found");
    EXPECT_EQ (chooser.getComboBox().getTextWhenNoChoicesAvailable(), "No MIDI ports found");

    // triggerClick only posts the click, so it is handled by the dialog's own message loop once
    // that runs.
    const auto result = ScriptedDialogs::runRealDialog (optionsFor (chooser), [&] (juce::Component&)
                                                        { chooser.getOkButton().triggerClick(); });

    // OK ends the dialog with 1 even when nothing is selected, so a caller has to check the name
    // or product as well as the result.
    EXPECT_EQ (result, 1);
    EXPECT_EQ (chooser.getDeviceName(), "");
    EXPECT_EQ (chooser.getProduct(), 2000);
}

TEST_F (UpgradeChooserTest, DeviceChooserButtonsAndEscapeGiveTheirModalResults)
{
    service.addInput ("USB Audio Device");
    service.addInput ("V-Larno MIDI 1");

    struct Case
    {
        const char* what;
        std::function<void (UpgradeDeviceSelectComponent&)> act;
        int expected;
        // What the chooser must report after the dialog has closed. Cancel and Escape leave the
        // preselected first port in place, so only the result tells them apart from OK.
        juce::String name;
    };
    const Case cases[] = {
        {"pick the second and OK", [] (UpgradeDeviceSelectComponent& c)
         {
             // Takes effect at once, while the click on the next line is posted, so the selection
             // is in place before OK closes the dialog.
             c.getComboBox().setSelectedItemIndex (1, juce::sendNotificationSync);
             c.getOkButton().triggerClick();
         },
         1, "V-Larno MIDI 1"},
        {"Cancel", [] (UpgradeDeviceSelectComponent& c)
         { c.getCancelButton().triggerClick(); },
         0, "USB Audio Device"},
        {"Escape", [] (UpgradeDeviceSelectComponent& c)
         { pressKey (c, juce::KeyPress (juce::KeyPress::escapeKey)); },
         0, "USB Audio Device"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new chooser for each case, so the second port picked by the first case is not still
        // selected in the others.
        UpgradeDeviceSelectComponent chooser;
        chooser.setCancelPauseMs (0);

        EXPECT_EQ (ScriptedDialogs::runRealDialog (optionsFor (chooser), [&] (juce::Component&)
                                                   { c.act (chooser); }),
                   c.expected);
        EXPECT_EQ (chooser.getDeviceName(), c.name);
    }
}

TEST_F (UpgradeChooserTest, ButtonsOutsideADialogDoNothing)
{
    service.addInput ("V-Larno MIDI 1");
    UpgradeDeviceSelectComponent devices;
    devices.setCancelPauseMs (0);
    // Calls the handlers directly, since no message loop is running to deliver a posted click.
    // With no dialog around the component, they have to return without one to close.
    devices.getOkButton().onClick();
    devices.getCancelButton().onClick();

    // The version chooser has no expectation of its own here; its two handlers only have to
    // return.
    FirmwareSelectComponent versions (makeIndex ({{"V-Larno", "1.04", "a.bin"}}));
    versions.getOkButton().onClick();
    versions.getCancelButton().onClick();

    EXPECT_EQ (devices.getDeviceName(), "V-Larno MIDI 1");
}

TEST_F (UpgradeChooserTest, VersionChooserListsEntriesAsNameVVersionFirstPreselected)
{
    // The second version contains a blank and a word, which shows that the version is shown as
    // text and not parsed as a number.
    FirmwareSelectComponent chooser (makeIndex ({{"V-Larno", "1.04", "v_larno/v_larno_v1.04.bin"},
                                                 {"V-Larno", "1.05 beta", "v_larno/v_larno_v1.05.bin"}}));

    EXPECT_EQ (chooser.getName(), "FirmwareSelectComponent");
    ASSERT_EQ (chooser.getComboBox().getNumItems(), 2);
    EXPECT_EQ (chooser.getComboBox().getItemText (0), "V-Larno v1.04");
    EXPECT_EQ (chooser.getComboBox().getItemText (1), "V-Larno v1.05 beta");
    EXPECT_EQ (chooser.getComboBox().getItemId (1), 2);
    EXPECT_EQ (chooser.getComboBox().getSelectedItemIndex(), 0);

    EXPECT_EQ (chooser.getComboBox().getBounds(), juce::Rectangle<int> (8, 76, 284, 24));
    EXPECT_EQ (chooser.getOkButton().getBounds(), juce::Rectangle<int> (90, 160, 100, 30));
    EXPECT_EQ (chooser.getCancelButton().getBounds(), juce::Rectangle<int> (190, 160, 100, 30));
}

TEST_F (UpgradeChooserTest, SelectedUrlIsTheBaseUrlFollowedByTheEntrysFwText)
{
    // Ends in a slash, and the entry's text is simply appended to it. The second entry's own slash
    // therefore stays as a subfolder in the result.
    setFirmwareServerBaseUrl ("http://127.0.0.1:8123/fw/");

    FirmwareSelectComponent chooser (makeIndex ({{"V-Larno", "1.03", "v_larno_v1.03.bin"},
                                                 {"V-Larno", "1.04", "v_larno/v_larno_v1.04.bin"},
                                                 {"V-Larno", "1.05", "v_larno_v1.05.bin"}}));

    // The first entry is preselected, so there is a URL before anyone touches the box. Passing
    // false leaves query parameters out of the text.
    EXPECT_EQ (chooser.getSelectedFirmwareUrl().toString (false), "http://127.0.0.1:8123/fw/v_larno_v1.03.bin");

    chooser.getComboBox().setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_EQ (chooser.getSelectedFirmwareUrl().toString (false), "http://127.0.0.1:8123/fw/v_larno/v_larno_v1.04.bin");

    // Id 0 clears the selection, and no notification is sent. The URL must still become empty, so
    // it cannot depend on a change callback having run.
    chooser.getComboBox().setSelectedId (0, juce::dontSendNotification);
    EXPECT_TRUE (chooser.getSelectedFirmwareUrl().isEmpty());

    FirmwareSelectComponent empty (juce::ValueTree ("firmwares"));
    EXPECT_EQ (empty.getComboBox().getNumItems(), 0);
    EXPECT_TRUE (empty.getSelectedFirmwareUrl().isEmpty());
}

TEST_F (UpgradeChooserTest, VersionChooserButtonsAndEscapeGiveTheirModalResults)
{
    setFirmwareServerBaseUrl ("http://127.0.0.1:8123/");

    struct Case
    {
        const char* what;
        std::function<void (FirmwareSelectComponent&)> act;
        int expected;
    };
    // The second entry is picked for OK because the first is preselected; "b.bin" can only come
    // from a selection that took effect.
    const Case cases[] = {
        {"pick the second and OK", [] (FirmwareSelectComponent& c)
         {
             c.getComboBox().setSelectedItemIndex (1, juce::sendNotificationSync);
             c.getOkButton().triggerClick();
         },
         1},
        {"Cancel", [] (FirmwareSelectComponent& c)
         { c.getCancelButton().triggerClick(); },
         0},
        {"Escape", [] (FirmwareSelectComponent& c)
         { pressKey (c, juce::KeyPress (juce::KeyPress::escapeKey)); },
         0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FirmwareSelectComponent chooser (makeIndex ({{"V-Larno", "1.04", "a.bin"}, {"V-Larno", "1.05", "b.bin"}}));

        EXPECT_EQ (ScriptedDialogs::runRealDialog (optionsFor (chooser), [&] (juce::Component&)
                                                   { c.act (chooser); }),
                   c.expected);

        // After Cancel or Escape only the modal result is checked, as 0 tells the caller not to
        // use the selection.
        if (c.expected == 1)
        {
            EXPECT_EQ (chooser.getSelectedFirmwareUrl().toString (false), "http://127.0.0.1:8123/b.bin");
        }
    }
}
