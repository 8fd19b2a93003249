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

        /** Text on stderr as it stands (no line end): the progress bar redraws in place. */
        void errRaw (const juce::String& text);

        bool isErrTerminal();

        /** Every failure's one line: "zelmo: SUBJECT: TEXT: CAUSE". The subject is the file,
            port or server it concerns, left out when the text names it already; a text of
            several lines carries its cause on the lines after the first; an empty cause is
            left out. */
        juce::String formatFailure (const juce::String& subject, const juce::String& text, const juce::String& cause = {});

        /** The same line without "zelmo: ", for a failure handed on before it is printed. */
        juce::String describeFailure (const juce::String& subject, const juce::String& text, const juce::String& cause = {});
    }
}
