/*
 * Checks how a mode becomes names, a tree of eight controls and a 40-byte device message. Controls
 * are numbered from 1, and the message keeps the channel of a control at byte 5 + id and its
 * number at byte 13 + id, so control 8 uses bytes 13 and 21. Ids outside 1 to 8 get neutral
 * answers (slot -1, an invalid tree, channel 1, value 0) and leave the message as it was. Mapping
 * and message edits are tested in a fixture that gives each test its own copy of the GTR template.
 */
#include <gtest/gtest.h>

#include <model/ConfigMessage.h>
#include <model/ControlKind.h>
#include <model/Mapping.h>
#include <model/MessageType.h>
#include <model/ModelIds.h>

using namespace zelmo;

namespace
{
    std::vector<int> bytesOf (const ConfigMessage& m) { return { m.bytes.begin(), m.bytes.end() }; }

    // Builds the expected message from literal positions instead of the model's own constants, so
    // a shifted layout shows up. Eight values fill bytes 14 to 21, just before the status at 22.
    // Bytes left at zero include the channels at 6 to 13, where zero means channel 1.
    std::vector<int> message (std::vector<int> values, int status, int mode)
    {
        std::vector<int> bytes (40, 0);
        const int header[] { 0xF0, 0x1D, 0x03, 0x00, 0x4E, 0x4E };
        std::copy (std::begin (header), std::end (header), bytes.begin());
        std::copy (values.begin(), values.end(), bytes.begin() + 14);
        bytes[22] = status;
        bytes[29] = mode;
        // F0 at the front and F7 at the end are the bytes that open and close a MIDI system
        // exclusive message.
        bytes[39] = 0xF7;
        return bytes;
    }

    // In order of control id: control 1 has 23, control 3 has 20 and control 5 has 16. The
    // template and the fresh mappings are both checked against this list.
    const std::vector<int> gtrValues { 23, 24, 20, 21, 16, 17, 18, 19 };

    // Each test starts from the GTR template, as a fresh session's message is.
    struct ModelTest : ::testing::Test
    {
        // Dereferencing copies the template, so edits made by a test do not reach the shared one.
        ConfigMessage config = *configTemplates[Mode::GTR];
    };
}

TEST (ModeNames, ShortAndDisplayNamesAndParsing)
{
    struct Case { int mode; const char* shortName; const char* displayName; };
    // The last two rows lie just outside the valid range of 0 to 6 and must give empty names
    // instead of reading past a table.
    const Case cases[] {
        { 0, "GTR", "GTR" }, { 1, "Live", "Ableton Live" }, { 2, "Logic", "Logic" },
        { 3, "Samplitude", "Samplitude/Cubase" }, { 4, "Note", "Note" }, { 5, "CC", "CC" },
        { 6, "Program", "Program" }, { 7, "", "" }, { -1, "", "" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (shortModeName (Mode (c.mode)), c.shortName) << c.mode;
        EXPECT_EQ (modeDisplayName (Mode (c.mode)), c.displayName) << c.mode;

        // Out-of-range modes are left out of the round trip: their empty name parses as GTR, which
        // is 0 and not 7 or -1.
        if (c.mode >= 0 && c.mode < Mode::count)
        {
            EXPECT_EQ (parseMode (c.shortName).toInt(), c.mode);
        }
    }
}

TEST (ModeNames, ParseTrimsButKeepsCase)
{
    struct Case { const char* text; int expected; };
    // Text that is not a short name falls back to GTR, and that includes the display names:
    // "Ableton Live" does not parse as Live. A GTR result therefore does not prove that the text
    // said GTR.
    const Case cases[] {
        { " Live ", Mode::Live }, { "\tProgram\n", Mode::Program }, { "live", Mode::GTR },
        { "Ableton Live", Mode::GTR }, { "", Mode::GTR }, { "Samplitude/Cubase", Mode::GTR }, { "CC", Mode::CC },
    };

    for (const auto& c : cases)
        EXPECT_EQ (parseMode (c.text).toInt(), c.expected) << c.text;
}

TEST (ControlKinds, NamesAndIds)
{
    const char* names[] { "button", "knob", "jog-wheel", "fader", "master-fader" };

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (controlKindName ((ControlKind) i), names[i]);

    EXPECT_EQ (controlKindName (ControlKind::invalid), "");

    for (int id = 1; id <= 8; ++id)
        EXPECT_EQ (kindForControlId (id), ControlKind::button);

    for (int id : { 0, 9, -1, 100 })
        EXPECT_EQ (kindForControlId (id), ControlKind::invalid);
}

TEST (MessageTypes, Names)
{
    EXPECT_EQ (messageTypeName (MessageType::note), "note");
    EXPECT_EQ (messageTypeName (MessageType::cc), "cc");
    EXPECT_EQ (messageTypeName (MessageType::program), "program");
    EXPECT_EQ (messageTypeName (MessageType::pitch), "pitch");
    EXPECT_EQ (messageTypeName (MessageType::none), "");
}

TEST (ConfigTemplates, FourTemplatesByteForByte)
{
    EXPECT_EQ (bytesOf (*configTemplates[0]), message (gtrValues, 11, 0));
    EXPECT_EQ (bytesOf (*configTemplates[1]), message ({ 40, 41, 42, 43, 44, 45, 46, 47 }, 9, 1));
    EXPECT_EQ (bytesOf (*configTemplates[2]), message ({ 89, 88, 86, 95, 91, 92, 93, 94 }, 9, 2));
    EXPECT_EQ (bytesOf (*configTemplates[3]), message ({ 78, 89, 86, 95, 91, 92, 93, 94 }, 9, 3));

    // These entries are null pointers, so code that looks up a template by mode has to check
    // before dereferencing it.
    for (int m = 4; m < Mode::count; ++m)
        EXPECT_EQ (configTemplates[(size_t) m], nullptr) << "Note, CC and Program take the numbers they find";
}

TEST (ConfigTemplates, SlotsForControlIds)
{
    for (int id = 1; id <= 8; ++id)
        EXPECT_EQ (slotForControlId (id), id - 1);

    // Callers must test for -1 before they use the slot as an index.
    for (int id : { 0, 9, -5, 1000 })
        EXPECT_EQ (slotForControlId (id), -1);
}

// The mode sets the names but not the numbers: a new Live mapping still holds 23 for control 1,
// not Live's 40. Loading a mode's own numbers is a separate step.
TEST_F (ModelTest, FreshMappingForEveryModeHoldsGtrDefaults)
{
    for (int m = 0; m < Mode::count; ++m)
    {
        Mapping mapping { Mode (m) };
        const auto& tree = mapping.getTree();

        EXPECT_EQ (tree.getType(), ModelIds::map);
        ASSERT_EQ (tree.getNumProperties(), 2);
        // Positions are checked as well as values, so a property that is set in another order
        // fails here.
        EXPECT_EQ (tree.getPropertyName (0), ModelIds::mode);
        EXPECT_EQ (tree.getPropertyName (1), ModelIds::name);
        EXPECT_EQ (tree[ModelIds::mode].toString(), shortModeName (Mode (m)));
        EXPECT_EQ (tree[ModelIds::name].toString(), modeDisplayName (Mode (m)));
        EXPECT_EQ (mapping.getMode().toInt(), m);

        const auto controls = tree.getChildWithName (ModelIds::controls);
        ASSERT_EQ (controls.getNumChildren(), 8);

        for (int i = 0; i < 8; ++i)
        {
            const auto control = controls.getChild (i);
            EXPECT_EQ (control.getType(), ModelIds::control);
            const juce::Identifier order[] { ModelIds::id, ModelIds::kind, ModelIds::chan, ModelIds::value };

            for (int p = 0; p < 4; ++p)
                EXPECT_EQ (control.getPropertyName (p), order[p]);

            EXPECT_EQ ((int) control[ModelIds::id], i + 1);
            EXPECT_EQ (control[ModelIds::kind].toString(), "button");
            EXPECT_EQ ((int) control[ModelIds::chan], 1);
            EXPECT_EQ ((int) control[ModelIds::value], gtrValues[(size_t) i]);
        }

    }
}

TEST_F (ModelTest, MappingLookups)
{
    Mapping mapping { Mode (Mode::Logic) };

    EXPECT_EQ (mapping.getNumControls(), 8);
    // getControl takes an index from 0 and getControlById an id from 1, so index 7 holds id 8. Id
    // 3 gives 20 even in Logic because a fresh mapping has the GTR numbers.
    EXPECT_EQ ((int) mapping.getControl (7)[ModelIds::id], 8);
    EXPECT_FALSE (mapping.getControl (8).isValid());
    EXPECT_FALSE (mapping.getControl (-1).isValid());
    EXPECT_EQ ((int) mapping.getControlById (3)[ModelIds::value], 20);
    EXPECT_FALSE (mapping.getControlById (9).isValid());
    EXPECT_FALSE (mapping.getControlById (0).isValid());

    // Copies share the node.
    Mapping copy = mapping;
    // The lookup returns a ValueTree by value, but that is a handle to shared data, so setting a
    // property on the temporary changes the mapping itself.
    copy.getControlById (2).setProperty (ModelIds::chan, 7, nullptr);
    EXPECT_EQ ((int) mapping.getControlById (2)[ModelIds::chan], 7);

    // A tree without "controls" (as a loaded file may be) has no controls at all.
    Mapping bare { juce::ValueTree (ModelIds::map) };
    EXPECT_FALSE (bare.getControl (0).isValid());
    EXPECT_FALSE (bare.getControlById (1).isValid());
    // With no mode property the mapping reads as GTR, the same fallback as for empty text.
    EXPECT_EQ (bare.getMode().toInt(), Mode::GTR);
}

TEST_F (ModelTest, LoadedTextIdsAreReadAsNumbers)
{
    juce::ValueTree tree (ModelIds::map);
    auto controls = tree.getOrCreateChildWithName (ModelIds::controls, nullptr);
    juce::ValueTree control (ModelIds::control);
    // The id is text here, as attributes read from XML are, and must still match the number 3.
    control.setProperty (ModelIds::id, "3", nullptr);
    controls.appendChild (control, nullptr);

    // ValueTree equality asks whether both handles refer to the same node, so an equal-looking
    // copy would not pass.
    EXPECT_EQ (Mapping (tree).getControlById (3), control);
}

TEST_F (ModelTest, ApplyModeDefaultsGivesForeignIdsChannelOneAndNeverTouchesTheHeader)
{
    juce::ValueTree tree (ModelIds::map);
    auto controls = tree.getOrCreateChildWithName (ModelIds::controls, nullptr);

    // Id 1 is a real control and the other three are foreign: "x" reads as the number 0, and 0 and
    // 9 lie just outside the range. Channel 12 and value 99 are no defaults, so a control that was
    // skipped would keep them and be noticed.
    for (const auto& id : { juce::var (1), juce::var (9), juce::var ("x"), juce::var (0) })
    {
        juce::ValueTree control (ModelIds::control);
        control.setProperty (ModelIds::id, id, nullptr);
        control.setProperty (ModelIds::chan, 12, nullptr);
        control.setProperty (ModelIds::value, 99, nullptr);
        controls.appendChild (control, nullptr);
    }

    Mapping (tree).applyModeDefaults();

    // The tree names no mode, so the GTR numbers apply and control 1 gets 23.
    EXPECT_EQ ((int) controls.getChild (0)[ModelIds::value], 23);

    for (int i = 1; i < 4; ++i)
    {
        // Channel 1 and value 0 are also what the message answers for an id out of range.
        EXPECT_EQ ((int) controls.getChild (i)[ModelIds::chan], 1);
        EXPECT_EQ ((int) controls.getChild (i)[ModelIds::value], 0);
    }
}

TEST_F (ModelTest, StampModeUsesTheTemplateStatusForWorkstationModes)
{
    // A status that neither mode uses, so that the 9 below can only come from stamping.
    config[22] = 12;
    config.stampMode (Mode::Samplitude);
    EXPECT_EQ (config[22], 9);
    EXPECT_EQ (config[29], 3);

    config.stampMode (Mode::GTR);
    EXPECT_EQ (config[22], 11);
    EXPECT_EQ (config[29], 0);
}

TEST_F (ModelTest, ChannelsValuesAndOptionsInTheirBytes)
{
    // Channels count from 1 but are stored from 0: channel 16 of control 8 becomes 15 at byte 5 +
    // 8 = 13.
    config.setChannel (8, 16);
    EXPECT_EQ (config[13], 15);
    EXPECT_EQ (config.getChannel (8), 16);

    config.setValue (1, 127);
    EXPECT_EQ (config[14], 127);
    EXPECT_EQ (config.getValue (1), 127);

    // Only the low four bits of a channel byte are read back.
    config[6] = 0x23;
    // The low half of 0x23 is 3, which stands for channel 4.
    EXPECT_EQ (config.getChannel (1), 4);

    struct Option { int item; int trigger; int status; };
    const Option options[] { { 1, 0, 0 }, { 2, 85, 1 } };

    for (const auto& o : options)
    {
        config.setTriggerMode (o.item);
        config.setDeviceStatus (o.item);
        EXPECT_EQ (config[23], o.trigger);
        EXPECT_EQ (config[24], o.status);
    }

    // An unknown item leaves the byte alone, so it still holds the 85 from the loop's last pass.
    config.setTriggerMode (7);
    EXPECT_EQ (config[23], 85);
}

TEST_F (ModelTest, OutOfRangeIdsNeitherReadNorWriteTheMessage)
{
    const auto before = config;

    // 256 would turn into 0 if it were narrowed to a byte. Without the range check, channel 0
    // would land on byte 5 in the header, and value 9 on byte 22, the status.
    for (int id : { 0, 9, -1, 256 })
    {
        config.setChannel (id, 16);
        config.setValue (id, 127);
        EXPECT_EQ (config.getChannel (id), 1);
        EXPECT_EQ (config.getValue (id), 0);
    }

    EXPECT_EQ (config, before);
    EXPECT_EQ (config[5], 0x4E);
}
