#pragma once

#include "CommandLine.h"
#include "PortNameMatch.h"

#include <midi/MidiPortInfo.h>
#include <model/ConfigMessage.h>
#include <model/HexBytes.h>

namespace zelmo
{
    class MappingSession;
}

namespace zelmo::cli
{
    class Simulation;

    /** What every command gets: its command line and, with --simulate, the simulated controller. */
    struct Context
    {
        const CommandLine& line;
        Simulation* simulation = nullptr;
    };

    // One function per command; each returns the exit code.
    int runPorts (const Context&);
    int runIdentify (const Context&);
    int runConfig (const Context&);
    int runSend (const Context&);
    int runSave (const Context&);
    int runFirmwareList (const Context&);
    int runFirmwareCheck (const Context&);
    int runFlash (const Context&);
    int runUpgrade (const Context&);
    int runMonitor (const Context&);
    int runBackup (const Context&);
    int runRestore (const Context&);
    int runHistory (const Context&);

    /** The session after the command's steps (--mode, --mapping, --backup, --toggle, --slave in
        the order given), after a first backup when one is named: exitOk, or the exit code after
        the error was reported. */
    int buildSession (const Context&, MappingSession&, const juce::String& firstBackup = {});

    /** Sends the session's message to the port (a name from the port list), prints "Done!":
        exitOk, or exitFailed after the failure was reported. */
    int sendSession (const Context&, MappingSession&, const MidiPortInfo& port);

    /** After a send: "Done!" unless --quiet, and with --simulate what the device received; exitOk. */
    int reportSent (const Context&);
    int runVerify (const Context&);

    /** The configuration the editor would send after the command's --mode, --mapping, --toggle
        and --slave steps, into the message: exitOk, or the exit code after the error was reported. */
    int buildConfiguration (const Context&, ConfigMessage&);

    /** "zelmo: " and the failure text on stderr, for a text that names its file or port
        itself; exitFailed. */
    int reportFailure (const juce::String& text);

    /** The failure text with what says more: "zelmo: TEXT: DETAIL"; exitFailed. */
    int reportFailure (const juce::String& text, const juce::String& detail);

    /** One line on stderr, "zelmo: SUBJECT: TEXT: CAUSE" (Console::formatFailure); exitFailed. */
    int reportFailureAbout (const juce::String& subject, const juce::String& text, const juce::String& cause = {});

    /** A refused load or save of the mapping file at path, as typed, as one line without "zelmo: ":
        the path, the engine's text and the cause, found on the disk when the text gives none. */
    juce::String describeMappingFileFailure (const juce::String& path, const juce::String& text, bool forWriting);

    /** Why a file cannot be read, or written ("no such file", "is a folder", ...); empty when
        nothing is seen to stop it. */
    juce::String describeFileProblem (const juce::File&, bool forWriting = false);

    /** "zelmo: text" and the command's usage line on stderr; exitUsage. */
    int reportUsageError (const CommandInfo*, const juce::String& text);

    /** A path as typed, relative ones taken from the working folder. */
    juce::File resolvePath (const juce::String& path);

    /** What monitor and verify listen with: --seconds when given, the configuration after the
        command's steps and the input --port names. exitOk, or the exit code after the error was
        reported. */
    int prepareListening (const Context&, double& seconds, ConfigMessage&, PortMatch&);

    /** --product as a number, or nullopt after a usage error was reported. */
    std::optional<int> getProductOption (const Context&, int defaultId);
}
