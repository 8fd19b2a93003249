#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace zelmo
{
    /** What a run of the zelmo tool gave: its exit code, stdout and stderr, each byte for byte. */
    struct CliResult
    {
        int exitCode = -1;
        juce::String out, err;

        juce::StringArray outLines() const { return juce::StringArray::fromLines (out.trimEnd()); }
        juce::String lastOutLine() const   { return outLines()[outLines().size() - 1]; }
        juce::String lastErrLine() const
        {
            const auto lines = juce::StringArray::fromLines (err.trimEnd());
            return lines[lines.size() - 1];
        }
    };

    /** The built zelmo tool (ZELMO_CLI_PATH) running with its own stdout and stderr pipes and
        stdin from the null device; several may run at once. (JUCE's ChildProcess cannot keep
        the two streams apart on Windows.) One source file per platform. */
    class CliProcess
    {
    public:
        /** configHome: XDG_CONFIG_HOME for the tool (Linux only). errToTerminal: stderr is a
            pseudo-terminal, as in an interactive shell (Linux only). */
        explicit CliProcess (const juce::StringArray& arguments, const juce::File& workingFolder = {},
                             const juce::String& configHome = {}, bool errToTerminal = false);
        ~CliProcess();

        CliResult wait();

    private:
        struct Impl;
        std::unique_ptr<Impl> impl;

        JUCE_DECLARE_NON_COPYABLE (CliProcess)
    };
}
