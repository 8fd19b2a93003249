/*
 * Writes the tool's text to stdout and stderr and composes the one-line failure messages. All
 * output passes through one helper that flushes after each write. The failure line is built from
 * the non-empty lines of a text, with the subject in front and the cause at the end, and the
 * prefixed form only adds "zelmo: " to it.
 */
#include "Console.h"

#include <cstdio>

#if JUCE_WINDOWS
 #include <fcntl.h>
 #include <io.h>
#else
 #include <unistd.h>
#endif

namespace zelmo::cli
{
    namespace
    {
       #if JUCE_WINDOWS
        // The same bytes as on Linux: no "\r" slipped in before each "\n".
        [[maybe_unused]] const auto binaryStreams = _setmode (_fileno (stdout), _O_BINARY)
                                                  + _setmode (_fileno (stderr), _O_BINARY);
       #endif

        void write (std::FILE* stream, const juce::String& text)
        {
            std::fputs (text.toRawUTF8(), stream);
            // Without the flush, lines sent to a pipe or file could sit in the buffer, and text
            // without a line end might not show at once.
            std::fflush (stream);
        }
    }

    void Console::out (const juce::String& line)    { write (stdout, line + "\n"); }
    void Console::err (const juce::String& line)    { write (stderr, line + "\n"); }
    void Console::errRaw (const juce::String& text) { write (stderr, text); }

    juce::String Console::formatFailure (const juce::String& subject, const juce::String& text, const juce::String& cause)
    {
        return "zelmo: " + describeFailure (subject, text, cause);
    }

    juce::String Console::describeFailure (const juce::String& subject, const juce::String& text, const juce::String& cause)
    {
        auto lines = juce::StringArray::fromLines (text.trim());
        lines.trim();
        lines.removeEmptyStrings();

        if (cause.isNotEmpty())
            lines.add (cause);

        // Only the first line is searched, with letter case. If text and cause are both empty, the
        // index gives an empty string and the subject stands alone.
        if (subject.isNotEmpty() && ! lines[0].contains (subject))
            lines.insert (0, subject);

        // "Firmware Error! 511 bytes ...": a sentence that ends in its own mark takes no colon.
        juce::String line;

        // The separator depends on how the previous piece ends: subject "a.bin" with the lines
        // "Firmware Error!" and "511 bytes" gives "a.bin: Firmware Error! 511 bytes".
        for (int i = 0; i < lines.size(); ++i)
            line << (i == 0 ? "" : juce::String ("!?.").containsChar (lines[i - 1].getLastCharacter()) ? " " : ": ") << lines[i];

        return line;
    }

    bool Console::isErrTerminal()
    {
       #if JUCE_WINDOWS
        return _isatty (_fileno (stderr)) != 0;
       #else
        return isatty (fileno (stderr)) != 0;
       #endif
    }
}
