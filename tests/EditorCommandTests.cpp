// The editor's "Send Data", "Load File" and "Save File": the real panel, Veltro, mapping files
// in a temporary folder and the simulated V-Larno behind the MIDI seam; the file choosers,
// the port chooser's answer and the alerts go through the dialog seam.
#include <gtest/gtest.h>

#include <algorithm>

#include "ScriptedDialogs.h"

#include <SimulatedController.h>
#include <core/MappingFile.h>
#include <core/Veltro.h>
#include <editor/ContentComponent.h>
#include <editor/EditorDeviceSelectComponent.h>
#include <editor/HistoryComponent.h>
#include <model/ConfigMessage.h>
#include <model/ModelIds.h>
#include <model/ValueLabels.h>

using namespace zelmo;
using namespace zelmo::sim;

namespace
{
    // Button::triggerClick only posts the click to the message queue, so the handler has not run
    // when it returns. Running the dispatch loop for 20 ms delivers it. Without that loop the
    // checks after a click would read the state from before it.
    void click (juce::Button& button)
    {
        button.triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    // The synchronous notification runs the selector's listeners before setSelectedId returns, so
    // no message loop is needed here. The argument is an item id, not an index. Ids start at 1,
    // because juce::ComboBox uses 0 for "nothing selected".
    void choose (juce::ComboBox& box, int itemId)
    {
        box.setSelectedId (itemId, juce::sendNotificationSync);
    }

    // Both overloads turn a message into a plain byte vector, so EXPECT_EQ compares length and
    // content together and prints the bytes when they differ.
    std::vector<uint8_t> bytesOf (const ConfigMessage& m)
    {
        return { m.bytes.begin(), m.bytes.end() };
    }

    // The raw data of a juce::MidiMessage includes the SysEx start and end bytes. A received
    // message therefore equals the session's message only if that one carries the same framing.
    std::vector<uint8_t> bytesOf (const juce::MidiMessage& m)
    {
        return { m.getRawData(), m.getRawData() + m.getRawDataSize() };
    }

    // The session is looked up through the singleton on each call, so no test keeps a reference to
    // it. Through sentMessage the tests see edits made by the panel as soon as they are in the
    // session.
    MappingSession& session() { return Veltro::getInstance()->getSession(); }
    ConfigMessage sentMessage() { return session().getMessage(); }

    // Members are constructed in declaration order. As the first member of the fixture, this one
    // makes the Veltro singleton exist before the MIDI service, the dialogs and the panel.
    struct StartUp
    {
        StartUp()
        {
            Veltro::getInstance();
        }
    };

    // The order of set-up and tear-down matters: the simulated service is installed before the
    // panel is built and withdrawn after the panel is destroyed. The panel therefore sees the
    // simulated ports for its whole life, and the installed pointer is cleared before the service
    // member goes.
    class EditorCommandTest : public ::testing::Test
    {
    protected:
        StartUp startUp;
        VirtualMidiService service;
        // The controller is built on the service, so it has to be declared after it. It is then
        // also destroyed first.
        SimulatedController controller { service };
        ScriptedDialogs dialogs;
        // Held by pointer so that SetUp can install the service before construction and TearDown
        // can destroy the panel while the service is still installed.
        std::unique_ptr<ContentComponent> panel;
        // A juce::TemporaryFile only picks an unused name and creates nothing. SetUp turns that
        // name into a directory, and TearDown removes it with its contents. The folder member
        // below is initialised from this one, so the two must keep their order.
        juce::TemporaryFile folderName;
        juce::File folder = folderName.getFile();

        void SetUp() override
        {
            MidiService::install (&service);
            folder.createDirectory();
            panel = std::make_unique<ContentComponent>();
        }

        void TearDown() override
        {
            panel.reset();
            MidiService::install (nullptr);
            folder.deleteRecursively();
        }

        // Control ids run from 1 to 8 in rows of four, while getButton takes a zero-based row and
        // column. Id 7 gives (7 - 1) / 4 = row 1 and (7 - 1) % 4 = column 2.
        MappableButton& button (int controlId)
        {
            return panel->getControlSection().getButton ((controlId - 1) / 4, (controlId - 1) % 4);
        }

        // The user picks the shown port in the real "Select your device" dialog.
        void connectToFirstPort()
        {
            // The script has to be queued before the click, because the dialog runs while the
            // click is being handled. It leaves the list as it stands and presses Connect, so the
            // preselected port is the one taken. Content of another type is left alone.
            dialogs.modalScripts.push_back ([] (const Dialogs::DialogOptions& options)
            {
                return ScriptedDialogs::runRealDialog (options, [] (juce::Component& content)
                {
                    if (auto* chooser = dynamic_cast<EditorDeviceSelectComponent*> (&content))
                        chooser->getConnectButton().triggerClick();
                });
            });

            click (panel->getConnectButton());
        }

        // Demands exactly one alert since the test began or since dialogs.shown was last cleared,
        // so a loop has to clear that list between cases. A failed ASSERT here leaves this helper
        // but not the calling test. A success message passes InfoIcon in place of the default.
        void expectOneWarning (const juce::String& title, const juce::String& text,
                               DialogIcon icon = DialogIcon::WarningIcon)
        {
            const auto messages = dialogs.messages();
            ASSERT_EQ (messages.size(), 1u);
            EXPECT_EQ (messages[0].icon, icon);
            EXPECT_EQ (messages[0].title, title);
            EXPECT_EQ (messages[0].text, text);
            EXPECT_EQ (messages[0].buttonText, "");   // the framework's default button
            EXPECT_TRUE (messages[0].async);
        }

        // Overwrites a file of the same name and returns it, ready to be queued as the open
        // chooser's answer.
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
    // The simulated controller's port exists here, but nobody has connected to it. The warning
    // therefore comes from the missing choice, not from a missing port.
    const auto before = bytesOf (sentMessage());
    click (panel->getSendButton());

    expectOneWarning ("Send Mapping", "No device selected\nClick Connect first to choose the controller's MIDI port.");
    EXPECT_TRUE (controller.getReceivedSysEx().empty());
    EXPECT_EQ (bytesOf (sentMessage()), before);
}

TEST_F (EditorCommandTest, SendDeliversTheEditedConfigurationToTheController)
{
    connectToFirstPort();
    // Stops the test if connecting failed, so that a problem in the dialog does not show up
    // further down as a wrong message.
    ASSERT_EQ (session().getPortName(), SimulatedController::normalPortName);

    choose (panel->getModeSelector(), 2);            // Ableton Live
    choose (panel->getTriggerModeSelector(), 2);     // Toggle
    choose (panel->getDeviceStatusSelector(), 2);    // Slave
    // A control must be selected first: the channel and value selectors act on the selected
    // control and are empty without one.
    click (button (3));
    choose (panel->getChannelSelector(), 10);
    choose (panel->getValueSelector(), 61);          // value 60

    click (panel->getSendButton());
    expectOneWarning ("Send Mapping", "Done!", DialogIcon::InfoIcon);

    const auto received = controller.getReceivedSysEx();
    ASSERT_EQ (received.size(), 1u);

    // Dereferencing makes a copy, so the edits below build the expected message without touching
    // the shared template.
    auto expected = *configTemplates[Mode::Live];
    expected[ConfigMessage::triggerModeByte] = ConfigMessage::toggleValue;
    expected[ConfigMessage::deviceStatusByte] = 1;
    // A control's channel sits at byte 5 + id, counted from zero, and its value at byte 13 + id.
    // Control 3 on channel 10 with value 60 gives 9 in byte 8 and 60 in byte 16.
    expected[8] = 9;      // control 3: channel 10
    expected[16] = 60;
    // Compares what arrived at the controller and what the session still holds with the same
    // expected bytes, so a send must neither alter the message on the way nor change the session.
    EXPECT_EQ (bytesOf (received[0]), bytesOf (expected));
    EXPECT_EQ (bytesOf (sentMessage()), bytesOf (expected));
}

TEST_F (EditorCommandTest, SendToAVanishedPortNamesItAndChangesNothing)
{
    connectToFirstPort();
    // The port goes away after it was chosen, so the session still holds its name. The send then
    // fails on the vanished port, not for want of a choice.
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
    click (button (2));
    choose (panel->getChannelSelector(), 5);
    choose (panel->getValueSelector(), 71);          // value 70

    const auto file = folder.getChildFile ("gtr.zelmo");
    // The chooser takes its answer from this queue while the click is handled, so the answer has
    // to be there before the click.
    dialogs.saveAnswers.push_back (file);
    click (panel->getSaveButton());

    ASSERT_EQ (dialogs.shown.size(), 1u);
    EXPECT_EQ (dialogs.shown[0].kind, ScriptedDialogs::Kind::saveFile);
    EXPECT_EQ (dialogs.shown[0].title, "Save Mapping");
    EXPECT_EQ (dialogs.shown[0].patterns, "*.zelmo");
    EXPECT_TRUE (dialogs.messages().empty());
    ASSERT_TRUE (file.existsAsFile());

    // Move away: another mode, other values.
    choose (panel->getModeSelector(), 3);            // Logic
    choose (panel->getChannelSelector(), 1);
    // Byte 7 is control 2's channel, stored one lower than shown. The 0 proves that the edit to
    // channel 5 is out of sight before loading, so the 4 found afterwards must come from the file.
    ASSERT_EQ (sentMessage()[7], 0);

    dialogs.openAnswers.push_back (file);
    click (panel->getLoadButton());

    // The save chooser is still in the list of shown dialogs, so the load chooser is the last
    // entry, not the first.
    EXPECT_EQ (dialogs.shown.back().kind, ScriptedDialogs::Kind::openFile);
    EXPECT_EQ (dialogs.shown.back().title, "Load Mapping");
    EXPECT_EQ (dialogs.shown.back().patterns, "*.zelmo");
    EXPECT_TRUE (dialogs.messages().empty());

    EXPECT_EQ (panel->getModeSelector().getText(), "GTR");
    EXPECT_EQ (session().getCurrentMode(), Mode (Mode::GTR));
    EXPECT_EQ (sentMessage()[7], 4);
    EXPECT_EQ (sentMessage()[15], 70);
    EXPECT_EQ (sentMessage()[ConfigMessage::statusByte], 11);
    EXPECT_EQ (sentMessage()[ConfigMessage::modeByte], 0);
    EXPECT_EQ (panel->getSelectedButton(), &button (2));
    EXPECT_EQ (panel->getChannelSelector().getSelectedId(), 5);
    // Item ids are one above the value and indexes are equal to it: the item chosen by id 71 has
    // index 70.
    EXPECT_EQ (panel->getValueSelector().getSelectedItemIndex(), 70);
    EXPECT_EQ (button (2).getButtonText(), "CC70");

    // The buttons edit the loaded tree.
    choose (panel->getValueSelector(), 6);
    // The control is looked up after the edit, in the mapping the session uses now. Item id 6
    // stands for value 5.
    EXPECT_EQ ((int) session().getCurrentMapping().getControlById (2)[ModelIds::value], 5);
}

TEST_F (EditorCommandTest, LoadingAnotherModesFileSwitchesTheModeSelector)
{
    const auto file = writeFile ("logic.zelmo",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<map mode=\"Logic\" name=\"Logic\"><controls>"
        "<control id=\"1\" kind=\"button\" chan=\"3\" value=\"60\"/>"
        "</controls></map>");

    dialogs.openAnswers.push_back (file);
    click (panel->getLoadButton());

    EXPECT_TRUE (dialogs.messages().empty());
    EXPECT_EQ (panel->getModeSelector().getText(), "Logic");
    // The file gives control 1 channel 3 and value 60, which land as 2 in byte 6 and 60 in byte
    // 14.
    EXPECT_EQ (sentMessage()[6], 2);
    EXPECT_EQ (sentMessage()[14], 60);
    EXPECT_EQ (sentMessage()[ConfigMessage::statusByte], 9);   // the Logic template's note type
    EXPECT_EQ (sentMessage()[ConfigMessage::modeByte], 2);
    // Value 60 is note C in octave 60 / 12 - 1 = 4. Natural notes carry a leading blank where
    // sharps have their letter and sign.
    EXPECT_EQ (button (1).getButtonText(), " C(4)");
}

TEST_F (EditorCommandTest, RefusedFileWarnsAndChangesNothing)
{
    // Toggle and a selected button differ from a fresh panel. A refused load that put the options
    // or the selection back to their defaults would therefore be noticed.
    choose (panel->getTriggerModeSelector(), 2);
    click (button (4));
    const auto before = bytesOf (sentMessage());
    // A juce::ValueTree is a handle to shared data. Without createCopy the later comparison would
    // hold the tree against itself and pass whatever had changed.
    const auto modesBefore = session().getModes().createCopy();

    // What the failure means for the user, then the file and the reason (a smaller line in the box).
    struct Case { const char* name; const char* text; const char* meaning; };
    // The four files fail in different ways: no XML at all, XML that ends inside a tag,
    // well-formed XML with channel 17 where 16 is the highest, and no content. Only the first is
    // reported as not being a mapping file.
    const Case cases[] {
        { "broken.zelmo", "this is not <xml", "This is not a V-Larno mapping file." },
        { "cut.zelmo", "<?xml version=\"1.0\"?>\n<map mode=\"GTR\"><controls><control id=\"2\"", "The file is damaged." },
        { "range.zelmo", "<map mode=\"GTR\"><controls><control id=\"2\" chan=\"17\" value=\"1\"/></controls></map>",
          "The file is damaged." },
        { "empty.zelmo", "", "The file is damaged." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // expectOneWarning counts all alerts in the list, so the one from the previous case has to
        // go first.
        dialogs.shown.clear();
        const auto broken = writeFile (c.name, c.text);
        dialogs.openAnswers.push_back (broken);
        click (panel->getLoadButton());

        juce::ValueTree unused;
        // Reading the file directly yields the reason that the alert should quote, so the test
        // does not repeat the parser's wording. The check for a non-empty reason makes sure that
        // this read really failed.
        const auto reason = MappingFile::read (broken, unused).getErrorMessage();
        ASSERT_TRUE (reason.isNotEmpty());
        // The inner parentheses are needed: they make a juce::String first, to which the plain C
        // string can be added. Without them the expression would add two character pointers, which
        // does not compile.
        expectOneWarning ("Load Mapping", c.meaning + ("\n" + broken.getFullPathName() + ": " + reason));
        EXPECT_EQ (bytesOf (sentMessage()), before);
        EXPECT_TRUE (session().getModes().isEquivalentTo (modesBefore));
        EXPECT_EQ (panel->getModeSelector().getText(), "GTR");
        EXPECT_EQ (panel->getSelectedButton(), &button (4));
    }

    dialogs.shown.clear();
    dialogs.openAnswers.push_back (folder.getChildFile ("missing.zelmo"));
    click (panel->getLoadButton());
    ASSERT_EQ (dialogs.messages().size(), 1u);
    EXPECT_TRUE (dialogs.messages()[0].text.startsWith ("The file cannot be opened.\n")) << dialogs.messages()[0].text;
}

TEST_F (EditorCommandTest, FailedSaveWarnsWithItsText)
{
    // A file stands where the folder should be: the write fails.
    folder.getChildFile ("missing").replaceWithText ("not a folder");
    // The path runs through a regular file, so no folder can be made there and the write has to
    // fail.
    dialogs.saveAnswers.push_back (folder.getChildFile ("missing").getChildFile ("x.zelmo"));
    click (panel->getSaveButton());
    const auto target = folder.getChildFile ("missing").getChildFile ("x.zelmo");
   #if JUCE_LINUX
    // On Linux the system's reason for a path through a regular file is known text and is compared
    // whole. On other platforms only the part before the reason is compared.
    expectOneWarning ("Save Mapping", "Failed to write mapping file " + target.getFullPathName() + ": Not a directory");
   #else
    ASSERT_EQ (dialogs.messages().size(), 1u);
    EXPECT_TRUE (dialogs.messages()[0].text.startsWith ("Failed to write mapping file " + target.getFullPathName() + ": "));
   #endif

    EXPECT_FALSE (folder.getChildFile ("missing").isDirectory());
}

// With no answers queued, both file choosers count as cancelled, and the port dialog closes
// without a choice. All three must still have been shown, and the folder must stay without files.
TEST_F (EditorCommandTest, CancelledChoosersChangeNothing)
{
    const auto before = bytesOf (sentMessage());

    click (panel->getLoadButton());
    click (panel->getSaveButton());
    click (panel->getConnectButton());   // no script: the chooser is closed without a choice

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
    const auto valuesInFile = [] (const juce::File& file)
    {
        std::vector<int> values;

        // An unreadable file or one without a controls element gives an empty list, which fails
        // the comparison instead of crashing. A control without a value attribute would read as 0.
        if (const auto xml = juce::parseXML (file))
            if (const auto* controls = xml->getChildByName ("controls"))
                for (const auto* control : controls->getChildIterator())
                    values.push_back (control->getIntAttribute ("value"));

        return values;
    };

    const std::vector<int> live { 40, 41, 42, 43, 44, 45, 46, 47 };
    const std::vector<int> logic { 89, 88, 86, 95, 91, 92, 93, 94 };

    struct Case { const char* what; std::function<void()> steps; std::vector<int> values; };
    // The cases build on each other, so their order matters. The button clicked in the second
    // stays selected for the later edits, and the first move to Note takes over Logic's values
    // because Logic was the mode left. Item id 61 stands for value 60 and id 1 for value 0.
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

        // Blanks, commas and apostrophes in the description become underscores to make a file
        // name. replaceCharacters needs two strings of equal length, one replacement for each
        // character.
        const auto file = folder.getChildFile (juce::String (c.what).replaceCharacters (" ,'", "___") + ".zelmo");
        dialogs.saveAnswers.push_back (file);
        click (panel->getSaveButton());

        EXPECT_EQ (valuesInFile (file), c.values);

        // Control ids start at 1 and the vector at 0, hence the minus one. The session's message
        // is held against the same list as the saved file.
        for (int id = 1; id <= 8; ++id)
            EXPECT_EQ (sentMessage().getValue (id), c.values[(size_t) id - 1]) << "the wire carries the file's values";
    }

    // The alert shown after R is of the choice kind and does not count among these messages.
    EXPECT_TRUE (dialogs.messages().empty());
}

TEST_F (EditorCommandTest, SaveAddsTheExtensionAndBothChoosersOpenInTheLastFolder)
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    dialogs.saveAnswers.push_back (folder.getChildFile ("my-gtr"));
    click (panel->getSaveButton());

    ASSERT_EQ (dialogs.shown.size(), 1u);
    // Before any file has been saved or loaded the chooser starts in the documents folder, or in
    // the home folder where there is no documents folder.
    EXPECT_EQ (dialogs.shown[0].initial, documents.isDirectory() ? documents : home) << "no folder used yet";
    EXPECT_TRUE (folder.getChildFile ("my-gtr.zelmo").existsAsFile());
    EXPECT_FALSE (folder.getChildFile ("my-gtr").exists());
    EXPECT_EQ (Veltro::getInstance()->getLastFolder(), folder);

    // ".zelmo" in any case is the extension (written in lower case, so Load lists it); a dot in
    // the name is part of the name; blanks around a typed name go.
    struct Name { const char* typed; const char* written; };
    const Name names[] { { "gig v1.2", "gig v1.2.zelmo" }, { "gtr.backup", "gtr.backup.zelmo" },
                         { "typed.zelmo", "typed.zelmo" }, { "shout.ZELMO", "shout.zelmo" },
                         { "  padded set ", "padded set.zelmo" } };

    for (const auto& name : names)
    {
        dialogs.saveAnswers.push_back (folder.getChildFile (name.typed));
        click (panel->getSaveButton());
        EXPECT_TRUE (folder.getChildFile (name.written).existsAsFile()) << name.typed;

        // For "typed.zelmo" both names are the same, so that file must be listed. For the others
        // the typed name must not appear beside the written one.
        if (juce::String (name.typed) != name.written)
        {
            // By the names listed: a file system that ignores letter case (Windows) finds either.
            juce::StringArray listed;

            for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
                listed.add (entry.getFile().getFileName());

            EXPECT_FALSE (std::find (listed.begin(), listed.end(), juce::String (name.typed)) != listed.end()) << name.typed;
        }
    }

    dialogs.openAnswers.push_back (folder.getChildFile ("my-gtr.zelmo"));
    click (panel->getLoadButton());
    EXPECT_EQ (dialogs.shown.back().kind, ScriptedDialogs::Kind::openFile);
    EXPECT_EQ (dialogs.shown.back().initial, folder);
    EXPECT_TRUE (dialogs.messages().empty());

    // The completed name is taken: the user is asked before it is overwritten.
    const auto existing = folder.getChildFile ("my-gtr.zelmo");
    // The marker text shows afterwards whether the file was replaced: it survives a refusal and
    // gives way to an XML header on consent.
    ASSERT_TRUE (existing.replaceWithText ("kept"));

    struct Case { bool overwrite; const char* expected; };
    // The refusal has to come first, since the marker is gone once the file has been overwritten.
    for (const auto& c : { Case { false, "kept" }, Case { true, "<?xml" } })
    {
        dialogs.saveAnswers.push_back (folder.getChildFile ("my-gtr"));
        dialogs.okCancelAnswers.push_back (c.overwrite);
        click (panel->getSaveButton());

        EXPECT_EQ (dialogs.shown.back().kind, ScriptedDialogs::Kind::okCancel);
        EXPECT_EQ (dialogs.shown.back().title, "File already exists");
        EXPECT_EQ (dialogs.shown.back().text, "There's already a file called: " + existing.getFullPathName()
                                                + "\n\nAre you sure you want to overwrite it?");
        EXPECT_TRUE (existing.loadFileAsString().startsWith (c.expected)) << "overwrite " << c.overwrite;
    }

    // A name of blanks only is no name: nothing is written.
    dialogs.shown.clear();
    const auto filesBefore = folder.findChildFiles (juce::File::findFiles, false).size();
    // Adding the extension to the blanks would otherwise give a file named by its extension alone;
    // the count before and after shows that no file appeared.
    dialogs.saveAnswers.push_back (folder.getChildFile ("   "));
    click (panel->getSaveButton());
    expectOneWarning ("Save Mapping", "Please type a name for the file.");
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false).size(), filesBefore);
}

TEST_F (EditorCommandTest, ExportAllThenImportAllShowsTheChangesAndIsOneUndoStep)
{
    session().chooseMode (Mode::Live);
    session().setValue (2, 99);
    session().setTriggerMode (MappingSession::TriggerMode::toggle);
    const auto exported = session().createSavedState().toXmlString();
    const auto sentThen = sentMessage();

    // "gig" gets the extension, as "Save File" adds ".zelmo".
    dialogs.saveAnswers.push_back (folder.getChildFile ("gig"));
    panel->getActions().exportAll();
    const auto file = folder.getChildFile ("gig.zelmobackup");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (dialogs.messages().empty());

    // Only the mode and the trigger option now differ from the export, since Live keeps its edited
    // value. The question below therefore lists exactly two changes.
    session().chooseMode (Mode::GTR);
    session().setTriggerMode (MappingSession::TriggerMode::trigger);
    const auto before = session().createSavedState().toXmlString();

    // Cancelled: nothing changes.
    dialogs.openAnswers.push_back (file);
    dialogs.okCancelAnswers.push_back (false);
    panel->getActions().importAll();
    EXPECT_EQ (session().createSavedState().toXmlString(), before);

    dialogs.openAnswers.push_back (file);
    dialogs.okCancelAnswers.push_back (true);
    panel->getActions().importAll();
    ASSERT_EQ (dialogs.shown.back().kind, ScriptedDialogs::Kind::okCancel);
    EXPECT_EQ (dialogs.shown.back().title, "Import All");
    // The three escaped bytes are the UTF-8 form of a right arrow. CharPointer_UTF8 is needed
    // because juce::String takes a plain C string as ASCII.
    EXPECT_EQ (dialogs.shown.back().text,
               juce::String (juce::CharPointer_UTF8 ("Importing gig.zelmobackup changes:\nMode: GTR \xe2\x86\x92 Ableton Live\n"
                                                     "Trigger mode: Trigger \xe2\x86\x92 Toggle\n\nUndo, or Ctrl+Z, takes it back.")));
    EXPECT_EQ (session().createSavedState().toXmlString(), exported);
    EXPECT_EQ (sentMessage(), sentThen);
    EXPECT_EQ (panel->getModeSelector().getSelectedMode(), Mode (Mode::Live));
    EXPECT_EQ (panel->getTriggerModeSelector().getText(), "Toggle");

    // One Ctrl+Z must take back both the mode and the trigger option. If the import made a step
    // for each change, the state would not yet equal the one before.
    panel->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 'z'));
    EXPECT_EQ (session().createSavedState().toXmlString(), before);
    EXPECT_EQ (panel->getModeSelector().getSelectedMode(), Mode (Mode::GTR));
    EXPECT_TRUE (dialogs.messages().empty());
}

TEST_F (EditorCommandTest, ARefusedBackupChangesNothingAndSaysWhy)
{
    const auto file = folder.getChildFile ("one.zelmobackup");
    // A single mode's mapping stands under a backup's file name, so the refusal has to come from
    // the content, not from the extension.
    ASSERT_TRUE (file.replaceWithText ("<map mode=\"Logic\" name=\"Logic\"><controls/></map>"));
    session().setValue (1, 7);
    const auto before = session().createSavedState().toXmlString();

    dialogs.openAnswers.push_back (file);
    panel->getActions().importAll();
    expectOneWarning ("Import All", "Could not import backup\n" + file.getFullPathName()
                                        + ": The file holds one mode's mapping, not a backup of every mode: Load File takes it.");
    EXPECT_EQ (session().createSavedState().toXmlString(), before);
    // The step to undo is still the setValue from above, so the refused import left nothing of its
    // own in the undo history.
    EXPECT_EQ (session().getUndoName(), "Value");
}

TEST_F (EditorCommandTest, HistoryListsWhatWasSentInWordsAndRestoresARevisionAsOneUndoStep)
{
    connectToFirstPort();
    session().chooseMode (Mode::Logic);
    session().setTriggerMode (MappingSession::TriggerMode::toggle);
    click (panel->getSendButton());
    const auto first = sentMessage();
    session().chooseMode (Mode::CC);
    session().setValue (2, 5);
    click (panel->getSendButton());
    // Straight after a send the session and the unit agree, so the mark is off. This is the state
    // the last checks return to.
    EXPECT_FALSE (panel->isNotSentMarked());

    juce::StringArray shown;
    // The script stores the row texts in a local list by reference. That holds because the dialog
    // runs inside showHistory, while the list is still in scope.
    dialogs.modalScripts.push_back ([&shown] (const Dialogs::DialogOptions& options)
    {
        EXPECT_EQ (options.title, "History");
        return ScriptedDialogs::runRealDialog (options, [&shown] (juce::Component& content)
        {
            auto& history = dynamic_cast<HistoryComponent&> (content);

            for (int row = 0; row < history.getList().getModel()->getNumRows(); ++row)
                shown.add (history.getList().getModel()->getNameForRow (row));

            // Rows run from newest to oldest, so row 1 is the Logic revision sent first.
            history.getList().selectRow (1);
            history.getRestoreButton().triggerClick();
        });
    });

    panel->getActions().showHistory();
    const auto dot = juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 "));
    ASSERT_EQ (shown.size(), 2);
    // Only the end of each row is compared: unit, mode and trigger option. Whatever the row starts
    // with is left out.
    EXPECT_TRUE (shown[0].endsWith (dot + "V-Larno MIDI 1 (serial VL0001)" + dot + "CC, Toggle")) << shown[0];   // the simulated unit's serial
    EXPECT_TRUE (shown[1].endsWith (dot + "V-Larno MIDI 1 (serial VL0001)" + dot + "Logic, Toggle")) << shown[1];

    // The older revision is back, whole; the unit holds the newer one, so the mark shows.
    EXPECT_EQ (sentMessage(), first);
    EXPECT_EQ (panel->getModeSelector().getSelectedMode(), Mode (Mode::Logic));
    EXPECT_TRUE (panel->isNotSentMarked());

    // A single undo returns to the CC state, which is the one last sent, so the mark goes out
    // again.
    panel->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 'z'));
    EXPECT_EQ (session().getCurrentMode(), Mode (Mode::CC));
    EXPECT_FALSE (panel->isNotSentMarked());
}

TEST_F (EditorCommandTest, ExportSyxWritesTheMessageSendDataWouldSend)
{
    choose (panel->getModeSelector(), 3);              // Logic
    choose (panel->getTriggerModeSelector(), 2);       // Toggle
    const auto expected = bytesOf (sentMessage());

    // The name gets ".syx".
    dialogs.saveAnswers.push_back (folder.getChildFile ("gig"));
    panel->getActions().exportSysEx();
    ASSERT_EQ (dialogs.shown.size(), 1u);
    EXPECT_EQ (dialogs.shown[0].title, "Export .syx");
    EXPECT_EQ (dialogs.shown[0].patterns, "*.syx");

    juce::MemoryBlock written;
    ASSERT_TRUE (folder.getChildFile ("gig.syx").loadFileAsData (written));
    // Compares the file's raw bytes with the whole message, so a header or a trailing byte in the
    // file would fail.
    EXPECT_EQ (std::vector<uint8_t> ((const uint8_t*) written.getData(), (const uint8_t*) written.getData() + written.getSize()), expected);
    EXPECT_TRUE (dialogs.messages().empty());

    // A folder in the way: the reason, and the folder stays; the chooser opened where the last export went.
    folder.getChildFile ("taken.syx").createDirectory();
    dialogs.saveAnswers.push_back (folder.getChildFile ("taken.syx"));
    panel->getActions().exportSysEx();
    ASSERT_EQ (dialogs.messages().size(), 1u);
    EXPECT_EQ (dialogs.messages()[0].title, "Export .syx");
    EXPECT_TRUE (dialogs.messages()[0].text.startsWith ("Could not write the .syx file")) << dialogs.messages()[0].text;
    EXPECT_TRUE (folder.getChildFile ("taken.syx").isDirectory());
    ASSERT_EQ (dialogs.shown[1].kind, ScriptedDialogs::Kind::saveFile);
    // Entry 1 is the second export's chooser. It starts in the folder of the first export,
    // although that chooser was shown before any folder had been used.
    EXPECT_EQ (dialogs.shown[1].initial, folder);
}
