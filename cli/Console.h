#pragma once

#include <juce_core/juce_core.h>

namespace zelmo::cli
{
    /** Where the tool writes: stdout for what scripts read, stderr for people. */
    namespace Console
    {
        /** One line on stdout. */
        void out (const juce::String& line);

        /** One line on stderr. */
        void err (const juce::String& line);

        /** Bytes on stdout as they are: a file written to "-". */
        void outBytes (const void* data, size_t size);

        /** All of stdin, up to limit bytes and one more (so a caller can tell a larger input), read
            once: a second call gives the same bytes. A file read from "-". */
        const juce::MemoryBlock& readInput (juce::int64 limit);

        /** The name "-" stands for stdin or stdout where a file is named. */
        inline bool isStandardStream (const juce::String& path) { return path == "-"; }

        /** Text on stderr as it stands (no line end): the progress bar redraws in place. */
        void errRaw (const juce::String& text);

        bool isErrTerminal();

        /** Whether a line (Enter) came on stdin since the last call; never waits. False once
            stdin has ended, and for a stdin that cannot be watched. */
        bool takeTypedLine();

        /** Every failure's one line: "zelmo: SUBJECT: TEXT: CAUSE". The subject is the file,
            port or server it concerns, left out when the text names it already; a text of
            several lines carries its cause on the lines after the first; an empty cause is
            left out. */
        juce::String formatFailure (const juce::String& subject, const juce::String& text, const juce::String& cause = {});

        /** The same line without "zelmo: ", for a failure handed on before it is printed. */
        juce::String describeFailure (const juce::String& subject, const juce::String& text, const juce::String& cause = {});
    }
}
