// The editor panel, headless: real components over Veltro's session, dialogs answered
// through the dialog seam. Each test runs in its own process, so the model starts fresh.
#include <gtest/gtest.h>

#include "ScriptedDialogs.h"
#include "SessionCases.h"
#include "TempSettingsFolder.h"
#include "WindowsPortNames.h"

#include <core/SettingsStore.h>
#include <core/Veltro.h>
#include <editor/AboutComponent.h>
#include <editor/ContentComponent.h>
#include <editor/EditorCommands.h>
#include <editor/EditorDeviceSelectComponent.h>
#include <upgrade/ProductCatalogue.h>
#include <wizard/FirmwareUpgradeComponent.h>
#include <model/ConfigMessage.h>
#include <model/ModelIds.h>
#include <model/ValueLabels.h>
#include <VirtualMidiService.h>

using namespace zelmo;
using namespace zelmo::sim;

// Readable failure output for lists of texts.
namespace juce
{
    // GoogleTest finds this function through argument-dependent lookup, so it has to stand in the
    // namespace of StringArray. The bars between the entries keep leading blanks, as in " C(1)",
    // visible in the output.
    inline void PrintTo (const StringArray& a, std::ostream* os) { *os << "[" << a.joinIntoString ("|") << "]"; }
}

namespace
{
    // Lets queued messages be delivered for a limited time. Clicks made with triggerClick and
    // other posted calls take effect only while such a loop runs.
    void pumpMessages (int milliseconds = 20)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    // A click through the button's own path (internal click → listeners), as the mouse does it.
    void click (juce::Button& button)
    {
        button.triggerClick();
        pumpMessages();
    }

    // A user's choice in a selector: the listener runs, unlike the panel's own changes.
    void choose (juce::ComboBox& box, int itemId)
    {
        box.setSelectedId (itemId, juce::sendNotificationSync);
    }

    // Builds an event at a point relative to the given component: no modifier keys, one click, no
    // drag, and the press at the same place. The position stays fractional, so tests can check how
    // the panel rounds it.
    juce::MouseEvent mouseEventAt (juce::Component& c, float x, float y)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), { x, y }, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &c, &c, now, { x, y }, now, 1, false };
    }

    std::vector<uint8_t> bytesOf (const ConfigMessage& m)
    {
        return { m.bytes.begin(), m.bytes.end() };
    }

    // Fetched through the singleton each time. In tests that use a fixture's panel this is the
    // session behind that panel, so an edit through a selector can be read here at once.
    MappingSession& session() { return Veltro::getInstance()->getSession(); }

    /** What Send Data would send now. */
    ConfigMessage sentMessage() { return session().getMessage(); }

    // Returns a copy, so a test can alter single bytes to build its expected message and leave the
    // shared template alone.
    ConfigMessage templateFor (Mode m)
    {
        return *configTemplates[(size_t) m.toInt()];
    }

    // Goes by index, so the texts come in the order in which the list shows them, whatever their
    // item ids are.
    juce::StringArray itemTexts (juce::ComboBox& box)
    {
        juce::StringArray texts;

        for (int i = 0; i < box.getNumItems(); ++i)
            texts.add (box.getItemText (i));

        return texts;
    }

    // What start-up does before any window exists.
    struct StartUp
    {
        StartUp()
        {
            Veltro::getInstance();
        }
    };

    // Members are constructed in declaration order: the singleton first, then the scripted
    // dialogs, then the panel. The panel is destroyed before the dialogs, so the seam is in place
    // for its whole life. No MIDI service is installed here, so tests that need ports use another
    // fixture.
    class EditorTest : public ::testing::Test
    {
    protected:
        StartUp startUp;
        ScriptedDialogs dialogs;
        ContentComponent panel;

        // Turns an id from 1 to 8 into a zero-based row and column, four to a row. Control 6
        // becomes row 1, column 1.
        MappableButton& button (int controlId)
        {
            return panel.getControlSection().getButton ((controlId - 1) / 4, (controlId - 1) % 4);
        }

        // Looked up anew on each call, since the current mapping changes with the mode. The result
        // is an invalid tree if the mapping has no such control.
        juce::ValueTree node (int controlId)
        {
            return session().getCurrentMapping().getControlById (controlId);
        }

        juce::StringArray buttonTexts()
        {
            juce::StringArray texts;

            for (int id = 1; id <= 8; ++id)
                texts.add (button (id).getButtonText());

            return texts;
        }

        // Collects all buttons that are switched on, so a comparison with a one-element list also
        // proves that the other seven are off.
        std::vector<int> selectedIds()
        {
            std::vector<int> ids;

            for (int id = 1; id <= 8; ++id)
                if (button (id).getToggleState())
                    ids.push_back (id);

            return ids;
        }

        /** The current tree holds the channels and values the message carries and the selected
            button shows (what a saved file holds is what the screen shows and the wire carries). */
        void expectTreeEqualsConfig (const juce::String& what)
        {
            // Both the tree and getChannel count channels from 1, while the raw byte in the
            // message is one lower. Reading through the getters keeps that difference out of the
            // comparison.
            for (int id = 1; id <= 8; ++id)
            {
                EXPECT_EQ ((int) node (id)[ModelIds::chan], sentMessage().getChannel (id)) << what << ", control " << id;
                EXPECT_EQ ((int) node (id)[ModelIds::value], sentMessage().getValue (id)) << what << ", control " << id;
            }
        }

        // Searches only the panel's direct children and goes by the text shown now, so the value
        // label is found under its current caption. Returns null when nothing matches; callers
        // have to check.
        juce::Label* labelWithText (const juce::String& text)
        {
            for (auto* child : panel.getChildren())
                if (auto* label = dynamic_cast<juce::Label*> (child))
                    if (label->getText() == text)
                        return label;

            return nullptr;
        }
    };
}

//==============================================================================
TEST_F (EditorTest, FreshPanelShowsNoSelectionAndTheDefaultOptions)
{
    EXPECT_EQ (panel.getWidth(), 864);
    EXPECT_EQ (panel.getHeight(), 438);

    // The channel and value selectors stay empty until a button is picked, because they describe
    // the selected control.
    EXPECT_EQ (panel.getChannelSelector().getNumItems(), 0);
    EXPECT_EQ (panel.getValueSelector().getNumItems(), 0);
    EXPECT_EQ (panel.getValueLabel().getText(), "MIDI Message");
    EXPECT_EQ (panel.getTriggerModeSelector().getText(), "Trigger");
    EXPECT_EQ (panel.getDeviceStatusSelector().getText(), "Master");
    EXPECT_EQ (panel.getModeSelector().getText(), "GTR");
    EXPECT_EQ (itemTexts (panel.getModeSelector()),
               juce::StringArray ({ "GTR", "Ableton Live", "Logic", "Samplitude/Cubase", "Note", "CC", "Program" }));
    EXPECT_TRUE (selectedIds().empty());
    EXPECT_EQ (panel.getSelectedButton(), nullptr);

    // The GTR template is loaded: top row CC23 CC24 CC20 CC21, bottom row CC16 … CC19.
    EXPECT_EQ (buttonTexts(), juce::StringArray ({ "CC23", "CC24", "CC20", "CC21", "CC16", "CC17", "CC18", "CC19" }));
    // Opening the panel must not edit anything: the message is still the GTR template, byte for
    // byte.
    EXPECT_EQ (bytesOf (sentMessage()), bytesOf (templateFor (Mode::GTR)));

    for (int id = 1; id <= 8; ++id)
        EXPECT_EQ (button (id).getControlId(), id);

    EXPECT_TRUE (dialogs.shown.empty());
}

TEST (EditorStartTest, ThePanelOpensOnTheSessionAsItIs)
{
    // What a restored session holds before the window opens: mode, options, an edit.
    StartUp startUp;
    // These changes go into the session before the panel exists, so the panel has to read its
    // state on construction and cannot rely on change notifications.
    session().chooseMode (Mode::Logic);
    session().setValue (3, 77);
    session().setTriggerMode (MappingSession::TriggerMode::toggle);
    session().setDeviceStatus (MappingSession::DeviceStatus::slave);
    const auto before = sentMessage();

    ContentComponent panel;

    EXPECT_EQ (panel.getTriggerModeSelector().getText(), "Toggle");
    EXPECT_EQ (panel.getDeviceStatusSelector().getText(), "Slave");
    EXPECT_EQ (panel.getModeSelector().getText(), "Logic");
    // Row 0, column 2 is control 3. Its value 77 is 6 * 12 + 5, which is note F in octave 5.
    EXPECT_EQ (panel.getControlSection().getButton (0, 2).getButtonText(), " F(5)");
    EXPECT_EQ (sentMessage(), before) << "opening the panel changes nothing";
}

TEST (EditorRestartTest, EveryModesEditsTheModeAndTheOptionsComeBackOnThePanel)
{
    // What the last run kept: an edit in every mode, Program current, Toggle and Slave.
    TempSettingsFolder settingsFolder;
    // A session of its own, apart from Veltro's. It plays the previous run, and later serves as
    // the expected state while the panel steps through the modes.
    MappingSession lastRun;

    // The edits differ from mode to mode, so settings restored into the wrong mode would show.
    // Mode number 6, for example, sets control 7 to value 106 and control 8 to channel 8.
    for (int m = 0; m < Mode::count; ++m)
    {
        lastRun.chooseMode (Mode (m));
        lastRun.setValue (m + 1, 100 + m);
        lastRun.setChannel (8, m + 2);
    }

    lastRun.setTriggerMode (MappingSession::TriggerMode::toggle);
    lastRun.setDeviceStatus (MappingSession::DeviceStatus::slave);

    {
        // Writes the state straight into the settings file that start-up will read. The inner
        // block ends the PropertiesFile's life before the restore opens the same file.
        const auto file = settingsFolder.settingsFile();
        file.getParentDirectory().createDirectory();
        auto options = SettingsStore::getOptions();
        options.commonToAllUsers = false;
        juce::PropertiesFile settings (file, options);
        settings.setValue ("modes", lastRun.createSavedState().toXmlString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
        ASSERT_TRUE (settings.save());
    }

    // The editor's start: restore, then the window.
    ASSERT_TRUE (Veltro::getInstance()->restoreSettings().restored);
    ScriptedDialogs dialogs;
    ContentComponent panel;
    auto& buttons = panel.getControlSection();

    EXPECT_EQ (panel.getModeSelector().getText(), "Program");
    EXPECT_EQ (panel.getTriggerModeSelector().getText(), "Toggle");
    EXPECT_EQ (panel.getDeviceStatusSelector().getText(), "Slave");
    // Row 1, column 2 is control 7, the one edited in Program mode, the last mode chosen before
    // the save.
    EXPECT_EQ (buttons.getButton (1, 2).getButtonText(), "PC.106");

    for (int m = 0; m < Mode::count; ++m)
    {
        choose (panel.getModeSelector(), m + 1);
        lastRun.chooseMode (Mode (m));
        EXPECT_EQ (sentMessage(), lastRun.getMessage()) << shortModeName (Mode (m));

        const auto id = m + 1;
        // The label is made from the status type of the mode, so the same expression covers note,
        // CC and program modes. The channel argument is a plain 1 because none of these texts show
        // it.
        EXPECT_EQ (buttons.getButton ((id - 1) / 4, (id - 1) % 4).getButtonText(),
                   MappableButton::getLabelText (lastRun.getStatusNibble(), 1, 100 + m)) << shortModeName (Mode (m));

        // Row 1, column 3 is control 8, whose channel was set to m + 2 in each mode. It has to be
        // clicked before the channel selector shows it.
        click (buttons.getButton (1, 3));
        EXPECT_EQ (panel.getChannelSelector().getSelectedId(), m + 2) << shortModeName (Mode (m));
    }
}

TEST_F (EditorTest, EveryChildSitsWhereTheLayoutPutsIt)
{
    struct Case { juce::Component* component; juce::Rectangle<int> bounds; };

    // Bounds are relative to the panel. A label that cannot be found enters the table as null and
    // stops the test at the assertion in the loop.
    const Case cases[] {
        { &panel.getControlSection(),         { 0, 50, 864, 438 } },
        { labelWithText ("Trigger Mode"),     { 54, 333, 101, 22 } },
        { &panel.getTriggerModeSelector(),    { 54, 353, 101, 22 } },
        { labelWithText ("Device Status"),    { 165, 333, 101, 22 } },
        { &panel.getDeviceStatusSelector(),   { 165, 353, 101, 22 } },
        { labelWithText ("Mode"),             { 276, 333, 202, 22 } },
        { &panel.getModeSelector(),           { 276, 353, 202, 22 } },
        { labelWithText ("Channel"),          { 488, 333, 101, 22 } },
        { &panel.getChannelSelector(),        { 488, 353, 101, 22 } },
        { &panel.getValueLabel(),             { 599, 333, 202, 22 } },
        { &panel.getValueSelector(),          { 599, 353, 202, 22 } },
        { &panel.getUpgradeButton(),          { 65, 405, 94, 23 } },
        { &panel.getConnectButton(),          { 343, 405, 94, 23 } },
        { &panel.getSendButton(),             { 449, 405, 94, 23 } },
        { &panel.getLoadButton(),             { 555, 405, 94, 23 } },
        { &panel.getSaveButton(),             { 661, 405, 94, 23 } },
    };

    for (const auto& c : cases)
    {
        ASSERT_NE (c.component, nullptr);
        EXPECT_EQ (c.component->getBounds(), c.bounds) << c.component->getTitle() << " " << c.component->getName();
        EXPECT_TRUE (c.component->isVisible());
    }

    EXPECT_EQ (panel.getLogoArea(), juce::Rectangle<int> (34, 24, 78, 25));
    EXPECT_EQ (panel.getProductArea(), juce::Rectangle<int> (327, 24, 179, 26));

    // The section is the first child, so everything added later lies above it.
    EXPECT_EQ (panel.getChildComponent (0), &panel.getControlSection());

    // Buttons: columns 140, 310, 480, 650; rows 68 and 168 in the section; 58 × 58.
    for (int id = 1; id <= 8; ++id)
    {
        // Columns are 170 apart and rows 100. Control 7 is in column 2 and row 1, which gives x =
        // 140 + 340 = 480 and y = 68 + 100 = 168.
        const juce::Rectangle<int> expected (140 + 170 * ((id - 1) % 4), 68 + 100 * ((id - 1) / 4), 58, 58);
        EXPECT_EQ (button (id).getBounds(), expected) << "control " << id;
        // The section starts 50 below the panel's top edge, so the same button lies 50 lower in
        // panel coordinates: control 7 at y 218.
        EXPECT_EQ (panel.getLocalArea (&panel.getControlSection(), button (id).getBounds()), expected.translated (0, 50));
    }

    // Section children are in row-major order, controls 1 to 8.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (panel.getControlSection().getChildComponent (i), &button (i + 1));
}

TEST_F (EditorTest, LabelsAndSelectorsLookAndAnnounceAsDesigned)
{
    // The last caption is the value label's text while nothing is selected. Picking a button
    // changes it, so this lookup works on a fresh panel.
    for (auto* text : { "Trigger Mode", "Device Status", "Mode", "Channel", "MIDI Message" })
    {
        auto* label = labelWithText (text);
        ASSERT_NE (label, nullptr) << text;
        EXPECT_EQ (label->findColour (juce::Label::textColourId), juce::Colour (0xff000000));
        EXPECT_EQ (label->getJustificationType(), juce::Justification (juce::Justification::centred));
    }

    // Screen readers announce each selector by the label above it and each command by its text.
    EXPECT_EQ (panel.getTriggerModeSelector().getTitle(), "Trigger Mode");
    EXPECT_EQ (panel.getDeviceStatusSelector().getTitle(), "Device Status");
    EXPECT_EQ (panel.getModeSelector().getTitle(), "Mode");
    EXPECT_EQ (panel.getChannelSelector().getTitle(), "Channel");
    EXPECT_EQ (panel.getValueSelector().getTitle(), "MIDI Message");

    for (auto* b : { &panel.getSaveButton(), &panel.getLoadButton(), &panel.getSendButton(),
                     &panel.getUpgradeButton(), &panel.getConnectButton() })
    {
        EXPECT_FALSE (b->getTitle().isEmpty());
        EXPECT_EQ (b->getTitle(), b->getButtonText());
    }

    // Every selector and button is reached by Tab (the Tab walk is in EditorWindowTests).
    for (auto* c : { (juce::Component*) &panel.getTriggerModeSelector(), (juce::Component*) &panel.getModeSelector(),
                     (juce::Component*) &panel.getDeviceStatusSelector(), (juce::Component*) &panel.getChannelSelector(),
                     (juce::Component*) &panel.getValueSelector(), (juce::Component*) &button (1),
                     (juce::Component*) &panel.getSaveButton() })
        EXPECT_TRUE (c->getWantsKeyboardFocus()) << c->getTitle();

    // The colours are ARGB. Both background colours have an alpha below 0xff, so what lies behind
    // the button shows through in either state.
    EXPECT_EQ (button (1).findColour (juce::TextButton::buttonColourId), juce::Colour (0x24202020));
    EXPECT_EQ (button (1).findColour (juce::TextButton::buttonOnColourId), juce::Colour (0x706655a8));
    EXPECT_EQ (button (1).findColour (juce::TextButton::textColourOffId), juce::Colour (0xff003636));
    EXPECT_EQ (button (1).findColour (juce::TextButton::textColourOnId), juce::Colour (0xff003636));
    // A click does not flip the button's state by itself; the selection is switched by the code
    // that handles the click. A second click on the selected button can therefore leave it
    // selected.
    EXPECT_FALSE (button (1).getClickingTogglesState());
}

//==============================================================================
TEST_F (EditorTest, ClickingAButtonSelectsOnlyItAndFillsTheSelectors)
{
    click (button (3));
    EXPECT_EQ (selectedIds(), std::vector<int> { 3 });

    // The second click has to clear the first button as well as set its own, so the list must hold
    // 6 alone.
    click (button (6));
    EXPECT_EQ (selectedIds(), std::vector<int> { 6 });
    EXPECT_EQ (panel.getSelectedButton(), &button (6));

    auto& channels = panel.getChannelSelector();
    ASSERT_EQ (channels.getNumItems(), 16);

    // Here the item id is the channel number itself, since channels start at 1 and id 0 is
    // reserved for no selection.
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ (channels.getItemText (i), juce::String (i + 1));
        EXPECT_EQ (channels.getItemId (i), i + 1);
    }

    EXPECT_EQ (channels.getSelectedId(), 1);

    // GTR: control change, so controller names; control 6 holds CC17.
    auto& values = panel.getValueSelector();
    ASSERT_EQ (values.getNumItems(), 128);
    EXPECT_EQ (panel.getValueLabel().getText(), "CC Number");
    EXPECT_EQ (values.getItemText (0), "0) Bank MSB*(GS)");
    EXPECT_EQ (values.getItemText (3), "3) --");
    EXPECT_EQ (values.getItemText (17), "17) Gp Control #2");
    // Values start at 0, so their item ids are shifted by one: the entry at index 127 has id 128
    // and stands for value 127.
    EXPECT_EQ (values.getItemId (127), 128);
    EXPECT_EQ (values.getSelectedItemIndex(), 17);
    EXPECT_EQ (values.getItemValues().size(), 128);
    EXPECT_EQ (values.getItemValues()[127], 127);
    // The title read out by screen readers changes together with the label above the selector.
    EXPECT_EQ (values.getTitle(), "CC Number");

    // No selection event reached the model.
    EXPECT_EQ (bytesOf (sentMessage()), bytesOf (templateFor (Mode::GTR)));
}

TEST_F (EditorTest, NoteModesLabelValuesWithNoteNames)
{
    choose (panel.getModeSelector(), 2);   // Ableton Live: notes
    click (button (1));

    auto& values = panel.getValueSelector();
    ASSERT_EQ (values.getNumItems(), 128);
    EXPECT_EQ (panel.getValueLabel().getText(), "Note Value");
    EXPECT_EQ (values.getItemText (0), "0)  C(-1)");   // two blanks: natural notes carry a leading blank
    // 61 is 5 * 12 + 1, which is C sharp in octave 4. A sharp fills the place of the leading
    // blank, so only one blank follows the bracket.
    EXPECT_EQ (values.getItemText (61), "61) C#(4)");
    EXPECT_EQ (values.getItemText (127), "127)  G(9)");
    EXPECT_EQ (values.getSelectedItemIndex(), 40);

    // The button stays selected across the mode change, so the same selector is refilled with
    // program entries without another click.
    choose (panel.getModeSelector(), 7);   // Program
    EXPECT_EQ (panel.getValueLabel().getText(), "Program Number");
    EXPECT_EQ (values.getItemText (5), "5) ---");
}

TEST_F (EditorTest, ChannelAndValueChangesReachLiveConfigAndTheTree)
{
    click (button (8));

    choose (panel.getChannelSelector(), 16);
    // Channel 16 is stored as 15. Control 8's channel is at byte 5 + 8 = 13 and its value at byte
    // 13 + 8 = 21.
    EXPECT_EQ (sentMessage()[13], 15);
    EXPECT_EQ ((int) node (8)[ModelIds::chan], 16);
    EXPECT_EQ (button (8).getButtonText(), "CC19");   // the channel shows only for pitch bend

    choose (panel.getValueSelector(), 61);            // item id 61 holds value 60
    EXPECT_EQ (panel.getValueSelector().getSelectedValue(), 60);
    EXPECT_EQ (sentMessage()[21], 60);
    EXPECT_EQ ((int) node (8)[ModelIds::value], 60);
    EXPECT_EQ (button (8).getButtonText(), "CC60");

    // Nothing else moved.
    auto expected = templateFor (Mode::GTR);
    expected[13] = 15;
    expected[21] = 60;
    EXPECT_EQ (bytesOf (sentMessage()), bytesOf (expected));

    // The other seven controls keep channel 1 in the tree and stay unselected, so the edit reached
    // the selected control alone.
    for (int id = 1; id < 8; ++id)
    {
        EXPECT_EQ ((int) node (id)[ModelIds::chan], 1);
        EXPECT_EQ (button (id).getToggleState(), false);
    }
}

TEST_F (EditorTest, ChannelAndValueChangesWithoutSelectionChangeNothing)
{
    // A user can open the (empty) selectors before picking a button: nothing may move.
    panel.getChannelSelector().onChange();
    // The callbacks are called directly because the empty selectors have no item that could be
    // chosen. They have to cope with there being no selected control.
    panel.getValueSelector().onChange();

    EXPECT_EQ (bytesOf (sentMessage()), bytesOf (templateFor (Mode::GTR)));
}

TEST (ButtonLabelTest, TextsFollowTheMessageType)
{
    struct Case { int type; juce::StringArray texts; };

    // The types are the upper halves of MIDI status bytes: 11 control change, 9 note, 12 program
    // change, 14 pitch bend. The two aftertouch types, 10 and 13, give an empty text. As a note,
    // 23 is 12 + 11, which is B in octave 0.
    const Case cases[] {
        { 11, { "CC23", "CC24", "CC20", "CC21", "CC16", "CC17", "CC18", "CC19" } },
        { 9,  { " B(0)", " C(1)", "G#(0)", " A(0)", " E(0)", " F(0)", "F#(0)", " G(0)" } },
        { 12, { "PC.23", "PC.24", "PC.20", "PC.21", "PC.16", "PC.17", "PC.18", "PC.19" } },
        { 14, { "PB.1", "PB.1", "PB.1", "PB.1", "PB.1", "PB.1", "PB.1", "PB.1" } },
        { 10, { "", "", "", "", "", "", "", "" } },
        { 13, { "", "", "", "", "", "", "", "" } },
    };

    const int gtrValues[] { 23, 24, 20, 21, 16, 17, 18, 19 };

    for (const auto& c : cases)
    {
        juce::StringArray texts;

        for (auto value : gtrValues)
            texts.add (MappableButton::getLabelText (c.type, 1, value));

        EXPECT_EQ (texts, c.texts) << "type " << c.type;
    }

    // Pitch bend shows the channel, not the value.
    EXPECT_EQ (MappableButton::getLabelText (14, 16, 21), "PB.16");
}

TEST_F (EditorTest, AButtonWhoseControlAFileLacksShowsChannelOneValueZeroAndAnEditAddsIt)
{
    // A loaded file may lack a control: the wire carries channel 1, value 0 for it.
    const juce::String text ("<map mode=\"GTR\" name=\"GTR\"><controls>"
                             "<control id=\"1\" kind=\"button\" chan=\"2\" value=\"30\"/></controls></map>");
    // The byte count excludes the terminating zero, so the parser receives exactly the text.
    ASSERT_TRUE (session().loadData (text.toRawUTF8(), text.getNumBytesAsUTF8()).wasOk());
    EXPECT_EQ (button (5).getButtonText(), "CC0");
    // Showing the default for a missing control must not add it to the tree. It appears only once
    // the user edits it.
    EXPECT_FALSE (node (5).isValid());

    click (button (5));
    EXPECT_EQ (panel.getChannelSelector().getSelectedId(), 1);
    EXPECT_EQ (panel.getValueSelector().getSelectedItemIndex(), 0);

    // The edit is kept in the tree, so it is sent and saved alike.
    choose (panel.getValueSelector(), 100);
    // The edit creates the control with both properties: the chosen value 99, from item id 100,
    // and the channel 1 that was shown. The message carries the value at byte 13 + 5 = 18.
    ASSERT_TRUE (node (5).isValid());
    EXPECT_EQ ((int) node (5)[ModelIds::value], 99);
    EXPECT_EQ ((int) node (5)[ModelIds::chan], 1);
    EXPECT_EQ (sentMessage()[18], 99);
    EXPECT_EQ (button (5).getButtonText(), "CC99");
}

TEST (EditorSessionTable, ThePanelGivesWhatTheSessionTableSays)
{
    // Each row of the session's table through the widgets, keys and choosers a user has.
    ScriptedDialogs dialogs;
    const juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    ASSERT_TRUE (folder.createDirectory());

    // The number in the file name is the index in the table, so a load step can name its file by
    // that number alone.
    for (size_t i = 0; i < SessionCases::files.size(); ++i)
        folder.getChildFile ("file" + juce::String ((int) i) + ".zelmo").replaceWithText (SessionCases::files[i]);

    for (const auto& c : SessionCases::all())
    {
        SCOPED_TRACE (c.name);
        // Each row gets a new session and a new panel, so no edit, selection or undo step carries
        // over. The session is declared first because the panel works on it and must be destroyed
        // before it.
        MappingSession session;
        ContentComponent panel (session);
        // The explicit reference type is needed: a plain auto return would try to copy the button.
        const auto buttonFor = [&] (int id) -> MappableButton& { return panel.getControlSection().getButton ((id - 1) / 4, (id - 1) % 4); };

        for (const auto& step : c.steps)
        {
            // Turns table steps into user actions. Modes and values count from 0 in the table, so
            // their item ids are one higher, while channels match their ids. Channel and value
            // steps first click the control named in a, since the selectors act on the selected
            // one.
            switch (step.kind)
            {
                case SessionCases::Step::mode:     choose (panel.getModeSelector(), step.a + 1); break;
                case SessionCases::Step::channel:  click (buttonFor (step.a)); choose (panel.getChannelSelector(), step.b); break;
                case SessionCases::Step::value:    click (buttonFor (step.a)); choose (panel.getValueSelector(), step.b + 1); break;
                case SessionCases::Step::toggle:   choose (panel.getTriggerModeSelector(), 2); break;
                case SessionCases::Step::slave:    choose (panel.getDeviceStatusSelector(), 2); break;
                // The alert that follows R needs no script here: without a queued answer it counts
                // as OK and the reset stands.
                case SessionCases::Step::reset:    panel.keyPressed (juce::KeyPress ('r')); break;
                case SessionCases::Step::undo:     panel.keyPressed (juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 'z')); break;
                case SessionCases::Step::redo:
                    panel.keyPressed (juce::KeyPress ('Z', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 'Z'));
                    break;
                case SessionCases::Step::load:
                    dialogs.openAnswers.push_back (folder.getChildFile ("file" + juce::String (step.a) + ".zelmo"));
                    click (panel.getLoadButton());
                    break;
            }
        }

        EXPECT_EQ (bytesOf (session.getMessage()), bytesOf (c.expectedMessage()));

        for (const auto& t : c.trees)
        {
            // Looks the control up under the mode named in the row, not the current one, so edits
            // left behind in other modes are checked too.
            const auto control = Mapping (session.getModes().getChild (t.mode.toInt())).getControlById (t.id);
            EXPECT_EQ ((int) control[ModelIds::chan], t.channel) << shortModeName (t.mode) << " control " << t.id;
            EXPECT_EQ ((int) control[ModelIds::value], t.value) << shortModeName (t.mode) << " control " << t.id;
        }

        // And the screen shows what would be sent.
        EXPECT_EQ (panel.getModeSelector().getSelectedMode(), session.getCurrentMode());

        // Rows without a channel or value step never click a button, and then the two selectors
        // have nothing to show.
        if (auto* selected = panel.getSelectedButton())
        {
            EXPECT_EQ (panel.getChannelSelector().getSelectedId(), session.getChannel (selected->getControlId()));
            EXPECT_EQ (panel.getValueSelector().getSelectedItemIndex(), session.getValue (selected->getControlId()));
        }
    }

    // The text after the check is evaluated only when the check fails, so reading the first
    // message is no problem while the list is empty.
    EXPECT_TRUE (dialogs.messages().empty()) << dialogs.messages()[0].text;
    folder.deleteRecursively();
}

//==============================================================================
TEST_F (EditorTest, WorkstationModesShowTheirTemplateFirstAndKeepOptionsSelectionAndEdits)
{
    choose (panel.getTriggerModeSelector(), 2);
    choose (panel.getDeviceStatusSelector(), 2);
    click (button (2));
    choose (panel.getChannelSelector(), 4);

    struct Case { int itemId; Mode mode; int channel; };
    // GTR comes last on purpose of the check: the three modes before it are used for the first
    // time and show channel 1, while GTR must bring back the channel 4 set above.
    const Case cases[] { { 2, Mode::Live, 1 }, { 3, Mode::Logic, 1 }, { 4, Mode::Samplitude, 1 }, { 1, Mode::GTR, 4 } };

    for (const auto& c : cases)
    {
        choose (panel.getModeSelector(), c.itemId);

        EXPECT_EQ (session().getCurrentMode(), c.mode);
        EXPECT_EQ (panel.getModeSelector().getSelectedMode(), c.mode);

        // First use: the template; GTR again: its own tree with the channel edit.
        auto expected = templateFor (c.mode);
        expected.setChannel (2, c.channel);
        expected[ConfigMessage::triggerModeByte] = ConfigMessage::toggleValue;
        expected[ConfigMessage::deviceStatusByte] = 1;
        EXPECT_EQ (bytesOf (sentMessage()), bytesOf (expected)) << shortModeName (c.mode);

        EXPECT_EQ (selectedIds(), std::vector<int> { 2 });
        EXPECT_EQ (panel.getChannelSelector().getSelectedId(), c.channel);
        // Byte 15 is control 2's value in the expected message, so the selector is compared with
        // the template of the mode just chosen.
        EXPECT_EQ (panel.getValueSelector().getSelectedItemIndex(), expected[15]);
        EXPECT_EQ (button (2).getControlId(), 2);
        expectTreeEqualsConfig (shortModeName (c.mode));
    }

    // The buttons now edit the GTR tree, not the tree of the mode left behind.
    choose (panel.getValueSelector(), 100);
    EXPECT_EQ ((int) node (2)[ModelIds::value], 99);
    // The control sits inside the controls node, which sits inside the map node that carries the
    // mode, hence the two steps up.
    EXPECT_EQ (node (2).getParent().getParent()[ModelIds::mode].toString(), "GTR");
    // Live's tree still has its template value 41 for control 2, so the edit made after returning
    // to GTR did not reach it.
    EXPECT_EQ ((int) Mapping (session().getModes().getChild (Mode::Live)).getControlById (2)[ModelIds::value], 41);
}

TEST_F (EditorTest, PlainModesChangeOnlyTypeAndModeBytes)
{
    choose (panel.getTriggerModeSelector(), 2);
    click (button (5));
    choose (panel.getValueSelector(), 43);
    // Taken after the options and the edit. Each plain mode is entered for the first time below
    // and takes over the values of the mode left, so this one message serves as the base for all
    // three cases.
    const auto before = sentMessage();

    struct Case { int itemId; Mode mode; int type; const char* label; juce::String text; };
    // Item id 43 chose value 42, which reads differently by type. As a note it is 3 * 12 + 6, F
    // sharp in octave 2; the other two modes show the bare number after their prefix.
    const Case cases[] {
        { 5, Mode::Note,    9,  "Note Value",     "F#(2)" },
        { 6, Mode::CC,      11, "CC Number",      "CC42" },
        { 7, Mode::Program, 12, "Program Number", "PC.42" },
    };

    for (const auto& c : cases)
    {
        choose (panel.getModeSelector(), c.itemId);

        auto expected = before;
        expected[ConfigMessage::statusByte] = (uint8_t) c.type;
        expected[ConfigMessage::modeByte] = (uint8_t) c.mode.toInt();
        EXPECT_EQ (bytesOf (sentMessage()), bytesOf (expected)) << c.label;
        EXPECT_EQ (session().getCurrentMode(), c.mode);
        EXPECT_EQ (selectedIds(), std::vector<int> { 5 });
        EXPECT_EQ (panel.getValueLabel().getText(), c.label);
        EXPECT_EQ (panel.getValueSelector().getSelectedItemIndex(), 42);
        EXPECT_EQ (button (5).getButtonText(), c.text);
        expectTreeEqualsConfig (c.label);
    }
}

TEST_F (EditorTest, TriggerAndDeviceStatusBytes)
{
    struct Case { MapComboBox& box; int itemId; int byte; int expected; };
    // Each option is switched on and then back, so the second case proves that its byte returns to
    // 0 and not merely that it started there. Toggle is sent as 85, Slave as 1.
    const Case cases[] {
        { panel.getTriggerModeSelector(), 2, ConfigMessage::triggerModeByte, 85 },
        { panel.getTriggerModeSelector(), 1, ConfigMessage::triggerModeByte, 0 },
        { panel.getDeviceStatusSelector(), 2, ConfigMessage::deviceStatusByte, 1 },
        { panel.getDeviceStatusSelector(), 1, ConfigMessage::deviceStatusByte, 0 },
    };

    for (const auto& c : cases)
    {
        choose (c.box, c.itemId);
        EXPECT_EQ (sentMessage()[c.byte], c.expected) << "byte " << c.byte << " item " << c.itemId;
    }
}

TEST_F (EditorTest, RResetsTheMappingKeepsOptionsAndPassesTheKeyOn)
{
    choose (panel.getModeSelector(), 3);   // Logic
    choose (panel.getTriggerModeSelector(), 2);
    choose (panel.getDeviceStatusSelector(), 2);
    click (button (1));
    choose (panel.getChannelSelector(), 9);
    choose (panel.getValueSelector(), 11);

    // The result is false although the reset is done, so the key also goes on to whatever handles
    // it next.
    EXPECT_FALSE (panel.keyPressed (juce::KeyPress ('r')));

    // The message holds the Logic template with the user's options, which the selectors still
    // show, and the tree holds the template's channels and values, as the screen does.
    EXPECT_EQ ((int) node (1)[ModelIds::chan], 1);
    EXPECT_EQ ((int) node (1)[ModelIds::value], 89);
    expectTreeEqualsConfig ("after R");

    // The reset covers channels and values but not the two options, so the expected message is the
    // template with both option bytes set.
    auto expected = templateFor (Mode::Logic);
    expected[ConfigMessage::triggerModeByte] = ConfigMessage::toggleValue;
    expected[ConfigMessage::deviceStatusByte] = 1;
    EXPECT_EQ (bytesOf (sentMessage()), bytesOf (expected));
    EXPECT_EQ (selectedIds(), std::vector<int> { 1 });
    EXPECT_EQ (panel.getChannelSelector().getSelectedId(), 1);
    EXPECT_EQ (panel.getValueSelector().getSelectedItemIndex(), 89);
    EXPECT_EQ (panel.getTriggerModeSelector().getText(), "Toggle");
    EXPECT_EQ (panel.getDeviceStatusSelector().getText(), "Slave");

    // Shift+R is the same key.
    choose (panel.getChannelSelector(), 3);
    EXPECT_FALSE (panel.keyPressed (juce::KeyPress ('R', juce::ModifierKeys::shiftModifier, 'R')));
    // Byte 6 is control 1's channel. It was 2 after choosing channel 3, and 0 means channel 1
    // again.
    EXPECT_EQ (sentMessage()[6], 0);

    // Each R said so in an alert that offers Undo (answered OK here).
    ASSERT_EQ (dialogs.shown.size(), 2u);

    for (const auto& shown : dialogs.shown)
    {
        EXPECT_EQ (shown.kind, ScriptedDialogs::Kind::choice);
        EXPECT_EQ (shown.icon, DialogIcon::InfoIcon);
        EXPECT_EQ (shown.title, "Reset Mapping");
        EXPECT_EQ (shown.text, "The Logic mapping is back to its defaults.\nUndo, or Ctrl+Z, brings the edits back.");
        EXPECT_EQ (shown.buttonText, "OK|Undo");
    }
}

TEST_F (EditorTest, UndoInTheAlertOrCtrlZBringsTheEditsBackAfterR)
{
    click (button (3));
    choose (panel.getChannelSelector(), 5);
    choose (panel.getValueSelector(), 8);   // CC7
    const auto edited = sentMessage();

    // Undo in the alert.
    dialogs.choiceAnswers.push_back (false);
    // The false queued above answers the alert with its second button, Undo, so the reset is
    // already taken back when keyPressed returns.
    panel.keyPressed (juce::KeyPress ('r'));
    EXPECT_EQ (sentMessage(), edited);
    EXPECT_EQ (panel.getChannelSelector().getSelectedId(), 5);
    EXPECT_EQ (button (3).getButtonText(), "CC7");

    // OK, then Ctrl+Z.
    panel.keyPressed (juce::KeyPress ('r'));
    // No answer is queued this time, so the alert counts as OK and the template stays until
    // Ctrl+Z.
    EXPECT_EQ (sentMessage(), templateFor (Mode::GTR));
    EXPECT_EQ (button (3).getButtonText(), "CC20");
    panel.keyPressed (juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 'z'));
    EXPECT_EQ (sentMessage(), edited);
    EXPECT_EQ (panel.getValueSelector().getSelectedItemIndex(), 7);

    // Ctrl+Z goes on back through the edits before R, Ctrl+Shift+Z forward again.
    panel.keyPressed (juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 'z'));
    // The undo history holds the channel edit, the value edit and the reset. The first Ctrl+Z
    // removed the reset and this one the value edit, so channel 5 remains beside the template's
    // value 20. Selecting the button is not a step of its own.
    EXPECT_EQ (sentMessage().getChannel (3), 5);
    EXPECT_EQ (sentMessage().getValue (3), 20);
    EXPECT_EQ (panel.getValueSelector().getSelectedItemIndex(), 20);
    panel.keyPressed (juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 'z'));
    EXPECT_EQ (sentMessage(), templateFor (Mode::GTR));
    EXPECT_EQ (panel.getChannelSelector().getSelectedId(), 1);

    // Two steps forward redo the channel and the value. The third repeats the reset, because
    // undoing it had kept it available.
    const juce::KeyPress redo ('Z', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 'Z');
    panel.keyPressed (redo);
    panel.keyPressed (redo);
    EXPECT_EQ (sentMessage(), edited);
    EXPECT_EQ (button (3).getButtonText(), "CC7");
    panel.keyPressed (redo);   // R again
    EXPECT_EQ (sentMessage(), templateFor (Mode::GTR));
}

TEST_F (EditorTest, AClosedModeBoxLetsTheArrowKeysPass)
{
    auto& modeBox = panel.getModeSelector();

    for (const auto code : { juce::KeyPress::upKey, juce::KeyPress::downKey, juce::KeyPress::leftKey, juce::KeyPress::rightKey })
    {
        // A plain juce::ComboBox steps its selection on the arrow keys. Here that would change the
        // mode by accident, so the closed box has to report the keys as unused and leave both
        // itself and the session alone.
        EXPECT_FALSE (modeBox.keyPressed (juce::KeyPress (code))) << code;
        EXPECT_EQ (modeBox.getSelectedMode(), Mode (Mode::GTR));
        EXPECT_EQ (session().getCurrentMode(), Mode (Mode::GTR));
    }
}

TEST_F (EditorTest, F1OpensTheAboutBoxAndEscapeIsLeftToTheWindow)
{
    EXPECT_FALSE (panel.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (dialogs.shown.empty());

    EXPECT_FALSE (panel.keyPressed (juce::KeyPress (juce::KeyPress::F1Key)));
    ASSERT_EQ (dialogs.shown.size(), 1u);
    // The about box is opened without waiting for it to close. Its content is kept by the scripted
    // dialogs, so its type can be checked after the key has been handled.
    EXPECT_EQ (dialogs.shown[0].kind, ScriptedDialogs::Kind::asyncModal);
    EXPECT_EQ (dialogs.shown[0].title, "About V-Larno Zelmo");
    ASSERT_EQ (dialogs.asyncContents.size(), 1u);
    EXPECT_NE (dynamic_cast<AboutComponent*> (dialogs.asyncContents[0].get()), nullptr);
}

//==============================================================================
TEST_F (EditorTest, AboutHintFollowsThePointerOverTheLogoOnly)
{
    struct Case { float x, y; bool hover; };
    // The logo spans x 34 to 111 and y 24 to 48, since 34 + 78 = 112 and 24 + 25 = 49 are the
    // first pixels outside. Positions are rounded before the test, so 111.4 is inside and 111.6 is
    // not.
    const Case cases[] {
        { 34.0f, 24.0f, true },     // top-left corner of (34, 24, 78, 25)
        { 111.4f, 48.4f, true },    // rounds to (111, 48), the last pixel inside
        { 111.6f, 30.0f, false },   // rounds to x 112
        { 50.0f, 49.6f, false },    // rounds to y 50
        { 33.4f, 30.0f, false },
        { 400.0f, 30.0f, false },
    };

    for (const auto& c : cases)
    {
        panel.mouseMove (mouseEventAt (panel, c.x, c.y));
        EXPECT_EQ (panel.isLogoHovered(), c.hover) << c.x << ", " << c.y;
    }

    panel.mouseMove (mouseEventAt (panel, 60.0f, 30.0f));
    // The exit event carries a point inside the logo, so the hint has to go because of the event
    // itself and not because of the position.
    panel.mouseExit (mouseEventAt (panel, 60.0f, 30.0f));
    EXPECT_FALSE (panel.isLogoHovered());
}

TEST_F (EditorTest, AboutHintIsDrawnOverTheLogo)
{
    // (38, 36) lies on the logo's dark disc; the hint box starts at the pointer, 10 above it.
    const auto pixel = [this] { return panel.createComponentSnapshot ({ 38, 36, 1, 1 }, true, 1.0f).getPixelAt (0, 0); };

    const auto plain = pixel();
    EXPECT_LT (plain.getBrightness(), 0.5f);

    panel.mouseMove (mouseEventAt (panel, 36.0f, 36.0f));
    const auto hinted = pixel();
    EXPECT_GT (hinted.getBrightness(), 0.8f);

    panel.mouseExit (mouseEventAt (panel, 36.0f, 36.0f));
    // The exact colour from before must return, which shows that leaving removes the hint without
    // a trace.
    EXPECT_EQ (pixel(), plain);
}

TEST_F (EditorTest, ClickOnTheLogoOpensTheAboutBox)
{
    panel.mouseDown (mouseEventAt (panel, 200.0f, 30.0f));
    EXPECT_TRUE (dialogs.shown.empty());

    // The pointer moves onto the logo first so that the hint is showing. The click then has to
    // clear it as well as open the box.
    panel.mouseMove (mouseEventAt (panel, 50.0f, 30.0f));
    panel.mouseDown (mouseEventAt (panel, 50.0f, 30.0f));
    EXPECT_FALSE (panel.isLogoHovered());
    ASSERT_EQ (dialogs.shown.size(), 1u);
    EXPECT_EQ (dialogs.shown[0].title, "About V-Larno Zelmo");
}

TEST_F (EditorTest, BackdropsAndArtworkArePainted)
{
    const auto snapshot = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);

    EXPECT_EQ (snapshot.getPixelAt (5, 5), juce::Colour (0xffeeeeee));
    EXPECT_EQ (snapshot.getPixelAt (100, 100), juce::Colour (0xffc8c8c8));    // control backdrop
    EXPECT_EQ (snapshot.getPixelAt (797, 300), juce::Colour (0xffc8c8c8));    // right of Verify
    EXPECT_EQ (snapshot.getPixelAt (50, 100), juce::Colour (0xffeeeeee));     // left of it
    EXPECT_EQ (snapshot.getPixelAt (100, 315), juce::Colour (0xffeeeeee));    // below it
    // This point lies between the selectors, which end at y 375, and the command buttons, which
    // start at y 405, so it shows the backdrop and no control.
    EXPECT_EQ (snapshot.getPixelAt (600, 390), juce::Colour (0xffd8d8d8));    // selector backdrop
}

//==============================================================================
TEST (DeviceChooserTest, PortNameFilterIsCaseSensitive)
{
    struct Case { const char* name; bool accepted; };
    // Two rules come out of the table: a capital V together with "Larn" anywhere in the name, or
    // the maker's name in capitals together with "Midi" in exactly that letter case.
    const Case cases[] {
        { "V-Larno MIDI 1",         true },
        { "V-Larno",                true },    // as Windows names it, alone or numbered
        { "2- V-Larno",             true },
        { "Vx Larn",                true },    // the capital V and "Larn" anywhere
        { "LarnV",                  true },
        { "v-larno MIDI 1",         false },   // no capital V, no "Larn"
        { "v-Larno MIDI 1",         false },   // "Larn" but no capital V
        { "V-LARNO MIDI 1",         false },
        { "ORVEX Midi Out",         true },
        { "ORVEX MIDI Out",         false },   // "Midi" in other letter case
        { "ORVEX Out",              false },   // the maker's name alone
        { "Orvex Midi",             false },
        { "orvex midi",             false },
        { "Midi Through Port-0",    false },
        { "",                       false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (EditorDeviceSelectComponent::isAcceptedPortName (c.name), c.accepted) << "'" << c.name << "'";
}

TEST (DeviceChooserTest, PortNameFilterOnTheNamesWindowsGivesTheController)
{
    // The table holds the expected answer beside each name, so a new name needs only a new row
    // there.
    for (const auto& row : WindowsPortNames::rows)
    {
        const auto name = WindowsPortNames::asShown (row);
        EXPECT_EQ (EditorDeviceSelectComponent::isAcceptedPortName (name), row.editorLists) << "'" << name << "'";
    }
}

namespace
{
    // The simulated service is installed around each test. Panels and choosers are locals of the
    // test body, so they are gone before TearDown withdraws the service.
    class ChooserTest : public ::testing::Test
    {
    protected:
        VirtualMidiService service;
        ScriptedDialogs dialogs;

        void SetUp() override    { MidiService::install (&service); }
        void TearDown() override { MidiService::install (nullptr); }
    };
}

TEST_F (ChooserTest, ChooserListsTheAcceptedOutputPorts)
{
    service.addOutput ("Midi Through Port-0");
    service.addOutput ("V-Larno MIDI 1");
    service.addOutput ("ORVEX MIDI 3");
    service.addOutput ("ORVEX Midi 2");
    service.addInput ("V-Larno input only");

    // Built after the ports were added, because the list is filled from the ports present at that
    // time. The input port and the two names that fail the filter must be absent.
    EditorDeviceSelectComponent chooser;

    EXPECT_EQ (chooser.getName(), "DeviceSelectComponent");
    EXPECT_EQ (chooser.getWidth(), 300);
    EXPECT_EQ (chooser.getHeight(), 200);
    EXPECT_EQ (itemTexts (chooser.getDeviceList()), juce::StringArray ({ "V-Larno MIDI 1", "ORVEX Midi 2" }));
    // Item ids count the accepted entries, not the ports: the fourth output is the second entry
    // and has id 2.
    EXPECT_EQ (chooser.getDeviceList().getItemId (1), 2);
    EXPECT_EQ (chooser.getChosenDeviceName(), "V-Larno MIDI 1");
    EXPECT_EQ (chooser.getChosenPort().identifier, "virtual-2");

    EXPECT_EQ (chooser.getDeviceList().getBounds(), juce::Rectangle<int> (8, 76, 284, 24));
    EXPECT_EQ (chooser.getCancelButton().getBounds(), juce::Rectangle<int> (190, 160, 100, 30));
    EXPECT_EQ (chooser.getConnectButton().getBounds(), juce::Rectangle<int> (90, 160, 100, 30));
    EXPECT_EQ (chooser.getConnectButton().getButtonText(), "Connect");
    EXPECT_EQ (chooser.getCancelButton().getButtonText(), "Cancel");
    EXPECT_FALSE (chooser.getDeviceList().getTitle().isEmpty());   // announced by screen readers

    // A change of selection is the chosen name at once.
    choose (chooser.getDeviceList(), 2);
    EXPECT_EQ (chooser.getChosenDeviceName(), "ORVEX Midi 2");

    // Outside a dialog the buttons do nothing.
    click (chooser.getConnectButton());
    click (chooser.getCancelButton());
    EXPECT_EQ (chooser.getChosenDeviceName(), "ORVEX Midi 2");
}

// Two identical units: both offered, each with what tells it apart, and the one chosen is
// the one a send reaches; given only the name, the first of equal names.
TEST_F (ChooserTest, IdenticalUnitsAreToldApartAndTheChosenOneGetsTheSend)
{
    // Stands in for a connected unit and notes the size of each message, which is enough to tell
    // which of the two got a send and how often.
    struct Unit : VirtualMidiDevice
    {
        void handleMessage (int, const juce::MidiMessage& m) override { received.push_back (m.getRawDataSize()); }
        std::vector<int> received;
    } first, second;

    service.addOutput ("Midi Through Port-0");
    const auto firstId = service.addOutput ("V-Larno MIDI 1", &first);
    service.addOutput ("  ");
    const auto secondId = service.addOutput ("V-Larno MIDI 1", &second);
    service.setPortDetails (firstId, { {}, "24-0", 1, "1-1", "A7" });
    // This unit has no serial number, so its entry ends after the USB path instead of showing an
    // empty serial.
    service.setPortDetails (secondId, { {}, "28-0", 2, "1-2", {} });

    EditorDeviceSelectComponent chooser;
    EXPECT_EQ (itemTexts (chooser.getDeviceList()),
               juce::StringArray ({ "V-Larno MIDI 1 (card 1, USB 1-1, serial A7)", "V-Larno MIDI 1 (card 2, USB 1-2)" }));

    choose (chooser.getDeviceList(), 2);
    // The details tell the entries apart on screen only; the device name itself stays the bare
    // port name, the same for both units.
    EXPECT_EQ (chooser.getChosenDeviceName(), "V-Larno MIDI 1");

    MappingSession session;
    session.setPort (chooser.getChosenPort());
    ASSERT_TRUE (session.send().wasOk());
    EXPECT_EQ (session.getPort().identifier, "28-0") << "the unit sent to, for the history";
    EXPECT_TRUE (first.received.empty());
    // The complete message is 40 bytes long. It reached the second unit alone, although the first
    // has the same name.
    EXPECT_EQ (second.received, std::vector<int> { 40 });

    session.setPortName ("V-Larno MIDI 1");
    ASSERT_TRUE (session.send().wasOk());
    EXPECT_EQ (first.received, std::vector<int> { 40 });

    // The unit chosen is gone: its twin is not sent to in its place.
    session.setPort (chooser.getChosenPort());
    service.removePort (secondId);
    EXPECT_EQ (session.send().getErrorMessage(), "V-Larno MIDI 1: device does not exist");
    // The count stays at the one message sent by name, so the failed send did not fall back on the
    // remaining unit.
    EXPECT_EQ (first.received.size(), 1u);
}

TEST_F (ChooserTest, NoAcceptedPortLeavesAnEmptyChoice)
{
    // A port is present but does not pass the filter, so the empty list comes from the filter and
    // not from a lack of ports.
    service.addOutput ("Midi Through Port-0");

    EditorDeviceSelectComponent chooser;
    EXPECT_EQ (chooser.getDeviceList().getNumItems(), 0);
    EXPECT_EQ (chooser.getChosenDeviceName(), "");
    EXPECT_EQ (chooser.getDeviceList().getTextWhenNothingSelected(), "No MIDI ports found");
}

namespace
{
    // Runs the real dialog for the panel's "Connect" and acts on the chooser inside it.
    ScriptedDialogs::ModalScript actOnChooser (std::function<void (EditorDeviceSelectComponent&)> act)
    {
        // The action is captured by value in both lambdas, since the script runs long after this
        // function has returned.
        return [act] (const Dialogs::DialogOptions& options)
        {
            EXPECT_EQ (options.title, "Select your device");
            // The dialog does not own its content, so closing it must not delete the chooser.
            EXPECT_FALSE (options.contentOwned);
            EXPECT_TRUE (options.escapeKeyCloses);
            EXPECT_TRUE (options.nativeTitleBar);
            EXPECT_FALSE (options.resizable);
            EXPECT_NE (dynamic_cast<ContentComponent*> (options.centreAround), nullptr);

            return ScriptedDialogs::runRealDialog (options, [act] (juce::Component& content)
            {
                auto* chooser = dynamic_cast<EditorDeviceSelectComponent*> (&content);
                ASSERT_NE (chooser, nullptr);
                act (*chooser);
            });
        };
    }
}

TEST_F (ChooserTest, ConnectStoresExactlyTheShownName)
{
    service.addOutput ("V-Larno MIDI 1");
    service.addOutput ("V-Larno MIDI 2");

    ContentComponent panel;
    // A name that no port has. If the dialog stored nothing, or stored it too late, this name
    // would still be there at the end.
    session().setPortName ("old");

    // Queued before the click on Connect, which runs the dialog. The second entry is chosen so
    // that the preselected first one cannot pass for the answer.
    dialogs.modalScripts.push_back (actOnChooser ([] (EditorDeviceSelectComponent& chooser)
    {
        choose (chooser.getDeviceList(), 2);
        chooser.getConnectButton().triggerClick();
    }));

    click (panel.getConnectButton());

    ASSERT_EQ (dialogs.shown.size(), 1u);
    EXPECT_EQ (dialogs.shown[0].kind, ScriptedDialogs::Kind::modal);
    EXPECT_EQ (session().getPortName(), "V-Larno MIDI 2");
}

TEST_F (ChooserTest, CancelAndConnectWithoutAPortStoreNothing)
{
    service.addOutput ("V-Larno MIDI 1");

    ContentComponent panel;
    session().setPortName ("old");

    dialogs.modalScripts.push_back (actOnChooser ([] (EditorDeviceSelectComponent& chooser)
    {
        chooser.getCancelButton().triggerClick();
    }));

    click (panel.getConnectButton());
    EXPECT_EQ (session().getPortName(), "old");

    // With no accepted port, "Connect" leaves the dialog open; only Cancel ends it.
    service.removePort (1);
    bool stillOpenAfterConnect = false;

    dialogs.modalScripts.push_back (actOnChooser ([&stillOpenAfterConnect] (EditorDeviceSelectComponent& chooser)
    {
        // Becomes null if the chooser is destroyed. Should Connect close the dialog after all, the
        // posted call returns early and the flag stays false.
        juce::Component::SafePointer<EditorDeviceSelectComponent> safe (&chooser);
        chooser.getConnectButton().triggerClick();

        // Posted behind the Connect click, so it runs once that click has been handled. It then
        // records whether the dialog is still up and presses Cancel, without which the dialog
        // would go on waiting.
        juce::MessageManager::callAsync ([safe, &stillOpenAfterConnect]
        {
            if (safe == nullptr)
                return;

            stillOpenAfterConnect = safe->isShowing();
            safe->getCancelButton().triggerClick();
        });
    }));

    click (panel.getConnectButton());
    EXPECT_TRUE (stillOpenAfterConnect);
    EXPECT_EQ (session().getPortName(), "old");
}

//==============================================================================
TEST (AboutBoxTest, TextsColoursAndBounds)
{
    AboutComponent about;

    EXPECT_EQ (about.getWidth(), 500);
    EXPECT_EQ (about.getHeight(), 278);

    auto& title = about.getTitleLabel();
    EXPECT_EQ (title.getName(), "new label");
    EXPECT_EQ (title.getText(), "V-Larno Zelmo");
    EXPECT_EQ (title.getBounds(), juce::Rectangle<int> (10, 72, 480, 56));
    EXPECT_FLOAT_EQ (title.getFont().getHeight(), 50.0f);
    EXPECT_EQ (title.getFont().getTypefaceStyle(), "Bold");
    EXPECT_EQ (title.getJustificationType(), juce::Justification (juce::Justification::centred));

    auto& version = about.getVersionLabel();
    EXPECT_EQ (version.getName(), "VersionLabel");
    EXPECT_EQ (version.getText(), "v1.03 Build 7a");
    EXPECT_EQ (version.getBounds(), juce::Rectangle<int> (90, 128, 480, 24));
    EXPECT_FLOAT_EQ (version.getFont().getHeight(), 18.0f);

    auto& copyright = about.getCopyrightLabel();
    EXPECT_EQ (copyright.getName(), "CopyrightLabel");
    EXPECT_TRUE (copyright.getText().contains ("Orvex"));
    // The length is checked in place of the full text, together with the maker's name above.
    ASSERT_EQ (copyright.getText().length(), 34);
    EXPECT_EQ (copyright.getBounds(), juce::Rectangle<int> (13, 243, 170, 24));
    EXPECT_FLOAT_EQ (copyright.getFont().getHeight(), 15.0f);
    EXPECT_EQ (copyright.getJustificationType(), juce::Justification (juce::Justification::centredLeft));

    for (auto* label : { &title, &version, &copyright })
    {
        EXPECT_EQ (label->findColour (juce::Label::textColourId), juce::Colour (0xffeeeeee));
        EXPECT_FALSE (label->isEditableOnSingleClick());
        EXPECT_FALSE (label->isEditableOnDoubleClick());
    }

    auto& link = about.getWebLink();
    EXPECT_EQ (link.getButtonText(), "About Us");
    EXPECT_EQ (link.getBounds(), juce::Rectangle<int> (393, 242, 94, 24));
    // The tooltip shows where the link leads, so it has to stay equal to the link's own address.
    EXPECT_EQ (link.getTooltip(), link.getURL().toString (false));
    EXPECT_TRUE (link.getURL().toString (false).startsWith ("https://"));
    EXPECT_EQ (link.findColour (juce::HyperlinkButton::textColourId), juce::Colour (0xffff4040));

    const auto snapshot = about.createComponentSnapshot (about.getLocalBounds(), false, 1.0f);
    EXPECT_EQ (snapshot.getPixelAt (3, 3), juce::Colour (0xff222222));
}

TEST (EditorTooltips, EveryControlAndStepSaysWhatItDoesToTheEyeAndToAScreenReader)
{
    Veltro::getInstance();

    {
        // The inner block destroys the panel before the singleton is deleted, because the panel
        // works on the session that the singleton holds.
        ContentComponent panel;
        // Takes the controls from the keyboard traversal instead of a fixed list, so a control
        // added to the Tab order later is checked without a change here.
        const auto controls = panel.createKeyboardFocusTraverser()->getAllComponents (&panel);
        ASSERT_GE (controls.size(), 8u + 5u + 6u) << "the eight buttons, five selectors, six command buttons at least";

        for (auto* control : controls)
        {
            SCOPED_TRACE (control->getTitle());
            // A control that cannot hold a tooltip gives null and stops the test, with its title
            // in the trace.
            auto* tooltip = dynamic_cast<juce::SettableTooltipClient*> (control);
            ASSERT_NE (tooltip, nullptr);
            EXPECT_TRUE (tooltip->getTooltip().isNotEmpty());
            EXPECT_TRUE (control->getDescription().isNotEmpty()) << "what a screen reader says";
            EXPECT_TRUE (control->getTitle().isNotEmpty());
        }

        EXPECT_TRUE (panel.getStatusLine().getTooltip().isNotEmpty());

        // The command keys as the tooltips name them.
        const std::map<EditorCommand::Id, juce::String> keys {
            { EditorCommand::Id::upgrade, "Ctrl+U" }, { EditorCommand::Id::test, "Ctrl+T" }, { EditorCommand::Id::connect, "Ctrl+K" },
            { EditorCommand::Id::send, "Ctrl+Return" }, { EditorCommand::Id::load, "Ctrl+O" }, { EditorCommand::Id::save, "Ctrl+S" },
        };

        for (const auto& command : editorCommands)
        {
            // Commands without an entry in the map are passed over; only the six listed here are
            // compared. Save, for example, must end in " (Ctrl+S)".
            if (const auto key = keys.find (command.id); key != keys.end())
            {
                EXPECT_EQ (command.describe(), command.what + (" (" + key->second + ")"));
            }
        }
    }

    Veltro::deleteInstance();

    // The wizard's steps, in both modes; Erase says it erases nothing yet.
    for (const auto useServer : { true, false })
    {
        // Built once with the server and once without, so the texts of all steps have to be there
        // in both modes.
        orvex::FirmwareUpgradeComponent wizard (orvex::vLarnoProductId, useServer);

        for (int step = 0; step < orvex::FirmwareUpgradeComponent::numSteps; ++step)
        {
            auto& button = wizard.getStepButton (step);
            EXPECT_TRUE (button.getTooltip().isNotEmpty()) << step;
            // The description read out by a screen reader must be the very text of the tooltip.
            EXPECT_EQ (button.getDescription(), button.getTooltip()) << step;
        }

        // Steps count from 0, so this is the second one.
        EXPECT_TRUE (wizard.getStepButton (1).getTooltip()
                         .contains ("switches the controller into its firmware-upgrade mode; nothing is erased until Upgrade"));
    }
}
