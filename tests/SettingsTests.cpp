/*
 * Checks how the editor's state passes from one run to the next through a settings file, and what
 * happens when that file is damaged, blocked or not writable. Most tests put a temporary folder in
 * place first, then create the Veltro singleton: its file is read when restoreSettings is called,
 * and written when deleteInstance ends the run, so checks on the file come after that call. The
 * SavedModes tests work on the text of the "modes" entry alone, comparing a strict read with a
 * part-by-part restore. The later store tests build SettingsStore directly on two invented places,
 * where the write happens as the store goes out of scope.
 */
#include <gtest/gtest.h>

#include <core/MappingFile.h>
#include <core/SavedModes.h>
#include <core/SettingsPaths.h>
#include <core/SettingsStore.h>
#include <core/Veltro.h>
#include <model/ModelIds.h>

#include "support/ScopedFileSystemLimits.h"
#include "support/TempSettingsFolder.h"

#include <sys/stat.h>

using namespace zelmo;

namespace
{
    // Loads through JUCE's own PropertiesFile and not through SettingsStore::readEntries, so a
    // passing test also shows that plain JUCE can open what was written. Use it only on files the
    // editor has written: JUCE's loader does not come back from some malformed XML.
    std::unique_ptr<juce::PropertiesFile> readBack (const juce::File& file)
    {
        auto options = SettingsStore::getOptions();
        options.commonToAllUsers = false;
        return std::make_unique<juce::PropertiesFile> (file, options);
    }

    /** Writes a settings file as the editor does at exit, with the given entries. */
    void writeSettings (const juce::File& file, const juce::StringPairArray& entries)
    {
        file.getParentDirectory().createDirectory();
        auto options = SettingsStore::getOptions();
        options.commonToAllUsers = false;
        juce::PropertiesFile settings (file, options);
        for (const auto& key : entries.getAllKeys())
            settings.setValue (key, entries[key]);

        // A failed ASSERT leaves only this helper, not the calling test, which then runs on with a
        // missing or old file.
        ASSERT_TRUE (settings.save());
    }

    /** The "modes" value of a run whose GTR button 1 was set to channel 5, value 60 and whose
        Logic button 8 to channel 16, value 127. */
    juce::String editedModesValue()
    {
        juce::ValueTree modes (ModelIds::modes);
        modes.setProperty (ModelIds::current, "Logic", nullptr);

        // One tree per mode, appended in the order of the Mode numbers, so that getChild (mode)
        // below finds the tree of that mode.
        for (int m = 0; m < Mode::count; ++m)
            modes.appendChild (Mapping (Mode (m)).getTree(), nullptr);

        // A ValueTree is a handle on shared data, so setting properties on the control found here
        // changes the tree inside modes, and the edit is part of the XML made at the end.
        const auto set = [&modes] (int mode, int id, int chan, int value)
        {
            auto control = Mapping (modes.getChild (mode)).getControlById (id);
            control.setProperty (ModelIds::chan, chan, nullptr);
            control.setProperty (ModelIds::value, value, nullptr);
        };

        // The damage cases further down search the XML for exactly these numbers, such as chan="5"
        // value="60" and value="127". Change one here and those replacements no longer hit their
        // target.
        set (Mode::GTR, 1, 5, 60);
        set (Mode::Logic, 8, 16, 127);
        return modes.toXmlString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    }

    // Packs raw entry bytes the way a compressed JUCE properties file holds them: four marker
    // letters, then the zipped content. The content is not checked, so a case can pass in a wrong
    // count or a missing terminator inside an otherwise proper container.
    juce::MemoryBlock compressedEntries (const juce::MemoryBlock& content)
    {
        juce::MemoryOutputStream out;
        out.writeInt ((int) juce::ByteOrder::makeInt ('C', 'P', 'R', 'P'));
        {
            // The inner scope matters: the compressor writes out its last bytes when it is
            // destroyed, so taking the memory block before that would give a cut-off file.
            juce::GZIPCompressorOutputStream zipped (out, 9);
            zipped.write (content.getData(), content.getSize());
        }
        return out.getMemoryBlock();
    }
}

#if JUCE_LINUX
TEST (Settings, UserFileFollowsXdgConfigHome)
{
    TempSettingsFolder folder;
    EXPECT_EQ (SettingsStore::getUserSettingsFile(), folder.settingsFile());

    // The XDG rules accept only absolute paths in this variable, so a relative one counts as not
    // set and the default under ~/.config applies.
    setenv ("XDG_CONFIG_HOME", "relative/path", 1);
    EXPECT_EQ (SettingsStore::getUserSettingsFile(),
               juce::File ("~/.config").getChildFile ("OrvexAudio/VLarno/VLarno.conf"));
}
#endif

#if JUCE_WINDOWS
TEST (Settings, FilesLiveUnderTheCommonAndTheUserApplicationDataFolders)
{
    using F = juce::File;
    const auto relative = "OrvexAudio\\VLarno\\VLarno.conf";

    EXPECT_EQ (SettingsPaths::commonFile(),
               F::getSpecialLocation (F::commonApplicationDataDirectory).getChildFile (relative));
    EXPECT_EQ (SettingsPaths::userFile(),
               F::getSpecialLocation (F::userApplicationDataDirectory).getChildFile (relative));
    EXPECT_EQ (SettingsStore::getUserSettingsFile(), SettingsPaths::userFile());
    // The two places have to differ, or falling back from the common file to the per-user one
    // would lead to the same file again.
    EXPECT_NE (SettingsPaths::commonFile(), SettingsPaths::userFile());
}

TEST (Settings, ACommonFileThatCannotBeWrittenFallsBackToThePerUserFile)
{
    TempSettingsFolder folder;
    ASSERT_NE (folder.settingsFile(), folder.userSettingsFile());

    // A plain file where the common settings folder would go.
    const auto blocker = folder.settingsFile().getParentDirectory().getParentDirectory();
    // The blocker sits two levels above the file, where the first of the two settings folders
    // belongs. With a plain file there, neither folder can be created, whatever rights the process
    // has.
    ASSERT_TRUE (blocker.getParentDirectory().createDirectory());
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));

    // CC is not the mode a new session starts in, so finding it in the per-user file proves that
    // this run wrote it.
    Veltro::getInstance()->getSession().chooseMode (Mode::CC);
    Veltro::deleteInstance();

    EXPECT_EQ (blocker.loadFileAsString(), "not a folder");
    ASSERT_TRUE (folder.userSettingsFile().existsAsFile());
    const auto settings = readBack (folder.userSettingsFile());
    EXPECT_EQ (settings->getAllProperties().size(), 1);
    EXPECT_EQ (juce::ValueTree::fromXml (settings->getValue ("modes"))[ModelIds::current].toString(), "CC");
}

TEST (Settings, AWritableCommonFileLeavesThePerUserFileAlone)
{
    TempSettingsFolder folder;
    // No edit is made: the exit writes the modes even for an untouched session.
    Veltro::getInstance();
    Veltro::deleteInstance();

    EXPECT_TRUE (readBack (folder.settingsFile())->containsKey ("modes"));
    EXPECT_FALSE (folder.userSettingsFile().exists());
}
#endif

TEST (Settings, QuittingWritesExactlyTheModesKeyAsSingleLineXml)
{
    TempSettingsFolder folder;
    Veltro::getInstance()->getSession().chooseMode (Mode::Logic);
    // Choosing a mode changes only the session in memory; the file appears when the instance is
    // deleted.
    EXPECT_FALSE (folder.settingsFile().exists()) << "nothing is written before quitting";

    Veltro::deleteInstance();

    ASSERT_TRUE (folder.settingsFile().existsAsFile());
    const auto settings = readBack (folder.settingsFile());
    const auto& all = settings->getAllProperties();
    // Exactly one key: a run that never had a last folder or a successful send leaves no empty
    // entries for them.
    ASSERT_EQ (all.size(), 1);
    EXPECT_EQ (all.getAllKeys()[0], "modes");

    const auto text = settings->getValue ("modes");
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_FALSE (text.startsWith ("<?xml"));

    const auto modes = juce::ValueTree::fromXml (text);
    EXPECT_EQ (modes.getType(), ModelIds::modes);
    EXPECT_EQ (modes[ModelIds::current].toString(), "Logic");
    // Written as a plain 7 and not as Mode::count, so that adding or dropping a mode fails here
    // and draws attention to the saved format.
    EXPECT_EQ (modes.getNumChildren(), 7);
    // Pins the attribute order as well as the values. The tests that damage the text with replace
    // rely on id, kind, chan, value following each other like this.
    EXPECT_TRUE (text.contains ("<control id=\"1\" kind=\"button\" chan=\"1\" value=\"23\"/>"));
}

TEST (Settings, AFolderThatCannotBeCreatedMeansSilentlyNotSaved)
{
    TempSettingsFolder folder;
    // A plain file where each settings folder would go (one on Linux, two on Windows).
    juce::Array<juce::File> blockers;
    // Where both paths lead to the same folder, the second call adds nothing and the list holds
    // one blocker, which keeps the loops below the same on each platform.
    blockers.addIfNotAlreadyThere (folder.settingsFile().getParentDirectory().getParentDirectory());
    blockers.addIfNotAlreadyThere (folder.userSettingsFile().getParentDirectory().getParentDirectory());

    for (const auto& blocker : blockers)
    {
        ASSERT_TRUE (blocker.getParentDirectory().createDirectory());
        ASSERT_TRUE (blocker.replaceWithText ("not a folder"));
    }

    // The exit has to get through with no place to write to; the loop below then shows that the
    // plain files in the way were neither replaced nor removed.
    Veltro::getInstance();
    Veltro::deleteInstance();

    for (const auto& blocker : blockers)
    {
        EXPECT_TRUE (blocker.existsAsFile());
        EXPECT_EQ (blocker.loadFileAsString(), "not a folder");
    }
}

TEST (Settings, SwitchedOffTheExitWritesNothing)
{
    TempSettingsFolder folder;
    // The switch is static and is set before the instance exists. It goes back on only after
    // deleteInstance, because that call is where the write would happen.
    Veltro::setWritesSettings (false);
    Veltro::getInstance()->getSession().chooseMode (Mode::CC);
    Veltro::deleteInstance();
    Veltro::setWritesSettings (true);

    // Counting the top level is enough: a settings file deeper down would need a folder here.
    EXPECT_EQ (folder.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST (Settings, AnExistingForeignFileIsNeverReadAndIsReplaced)
{
    TempSettingsFolder folder;
    ASSERT_TRUE (folder.settingsFile().create());
    ASSERT_TRUE (folder.settingsFile().replaceWithText ("garbage that is not a properties file"));

    // getInstance alone does not open the file, so the session starts in GTR with whatever text
    // lies there. The exit then puts a proper file in its place.
    EXPECT_EQ (Veltro::getInstance()->getSession().getCurrentMode().toInt(), Mode::GTR);
    Veltro::deleteInstance();

    const auto settings = readBack (folder.settingsFile());
    EXPECT_EQ (settings->getAllProperties().size(), 1);
    EXPECT_TRUE (settings->containsKey ("modes"));
}

//==============================================================================
TEST (SavedModes, ASessionsValueComesBackWhole)
{
    // SavedModes::read is the strict way in: it returns the complete set of trees, or an invalid
    // tree as soon as something in the text is not acceptable.
    const auto modes = SavedModes::read (editedModesValue());
    ASSERT_TRUE (modes.isValid());
    ASSERT_EQ (modes.getNumChildren(), Mode::count);
    // The positions are written as 0 and 2 on purpose: they pin GTR as the first tree and Logic as
    // the third in the saved order.
    EXPECT_EQ ((int) Mapping (modes.getChild (0)).getControlById (1)[ModelIds::value], 60);
    EXPECT_EQ ((int) Mapping (modes.getChild (2)).getControlById (8)[ModelIds::chan], 16);
}

TEST (SavedModes, AnythingButSevenUsableModeTreesIsRefused)
{
    const auto good = editedModesValue();
    // In one piece: appended 100 000 times it took minutes under ASan.
    const auto deep = juce::String::repeatedString ("<modes>", 100000);

    // One way to spoil the text. Most cases change a single detail of the good value, so a refusal
    // can be traced to that detail; what is printed when a case fails.
    struct Case { const char* what; juce::String value; };
    // Some cases stay well-formed XML and must fail on their content: "six trees" cuts the text
    // where Program's tree starts and closes the root again, which leaves too few trees, and
    // "value 128" is one above the highest value allowed. Others, such as "cut off", already fail
    // as XML.
    const Case cases[] {
        { "nothing", "" },
        { "garbage", "garbage \x01\x02 that is not XML" },
        { "cut off", good.dropLastCharacters (20) },
        { "a self-referring entity", "<!DOCTYPE modes [<!ENTITY a \"&a;&a;\">]>" + good.replace ("GTR\"", "&a;\"") },
        { "an instruction inside", good.replace ("<controls>", "<controls><?x?>b") },
        { "deep nesting", deep },
        { "2 MiB", good.replace ("<modes ", "<modes pad=\"" + juce::String::repeatedString ("x", 2 * 1024 * 1024) + "\" ") },
        { "channel 0", good.replace ("chan=\"5\"", "chan=\"0\"") },
        { "channel 17", good.replace ("chan=\"16\"", "chan=\"17\"") },
        { "value 128", good.replace ("value=\"127\"", "value=\"128\"") },
        { "value -1", good.replace ("value=\"60\"", "value=\"-1\"") },
        { "value as text", good.replace ("value=\"60\"", "value=\"sixty\"") },
        { "a value twice", good.replace ("value=\"60\"", "value=\"60\" value=\"61\"") },
        { "a foreign root", good.replace ("<modes ", "<map ").replace ("</modes>", "</map>") },
        { "root in other case", good.replace ("<modes ", "<Modes ").replace ("</modes>", "</Modes>") },
        { "six trees", good.replace ("<map mode=\"Program\" name=\"Program\">", "<gone>").upToLastOccurrenceOf ("<gone>", false, false) + "</modes>" },
        { "a mode name with a blank", good.replace ("mode=\"Live\"", "mode=\" Live\"") },
    };

    for (const auto& c : cases)
    {
        // Replace returns the text unchanged when it finds nothing. Without this check a case that
        // missed its target would be testing the good value.
        ASSERT_NE (c.value, good) << c.what << ": the case must change the value";
        EXPECT_FALSE (SavedModes::read (c.value).isValid()) << c.what;
    }
}

// SavedModes::restore is the lenient counterpart of read: it keeps each part that can be used,
// fills the rest from the defaults and says in words what it reset.
TEST (SavedModes, EachModeControlAndOptionComesBackOnItsOwn)
{
    const auto good = editedModesValue();
    // The UTF-8 bytes of the en dash that the messages put between the ends of a range.
    const auto dash = juce::String::fromUTF8 ("\xe2\x80\x93");

    // An empty problems list means the change is put right without telling the user, as for a
    // wrong display name.
    struct Case { const char* what; juce::String value; juce::StringArray problems; };
    // The first case swaps Note and CC by way of a placeholder X; without it the second
    // replacement would leave two trees called Note and the third would rename both. The long
    // value has 30 digits, of which the message shows 20 and an ellipsis. Mode names are matched
    // with their case, so "cc" counts as a missing CC.
    const Case cases[] {
        { "modes in another order", good.replace ("mode=\"Note\" name=\"Note\"", "mode=\"X\" name=\"X\"")
                                        .replace ("mode=\"CC\" name=\"CC\"", "mode=\"Note\" name=\"Note\"")
                                        .replace ("mode=\"X\" name=\"X\"", "mode=\"CC\" name=\"CC\""), {} },
        { "a wrong display name", good.replace ("name=\"Ableton Live\"", "name=\"Live\""), {} },
        { "channel 0 and value 128", good.replace ("chan=\"5\" value=\"60\"", "chan=\"0\" value=\"128\""),
          { "GTR mode, button 1 was reset (channel 0 is not 1" + dash + "16, value 128 is not 0" + dash + "127)" } },
        { "a control missing", good.replace ("<control id=\"8\" kind=\"button\" chan=\"16\" value=\"127\"/>", ""),
          { "Logic mode, button 8 was reset (it was missing)" } },
        { "a long text shown short", good.replace ("value=\"60\"", "value=\"" + juce::String::repeatedString ("6", 30) + "\""),
          { "GTR mode, button 1 was reset (value " + juce::String::repeatedString ("6", 20) + juce::String::fromUTF8 ("\xe2\x80\xa6") + " is not 0" + dash + "127)" } },
        { "a mode missing", good.replace ("mode=\"CC\" name=\"CC\"", "mode=\"cc\" name=\"CC\""), { "CC mode was reset (it could not be read)" } },
        { "an unknown trigger mode", good.replace ("<modes ", "<modes trigger=\"Sometimes\" "),
          { "the trigger mode was reset (Sometimes is not Trigger, Toggle)" } },
    };

    for (const auto& c : cases)
    {
        ASSERT_NE (c.value, good) << c.what << ": the case must change the value";
        const auto restored = SavedModes::restore (c.value);
        // The whole list is compared, so a surplus message fails as much as a missing one.
        EXPECT_EQ (restored.problems, c.problems) << c.what;
        ASSERT_EQ (restored.modes.getNumChildren(), Mode::count) << c.what;

        // Whatever was damaged, the result must be complete: each mode at its own index, with its
        // proper short and display names and controls that can be used.
        for (int m = 0; m < Mode::count; ++m)
        {
            EXPECT_EQ (restored.modes.getChild (m)[ModelIds::mode].toString(), shortModeName (Mode (m))) << c.what;
            EXPECT_EQ (restored.modes.getChild (m)[ModelIds::name].toString(), modeDisplayName (Mode (m))) << c.what;
            EXPECT_TRUE (MappingFile::hasUsableControls (restored.modes.getChild (m))) << c.what;
        }

        // These two cases damage GTR's button 1 itself, so its 60 is gone. In the others that edit
        // has to survive damage elsewhere.
        if (! juce::String (c.what).startsWith ("channel 0") && ! juce::String (c.what).startsWith ("a long"))
        {
            EXPECT_EQ ((int) Mapping (restored.modes.getChild (Mode::GTR)).getControlById (1)[ModelIds::value], 60) << c.what << ": GTR's edit";
        }
    }
}

// readEntries gives either the full set of entries or nothing. The test first reads a good file,
// then overwrites the same path with one bad content after another.
TEST (SettingsFileTest, EntriesAreReadOnlyFromWholeBinaryFiles)
{
    TempSettingsFolder folder;
    const auto file = folder.folder.getChildFile ("test.conf");

    writeSettings (file, [] { juce::StringPairArray e; e.set ("modes", "<modes/>"); e.set ("lastFolder", "/tmp"); return e; }());
    const auto entries = SettingsStore::readEntries (file);
    ASSERT_TRUE (entries.has_value());
    EXPECT_EQ (entries->size(), 2);
    EXPECT_EQ ((*entries)["modes"], "<modes/>");

    juce::MemoryBlock whole;
    ASSERT_TRUE (file.loadFileAsData (whole));

    // One well-formed entry: the count 1, the key with its terminating zero, then a value 10 bytes
    // longer than the file limit. A run of one repeated letter zips down to very little, so the
    // size on disk does not give it away; the limit has to be applied while unpacking.
    juce::MemoryOutputStream zeros;
    zeros.writeInt (1);
    zeros.writeString ("modes");
    zeros.writeRepeatedByte ('x', (size_t) SettingsStore::maxFileSize + 10);
    zeros.writeByte (0);

    const auto text = [] (const char* t) { return juce::MemoryBlock (t, strlen (t)); };

    // The lengths of the byte cases are given by hand because the literals contain zeros, where
    // strlen would stop. For the key without its value, 9 is 4 bytes of count plus the 5 letters
    // of "modes", with no terminator after them.
    struct Case { const char* what; juce::MemoryBlock bytes; };
    const Case cases[] {
        { "garbage", text ("garbage that is no settings file") },
        { "XML that loops JUCE's parser", text ("<?xml version=\"1.0\"?><PROPERTIES><?x?>b</PROPERTIES>") },
        { "half the file", juce::MemoryBlock (whole.getData(), whole.getSize() / 2) },
        { "a key without its value", compressedEntries (juce::MemoryBlock ("\x01\x00\x00\x00modes", 9)) },
        { "fewer entries than counted", compressedEntries (juce::MemoryBlock ("\x02\x00\x00\x00modes\x00v\x00", 12)) },
        { "an empty key", compressedEntries (juce::MemoryBlock ("\x01\x00\x00\x00\x00value\x00", 11)) },
        { "a value that is not UTF-8", compressedEntries (juce::MemoryBlock ("\x01\x00\x00\x00modes\x00\xff\x00", 12)) },
        { "an overlong UTF-8 form", compressedEntries (juce::MemoryBlock ("\x01\x00\x00\x00modes\x00\xc1\x92\x00", 13)) },
        { "more than the limit once unpacked", compressedEntries (zeros.getMemoryBlock()) },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        EXPECT_FALSE (SettingsStore::readEntries (file).has_value()) << c.what;
    }

    // A path that is missing or is a folder gives the same empty result as a damaged file, so
    // callers have one failure to handle.
    EXPECT_FALSE (SettingsStore::readEntries (folder.folder.getChildFile ("missing.conf")).has_value());
    EXPECT_FALSE (SettingsStore::readEntries (folder.folder).has_value()) << "a folder";
}

TEST (SettingsRestoreTest, EditsOfTheLastRunComeBackInEveryModeWithTheModeAndOptions)
{
    TempSettingsFolder folder;
    const auto documents = folder.folder.getChildFile ("mappings");
    documents.createDirectory();
    writeSettings (folder.settingsFile(), [&] { juce::StringPairArray e; e.set ("modes", editedModesValue());
                                                 e.set ("lastFolder", documents.getFullPathName()); return e; }());

    auto& veltro = *Veltro::getInstance();
    auto& session = veltro.getSession();
    // The file already holds 60 for this button. The default 23 shows that creating the instance
    // reads nothing until restoreSettings is called.
    EXPECT_EQ ((int) session.getCurrentMapping().getControlById (1)[ModelIds::value], 23) << "nothing read before asked";

    const auto report = veltro.restoreSettings();
    ASSERT_TRUE (report.restored);
    EXPECT_EQ (report.describe(), "") << "nothing to tell";
    // The copy is kept only when something could not be read, so a clean restore must not leave
    // one.
    EXPECT_FALSE (folder.settingsFile().getSiblingFile ("VLarno.conf.damaged").exists());
    EXPECT_EQ (session.getCurrentMode(), Mode (Mode::Logic)) << "the mode of the last run";
    EXPECT_EQ (session.getModes().getNumChildren(), Mode::count);
    EXPECT_EQ (veltro.getLastFolder(), documents);

    // The value was written before the filled mark: an edited tree counts as used and shows
    // its edit over its own numbers; a tree as fresh as a new one takes its template first.
    EXPECT_EQ (session.getValue (8), 127);
    EXPECT_EQ (session.getChannel (8), 16);
    session.chooseMode (Mode::GTR);
    EXPECT_EQ (session.getValue (1), 60);
    EXPECT_EQ (session.getChannel (1), 5);
    session.chooseMode (Mode::Live);
    // Live was not edited in the saved value, so choosing it fills in its template, which has 40
    // for button 1.
    EXPECT_EQ (session.getValue (1), 40);

    // Options, mode and every tree go back at exit and return at the next start.
    session.setTriggerMode (MappingSession::TriggerMode::toggle);
    session.setDeviceStatus (MappingSession::DeviceStatus::slave);
    session.setValue (5, 5);
    // Both are taken before deleteInstance, since the session belongs to the instance and the
    // reference to it is dead afterwards.
    const auto saved = session.createSavedState();
    const auto message = session.getMessage();
    Veltro::deleteInstance();

    const auto settings = readBack (folder.settingsFile());
    const auto stored = SavedModes::read (settings->getValue ("modes"));
    ASSERT_TRUE (stored.isValid());
    EXPECT_TRUE (stored.isEquivalentTo (saved));
    EXPECT_EQ (stored["trigger"].toString(), "Toggle");
    EXPECT_EQ (stored["status"].toString(), "Slave");
    // The modes that count as used: GTR and Logic through their saved edits, Live because it was
    // chosen in this run. The other four are still as fresh as new ones.
    EXPECT_EQ (stored["filled"].toString(), "GTR Live Logic");
    EXPECT_EQ (settings->getValue ("lastFolder"), documents.getFullPathName());

    // A bare session without Veltro or a file: the stored tree alone must be enough to build the
    // same message for the controller.
    MappingSession next;
    next.restoreSavedState (stored);
    EXPECT_EQ (next.getMessage(), message);
}

TEST (SettingsRestoreTest, AHostileFileGivesTheDefaultsIsKeptAsACopyAndIsReplacedAtExit)
{
    TempSettingsFolder folder;
    folder.settingsFile().getParentDirectory().createDirectory();
    // JUCE's own properties loader would try this as XML and loop for ever.
    const juce::String hostile ("<?xml version=\"1.0\"?><PROPERTIES><?x?>b</PROPERTIES>");
    ASSERT_TRUE (folder.settingsFile().replaceWithText (hostile));

    auto& veltro = *Veltro::getInstance();
    const auto report = veltro.restoreSettings();
    EXPECT_FALSE (report.restored);
    EXPECT_EQ ((int) veltro.getSession().getCurrentMapping().getControlById (1)[ModelIds::value], 23);
    EXPECT_EQ (veltro.getLastFolder(), juce::File());

    // The copy lies beside the settings file and takes its full name plus ".damaged".
    const auto copy = folder.settingsFile().getSiblingFile ("VLarno.conf.damaged");
    EXPECT_EQ (report.describe(), "Some saved settings could not be read: the settings file is damaged; every mode was reset. "
                                  "The file as it was is kept as " + copy.getFullPathName() + ".");
    EXPECT_EQ (copy.loadFileAsString(), hostile);

    Veltro::deleteInstance();
    const auto entries = SettingsStore::readEntries (folder.settingsFile());
    ASSERT_TRUE (entries.has_value());
    // The exit writes a new file from the session, so nothing of the unreadable content, and no
    // last folder, is carried over.
    EXPECT_EQ (entries->getAllKeys(), juce::StringArray ("modes"));
    EXPECT_EQ (copy.loadFileAsString(), hostile) << "the copy outlives the write";
}

TEST (SettingsRestoreTest, AControlThatFailsTheChecksTakesItsTemplateAndTheRestComesBack)
{
    TempSettingsFolder folder;
    writeSettings (folder.settingsFile(), [] { juce::StringPairArray e;
                                               // 300 replaces Logic's 127, which is above the
                                               // limit, while the channel 16 beside it stays valid.
                                               e.set ("modes", editedModesValue().replace ("value=\"127\"", "value=\"300\""));
                                               e.set ("lastFolder", "relative/folder"); return e; }());

    auto& veltro = *Veltro::getInstance();
    const auto report = veltro.restoreSettings();
    EXPECT_TRUE (report.restored);
    EXPECT_EQ (report.problems, juce::StringArray (juce::String::fromUTF8 ("Logic mode, button 8 was reset (value 300 is not 0\xe2\x80\x93" "127)")));

    const auto modes = veltro.getSession().getModes();
    EXPECT_EQ ((int) Mapping (modes.getChild (Mode::GTR)).getControlById (1)[ModelIds::value], 60) << "GTR's edit stays";
    EXPECT_EQ ((int) Mapping (modes.getChild (Mode::Logic)).getControlById (8)[ModelIds::value], 94) << "Logic's template value";
    // The control is reset as a whole: its channel goes back from a valid 16 to the template's 1,
    // because only the value was wrong but both come from the template.
    EXPECT_EQ ((int) Mapping (modes.getChild (Mode::Logic)).getControlById (8)[ModelIds::chan], 1);
    EXPECT_EQ (veltro.getSession().getCurrentMode(), Mode (Mode::Logic));
    EXPECT_EQ (veltro.getLastFolder(), juce::File()) << "only an absolute path is taken";
    // The final full stop ends the sentence and is not part of the file name.
    EXPECT_TRUE (report.describe().endsWith ("The file as it was is kept as "
                                             + folder.settingsFile().getFullPathName() + ".damaged.")) << report.describe();
}

//==============================================================================
// The store on files of the test's own: a common and a per-user file, as on Windows, so that
// the choice between them runs on every platform.
namespace
{
    // A temporary root with one folder for each place, removed with everything in it at the end of
    // the test. Declare it before a ScopedOrdinaryUser, so that the clean-up runs after the test
    // has its own rights back.
    struct StoreFolders
    {
        StoreFolders()
        {
            root.createDirectory();
            places.common.getParentDirectory().createDirectory();
            places.user.getParentDirectory().createDirectory();
        }

        ~StoreFolders()
        {
            // Tests take write and read rights away in here. They are given back first, as a
            // read-only folder can keep its content from being deleted.
            root.setReadOnly (false, true);
            chmod (places.common.getFullPathName().toRawUTF8(), 0644);
            root.deleteRecursively();
        }

        void write (const juce::File& file, const juce::String& modes)
        {
            writeSettings (file, [&] { juce::StringPairArray e; e.set ("modes", modes); return e; }());
        }

        static juce::String modesIn (const juce::File& file)
        {
            const auto entries = SettingsStore::readEntries (file);
            // The marker keeps two results apart: a file that cannot be read, and a readable one
            // without a "modes" entry, which gives an empty string.
            return entries.has_value() ? (*entries)["modes"] : juce::String ("(unreadable)");
        }

        /** An ordinary user may write the per-user folders (the test runs as root). */
        void openUserFolders() const
        {
            // Goes from VLarno over OrvexAudio up to user and stops below root. The loop ends
            // because the user place lies under root.
            for (auto f = places.user.getParentDirectory(); f != root; f = f.getParentDirectory())
                chmod (f.getFullPathName().toRawUTF8(), 0777);
        }

        /** Everything in the folders, so that a left temporary file shows. */
        juce::StringArray contents() const
        {
            juce::StringArray names;

            for (const auto& f : root.findChildFiles (juce::File::findFilesAndDirectories, true))
                names.add (f.getRelativePathFrom (root));

            // The search returns files in no fixed order; sorting lets two snapshots be compared
            // directly.
            names.sort (false);
            return names;
        }

        // The order of these members matters: places is built from root, so root has to be
        // declared first. Both are ready before the constructor's body creates the folders.
        const juce::File root = juce::File::createTempFile ("zelmo-store");
        const SettingsStore::Places places { root.getChildFile ("common/OrvexAudio/VLarno/VLarno.conf"),
                                             root.getChildFile ("user/OrvexAudio/VLarno/VLarno.conf") };
    };
}

TEST (SettingsStore, TheWritabilityCheckNeverTouchesTheRealFile)
{
    StoreFolders folders;
    folders.write (folders.places.common, "<modes current=\"Live\"/>");
    const auto before = folders.contents();
    const auto longAgo = juce::Time (2001, 0, 1, 12, 0);
    // An old time stamp exposes even a rewrite with the same content, which would move it to the
    // present.
    ASSERT_TRUE (folders.places.common.setLastModificationTime (longAgo));

    {
        SettingsStore store (folders.places);
        EXPECT_EQ (store.getChosenFile(), folders.places.common);
        ASSERT_NE (store.getCommonSettings(), nullptr);
        EXPECT_EQ (store.readStoredValue ("modes"), "<modes current=\"Live\"/>");
        // Compared while the store is still alive, so a test file that is removed only at the end
        // would show up here.
        EXPECT_EQ (folders.contents(), before) << "the throw-away file stays behind";
    }

    // Nothing set, nothing written: the file is the one that was there.
    EXPECT_EQ (folders.places.common.getLastModificationTime(), longAgo);
    EXPECT_FALSE (folders.places.user.exists());

    if (! ScopedFullDisk::available)
        return;   // Windows: no way to fill the disk for this process alone

    // The check, and then the exit's write, on a disk that takes no more than 16 bytes per file.
    {
        // Declared before the store and so destroyed after it: the store writes in its destructor,
        // and the limit must still hold at that moment.
        const ScopedFullDisk fullDisk (16);
        SettingsStore store (folders.places);
        store.getCommonSettings()->setValue ("modes", "<modes current=\"CC\"/>");
    }

    EXPECT_EQ (StoreFolders::modesIn (folders.places.common), "<modes current=\"Live\"/>") << "a short file replaced the good one";
    // The snapshot has no per-user file, so this also shows that the failed write neither made one
    // there nor left a temporary file.
    EXPECT_EQ (folders.contents(), before);
}

TEST (SettingsStore, ReadsComeFromTheFileTheWritesGoTo)
{
    StoreFolders folders;
    folders.write (folders.places.common, "<modes current=\"Live\"/>");    // another user's, long ago
    folders.write (folders.places.user, "<modes current=\"Logic\"/>");     // this user's last run

    // The per-user folder is this user's; the common one only others can write.
    folders.openUserFolders();
    // Only the folder becomes read-only, not the file in it. That is enough to rule out the common
    // place for an ordinary user.
    ASSERT_TRUE (folders.places.common.getParentDirectory().setReadOnly (true));

    {
        // An administrator's process passes over file rights, so the read-only folder would not
        // stop it. This gives up those rights for the scope, and being declared before the store
        // it also covers the store's write at the end.
        const ScopedOrdinaryUser user;

        if (hasAdministratorRights() && ! user.active)
            GTEST_SKIP() << "cannot take an ordinary user's file rights here (Wine runs as an administrator)";

        SettingsStore store (folders.places);
        EXPECT_EQ (store.getChosenFile(), folders.places.user);
        EXPECT_EQ (store.readStoredValue ("modes"), "<modes current=\"Logic\"/>") << "this user's edits come back";
        // Despite the name, the settings returned here belong to the chosen file, which in this
        // run is the per-user one, as the checks below show.
        store.getCommonSettings()->setValue ("modes", "<modes current=\"CC\"/>");
    }

    EXPECT_EQ (StoreFolders::modesIn (folders.places.user), "<modes current=\"CC\"/>");
    EXPECT_EQ (StoreFolders::modesIn (folders.places.common), "<modes current=\"Live\"/>");

    // The next run of the same user reads what this one wrote.
    const ScopedOrdinaryUser user;
    SettingsStore next (folders.places);
    EXPECT_EQ (next.readStoredValue ("modes"), "<modes current=\"CC\"/>");
}

TEST (SettingsStore, AUserWithoutAFileOfTheirOwnStartsFromTheCommonOne)
{
    StoreFolders folders;
    folders.write (folders.places.common, "<modes current=\"Live\"/>");
    ASSERT_TRUE (folders.places.common.getParentDirectory().setReadOnly (true));
    // Done while the test still has its own rights, since an ordinary user could not change
    // folders owned by somebody else.
    folders.openUserFolders();

    const ScopedOrdinaryUser user;

    if (hasAdministratorRights() && ! user.active)
        GTEST_SKIP() << "cannot take an ordinary user's file rights here (Wine runs as an administrator)";

    SettingsStore store (folders.places);
    EXPECT_EQ (store.getChosenFile(), folders.places.user);
    // The one case where reading and writing part: writes will go to the per-user file, but as
    // that does not exist yet, the first values come from the common one.
    EXPECT_EQ (store.readStoredValue ("modes"), "<modes current=\"Live\"/>");
}

TEST (SettingsStore, AFolderNamedLikeTheSettingsFileIsNeverReplaced)
{
    StoreFolders folders;

    // Both places become folders with a file inside, so there is nowhere left to write and
    // something to lose if a place were cleared to make room.
    for (const auto& place : { folders.places.common, folders.places.user })
    {
        ASSERT_TRUE (place.createDirectory());
        ASSERT_TRUE (place.getChildFile ("take.wav").replaceWithText ("x"));
    }

    const auto before = folders.contents();

    {
        SettingsStore store (folders.places);
        // The per-user place is the last resort and is chosen even though it is blocked as well.
        // The write at the end of the scope then has to fail without changing anything.
        EXPECT_EQ (store.getChosenFile(), folders.places.user) << "the common place is refused";
        store.getCommonSettings()->setValue ("modes", "<modes current=\"CC\"/>");
    }

    EXPECT_EQ (folders.contents(), before) << "nothing replaced, nothing left behind";

    for (const auto& place : { folders.places.common, folders.places.user })
        EXPECT_EQ (place.getChildFile ("take.wav").loadFileAsString(), "x");
}

TEST (SettingsStore, AnOldFileThatCannotBeReadStaysUntilAVerifiedWriteReplacesIt)
{
    StoreFolders folders;
    folders.write (folders.places.user, "<modes current=\"Logic\"/>");
    juce::MemoryBlock before;
    ASSERT_TRUE (folders.places.user.loadFileAsData (before));

    folders.openUserFolders();
    // Takes all rights from the file itself while its folder stays open to all, so an ordinary
    // user cannot read the file but could still replace or delete it.
    chmod (folders.places.user.getFullPathName().toRawUTF8(), 0);
    // With an empty common place the store has only the per-user file to choose, which keeps the
    // fall-back out of this test.
    const SettingsStore::Places userOnly { {}, folders.places.user };

    {
        const ScopedOrdinaryUser user;

        if (hasAdministratorRights() && ! user.active)
            GTEST_SKIP() << "cannot take an ordinary user's file rights here (Wine runs as an administrator)";

        if (! ScopedFullDisk::available)
            GTEST_SKIP() << "no way to fill the disk on this platform";

        // The exit's write fails: the old file must still be there after it.
        const ScopedFullDisk fullDisk (16);
        SettingsStore store (userOnly);
        // A file that cannot be read gives an empty value, the same as having no entry, and must
        // not be taken as leave to delete it.
        EXPECT_EQ (store.readStoredValue ("modes"), "");
        store.getCommonSettings()->setValue ("modes", "<modes current=\"CC\"/>");
    }

    // The file's rights are restored so that its bytes can be compared; the content has to be the
    // old one to the last byte.
    chmod (folders.places.user.getFullPathName().toRawUTF8(), 0644);
    juce::MemoryBlock after;
    ASSERT_TRUE (folders.places.user.loadFileAsData (after));
    EXPECT_EQ (after, before) << "the old file was deleted before the new one was written";

    // Readable again and with room to write, the next exit replaces it.
    {
        SettingsStore store (userOnly);
        store.getUserSettings()->setValue ("modes", "<modes current=\"CC\"/>");
    }

    EXPECT_EQ (StoreFolders::modesIn (folders.places.user), "<modes current=\"CC\"/>");
}

TEST (Settings, TheDemosFileIsApartFromTheEditors)
{
    TempSettingsFolder folder;
    writeSettings (folder.settingsFile(), [] { juce::StringPairArray e; e.set ("modes", editedModesValue()); return e; }());
    juce::MemoryBlock editors;
    ASSERT_TRUE (folder.settingsFile().loadFileAsData (editors));

    // Kept in a variable because settingsFile() follows the file name set on the next line and
    // would then give the demo's path.
    const auto editorsFile = folder.settingsFile();
    // The name is a setting for the whole process, so it has to change before the instance is made
    // and go back only after deleteInstance has written the demo's file.
    SettingsPaths::setFileName ("VLarno-demo.conf");
    const auto demoFile = folder.settingsFile();
    EXPECT_EQ (demoFile.getFileName(), "VLarno-demo.conf");
    // Beside the editor's file, whichever folder that is (on Windows, the common one).
    EXPECT_EQ (demoFile.getParentDirectory(), editorsFile.getParentDirectory());

    auto& veltro = *Veltro::getInstance();
    EXPECT_FALSE (veltro.restoreSettings().restored) << "the demo starts from its own file, not the editor's";
    veltro.getSession().chooseMode (Mode::CC);
    Veltro::deleteInstance();
    SettingsPaths::setFileName ("VLarno.conf");

    ASSERT_NE (demoFile, folder.settingsFile());
    juce::MemoryBlock after;
    ASSERT_TRUE (folder.settingsFile().loadFileAsData (after));
    // Compared as raw bytes, so even a rewrite with equal entries but different packing would
    // count as touching the editor's file.
    EXPECT_EQ (after, editors) << "the demo wrote the editor's settings";
    EXPECT_EQ (juce::ValueTree::fromXml ((*SettingsStore::readEntries (demoFile))["modes"])[ModelIds::current].toString(), "CC");
}
