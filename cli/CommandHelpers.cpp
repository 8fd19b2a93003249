/*
 * Holds the steps the commands share: reading option values, explaining why a file could not be
 * used, and reporting errors. The report functions print the text and hand back the exit code, so
 * a command can return their result directly. prepareListening runs its steps in turn and stops at
 * the first code other than exitOk.
 */
#include "CommandHelp.h"
#include "Commands.h"
#include "Console.h"

#include <midi/MidiService.h>

namespace zelmo::cli
{
    namespace
    {
        /** --seconds as typed: a time above 0 such as 5 or 0.5; nullopt for anything else. */
        std::optional<double> parseSecondsOption (const juce::String& text)
        {
            // The character set shuts out signs and exponents such as "1e3". Comparing the first
            // and the last point catches a second one: "1.2.3" gives 1 and 3, while "5" gives -1
            // twice and passes.
            if (text.isEmpty() || text.length() > 12 || ! text.containsOnly ("0123456789.")
                 || text.indexOfChar ('.') != text.lastIndexOfChar ('.') || text == ".")
                return std::nullopt;

            const auto seconds = text.getDoubleValue();
            // "0" and "0.0" pass the check of characters and are turned down here.
            return seconds > 0 ? std::optional<double> (seconds) : std::nullopt;
        }

        /** --seconds, when given, into seconds: exitOk, or exitUsage after the usage error was reported. */
        int readSecondsOption (const Context& context, double& seconds)
        {
            const auto& line = context.line;

            // seconds keeps the caller's value here, which so serves as the default.
            if (! line.has (Option::seconds))
                return exitOk;

            const auto parsed = parseSecondsOption (line.get (Option::seconds));

            if (! parsed.has_value())
                return reportUsageError (line.command, "--seconds needs a time in seconds above 0, such as 5 or 0.5, not "
                                                         + line.get (Option::seconds).quoted());

            seconds = *parsed;
            return exitOk;
        }
    }

    int reportFailure (const juce::String& text)
    {
        return reportFailureAbout ({}, text);
    }

    int reportFailure (const juce::String& text, const juce::String& detail)
    {
        return reportFailureAbout ({}, text, detail);
    }

    int reportFailureAbout (const juce::String& subject, const juce::String& text, const juce::String& cause)
    {
        Console::err (Console::formatFailure (subject, text, cause));
        return exitFailed;
    }

    juce::String describeMappingFileFailure (const juce::String& path, const juce::String& text, bool forWriting)
    {
        const auto file = resolvePath (path);
        const auto fullPathThen = file.getFullPathName() + ": ";

        // The engine's own cause, after its text or after the file's name in it, says it best;
        // a line that starts with the full path names the file as it was typed instead.
        if (text.trim().containsAnyOf ("\r\n") || text.contains (fullPathThen))
        {
            auto lines = juce::StringArray::fromLines (text.trim());

            // With the file at /tmp/a.txt, the line "/tmp/a.txt: bad header" becomes "bad header";
            // describeFailure gets the typed path separately.
            for (auto& line : lines)
                if (line.startsWith (fullPathThen))
                    line = line.substring (fullPathThen.length());

            return Console::describeFailure (path, lines.joinIntoString ("\n"));
        }

        // Looks at the disk after the failure, so an empty answer means that no cause can be seen
        // now, not that there was none.
        auto cause = describeFileProblem (file, forWriting);

        // A readable file the engine refused without saying why, or a write that failed on
        // the way: say what is left.
        if (cause.isEmpty())
        {
            if (! forWriting)
                cause = "not a mapping file this program can read";
            else if (file.getParentDirectory().getBytesFreeOnVolume() < 65536)
                cause = "no space left on the disk";
        }

        return Console::describeFailure (path, text, cause);
    }

    juce::String describeFileProblem (const juce::File& file, bool forWriting)
    {
        if (file.isDirectory())
            return "is a folder";

        // Tested before the file itself, since a missing folder would otherwise be reported as a
        // missing file.
        if (! file.getParentDirectory().isDirectory())
            return "no such folder";

        // Whether the file exists is not asked when writing, since the target may be new.
        if (forWriting)
            return file.getParentDirectory().hasWriteAccess() ? juce::String() : "the folder cannot be written to";

        if (! file.exists())
            return "no such file";

        if (! juce::FileInputStream (file).openedOk())
            return "cannot be read";

        return {};
    }

    int reportUsageError (const CommandInfo* command, const juce::String& text)
    {
        Console::err ("zelmo: " + text);
        Console::err (getUsageLine (command));
        return exitUsage;
    }

    // An absolute path is used as it stands, because getChildFile sets the current folder aside
    // for one.
    juce::File resolvePath (const juce::String& path)
    {
        // juce::File takes absolute paths only; "~" is left to the shell.
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    // nullopt means the usage error has been printed, so the caller has to stop with exitUsage and
    // not report it again.
    std::optional<int> getProductOption (const Context& context, int defaultId)
    {
        if (! context.line.has (Option::product))
            return defaultId;

        const auto text = context.line.get (Option::product);

        if (auto id = parseProductId (text))
            return id;

        reportUsageError (context.line.command, "--product needs a decimal product id, not " + text.quoted());
        return std::nullopt;
    }

    // Fills its three results one after the other; after a code other than exitOk some may be set
    // and others not, so none should be used. Options are checked before the ports are listed, so
    // a mistyped --seconds is reported even with no device connected.
    int prepareListening (const Context& context, double& seconds, ConfigMessage& configuration, PortMatch& port)
    {
        if (const auto exitCode = readSecondsOption (context, seconds); exitCode != exitOk)
            return exitCode;

        if (const auto exitCode = buildConfiguration (context, configuration); exitCode != exitOk)
            return exitCode;

        port = findPort (MidiService::get().getInputPorts(), context.line.get (Option::port), "input");
        return port.index < 0 ? reportFailure (port.error) : exitOk;
    }
}
