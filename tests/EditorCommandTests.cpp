// The editor's "Send Data", "Load File" and "Save File": the real panel, Veltro, mapping files
// in a temporary folder and the simulated V-Larno behind the MIDI seam; the file choosers,
// the port chooser's answer and the alerts go through the dialog seam.
#include <gtest/gtest.h>

#include "ScriptedDialogs.h"

#include <SimulatedController.h>
#include <core/MappingFile.h>
#include <core/Veltro.h>
#include <editor/ContentComponent.h>
#include <editor/EditorDeviceSelectComponent.h>
#include <model/ConfigMessage.h>
#include <model/ModelIds.h>
#include <model/ValueLabels.h>

using namespace zelmo;
using namespace zelmo::sim;

namespace
{
    // triggerClick() posts the click as a message, so the loop must run for a moment before its
    // effects can be checked.
    void click (juce::Button& button)
    {
        button.triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    // The synchronous notification runs the listeners before this returns, so no message loop is
    // needed. Item ids count from 1, hence id 61 for value 60.
    void choose (juce::ComboBox& box, int itemId)
    {
        box.setSelectedId (itemId, juce::sendNotificationSync);
    }

    // The two overloads turn a configuration and a received MIDI message into the same type, so
    // that they can be compared directly.
    std::vector<uint8_t> bytesOf (const ConfigMessage& m)
    {
        return { m.bytes.begin(), m.bytes.end() };
    }

    std::vector<uint8_t> bytesOf (const juce::MidiMessage& m)
    {
        return { m.getRawData(), m.getRawData() + m.getRawDataSize() };
    }

    MappingSession& session() { return Veltro::getInstance()->getSession(); }
    // Returns a copy of the configuration the session holds now, whether or not it has been sent.
    // A copy taken before an action can therefore be compared with the state after it.
    ConfigMessage sentMessage() { return session().getMessage(); }

    struct StartUp
    {
        StartUp()
        {
            ValueLabels::fillProgramChangeLabels();
            Veltro::getInstance();
        }
    };

    class EditorCommandTest : public ::testing::Test
    {
    protected:
        // Declared first, so the labels are filled and the Veltro instance exists before the other
        // members are built.
        StartUp startUp;
        VirtualMidiService service;
        SimulatedController controller { service };
        ScriptedDialogs dialogs;
        std::unique_ptr<ContentComponent> panel;
        // Supplies just an unused name in the temporary folder. SetUp() creates a directory under
        // that name and TearDown() deletes it with its contents.
        juce::TemporaryFile folderName;
        juce::File folder = folderName.getFile();

        void SetUp() override
        {
            // The service is installed before the panel is built, so the panel meets the virtual
            // ports from the start.
            MidiService::install (&service);
            folder.createDirectory();
            panel = std::make_unique<ContentComponent>();
        }

        void TearDown() override
        {
            // The panel goes first, while the service it was built with is still installed.
            panel.reset();
            MidiService::install (nullptr);
            folder.deleteRecursively();
        }

        // Turns a control id from 1 to 8 into row and column, four buttons to a row: control 7
        // gives 6 / 4 = 1 and 6 % 4 = 2.
        MappableButton& button (int controlId)
        {
            return panel->getControlSection().getButton ((controlId - 1) / 4, (controlId - 1) % 4);
        }

        // The user picks the shown port in the real "Select your device" dialog.
        void connectToFirstPort()
        {
            // Queued before the click, since the dialog takes its script at the moment it is
            // shown.
            dialogs.modalScripts.push_back ([] (const Dialogs::DialogOptions& options)
            {
                return ScriptedDialogs::runRealDialog (options, [] (juce::Component& content)
                {
                    // The script receives a plain Component, so the cast finds the chooser, and
                    // with other content nothing is pressed.
                    if (auto* chooser = dynamic_cast<EditorDeviceSelectComponent*> (&content))
                        chooser->getConnectButton().triggerClick();
                });
            });

            click (panel->getConnectButton());
        }

        // Expects exactly one message since the test began, so a second alert fails the check too.
        // Success messages go through here as well, with InfoIcon passed in place of the default.
        void expectOneWarning (const juce::String& title, const juce::String& text,
                               DialogIcon icon = DialogIcon::WarningIcon)
        {
            const auto messages = dialogs.messages();
            // A failed assertion leaves this helper only, and the calling test goes on. It keeps
            // messages[0] from being read when the list is empty.
            ASSERT_EQ (messages.size(), 1u);
            EXPECT_EQ (messages[0].icon, icon);
            EXPECT_EQ (messages[0].title, title);
            EXPECT_EQ (messages[0].text, text);
            EXPECT_EQ (messages[0].buttonText, "");   // the framework's default button
            EXPECT_TRUE (messages[0].async);
        }

        juce::File writeFile (const juce::String& name, const juce::String& text)
        {
            auto file = folder.getChildFile (name);
            file.replaceWithText (text);
            return file;
        }
    };
}

//==============================================================================
TEST_F (EditorCommandTest, SendWithoutADeviceWarns)
{
    const auto before = bytesOf (sentMessage());
    click (panel->getSendButton());

    expectOneWarning ("Send Mapping", "No device selected\nClick Connect first to choose the controller's MIDI port.");
    EXPECT_TRUE (controller.getReceivedSysEx().empty());
    EXPECT_EQ (bytesOf (sentMessage()), before);
}

TEST_F (EditorCommandTest, SendDeliversTheEditedConfigurationToTheController)
{
    connectToFirstPort();
    // The session must already hold the port name chosen in the dialog, otherwise the send below
    // could not reach the controller.
    ASSERT_EQ (session().getPortName(), SimulatedController::normalPortName);

    // The mode comes first so that the edits to control 3 land in Live's mapping.
    choose (panel->getModeSelector(), 2);            // Ableton Live
    choose (panel->getTriggerModeSelector(), 2);     // Toggle
    choose (panel->getDeviceStatusSelector(), 2);    // Slave
    // Channel and value apply to the selected button, so control 3 has to be clicked before they
    // are chosen.
    click (button (3));
    choose (panel->getChannelSelector(), 10);
    choose (panel->getValueSelector(), 61);          // value 60

    click (panel->getSendButton());
    expectOneWarning ("Send Mapping", "Done!", DialogIcon::InfoIcon);

    const auto received = controller.getReceivedSysEx();
    ASSERT_EQ (received.size(), 1u);

    // Dereferencing copies the template, so the edits below leave the shared one alone.
    auto expected = *configTemplates[Mode::Live];
    expected[ConfigMessage::triggerModeByte] = ConfigMessage::toggleValue;
    expected[ConfigMessage::deviceStatusByte] = 1;
    // Control n has its channel at byte 5 + n and its value at 13 + n, which gives 8 and 16 for
    // control 3. The channel is stored from 0, so 10 becomes 9.
    expected[8] = 9;      // control 3: channel 10
    expected[16] = 60;
    EXPECT_EQ (bytesOf (received[0]), bytesOf (expected));
    EXPECT_EQ (bytesOf (sentMessage()), bytesOf (expected));
}

TEST_F (EditorCommandTest, SendToAVanishedPortNamesItAndChangesNothing)
{
    connectToFirstPort();
    // The port vanishes after its name was stored, so the session still holds a name that no
    // longer leads to a device, and the send has to report it.
    service.removePort (controller.getNormalOutputPortId());
    const auto before = bytesOf (sentMessage());

    click (panel->getSendButton());

    expectOneWarning ("Send Mapping", juce::String (SimulatedController::normalPortName) + ": device does not exist");
    EXPECT_TRUE (controller.getReceivedSysEx().empty());
    EXPECT_EQ (bytesOf (sentMessage()), before);
}

//==============================================================================
TEST_F (EditorCommandTest, SaveThenLoadRestoresTheMappingAndKeepsTheSelection)
{
    // Control 2 is edited, so its channel is checked at byte 7 and its value at byte 15.
    click (button (2));
    choose (panel->getChannelSelector(), 5);
    choose (panel->getValueSelector(), 71);          // value 70

    const auto file = folder.getChildFile ("gtr.zelmo");
    // Answers are queued before the button is clicked, because the chooser takes one as it opens.
    dialogs.saveAnswers.push_back (file);
    click (panel->getSaveButton());

    // A successful save shows the chooser and nothing else, not even a "Done!".
    ASSERT_EQ (dialogs.shown.size(), 1u);
    EXPECT_EQ (dialogs.shown[0].kind, ScriptedDialogs::Kind::saveFile);
    EXPECT_EQ (dialogs.shown[0].title, "Save Mapping");
    EXPECT_EQ (dialogs.shown[0].patterns, "*.zelmo");
    EXPECT_TRUE (dialogs.messages().empty());
    ASSERT_TRUE (file.existsAsFile());

    // Move away: another mode, other values.
    choose (panel->getModeSelector(), 3);            // Logic
    // Button 2 is still selected after the mode change, so this edits control 2 of the Logic
    // mapping.
    choose (panel->getChannelSelector(), 1);
    // Makes sure the state really differs from the saved one. Without this, the checks after
    // loading could pass even if the load did nothing.
    ASSERT_EQ (sentMessage()[7], 0);

    dialogs.openAnswers.push_back (file);
    click (panel->getLoadButton());

    EXPECT_EQ (dialogs.shown.back().kind, ScriptedDialogs::Kind::openFile);
    EXPECT_EQ (dialogs.shown.back().title, "Load Mapping");
    EXPECT_EQ (dialogs.shown.back().patterns, "*.zelmo");
    EXPECT_TRUE (dialogs.messages().empty());

    // The selector stood on Logic, so it is the loaded file that brings it back to GTR.
    EXPECT_EQ (panel->getModeSelector().getText(), "GTR");
    EXPECT_EQ (session().getCurrentMode(), Mode (Mode::GTR));
    EXPECT_EQ (sentMessage()[7], 4);
    EXPECT_EQ (sentMessage()[15], 70);
    // 11 is 0x0B, the control change type of GTR, where Logic would have 9 for notes.
    EXPECT_EQ (sentMessage()[ConfigMessage::statusByte], 11);
    EXPECT_EQ (sentMessage()[ConfigMessage::modeByte], 0);
    // Compares addresses: the load must keep the same button selected, not just one that shows the
    // same text.
    EXPECT_EQ (panel->getSelectedButton(), &button (2));
    EXPECT_EQ (panel->getChannelSelector().getSelectedId(), 5);
    // The index counts from 0 and so equals the value, while the item id would be 71.
    EXPECT_EQ (panel->getValueSelector().getSelectedItemIndex(), 70);
    EXPECT_EQ (button (2).getButtonText(), "CC70");

    // The buttons edit the loaded tree.
    choose (panel->getValueSelector(), 6);
    // Item id 6 is value 5. It is read from the session's own tree, so a button still bound to the
    // tree from before the load would fail here.
    EXPECT_EQ ((int) session().getCurrentMapping().getControlById (2)[ModelIds::value], 5);
}

TEST_F (EditorCommandTest, LoadingAnotherModesFileSwitchesTheModeSelector)
{
    // The file lists a single control, and loading it is still expected to succeed without a
    // message.
    const auto file = writeFile ("logic.zelmo",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<map mode=\"Logic\" name=\"Logic\"><controls>"
        "<control id=\"1\" kind=\"button\" chan=\"3\" value=\"60\"/>"
        "</controls></map>");

    dialogs.openAnswers.push_back (file);
    click (panel->getLoadButton());

    EXPECT_TRUE (dialogs.messages().empty());
    EXPECT_EQ (panel->getModeSelector().getText(), "Logic");
    // Channel 3 in the file becomes 2 in the message, since channels are stored from 0.
    EXPECT_EQ (sentMessage()[6], 2);
    EXPECT_EQ (sentMessage()[14], 60);
    EXPECT_EQ (sentMessage()[ConfigMessage::statusByte], 9);   // the Logic template's note type
    EXPECT_EQ (sentMessage()[ConfigMessage::modeByte], 2);
    // The space pads the one-letter note name to the width of names such as "F#". Value 60 is 5 *
    // 12, a C, shown as octave 5 - 1 = 4.
    EXPECT_EQ (button (1).getButtonText(), " C(4)");
}

TEST_F (EditorCommandTest, RefusedFileWarnsAndChangesNothing)
{
    // Toggle and the selected button 4 differ from the start-up state, so a refused load that
    // reset the editor would be noticed.
    choose (panel->getTriggerModeSelector(), 2);
    click (button (4));
    const auto before = bytesOf (sentMessage());
    // A plain ValueTree copy would share its data with the original, and the comparison below
    // would hold whatever happened. createCopy() takes an independent one.
    const auto modesBefore = session().getModes().createCopy();

    const auto broken = writeFile ("broken.zelmo", "this is not <xml");
    dialogs.openAnswers.push_back (broken);
    click (panel->getLoadButton());

    juce::ValueTree unused;
    // The same file is read directly to get the reason, so the expected alert follows the reader's
    // wording. The assertion fixes how that text must begin.
    const auto reason = MappingFile::read (broken, unused).getErrorMessage();
    ASSERT_TRUE (reason.startsWith ("Not well-formed XML")) << reason;
    expectOneWarning ("Load Mapping", "Could not load mapping data\n" + broken.getFullPathName() + ": " + reason);
    EXPECT_EQ (bytesOf (sentMessage()), before);
    EXPECT_TRUE (session().getModes().isEquivalentTo (modesBefore));
    EXPECT_EQ (panel->getModeSelector().getText(), "GTR");
    EXPECT_EQ (panel->getSelectedButton(), &button (4));
}

TEST_F (EditorCommandTest, FailedSaveWarnsWithItsText)
{
    // A file stands where the folder should be: the write fails.
    folder.getChildFile ("missing").replaceWithText ("not a folder");
    dialogs.saveAnswers.push_back (folder.getChildFile ("missing").getChildFile ("x.zelmo"));
    click (panel->getSaveButton());
    // The same path as the queued answer, needed here because the alert must name it in full.
    const auto target = folder.getChildFile ("missing").getChildFile ("x.zelmo");
   #if JUCE_LINUX
    // On Linux the system's reason is checked word for word. Elsewhere its text may differ, so the
    // other branch checks only the part before it.
    expectOneWarning ("Save Mapping", "Failed to write mapping file " + target.getFullPathName() + ": Not a directory");
   #else
    ASSERT_EQ (dialogs.messages().size(), 1u);
    EXPECT_TRUE (dialogs.messages()[0].text.startsWith ("Failed to write mapping file " + target.getFullPathName() + ": "));
   #endif

    // The failed save must not have replaced the blocking file with a folder.
    EXPECT_FALSE (folder.getChildFile ("missing").isDirectory());
}

TEST_F (EditorCommandTest, CancelledChoosersChangeNothing)
{
    const auto before = bytesOf (sentMessage());

    // No answers are queued for the file choosers, which the test treats as the user cancelling
    // them.
    click (panel->getLoadButton());
    click (panel->getSaveButton());
    click (panel->getConnectButton());   // no script: the chooser is closed without a choice

    // The three dialogs are recorded in the order of the clicks, so index 2 is the port chooser.
    ASSERT_EQ (dialogs.shown.size(), 3u);
    EXPECT_EQ (dialogs.shown[2].kind, ScriptedDialogs::Kind::modal);
    EXPECT_EQ (dialogs.shown[2].title, "Select your device");
    EXPECT_TRUE (dialogs.messages().empty());
    EXPECT_EQ (bytesOf (sentMessage()), before);
    EXPECT_EQ (session().getPortName(), "");
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 0);
}

TEST_F (EditorCommandTest, SaveAfterRAndModeSwitchesWritesWhatTheScreenShows)
{
    // Reads the saved XML directly, not through MappingFile, so a fault shared by writing and
    // reading cannot hide. If the file cannot be parsed the list stays empty and fails against the
    // eight expected values. Document order is kept, so the order of the controls is checked too.
    const auto valuesInFile = [] (const juce::File& file)
    {
        std::vector<int> values;

        if (const auto xml = juce::parseXML (file))
            if (const auto* controls = xml->getChildByName ("controls"))
                for (const auto* control : controls->getChildIterator())
                    values.push_back (control->getIntAttribute ("value"));

        return values;
    };

    const std::vector<int> live { 40, 41, 42, 43, 44, 45, 46, 47 };
    const std::vector<int> logic { 89, 88, 86, 95, 91, 92, 93, 94 };

    struct Case { const char* what; std::function<void()> steps; std::vector<int> values; };
    // The cases run in order on one panel, each starting from the state the previous one left, so
    // they cannot be reordered. Control 1, selected in the second case, stays selected for the
    // later edits. Its value goes from 40 to 60 and back to 40 with R, then to 60 again, which
    // survives a visit to GTR. Logic gives it 89, Note takes that over, and the last edit, item id
    // 1, makes it 0.
    const Case cases[] {
        { "Live", [&] { choose (panel->getModeSelector(), 2); }, live },
        { "an edit, then R", [&] { click (button (1)); choose (panel->getValueSelector(), 61);
                                   panel->keyPressed (juce::KeyPress ('r')); }, live },
        { "an edit, then away and back keeps it", [&] { choose (panel->getValueSelector(), 61); choose (panel->getModeSelector(), 1);
                                                        choose (panel->getModeSelector(), 2); },
          { 60, 41, 42, 43, 44, 45, 46, 47 } },
        { "Logic, then Note starts from Logic's values", [&] { choose (panel->getModeSelector(), 3);
                                                               choose (panel->getModeSelector(), 5); }, logic },
        { "an edit in Note", [&] { choose (panel->getValueSelector(), 1); },
          { 0, 88, 86, 95, 91, 92, 93, 94 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.steps();

        // Spaces, commas and apostrophes become underscores, so "an edit, then R" is saved as
        // "an_edit__then_R.zelmo". The names differ from case to case, so no question about
        // overwriting comes up.
        const auto file = folder.getChildFile (juce::String (c.what).replaceCharacters (" ,'", "___") + ".zelmo");
        dialogs.saveAnswers.push_back (file);
        click (panel->getSaveButton());

        EXPECT_EQ (valuesInFile (file), c.values);

        // Checks the session's message as well as the file. Control ids count from 1 and the
        // vector from 0, hence id - 1.
        for (int id = 1; id <= 8; ++id)
            EXPECT_EQ (sentMessage().getValue (id), c.values[(size_t) id - 1]) << "the wire carries the file's values";
    }

    EXPECT_TRUE (dialogs.messages().empty());
}

TEST_F (EditorCommandTest, SaveAddsTheExtensionAndBothChoosersOpenInTheLastFolder)
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    // The name is typed without the extension, and the save has to complete it to "my-gtr.zelmo".
    dialogs.saveAnswers.push_back (folder.getChildFile ("my-gtr"));
    click (panel->getSaveButton());

    ASSERT_EQ (dialogs.shown.size(), 1u);
    // With no last folder to go by, the chooser starts in the documents folder, or in the home
    // folder if there is no such directory.
    EXPECT_EQ (dialogs.shown[0].initial, documents.isDirectory() ? documents : home) << "no folder used yet";
    EXPECT_TRUE (folder.getChildFile ("my-gtr.zelmo").existsAsFile());
    EXPECT_FALSE (folder.getChildFile ("my-gtr").exists());
    // A save is enough to set the last folder. The load chooser further down is expected to open
    // there.
    EXPECT_EQ (Veltro::getInstance()->getLastFolder(), folder);

    // Only ".zelmo" as typed counts: a dot in the name is part of the name.
    struct Name { const char* typed; const char* written; };
    // The match is case-sensitive, so "shout.ZELMO" still gets ".zelmo" appended, while
    // "typed.zelmo" is left as it is.
    const Name names[] { { "gig v1.2", "gig v1.2.zelmo" }, { "gtr.backup", "gtr.backup.zelmo" },
                         { "typed.zelmo", "typed.zelmo" }, { "shout.ZELMO", "shout.ZELMO.zelmo" } };

    for (const auto& name : names)
    {
        dialogs.saveAnswers.push_back (folder.getChildFile (name.typed));
        click (panel->getSaveButton());
        EXPECT_TRUE (folder.getChildFile (name.written).existsAsFile()) << name.typed;

        // For "typed.zelmo" both names are the same file, which must exist, so the check for
        // absence is skipped. The juce::String makes this compare the text and not the two
        // pointers.
        if (juce::String (name.typed) != name.written)
        {
            EXPECT_FALSE (folder.getChildFile (name.typed).exists()) << name.typed;
        }
    }

    dialogs.openAnswers.push_back (folder.getChildFile ("my-gtr.zelmo"));
    click (panel->getLoadButton());
    EXPECT_EQ (dialogs.shown.back().kind, ScriptedDialogs::Kind::openFile);
    EXPECT_EQ (dialogs.shown.back().initial, folder);
    EXPECT_TRUE (dialogs.messages().empty());

    // The completed name is taken: the user is asked before it is overwritten.
    const auto existing = folder.getChildFile ("my-gtr.zelmo");
    // The marker text replaces the saved mapping, so the content shows afterwards whether the file
    // was overwritten.
    ASSERT_TRUE (existing.replaceWithText ("kept"));

    struct Case { bool overwrite; const char* expected; };
    // The refusal has to come first: it expects the marker still in place, and the accepted
    // overwrite then replaces it with XML.
    for (const auto& c : { Case { false, "kept" }, Case { true, "<?xml" } })
    {
        // "my-gtr" itself does not exist. The clash appears once the extension is added, so the
        // question has to be asked about the completed name.
        dialogs.saveAnswers.push_back (folder.getChildFile ("my-gtr"));
        dialogs.okCancelAnswers.push_back (c.overwrite);
        click (panel->getSaveButton());

        EXPECT_EQ (dialogs.shown.back().kind, ScriptedDialogs::Kind::okCancel);
        EXPECT_EQ (dialogs.shown.back().title, "File already exists");
        EXPECT_EQ (dialogs.shown.back().text, "There's already a file called: " + existing.getFullPathName()
                                                + "\n\nAre you sure you want to overwrite it?");
        EXPECT_TRUE (existing.loadFileAsString().startsWith (c.expected)) << "overwrite " << c.overwrite;
    }
}
