#pragma once

#include <juce_core/juce_core.h>

namespace cli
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
    }
}
