/*
 * Keeps the constant tables that describe the tool's options and commands, and finds an option's
 * row from its enum value. A command row joins the usage text, the limits on positional words, the
 * options taken or demanded, and a pointer to the function declared in Commands.h that carries the
 * command out. Rows refer to options by enum value, so the name, repeat rule and short form of an
 * option come from the option table alone. The synopsis strings spell the options out by hand and
 * have to be kept in step with the lists beside them.
 */
#include "CommandTable.h"

#include "Commands.h"

namespace zelmo::cli
{
    // A row is filled in OptionInfo's field order, and one that stops after the help text leaves
    // shortName at 0, so only port, json and quiet have a one-letter form. For example, the port
    // row takes a NAME, may not repeat, has no step help and also answers to -p.
    const std::vector<OptionInfo>& getOptions()
    {
        // Built once, on the first call, and alive until the program ends, so references to its
        // rows stay valid. The five rows with step help (mode, mapping, backup, toggle, slave) are
        // the steps buildSession applies in the order given. Those five and the plain switches may
        // repeat; the other options that take a value may not.
        static const std::vector<OptionInfo> options {
            { Option::port,    "port",    "NAME", false, nullptr, 'p' },
            { Option::product, "product", "ID",   false, nullptr },
            { Option::server,  "server",  "URL",  false, nullptr },
            { Option::mode,    "mode",    "NAME", true,  "choose that mode after start-up (%modes)" },
            { Option::mapping, "mapping", "FILE", true,  "load that .zelmo file as \"Load File\" does (it also selects the file's mode; - reads stdin)" },
            { Option::backup,  "backup",  "FILE", true,  "take that backup's seven mappings, mode and options as \"Import All\" does" },
            { Option::toggle,  "toggle",  nullptr, true, "trigger mode Toggle (default Trigger)" },
            { Option::slave,   "slave",   nullptr, true, "device status Slave (default Master)" },
            { Option::latest,  "latest",  nullptr, true, nullptr },
            { Option::json,    "json",    nullptr, true, nullptr, 'j' },
            { Option::count,   "count",   "N",    false, nullptr },
            { Option::seconds, "seconds", "S",    false, nullptr },
            { Option::upgradePort, "upgrade-port", "NAME", false, nullptr },
            { Option::resend,  "resend",  nullptr, true, nullptr },
            { Option::transcript, "transcript", "FILE", false, nullptr },
            { Option::syx,     "syx",     "FILE", false, nullptr },
            { Option::quiet,   "quiet",   nullptr, true, nullptr, 'q' },
            { Option::timestamps, "timestamps", nullptr, true, nullptr },
        };

        return options;
    }

    // The two numbers in a row bound the positional words: identify has 1 and -1, so it needs one
    // name and takes any number more. Upgrade has 0 and 1 because FILE and --latest exclude each
    // other, a choice the bounds cannot express, so runUpgrade checks it itself.
    const std::vector<CommandInfo>& getCommands()
    {
        using O = Option;

        // An option in a row's required list also stands in its allowed list, and a new row should
        // keep to that. Upgrade allows four of the five steps, without --backup, and runUpgrade
        // accepts those four only together with --resend. Flash alone ends in true, since it
        // expects a controller already in upgrade mode, while upgrade brings it there first.
        static const std::vector<CommandInfo> commands {
            { "ports", "ports [--json]",
              "List MIDI outputs and inputs: \"out|in <TAB> name <TAB> product id <TAB> model name\".",
              0, 0, { O::json }, {}, runPorts, false },
            { "identify", "identify [--json] NAME...",
              "Recognise models from port names: \"product id <TAB> model name\" per name.",
              1, -1, { O::json }, {}, runIdentify, false },
            { "config", "config [--mode NAME] [--mapping FILE] [--backup FILE] [--toggle] [--slave] [--json | --syx FILE]",
              "Print the 40-byte configuration message as upper-case hex bytes; --syx writes its raw bytes as a .syx file instead.",
              0, 0, { O::mode, O::mapping, O::backup, O::toggle, O::slave, O::json, O::syx }, {}, runConfig, false },
            { "send", "send --port NAME [--mode NAME] [--mapping FILE] [--backup FILE] [--toggle] [--slave] [--syx FILE] [--quiet]",
              "Send the configuration message to an output port (--syx: the one a .syx file holds); prints \"Done!\" unless --quiet.",
              0, 0, { O::port, O::mode, O::mapping, O::backup, O::toggle, O::slave, O::syx, O::quiet }, { O::port }, runSend, false },
            { "save", "save FILE [--mode NAME] [--mapping FILE] [--backup FILE] [--toggle] [--slave]",
              "Write the .zelmo file that the editor's \"Save File\" would write (FILE - : to stdout).",
              1, 1, { O::mode, O::mapping, O::backup, O::toggle, O::slave }, {}, runSave, false },
            { "backup", "backup FILE [--mode NAME] [--mapping FILE] [--backup FILE] [--toggle] [--slave]",
              "Write a .zelmobackup file of every mode, the mode and the options, as \"Export All\" would.",
              1, 1, { O::mode, O::mapping, O::backup, O::toggle, O::slave }, {}, runBackup, false },
            { "restore", "restore FILE [--port NAME] [--mode NAME] [--mapping FILE] [--backup FILE] [--toggle] [--slave] [--json]",
              "Check a backup; print each mode's message from it (\"mode <TAB> hex bytes\"), or send it to --port.",
              1, 1, { O::port, O::mode, O::mapping, O::backup, O::toggle, O::slave, O::json }, {}, runRestore, false },
            { "history", "history [--json]",
              "List what the editor sent, newest first: \"time <TAB> port <TAB> mode <TAB> trigger <TAB> status <TAB> hex bytes\".",
              0, 0, { O::json }, {}, runHistory, false },
            { "firmware list", "firmware list --product ID [--server URL] [--json]",
              "List the server's firmware for a product: \"name vversion <TAB> download URL\".",
              0, 0, { O::product, O::server, O::json }, { O::product }, runFirmwareList, false },
            { "firmware check", "firmware check FILE --product ID [--json]",
              "Exit 0 when the file's name fits the product and its size can be flashed, else 1 and why.",
              1, 1, { O::product, O::json }, { O::product }, runFirmwareCheck, false },
            { "flash", "flash FILE --port NAME [--product ID] [--transcript FILE]",
              "Write a firmware image to a controller already in upgrade mode (product id default 81).",
              1, 1, { O::port, O::product, O::transcript }, { O::port }, runFlash, true },
            { "upgrade", "upgrade (FILE | --latest) --port NAME [--upgrade-port NAME] [--server URL] [--transcript FILE] [--resend [--mode NAME] [--mapping FILE] [--toggle] [--slave]]",
              "Enter upgrade mode, find the \"Orvex firmware upgrade\" port that appears, flash, report; --resend then sends the mapping again.",
              0, 1, { O::port, O::latest, O::server, O::upgradePort, O::transcript, O::resend, O::mode, O::mapping, O::toggle, O::slave }, { O::port }, runUpgrade, false },
            { "monitor", "monitor --port NAME [--mode NAME] [--mapping FILE] [--backup FILE] [--count N] [--seconds S] [--timestamps] [--json]",
              "Print each incoming message as it arrives: \"hex bytes <TAB> button or - <TAB> words\" (--timestamps: seconds since the start first).",
              0, 0, { O::port, O::mode, O::mapping, O::backup, O::count, O::seconds, O::timestamps, O::json }, { O::port }, runMonitor, false },
            { "verify", "verify --port NAME [--mode NAME] [--mapping FILE] [--backup FILE] [--toggle] [--slave] [--seconds S] [--json]",
              "Ask for each button in turn and check what it sends against the mapping (each waits S seconds, default 30); exit 1 when any differs or was skipped.",
              0, 0, { O::port, O::mode, O::mapping, O::backup, O::toggle, O::slave, O::seconds, O::json }, { O::port }, runVerify, false },
        };

        return commands;
    }

    // Searches by the enum value stored in the row, not by position, so the table can be reordered
    // freely for display. runUpgrade uses it to name a step in an error: Option::mode gives
    // "--mode goes with --resend".
    const OptionInfo& getOptionInfo (Option option)
    {
        for (const auto& entry : getOptions())
            if (entry.option == option)
                return entry;

        // Reached only when an enumerator has no row; all 18 have one now, so a new Option needs
        // its row added along with it.
        jassertfalse;
        // Where the assertion does not stop the program, the function still has to return a valid
        // reference, so it hands back the first row, port.
        return getOptions().front();
    }
}
