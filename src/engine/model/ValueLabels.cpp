/*
 * Holds the texts shown for the 128 data values of each message type and looks them up. The tables
 * are built during compilation from short literals, each text in a fixed-size, zero-padded record.
 * A lookup starts in getValueLabel, which has typeIndexForStatus turn the status nibble into a
 * table index and then reads the record at the value's position. The tables are constant, so
 * lookups share no changing state and need no set-up call.
 */
#include "ValueLabels.h"

#include <cstring>

namespace zelmo
{
    namespace ValueLabels
    {
    namespace
    {
        // Copies at most N - 1 characters into a zero-filled array, so the last element stays zero
        // and longer text is cut. record<10> ("Trigger") sets seven characters and leaves three
        // zeros.
        template <size_t N>
        constexpr std::array<char, N> record (const char* text)
        {
            std::array<char, N> r {};

            for (size_t i = 0; i + 1 < N && text[i] != 0; ++i)
                r[i] = text[i];

            return r;
        }

        struct ControllerName { int number; const char* label; };

        // Numbers may be left out: 3 and 9 have no row and keep the "--" that makeControllerNames
        // puts everywhere first. Each number must lie in 0..127, because it is used directly as a
        // position in the table.
        constexpr ControllerName controllerNames[] {
            { 0, "Bank MSB*(GS)" },           { 1, "Modulation(GM)" },           { 2, "Breath" },
            { 4, "Foot Pedal" },              { 5, "Portamento Time(GM)" },      { 6, "Data Entry MSB(GM)" },
            { 7, "Volume*(GM)" },             { 8, "Balance(GM)" },              { 10, "Pan(GM)" },
            { 11, "Expression*(GM)" },        { 16, "Gp Control #1" },           { 17, "Gp Control #2" },
            { 18, "Gp Control #3" },          { 19, "Gp Control #4" },           { 38, "Data Entry LSB" },
            { 64, "Hold Pedal #1*(GM)" },     { 65, "Portamento(Gs)" },          { 66, "Sostenuto(Gs)" },
            { 67, "Soft Pedal(Gs)" },         { 68, "Legato Pedal" },            { 69, "Hold Pedal #2" },
            { 70, "Sound Variation" },        { 71, "Sound Timbre" },            { 72, "Sound Release Time" },
            { 73, "Sound Attack Time" },      { 74, "Sound Brightness" },        { 75, "Sound Control #6" },
            { 76, "Sound Control #7" },       { 77, "Sound Control #8" },        { 78, "Sound Control #9" },
            { 79, "Sound Control #10" },      { 80, "GP Control #5" },           { 81, "GP Control #6" },
            { 82, "GP Control #7" },          { 83, "GP Control #8" },           { 84, "Portamento Control(GS)" },
            { 91, "Reverb Level(GS)" },       { 92, "Tremolo Depth" },           { 93, "Chorus Level(GS)" },
            { 94, "Celeste Depth" },          { 95, "Phaser Depth" },            { 96, "Data Increment" },
            { 97, "Data Decrement" },         { 98, "Non-RPN*Param LSB(GS)" },   { 99, "Non-RPN*Param MSB(GS)" },
            { 100, "RPN*Parameter LSB(GM)" }, { 101, "RPN*Parameter MSB(GM)" },  { 120, "All Sound Off*(GS)" },
            { 121, "Reset All Contorllers(GM)" }, { 122, "Local On/Off" },       { 123, "All Notes Off*(GM)" },
            { 124, "Omni Mode Off" },         { 125, "Omni Mode On" },           { 126, "Mono Mode On" },
            { 127, "Poly Mode On" },
        };

        // Indexed by note number modulo 12, starting at C. Names without a sharp have a leading
        // space so that all are two characters wide.
        constexpr const char* pitchClasses[] { " C", "C#", " D", "D#", " E", " F", "F#", " G", "G#", " A", "A#", " B" };

        constexpr Table makeNoteNames()
        {
            Table table {};

            for (int n = 0; n < numValues; ++n)
            {
                // " C(4)": the pitch class, then the octave, -1 to 9.
                auto& r = table[(size_t) n];
                // Note 61 gives 61 % 12 = 1 and 61 / 12 - 1 = 4, hence "C#(4)". The longest
                // result, such as "C#(-1)", has six characters, so i stays far below recordSize
                // and zeros follow the text.
                size_t i = 0;

                for (const auto* c = pitchClasses[n % 12]; *c != 0; ++c)
                    r[i++] = *c;

                r[i++] = '(';
                const auto octave = n / 12 - 1;

                if (octave < 0)
                    r[i++] = '-';

                // One digit is enough because the octave runs from -1 (notes 0 to 11) to 9 (notes
                // 120 to 127). The minus sign is already written, so only the magnitude goes here.
                r[i++] = (char) ('0' + (octave < 0 ? -octave : octave));
                r[i] = ')';
            }

            return table;
        }

        constexpr Table makeControllerNames()
        {
            Table table {};

            // The placeholder has to go in before the names; filling afterwards would wipe them
            // out.
            for (auto& r : table)
                r = record<recordSize> ("--");

            for (const auto& entry : controllerNames)
                table[(size_t) entry.number] = record<recordSize> (entry.label);

            return table;
        }

        constexpr Table makeProgramLabels()
        {
            Table table {};

            for (auto& r : table)
                r = record<recordSize> ("---");

            return table;
        }
    }

    // The order must agree with typeIndexForStatus: 0 notes, 1 controllers, 2 programs.
    constexpr std::array<Table, 3> valueLabelTables { makeNoteNames(), makeControllerNames(), makeProgramLabels() };

    const std::array<std::array<char, 20>, 3> messageTypeLabels { record<20> ("Note"), record<20> ("CC"), record<20> ("Program") };
    // Item 0 is a placeholder without a label, so the nibble at position k + 1 belongs to
    // messageTypeLabels[k].
    const std::array<int, 4> messageTypeStatus { 0, 9, 11, 12 };

    const std::array<std::array<char, 10>, 2> triggerModeLabels { record<10> ("Trigger"), record<10> ("Toggle") };
    const std::array<std::array<char, 10>, 2> deviceStatusLabels { record<10> ("Master"), record<10> ("Slave") };

    int typeIndexForStatus (int statusNibble)
    {
        // Starts at 1 to pass over the placeholder, which would otherwise match nibble 0 and give
        // -1. Nibble 11 is found at item 2 and returns 1.
        for (size_t item = 1; item < messageTypeStatus.size(); ++item)
            if (messageTypeStatus[item] == statusNibble)
                return (int) item - 1;

        // An unknown nibble falls back to the note table, so the result can index valueLabelTables
        // without another check.
        return 0;
    }

    juce::String getValueLabel (ControlKind kind, int value, int statusNibble)
    {
        // The range test must come before the casts below: a negative value would become a huge
        // unsigned index.
        if (kind != ControlKind::button || value < 0 || value >= numValues)
            return {};

        const auto& entry = valueLabelTables[(size_t) typeIndexForStatus (statusNibble)][(size_t) value];
        return juce::String (entry.data(), strnlen (entry.data(), entry.size()));
    }

    int getNumSelectableValues (ControlKind)
    {
        return numValues;
    }

    int getSelectableValue (ControlKind kind, int n)
    {
        // For a button the position is the value itself. It is not range-checked here;
        // getValueLabel answers an out-of-range value with an empty label.
        return kind == ControlKind::button ? n : 0;
    }
    }
}
