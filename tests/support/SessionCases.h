/*
 * Each row pairs a list of steps with the state they must lead to. A runner takes the rows from
 * all(), performs the steps in order, and compares the outcome with expectedMessage() and with the
 * row's tree checks. The expected message is written as differences from the GTR template, so a
 * row lists just the bytes that its steps and final mode change. Shared byte lists, joined by
 * plus(), keep rows that end in the same mode consistent.
 */
#pragma once

// The editing session's operations as one table: steps from a fresh start, then the message
// that would be sent and what chosen trees hold. The session's own tests run it directly, the
// panel's through its widgets and keys, the command line's through its options (the rows it
// can express), so the three cannot drift apart.
#include <model/ConfigMessage.h>

#include <array>
#include <vector>

namespace zelmo
{
    namespace SessionCases
    {
        // One plain record serves every kind of step, so a row can be a simple list. The builder
        // functions below put the arguments into a and b; a kind that needs fewer leaves the rest
        // at 0.
        struct Step
        {
            enum Kind { mode, channel, value, toggle, slave, reset, undo, redo, load };

            Kind kind;
            int a = 0, b = 0;   // mode; control id and channel or value; file index for load
        };

        inline Step chooseMode (Mode m)               { return { Step::mode, m.toInt() }; }
        // Channels count from 1 here, while the message stores them from 0: setChannel (1, 5)
        // appears in the expected bytes as { 6, 4 }.
        inline Step setChannel (int id, int channel)  { return { Step::channel, id, channel }; }
        inline Step setValue (int id, int value)      { return { Step::value, id, value }; }
        inline Step toggle()                          { return { Step::toggle }; }
        inline Step slave()                           { return { Step::slave }; }
        inline Step reset()                           { return { Step::reset }; }
        inline Step undo()                            { return { Step::undo }; }
        inline Step redo()                            { return { Step::redo }; }
        // The number indexes the files array below, so it must be 0 or 1, and reordering that
        // array changes what the rows load.
        inline Step load (int file)                   { return { Step::load, file }; }

        /** What a tree holds for one control afterwards. */
        struct TreeCheck
        {
            Mode mode;
            // The channel counts from 1, as in setChannel, not from 0 as in the message bytes. A
            // check may name a mode other than the final one, to show that its tree was kept or
            // left alone.
            int id, channel, value;
        };

        // For control n, counted from 1, the channel sits in message byte 5 + n and the value in
        // byte 13 + n. Control 8 thus uses bytes 13 and 21. In these rows byte 29 follows the mode
        // (Live 1, Logic 2, Samplitude 3, Note 4, CC 5, Program 6), toggle() sets byte 23 to 85
        // and slave() sets byte 24 to 1.
        struct Case
        {
            const char* name;
            std::vector<Step> steps;
            std::vector<std::pair<int, int>> messageChanges;   // byte, value: against the GTR template
            std::vector<TreeCheck> trees;

            /** Whether the command line has an option for every step (it has no edits, R, undo or redo). */
            bool cliCanRun() const
            {
                // Lists the kinds that are allowed, so a new kind of step counts as not runnable
                // until it is added here. A row without steps passes: "a fresh start" is runnable,
                // while "R: the template" is not, because of its setChannel and reset steps.
                for (const auto& s : steps)
                    if (s.kind != Step::mode && s.kind != Step::toggle && s.kind != Step::slave && s.kind != Step::load)
                        return false;

                return true;
            }

            ConfigMessage expectedMessage() const
            {
                // A copy, so the changes below leave the shared template as it is for the next
                // row.
                auto message = *configTemplates[Mode::GTR];

                // Applied in list order, so a later pair for the same byte wins. In "Live keeps
                // its edit across GTR", byte 16 first becomes 42 from liveBytes and then 100 from
                // the edit.
                for (const auto& [index, byte] : messageChanges)
                    message[index] = (uint8_t) byte;

                return message;
            }
        };

        /** The files a load step names, by index. */
        inline const std::array<const char*, 2> files {
            // 0: Logic with edits on controls 1, 2 and 8.
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
            "<map mode=\"Logic\" name=\"Logic\">\r\n  <controls>\r\n"
            "    <control id=\"1\" kind=\"button\" chan=\"5\" value=\"60\"/>\r\n"
            "    <control id=\"2\" kind=\"button\" chan=\"16\" value=\"127\"/>\r\n"
            "    <control id=\"3\" kind=\"button\" chan=\"1\" value=\"86\"/>\r\n"
            "    <control id=\"4\" kind=\"button\" chan=\"1\" value=\"95\"/>\r\n"
            "    <control id=\"5\" kind=\"button\" chan=\"1\" value=\"91\"/>\r\n"
            "    <control id=\"6\" kind=\"button\" chan=\"1\" value=\"92\"/>\r\n"
            "    <control id=\"7\" kind=\"button\" chan=\"1\" value=\"93\"/>\r\n"
            "    <control id=\"8\" kind=\"button\" chan=\"2\" value=\"0\"/>\r\n"
            "  </controls>\r\n</map>\r\n",
            // 1: CC with only control 1.
            "<map mode=\"CC\" name=\"CC\"><controls><control id=\"1\" kind=\"button\" chan=\"3\" value=\"9\"/></controls></map>",
        };

        // What Live's own template changes against GTR: values 40 to 47 for controls 1 to 8 in
        // bytes 14 to 21, then bytes 22 and 29 for the mode. No channel bytes appear, as they
        // equal GTR's.
        inline const std::vector<std::pair<int, int>> liveBytes {
            { 14, 40 }, { 15, 41 }, { 16, 42 }, { 17, 43 }, { 18, 44 }, { 19, 45 }, { 20, 46 }, { 21, 47 }, { 22, 9 }, { 29, 1 }
        };

        // Appends b after a, and that order matters: expectedMessage() lets later pairs win, so b
        // can override a byte that a already sets. Both come by value, so the shared lists stay
        // unchanged.
        inline std::vector<std::pair<int, int>> plus (std::vector<std::pair<int, int>> a, std::vector<std::pair<int, int>> b)
        {
            a.insert (a.end(), b.begin(), b.end());
            return a;
        }

        // File 0 as message bytes. Its channels 5, 16 and 2 for controls 1, 2 and 8 become 4, 15
        // and 1 in bytes 6, 7 and 13; controls 3 to 7 are on channel 1, like the template, and
        // need no entry. Bytes 14 to 21 hold the eight values in order.
        inline const std::vector<std::pair<int, int>> logicFileBytes {
            { 6, 4 }, { 7, 15 }, { 13, 1 }, { 14, 60 }, { 15, 127 }, { 16, 86 }, { 17, 95 }, { 18, 91 }, { 19, 92 },
            { 20, 93 }, { 21, 0 }, { 22, 9 }, { 29, 2 }
        };

        // The table is built on the first call and shared by all later ones. Rows do not depend on
        // each other, so they can run in any order or singly, provided that each starts from a
        // fresh session.
        inline const std::vector<Case>& all()
        {
            // First visits differ by mode: Live, Logic and Samplitude bring their own template,
            // whereas Note, CC and Program take over the current numbers, so control 1 in Note is
            // 23 after GTR but 40 after Live. A step that changes nothing must leave no undo
            // entry: in "a choice of what is already chosen is no step", the second Live and the
            // value 40, which Live already has, are skipped, so one undo reverts the first switch
            // and the message is GTR's again.
            static const std::vector<Case> cases {
                { "a fresh start", {}, {}, { { Mode::GTR, 1, 1, 23 }, { Mode::Live, 1, 1, 23 }, { Mode::Note, 8, 1, 19 } } },
                { "Live the first time: its template", { chooseMode (Mode::Live) }, liveBytes,
                  { { Mode::Live, 1, 1, 40 }, { Mode::Live, 8, 1, 47 }, { Mode::Logic, 1, 1, 23 } } },
                { "Logic", { chooseMode (Mode::Logic) },
                  { { 14, 89 }, { 15, 88 }, { 16, 86 }, { 17, 95 }, { 18, 91 }, { 19, 92 }, { 20, 93 }, { 21, 94 }, { 22, 9 }, { 29, 2 } }, {} },
                { "Samplitude", { chooseMode (Mode::Samplitude) },
                  { { 14, 78 }, { 15, 89 }, { 16, 86 }, { 17, 95 }, { 18, 91 }, { 19, 92 }, { 20, 93 }, { 21, 94 }, { 22, 9 }, { 29, 3 } }, {} },
                { "Note from GTR: GTR's numbers", { chooseMode (Mode::Note) }, { { 22, 9 }, { 29, 4 } }, { { Mode::Note, 1, 1, 23 } } },
                { "Program from GTR", { chooseMode (Mode::Program) }, { { 22, 12 }, { 29, 6 } }, {} },
                { "Note from Live: Live's numbers", { chooseMode (Mode::Live), chooseMode (Mode::Note) },
                  plus (liveBytes, { { 29, 4 } }), { { Mode::Note, 1, 1, 40 } } },
                { "options survive mode switches", { toggle(), slave(), chooseMode (Mode::Live) },
                  plus (liveBytes, { { 23, 85 }, { 24, 1 } }), {} },
                { "options in any order", { chooseMode (Mode::Live), toggle(), slave(), chooseMode (Mode::GTR) },
                  { { 23, 85 }, { 24, 1 } }, {} },
                { "GTR keeps its edit across Live", { setChannel (1, 5), setValue (1, 7), chooseMode (Mode::Live), chooseMode (Mode::GTR) },
                  { { 6, 4 }, { 14, 7 } }, { { Mode::GTR, 1, 5, 7 }, { Mode::Live, 1, 1, 40 } } },
                { "Live keeps its edit across GTR", { chooseMode (Mode::Live), setValue (3, 100), chooseMode (Mode::GTR), chooseMode (Mode::Live) },
                  plus (liveBytes, { { 16, 100 } }), { { Mode::Live, 3, 1, 100 }, { Mode::GTR, 3, 1, 20 } } },
                { "Note keeps its edit; CC starts from Note's numbers", { chooseMode (Mode::Note), setValue (2, 60), chooseMode (Mode::CC), chooseMode (Mode::Note) },
                  { { 15, 60 }, { 22, 9 }, { 29, 4 } }, { { Mode::CC, 2, 1, 60 }, { Mode::Note, 2, 1, 60 } } },
                { "R: the template", { setChannel (1, 5), reset() }, {}, { { Mode::GTR, 1, 1, 23 } } },
                { "R, then undo: the edit is back", { setChannel (1, 5), reset(), undo() }, { { 6, 4 } }, { { Mode::GTR, 1, 5, 23 } } },
                { "R in Live: Live's template", { chooseMode (Mode::Live), setValue (1, 99), reset() }, liveBytes, { { Mode::Live, 1, 1, 40 } } },
                { "R in Note: GTR's numbers", { chooseMode (Mode::Live), chooseMode (Mode::Note), setValue (1, 5), reset() },
                  { { 22, 9 }, { 29, 4 } }, { { Mode::Note, 1, 1, 23 }, { Mode::Live, 1, 1, 40 } } },
                { "R keeps the options", { toggle(), slave(), setValue (2, 1), reset() }, { { 23, 85 }, { 24, 1 } }, {} },
                { "undo takes back the edit after R, not R", { setChannel (1, 5), reset(), setValue (2, 3), undo() }, {},
                  { { Mode::GTR, 1, 1, 23 }, { Mode::GTR, 2, 1, 24 } } },
                { "undo takes back a mode switch after R", { setChannel (1, 5), reset(), chooseMode (Mode::Live), chooseMode (Mode::GTR), undo() },
                  liveBytes, { { Mode::GTR, 1, 1, 23 } } },
                { "R, undo, redo: R again", { setChannel (1, 5), reset(), undo(), redo() }, {}, { { Mode::GTR, 1, 1, 23 } } },
                { "undo every step back to a fresh start", { setChannel (1, 5), chooseMode (Mode::Live), toggle(), slave(), undo(), undo(), undo(), undo() },
                  {}, { { Mode::GTR, 1, 1, 23 }, { Mode::Live, 1, 1, 23 } } },
                { "undo a first switch: the mode starts afresh later", { chooseMode (Mode::Live), setValue (1, 99), undo(), undo(), chooseMode (Mode::Note) },
                  { { 22, 9 }, { 29, 4 } }, { { Mode::Live, 1, 1, 23 }, { Mode::Note, 1, 1, 23 } } },
                { "redo after undo", { setChannel (1, 5), setValue (1, 7), undo(), undo(), redo(), redo() }, { { 6, 4 }, { 14, 7 } },
                  { { Mode::GTR, 1, 5, 7 } } },
                { "an edit after undo drops the redo", { setValue (1, 7), undo(), setChannel (2, 3), redo() }, { { 7, 2 } },
                  { { Mode::GTR, 1, 1, 23 } } },
                { "undo the options one at a time", { toggle(), slave(), undo() }, { { 23, 85 } }, {} },
                { "nothing to undo or redo", { undo(), redo() }, {}, {} },
                { "a choice of what is already chosen is no step", { chooseMode (Mode::Live), chooseMode (Mode::Live), setValue (1, 40), undo() },
                  {}, { { Mode::Live, 1, 1, 23 } } },
                { "a Logic file", { load (0) }, logicFileBytes, { { Mode::Logic, 2, 16, 127 }, { Mode::GTR, 1, 1, 23 } } },
                { "a Logic file, GTR and back: the file's numbers", { load (0), chooseMode (Mode::GTR), chooseMode (Mode::Logic) },
                  logicFileBytes, { { Mode::GTR, 1, 1, 23 } } },
                { "Logic's template, then its file: the file wins", { chooseMode (Mode::Logic), load (0) }, logicFileBytes, {} },
                { "a file, then the options", { load (0), toggle() }, plus (logicFileBytes, { { 23, 85 } }), {} },
                { "a file lacking controls: channel 1, value 0", { load (1) },
                  { { 6, 2 }, { 14, 9 }, { 15, 0 }, { 16, 0 }, { 17, 0 }, { 18, 0 }, { 19, 0 }, { 20, 0 }, { 21, 0 }, { 22, 11 }, { 29, 5 } },
                  { { Mode::CC, 1, 3, 9 } } },
                { "an edit of a control the file lacks is kept", { load (1), setValue (4, 50), chooseMode (Mode::GTR), chooseMode (Mode::CC) },
                  { { 6, 2 }, { 14, 9 }, { 15, 0 }, { 16, 0 }, { 17, 50 }, { 18, 0 }, { 19, 0 }, { 20, 0 }, { 21, 0 }, { 22, 11 }, { 29, 5 } },
                  { { Mode::CC, 4, 1, 50 } } },
                { "R after a file lacking controls: the template whole", { load (1), reset() }, { { 22, 11 }, { 29, 5 } },
                  { { Mode::CC, 5, 1, 16 } } },
                { "undo a load: the mode and tree before it", { chooseMode (Mode::Live), load (0), undo() }, liveBytes,
                  { { Mode::Logic, 1, 1, 23 }, { Mode::Logic, 2, 1, 24 } } },
                { "undo a load, redo it: the file again", { load (0), undo(), redo() }, logicFileBytes, { { Mode::Logic, 2, 16, 127 } } },
                { "undo an edit of a loaded file", { load (0), setValue (2, 5), undo() }, logicFileBytes, { { Mode::Logic, 2, 16, 127 } } },
            };

            return cases;
        }
    }
}
