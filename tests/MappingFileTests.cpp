/*
 * Runs saves and loads of mapping files through the editing session and checks both the bytes on
 * disk and the model left behind. The fixture and the free helpers reach one session through the
 * Veltro singleton, so what a test does through the fixture's reference is what the helpers read
 * back. Input text is put together by small builders and written unchanged, so a case differs from
 * a good file only where it means to. Refusals are checked by taking a copy of the model first and
 * comparing it after each failed load. The instance is deleted after each test, so no edits pass
 * from one test to the next.
 */
#include <gtest/gtest.h>

#include <core/MappingFile.h>
#include <core/SavedModes.h>
#include <core/Veltro.h>
#include <model/ConfigMessage.h>
#include <model/ModelIds.h>

#include "support/ScopedFileSystemLimits.h"
#include "support/TempSettingsFolder.h"

#include <sys/stat.h>

using namespace zelmo;

namespace
{
    // The fixed first line of a refused load. The file and the reason follow after a line break,
    // so tests that do not care about the reason compare this with firstLine().
    const juce::String loadFailure ("Could not load mapping data");
    const juce::String writeFailure ("Failed to write mapping file");

    /** The save failure's text: the file, then the reason; on Windows any reason in its own words. */
    juce::String writeFailureFor (const juce::File& target, const juce::String& linuxReason)
    {
       #if JUCE_LINUX
        // The result is compared as a whole with the save's message, so on Linux the reason must
        // be the system's own error text, such as "Permission denied".
        return writeFailure + " " + target.getFullPathName() + ": " + linuxReason;
       #else
        juce::ignoreUnused (linuxReason);
        return writeFailure + " " + target.getFullPathName() + ": ";
       #endif
    }

    // Ends every line, the last one included, with a carriage return and line feed, so the
    // expected text closes with a line break just as a saved file does.
    juce::String crlf (std::initializer_list<const char*> lines)
    {
        juce::String text;

        for (const auto* line : lines)
            text << line << "\r\n";

        return text;
    }

    // Goes through raw data so that line ends stay as they are on disk. A file that cannot be read
    // gives an empty string, not a failure, so callers check the save's result first.
    juce::String bytesOfFile (const juce::File& f)
    {
        juce::MemoryBlock data;
        f.loadFileAsData (data);
        return data.toString();
    }

    /** A mapping file with the given root attributes and control lines. */
    juce::String mapFile (const juce::String& rootAttributes, const juce::StringArray& controls)
    {
        // The attributes are pasted in as they stand, without escaping. Callers must pass valid
        // XML for a good file, and can pass a raw '>' (legal in an attribute value) to get a file
        // that grows when it is written again.
        juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<map " + rootAttributes + ">\r\n  <controls>\r\n");

        for (const auto& c : controls)
            text << "    <control " << c << "/>\r\n";

        return text + "  </controls>\r\n</map>\r\n";
    }

    // Builds the lines for controls 1 to 8 from two lists split at blanks. Token n belongs to
    // control n + 1: with "1 2 3 4 13 14 15 16" as channels, control 5 gets channel 13. Both lists
    // need eight tokens, since a missing one would come out as an empty attribute.
    juce::StringArray controlsWith (const juce::String& chans, const juce::String& values)
    {
        const auto c = juce::StringArray::fromTokens (chans, false);
        const auto v = juce::StringArray::fromTokens (values, false);
        juce::StringArray lines;

        for (int i = 0; i < 8; ++i)
            lines.add ("id=\"" + juce::String (i + 1) + "\" kind=\"button\" chan=\"" + c[i] + "\" value=\"" + v[i] + "\"");

        return lines;
    }

    // Asks for the instance at each call instead of keeping a reference, because the fixture
    // deletes it after every test and a kept reference would then dangle.
    MappingSession& session() { return Veltro::getInstance()->getSession(); }

    /** The first line of a failure: the second names the file and the reason. */
    juce::String firstLine (const juce::Result& result)
    {
        // A result that is ok has an empty message, so comparing this with loadFailure also proves
        // that the load was refused. A message of a single line comes back whole.
        return result.getErrorMessage().upToFirstOccurrenceOf ("\n", false, false);
    }

    /** Everything a failed load must leave alone. */
    struct ModelSnapshot
    {
        // The trees are kept as XML text because a ValueTree only refers to shared data: a tree
        // held here would change along with the model, and the comparison could never fail.
        ModelSnapshot() : modes (session().getModes().toXmlString()),
                          mode (session().getCurrentMode()),
                          config (session().getMessage()) {}

        // The caller's label is added to each failure, as one snapshot is checked against many
        // cases in a loop.
        void expectUnchanged (const char* what) const
        {
            EXPECT_EQ (session().getModes().toXmlString(), modes) << what;
            EXPECT_EQ (session().getCurrentMode(), mode) << what;
            EXPECT_EQ (session().getMessage(), config) << what;
        }

        juce::String modes;
        Mode mode;
        ConfigMessage config;
    };

    // Checks the rule that a child's position is its mode's number, which lets other code fetch a
    // mode's tree by index. A load has to replace a tree in place; adding one or changing the
    // order would break this.
    void expectOneTreePerMode()
    {
        const auto modes = session().getModes();
        // Stops this helper before it asks for children that are not there. It leaves only the
        // helper: the calling test carries on.
        ASSERT_EQ (modes.getNumChildren(), Mode::count);

        for (int m = 0; m < Mode::count; ++m)
        {
            EXPECT_EQ (modes.getChild (m)[ModelIds::mode].toString(), shortModeName (Mode (m)));
            EXPECT_EQ (modes.getChild (m)[ModelIds::name].toString(), modeDisplayName (Mode (m)));
        }
    }

    // Gives each test its own settings folder, work folder and session. Members are built in the
    // order they are declared, so the settings folder is in place before the Veltro instance is
    // first asked for, and it is still there when the destructor body deletes that instance.
    struct MappingFileTest : public testing::Test
    {
        TempSettingsFolder settingsFolder;
        // Used only for its unique name: the constructor below makes a folder, not a file, under
        // it.
        juce::TemporaryFile folderName;
        juce::File folder { folderName.getFile() };
        MappingSession& veltro { Veltro::getInstance()->getSession() };   // the session Veltro holds

        MappingFileTest() { folder.createDirectory(); }
        ~MappingFileTest() override
        {
            // Comes first, while the folders still exist. The reference held in veltro must not be
            // used after this.
            Veltro::deleteInstance();
            // A test may end early, by a skip or a failed ASSERT, while the folder is still
            // read-only. Without this the folder could not be emptied and would stay behind.
            folder.setReadOnly (false, true);
            folder.deleteRecursively();
        }

        juce::File fileWith (const juce::String& text, const juce::String& name = "in.zelmo")
        {
            auto f = folder.getChildFile (name);
            // Writes UTF-8 without a byte-order mark and, through the null last argument, leaves
            // line ends alone, so the file holds exactly the given text. A second call with the
            // same name replaces the first file.
            f.replaceWithText (text, false, false, nullptr);
            return f;
        }
    };
}

TEST_F (MappingFileTest, LiveTemplateIsWrittenInTheFileLayoutByteForByte)
{
    veltro.chooseMode (Mode::Live);
    const auto target = folder.getChildFile ("live.zelmo");

    ASSERT_TRUE (veltro.saveFile (target).wasOk());

    // Values 40 to 47 on channel 1 are what a new session shows on first entering Live. The
    // trigger and status attributes come from the session's options, still at their starting
    // settings here.
    const auto expected = crlf ({
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
        "",
        "<map mode=\"Live\" name=\"Ableton Live\" trigger=\"Trigger\" status=\"Master\">",
        "  <controls>",
        "    <control id=\"1\" kind=\"button\" chan=\"1\" value=\"40\"/>",
        "    <control id=\"2\" kind=\"button\" chan=\"1\" value=\"41\"/>",
        "    <control id=\"3\" kind=\"button\" chan=\"1\" value=\"42\"/>",
        "    <control id=\"4\" kind=\"button\" chan=\"1\" value=\"43\"/>",
        "    <control id=\"5\" kind=\"button\" chan=\"1\" value=\"44\"/>",
        "    <control id=\"6\" kind=\"button\" chan=\"1\" value=\"45\"/>",
        "    <control id=\"7\" kind=\"button\" chan=\"1\" value=\"46\"/>",
        "    <control id=\"8\" kind=\"button\" chan=\"1\" value=\"47\"/>",
        "  </controls>",
        "</map>",
    });

    EXPECT_EQ (bytesOfFile (target), expected);
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1)
        << "no temporary file is left beside the target";
}

TEST_F (MappingFileTest, SaveThenLoadLeavesTheModelAsItWas)
{
    // Both numbers are the top of their range, so a slip by one when channels are turned into
    // bytes or back would show.
    veltro.setChannel (3, 16);
    veltro.setValue (3, 127);
    veltro.setTriggerMode (MappingSession::TriggerMode::toggle);

    const auto first = folder.getChildFile ("gtr.zelmo");
    ASSERT_TRUE (veltro.saveFile (first).wasOk());

    const auto before = veltro.getModes().toXmlString();
    const auto config = veltro.getMessage();

    ASSERT_TRUE (veltro.loadFile (first).wasOk());

    // Properties come back as strings holding the same numbers: the same XML.
    EXPECT_EQ (veltro.getModes().toXmlString(), before);
    // Attributes read from XML are text, so a string here shows that the tree now in use is the
    // one from the file.
    EXPECT_TRUE (veltro.getCurrentMapping().getControlById (3)[ModelIds::chan].isString());
    EXPECT_EQ (veltro.getCurrentMode(), Mode (Mode::GTR));
    EXPECT_EQ (veltro.getMessage(), config);
    expectOneTreePerMode();

    // A save from the loaded tree must give the same bytes, although its numbers are now held as
    // strings.
    const auto second = folder.getChildFile ("again.zelmo");
    ASSERT_TRUE (veltro.saveFile (second).wasOk());
    EXPECT_EQ (bytesOfFile (second), bytesOfFile (first));
}

TEST_F (MappingFileTest, LogicFileReplacesTheLogicTreeAndFillsTheChannelAndValueBytes)
{
    // The session must start in another mode, otherwise the check below that the load switches to
    // Logic would prove nothing.
    ASSERT_EQ (veltro.getCurrentMode(), Mode (Mode::GTR));
    // A copy of the message from before the load, marked with the new mode. It supplies the
    // expected value of each byte that is neither a channel nor a value.
    auto config = veltro.getMessage();
    config.stampMode (Mode::Logic);

    const auto file = fileWith (mapFile ("mode=\"Logic\" name=\"Logic\"",
                                         controlsWith ("1 2 3 4 13 14 15 16", "89 88 86 95 0 1 126 127")));

    ASSERT_TRUE (veltro.loadFile (file).wasOk());

    EXPECT_EQ (veltro.getCurrentMode(), Mode (Mode::Logic));
    EXPECT_EQ (veltro.getModes()[ModelIds::current].toString(), "Logic");
    // Comparing two ValueTrees asks whether they are the same object, not whether their contents
    // match. So the current mapping must be the very tree at Logic's place, index 2.
    EXPECT_EQ (veltro.getModes().getChild (2), veltro.getCurrentMapping().getTree());
    EXPECT_EQ (veltro.getCurrentMapping().getControlById (8)[ModelIds::value].toString(), "127");
    expectOneTreePerMode();

    // Channels are sent counting from zero: the file's channel 13 is byte 12, and 16 is 15. Values
    // are sent unchanged.
    const uint8_t channels[] { 0, 1, 2, 3, 12, 13, 14, 15 };
    const uint8_t values[] { 89, 88, 86, 95, 0, 1, 126, 127 };

    for (int i = 0; i < ConfigMessage::size; ++i)
    {
        // Bytes 6 to 13 hold the channels of controls 1 to 8 and bytes 14 to 21 their values. Byte
        // 10 is channels[4] = 12, for control 5 on channel 13; byte 20 is values[6] = 126, for
        // control 7.
        const auto expected = i >= 6 && i < 14    ? channels[i - 6]
                            : i >= 14 && i < 22   ? values[i - 14]
                                                  : config[i];
        EXPECT_EQ (veltro.getMessage()[i], expected) << "byte " << i;
    }
}

TEST_F (MappingFileTest, FileWithoutControlsGivesChannelOneAndValueZero)
{
    // Chosen before the load so that the file replaces a tree already in use, and the zeros below
    // have to come from the load.
    veltro.chooseMode (Mode::Samplitude);
    const auto file = fileWith ("<?xml version=\"1.0\"?>\n<map mode=\"Samplitude\" name=\"Samplitude/Cubase\"/>\n");

    ASSERT_TRUE (veltro.loadFile (file).wasOk());

    EXPECT_EQ (veltro.getCurrentMode(), Mode (Mode::Samplitude));

    // A channel byte of 0 stands for channel 1, so 0 is the right answer for the channel bytes as
    // well as for the value bytes.
    for (int i = 6; i < 22; ++i)
        EXPECT_EQ (veltro.getMessage()[i], 0) << "byte " << i;
}

TEST_F (MappingFileTest, ForeignAttributesAndElementsSurviveALaterSave)
{
    // Laid out just as the program writes its files, because the same text serves as the expected
    // output below. Control 12 has a channel and a value far out of range: only controls 1 to 8
    // are checked, so it must load and be written back untouched.
    const auto text = crlf ({
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
        "",
        "<map mode=\"CC\" name=\"CC\" author=\"R&amp;D &lt;lab&gt;\">",
        "  <controls layout=\"grid\">",
        "    <control id=\"1\" kind=\"button\" chan=\"2\" value=\"7\" type=\"cc\"/>",
        "    <control id=\"2\" kind=\"button\" chan=\"3\" value=\"8\" colour=\"red\"/>",
        "    <control id=\"12\" kind=\"knob\" chan=\"99\" value=\"300\"/>",
        "  </controls>",
        "  <notes>",
        "    <note text=\"&#233;t&#233;\"/>",
        "  </notes>",
        "</map>",
    });

    ASSERT_TRUE (veltro.loadFile (fileWith (text)).wasOk());
    EXPECT_EQ (veltro.getCurrentMode(), Mode (Mode::CC));

    const auto saved = folder.getChildFile ("out.zelmo");
    ASSERT_TRUE (veltro.saveFile (saved).wasOk());

    // Kept as they were; the options follow them, on a continuation line past 60 characters.
    EXPECT_EQ (bytesOfFile (saved), text.replace ("<map mode=\"CC\" name=\"CC\" author=\"R&amp;D &lt;lab&gt;\">",
                                                  "<map mode=\"CC\" name=\"CC\" author=\"R&amp;D &lt;lab&gt;\" trigger=\"Trigger\"\r\n"
                                                  "     status=\"Master\">"));
}

TEST_F (MappingFileTest, LoadedTreeTakesTheExactNamesOfItsMode)
{
    // The mode word is matched after trimming, but with its exact case: " Live " is Live, while
    // "live", an unknown word or no mode at all gives GTR.
    struct Case { const char* rootAttributes; Mode expected; };
    const Case cases[] {
        { "mode=\" Live \" name=\"Ableton Live\"",   Mode::Live },
        { "mode=\"live\" name=\"Ableton Live\"",     Mode::GTR },
        { "mode=\"Cubase\" name=\"x\" extra=\"1\"",  Mode::GTR },
        { "name=\"no mode at all\"",                 Mode::GTR },
        { "mode=\"Program\" name=\"Programs\"",      Mode::Program },
        { "mode=\"GTR\" name=\"GTR\"",               Mode::GTR },
    };

    int n = 0;

    for (const auto& c : cases)
    {
        // Channel 5 and value 9 throughout mark the tree as coming from the file, so the check on
        // the first control below can tell it from a mode's own starting values.
        const auto file = fileWith (mapFile (c.rootAttributes, controlsWith ("5 5 5 5 5 5 5 5", "9 9 9 9 9 9 9 9")),
                                    "case" + juce::String (n++) + ".zelmo");
        ASSERT_TRUE (veltro.loadFile (file).wasOk()) << c.rootAttributes;

        EXPECT_EQ (veltro.getCurrentMode(), c.expected) << c.rootAttributes;
        expectOneTreePerMode();

        const auto current = veltro.getCurrentMapping().getTree();
        // The tree must sit at its mode's index whichever spelling the file used, and also when
        // the mode was a fallback.
        EXPECT_EQ (veltro.getModes().indexOf (current), c.expected.toInt()) << c.rootAttributes;
        EXPECT_EQ (current.getChildWithName (ModelIds::controls).getChild (0)[ModelIds::chan].toString(), "5");

        const auto saved = folder.getChildFile ("saved.zelmo");
        ASSERT_TRUE (veltro.saveFile (saved).wasOk()) << c.rootAttributes;

        const auto xml = juce::parseXML (saved);
        // Stops here if the saved file does not parse, since the lines below use the pointer.
        ASSERT_NE (xml, nullptr);
        // Mode and name must come first and in this order, even for the case whose file had a name
        // but no mode, where the mode is added later than the name.
        EXPECT_EQ (xml->getAttributeName (0), "mode");
        EXPECT_EQ (xml->getAttributeName (1), "name");
        EXPECT_EQ (xml->getStringAttribute ("mode"), shortModeName (c.expected));
        EXPECT_EQ (xml->getStringAttribute ("name"), modeDisplayName (c.expected));

        if (juce::String (c.rootAttributes).contains ("extra"))
        {
            EXPECT_EQ (xml->getStringAttribute ("extra"), "1");
        }
    }
}

TEST_F (MappingFileTest, RefusedFilesChangeNothing)
{
    // A state that differs from the start-up one, so a partial change would show.
    veltro.chooseMode (Mode::Samplitude);
    veltro.setTriggerMode (MappingSession::TriggerMode::toggle);
    veltro.setDeviceStatus (MappingSession::DeviceStatus::slave);
    // Taken after the changes above and before the first load. It is never renewed, so a change
    // made by one case would also show in those after it.
    const ModelSnapshot snapshot;

    const auto good = controlsWith ("1 2 3 4 5 6 7 8", "1 2 3 4 5 6 7 8");
    // Spoils control 1 only and leaves the other seven valid, so a refusal can only be due to the
    // given channel or value.
    const auto withControl1 = [&] (const juce::String& chan, const juce::String& value)
    {
        auto lines = good;
        lines.set (0, "id=\"1\" kind=\"button\" chan=\"" + chan + "\" value=\"" + value + "\"");
        return mapFile ("mode=\"Logic\" name=\"Logic\"", lines);
    };

    // A valid mapping apart from its padding: the pad alone is as long as the limit, so the file
    // as a whole is over it.
    juce::String oversized = mapFile ("mode=\"Logic\" name=\"Logic\" pad=\"" + juce::String::repeatedString ("x", (int) MappingFile::maxFileSize) + "\"", good);

    juce::MemoryBlock garbage;
    // The fixed seed gives the same 4096 bytes on each run, so a failure can be repeated.
    juce::Random random (42);

    for (int i = 0; i < 4096; ++i)
    {
        const auto byte = (uint8_t) random.nextInt (256);
        garbage.append (&byte, 1);
    }

    struct Case { const char* what; juce::String text; };
    // Several numbers would pass a careless reading. Taking only the leading digits turns "60x"
    // into 60 and "1.5" into 1, both in range. Channel 257 less one is 256, which cut down to a
    // byte is 0, the same as channel 1. So the whole text must be a number, and its range must be
    // checked before it is narrowed.
    const Case cases[] {
        { "not XML",                 "mode=Logic chan=1\r\n" },
        { "empty",                   "" },
        { "a byte-order mark alone", juce::String::fromUTF8 ("\xef\xbb\xbf") },   // read past the end (ASan)
        { "unclosed root",           "<map mode=\"Logic\"><controls>" },
        { "unfinished start tag",    "<map mode=\"Logic\"" },
        { "unfinished empty tag",    "<map mode=\"Logic\"/" },
        { "unterminated attribute",  "<map mode=\"Logic/>" },
        { "cut inside controls",     "<map mode=\"Logic\"><controls><control id=\"1\" chan=\"2\"/></controls" },
        { "channel 0",               withControl1 ("0", "1") },
        { "channel 17",              withControl1 ("17", "1") },
        { "value 128",               withControl1 ("1", "128") },
        { "value -1",                withControl1 ("1", "-1") },
        { "channel not a number",    withControl1 ("one", "1") },
        { "value not a number",      withControl1 ("1", "60x") },
        { "channel empty",           withControl1 ("", "1") },
        { "channel 256 wraps to 0",  withControl1 ("257", "1") },
        { "value fraction",          withControl1 ("1", "1.5") },
        { "file over 1 MiB",         oversized },
        { "self-referring entity",   "<?xml version=\"1.0\"?>\n<!DOCTYPE map [<!ENTITY a \"x&a;\">]>\n<map mode=\"&a;\"/>\n" },
        { "external document type",  "<?xml version=\"1.0\"?>\n<!-- x -->\n<!DOCTYPE map SYSTEM \"/etc/hostname\">\n<map mode=\"Logic\"/>\n" },
    };

    int n = 0;

    for (const auto& c : cases)
    {
        const auto file = fileWith (c.text, "bad" + juce::String (n++) + ".zelmo");
        EXPECT_EQ (firstLine (veltro.loadFile (file)), loadFailure) << c.what;
        snapshot.expectUnchanged (c.what);
    }

    const auto binary = folder.getChildFile ("garbage.zelmo");
    // Written as data, because random bytes would not survive being turned into text.
    binary.replaceWithData (garbage.getData(), garbage.getSize());
    EXPECT_EQ (firstLine (veltro.loadFile (binary)), loadFailure);
    snapshot.expectUnchanged ("binary garbage");

    EXPECT_EQ (firstLine (veltro.loadFile (folder.getChildFile ("missing.zelmo"))), loadFailure);
    EXPECT_EQ (firstLine (veltro.loadFile (folder)), loadFailure);
    snapshot.expectUnchanged ("missing file, folder");

    // The mended checks concern what reaches the controller: other controls stay as they are.
    auto lines = good;
    // Control 9 is not among the eight that fill the message, so its numbers are accepted. This
    // load does change the model, so it has to follow the last snapshot check.
    lines.add ("id=\"9\" kind=\"knob\" chan=\"400\" value=\"-5\"");
    EXPECT_TRUE (veltro.loadFile (fileWith (mapFile ("mode=\"Logic\" name=\"Logic\"", lines), "extra.zelmo")).wasOk());
}

// One size rule: a mapping that loads is one the program can save, keep in the settings and load
// again. 300,000 '>' take 300 KB in the file but 1.2 MB once written ("&gt;" each).
TEST_F (MappingFileTest, AMappingThatWouldGrowPastTheLimitsOnceWrittenIsRefused)
{
    const auto good = controlsWith ("1 2 3 4 5 6 7 8", "1 2 3 4 5 6 7 8");
    const auto growing = fileWith (mapFile ("mode=\"Logic\" name=\"Logic\" note=\"" + juce::String::repeatedString (">", 300000) + "\"", good),
                                   "growing.zelmo");
    // The file itself is within the limit, so the refusal below can only come from the size the
    // mapping would have once written.
    ASSERT_LT (growing.getSize(), MappingFile::maxFileSize);
    const ModelSnapshot snapshot;

    const auto refused = veltro.loadFile (growing);
    EXPECT_EQ (refused.getErrorMessage(), loadFailure + "\n" + growing.getFullPathName() + ": The mapping would take more than 1 MiB once saved.");
    snapshot.expectUnchanged ("a mapping that would grow");

    // Just within the limits: it loads, saves, goes into the settings and reads back from both.
    const auto fitting = fileWith (mapFile ("mode=\"Logic\" name=\"Logic\" note=\"" + juce::String::repeatedString (">", 200000) + "\"", good),
                                   "fitting.zelmo");
    ASSERT_TRUE (veltro.loadFile (fitting).wasOk());
    const auto saved = folder.getChildFile ("saved.zelmo");
    ASSERT_TRUE (veltro.saveFile (saved).wasOk());
    EXPECT_TRUE (MappingFile::read (saved).isValid());
    // Passes through the same one-line text that the settings hold, so the limit there is tested
    // as well as the one for files.
    const auto kept = SavedModes::restore (veltro.createSavedState().toXmlString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
    EXPECT_TRUE (kept.problems.isEmpty()) << kept.problems.joinIntoString ("; ");
    // Counts characters after reading: each "&gt;" must have turned back into a single '>'.
    EXPECT_EQ (kept.modes.getChild (Mode::Logic)["note"].toString().length(), 200000);
}

TEST_F (MappingFileTest, RefusalsSayWhyInOneSentence)
{
    // Valid as it stands and all on one line, so each case below breaks one thing and the line and
    // column in its reason can be worked out by hand.
    const juce::String plain ("<map mode=\"Logic\" name=\"Logic\"><controls>"
                              "<control id=\"1\" kind=\"button\" chan=\"2\" value=\"64\"/></controls></map>");
    const auto bytes = [] (const juce::String& text) { return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()); };
    auto withZero = bytes (plain);
    // The length is passed because the text starts with a zero byte, which would otherwise end it
    // at once: one zero and the four characters of "<x/>" make 5.
    withZero.append ("\0<x/>", 5);

    struct Case { const char* what; juce::MemoryBlock data; juce::String reason; };
    // The block over the limit is also all zeros, yet the size is the expected reason, so the size
    // must be checked before the search for zero bytes. Positions count from one: in "mode=Logic"
    // the '=' is column 5, and in "<!DOCTYPE map>" the closing '>' is column 14.
    const Case cases[] {
        { "empty", {}, "The file is empty." },
        { "a zero byte after the root", withZero, "The file is not text: it holds a zero byte." },
        { "over 1 MiB", juce::MemoryBlock ((size_t) MappingFile::maxFileSize + 1, true), "The file is larger than 1 MiB." },
        { "not XML", bytes ("mode=Logic chan=1"), "Not well-formed XML: invalid token (line 1, column 5)." },
        { "a document type", bytes ("\n<!DOCTYPE map>\n" + plain), "A document type declaration is not accepted (line 2, column 14)." },
        { "channel 17", bytes (plain.replace ("chan=\"2\"", "chan=\"17\"")), "Control 1: channel \"17\" is not a whole number from 1 to 16." },
        { "value 128", bytes (plain.replace ("value=\"64\"", "value=\"128\"")), "Control 1: value \"128\" is not a whole number from 0 to 127." },
    };

    for (const auto& c : cases)
    {
        // A new tree for each case, so a tree left over from an earlier one cannot hide that a
        // refused read filled it in.
        juce::ValueTree tree;
        EXPECT_EQ (MappingFile::fromData (c.data.getData(), c.data.getSize(), tree).getErrorMessage(), c.reason) << c.what;
        EXPECT_FALSE (tree.isValid()) << c.what;
        EXPECT_FALSE (MappingFile::fromData (c.data.getData(), c.data.getSize()).isValid()) << c.what;
    }

    juce::ValueTree tree;
    EXPECT_EQ (MappingFile::read (folder.getChildFile ("missing.zelmo"), tree).getErrorMessage(), "The file does not exist.");
    EXPECT_EQ (MappingFile::read (folder, tree).getErrorMessage(), "It is a folder, not a file.");
    EXPECT_FALSE (tree.isValid());

    // UTF-16 has zero bytes of its own, and reads as before.
    juce::MemoryOutputStream utf16;
    // The byte-order mark. Shorts are written low byte first, so the file starts with FF FE, which
    // marks little-endian UTF-16.
    utf16.writeShort ((short) 0xfeff);

    // One short for each character is enough, as the text is plain ASCII.
    for (auto p = plain.getCharPointer(); ! p.isEmpty(); ++p)
        utf16.writeShort ((short) *p);

    const auto file = folder.getChildFile ("utf16.zelmo");
    ASSERT_TRUE (file.replaceWithData (utf16.getData(), utf16.getDataSize()));
    EXPECT_TRUE (MappingFile::read (file, tree).wasOk());
    EXPECT_EQ (tree["mode"].toString(), "Logic");
}

TEST_F (MappingFileTest, FailedSaveLeavesTheOldFileIntact)
{
    const auto target = folder.getChildFile ("kept.zelmo");
    ASSERT_TRUE (veltro.saveFile (target).wasOk());
    const auto old = bytesOfFile (target);

    // Makes the model differ from the saved file. Otherwise a save that got through would write
    // the same bytes, and the comparison with the old ones would miss it.
    veltro.setValue (1, 99);

    {
        // A folder the user cannot write to: the temporary file cannot even be made.
        ASSERT_TRUE (folder.setReadOnly (true));
        const ScopedOrdinaryUser user;

        // Root can write to a read-only folder, so unless its rights were dropped the saves below
        // would succeed and the test would fail for no good reason.
        if (hasAdministratorRights() && ! user.active)
            GTEST_SKIP() << "cannot drop file-system rights as root here";

        EXPECT_EQ (veltro.saveFile (target).getErrorMessage(), writeFailureFor (target, "Permission denied"));
        const auto fresh = folder.getChildFile ("new.zelmo");
        EXPECT_EQ (veltro.saveFile (fresh).getErrorMessage(), writeFailureFor (fresh, "Permission denied"));
    }

    // Must come before the next part, so that the failure there is due to the full disk and not to
    // the folder's permissions.
    ASSERT_TRUE (folder.setReadOnly (false));
    EXPECT_EQ (bytesOfFile (target), old);

    if (ScopedFullDisk::available)   // Linux only
    {
        // The disk fills up half-way through the temporary file.
        const ScopedFullDisk fullDisk (100);
        // "File too large" is the system's text for a write that goes past a file-size limit, not
        // the one for a disk without space.
        EXPECT_EQ (veltro.saveFile (target).getErrorMessage(), writeFailureFor (target, "File too large"));
    }

    EXPECT_EQ (bytesOfFile (target), old);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "no temporary file is left";

    // A target that is a folder, or inside a missing folder, fails the same way.
    EXPECT_TRUE (veltro.saveFile (folder).getErrorMessage().startsWith (writeFailure + " " + folder.getFullPathName() + ": "));
    const auto missing = folder.getChildFile ("no/such/folder.zelmo");
    EXPECT_TRUE (veltro.saveFile (missing).getErrorMessage().startsWith (writeFailure + " " + missing.getFullPathName() + ": "));
}

TEST_F (MappingFileTest, SavingOverALinkWritesThroughToItsTargetWithItsModeBits)
{
    const auto stored = folder.getChildFile ("store/live.zelmo");
    ASSERT_TRUE (stored.getParentDirectory().createDirectory());
    ASSERT_TRUE (veltro.saveFile (stored).wasOk());

    const auto link = folder.getChildFile ("desk/live.zelmo");
    ASSERT_TRUE (link.getParentDirectory().createDirectory());

    // Relative, as links made by hand often are: it is read from the link's folder.
    if (! juce::File::createSymbolicLink (link, "../store/live.zelmo", false))
        GTEST_SKIP() << "no symbolic links here";

   #if ! JUCE_WINDOWS
    // Narrower than the permissions a new file normally gets. A save that puts a new file in place
    // of the old one would lose them unless it carried them over.
    ASSERT_EQ (chmod (stored.getFullPathName().toRawUTF8(), 0600), 0);
   #endif

    veltro.setValue (1, 99);
    ASSERT_TRUE (veltro.saveFile (link).wasOk());

    EXPECT_TRUE (link.isSymbolicLink()) << "the link was replaced by a plain file";
    EXPECT_TRUE (bytesOfFile (stored).contains ("value=\"99\""));
    // Reading the link follows it, so equal bytes show that it still leads to the stored file.
    EXPECT_EQ (bytesOfFile (link), bytesOfFile (stored));
    // Each folder may hold just its one entry: no temporary file may stay beside the target or
    // beside the link.
    EXPECT_EQ (stored.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    EXPECT_EQ (link.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

   #if ! JUCE_WINDOWS
    struct stat info {};
    ASSERT_EQ (stat (stored.getFullPathName().toRawUTF8(), &info), 0);
    // The mask drops the file type, which st_mode also holds, and keeps the permission bits.
    EXPECT_EQ (info.st_mode & 07777, 0600u) << "the file lost its permissions";
   #endif

    // A link that leads nowhere is written through as well: the file appears where it points.
    const auto dangling = folder.getChildFile ("desk/new.zelmo");
    ASSERT_TRUE (juce::File::createSymbolicLink (dangling, "../store/new.zelmo", false));
    ASSERT_TRUE (veltro.saveFile (dangling).wasOk());
    EXPECT_TRUE (dangling.isSymbolicLink());
    EXPECT_TRUE (folder.getChildFile ("store/new.zelmo").existsAsFile());
}
