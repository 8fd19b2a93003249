/*
 * Pins the texts and lookup tables that turn a MIDI status nibble and a value into a label for a
 * control. The table-driven cases walk notes, controllers and programs, and whole-range loops then
 * cover all values from 0 to 127. The remaining cases fix what comes back for other control kinds
 * and for values outside that range.
 */
#include <gtest/gtest.h>

#include <model/ValueLabels.h>

using namespace zelmo;
using namespace ValueLabels;

TEST (ValueLabels, LabelsByStatusNibble)
{

    struct Case { int status; int value; const char* label; };
    // Notes count octaves from -1: 60 / 12 is 5, less 1 gives " C(4)", and 127 is octave 9 with
    // remainder 7, so " G(9)". Naturals carry a leading space to be as wide as sharps. Statuses 0,
    // 8 and 14 also get note names.
    const Case cases[] {
        { 9, 0, " C(-1)" },   { 9, 1, "C#(-1)" },  { 9, 60, " C(4)" },   { 9, 61, "C#(4)" },
        { 9, 127, " G(9)" },  { 9, 71, " B(4)" },  { 9, 70, "A#(4)" },
        { 11, 121, "Reset All Contorllers(GM)" },  { 11, 3, "--" },       { 11, 0, "Bank MSB*(GS)" },
        { 11, 65, "Portamento(Gs)" },              { 11, 16, "Gp Control #1" }, { 11, 80, "GP Control #5" },
        { 11, 98, "Non-RPN*Param LSB(GS)" },       { 11, 127, "Poly Mode On" }, { 11, 102, "--" },
        { 12, 0, "---" },     { 12, 77, "---" },   { 12, 127, "---" },
        { 14, 0, " C(-1)" },  { 0, 61, "C#(4)" },  { 8, 127, " G(9)" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (getValueLabel (ControlKind::button, c.value, c.status), c.label) << c.status << "/" << c.value;
}

TEST (ValueLabels, EveryProgramLabelIsDashes)
{
    for (int v = 0; v < numValues; ++v)
        EXPECT_EQ (getValueLabel (ControlKind::button, v, 12), "---");
}

TEST (ValueLabels, ControllerTableHasExactlyTheNamedEntries)
{
    // Unnamed controllers read "--", so this count catches a name that is added or lost.
    int named = 0;

    for (int v = 0; v < numValues; ++v)
        if (getValueLabel (ControlKind::button, v, 11) != "--")
            ++named;

    EXPECT_EQ (named, 55);
}

TEST (ValueLabels, OtherKindsAndBadValues)
{
    EXPECT_EQ (getValueLabel (ControlKind::knob, 60, 9), "");
    EXPECT_EQ (getValueLabel (ControlKind::invalid, 60, 9), "");
    EXPECT_EQ (getValueLabel (ControlKind::button, 128, 9), "");
    // 128 and -1 sit just outside the range and give an empty string, not dashes.
    EXPECT_EQ (getValueLabel (ControlKind::button, -1, 9), "");
    EXPECT_EQ (getNumSelectableValues (ControlKind::button), 128);
    EXPECT_EQ (getNumSelectableValues (ControlKind::fader), 128);
    EXPECT_EQ (getSelectableValue (ControlKind::button, 42), 42);
    EXPECT_EQ (getSelectableValue (ControlKind::fader, 42), 0);
}

TEST (ValueLabels, TypeIndexAndOptionTables)
{
    struct Case { int status; int index; };
    // A status without an entry falls back to index 0, negative ones included.
    const Case cases[] { { 9, 0 }, { 11, 1 }, { 12, 2 }, { 0, 0 }, { 14, 0 }, { -3, 0 } };

    for (const auto& c : cases)
        EXPECT_EQ (typeIndexForStatus (c.status), c.index) << c.status;

    EXPECT_STREQ (messageTypeLabels[0].data(), "Note");
    EXPECT_STREQ (messageTypeLabels[1].data(), "CC");
    EXPECT_STREQ (messageTypeLabels[2].data(), "Program");
    // This table has a leading 0, so status 9 is at position 1 while its label is at 0.
    EXPECT_EQ (messageTypeStatus, (std::array<int, 4> { 0, 9, 11, 12 }));
    EXPECT_STREQ (triggerModeLabels[0].data(), "Trigger");
    EXPECT_STREQ (triggerModeLabels[1].data(), "Toggle");
    EXPECT_STREQ (deviceStatusLabels[0].data(), "Master");
    EXPECT_STREQ (deviceStatusLabels[1].data(), "Slave");
}
