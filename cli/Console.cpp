#include "Console.h"

#include "OutsideText.h"

#include <cstdio>

#if JUCE_WINDOWS
 #include <conio.h>
 #include <fcntl.h>
 #include <io.h>
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
#else
 #include <poll.h>
 #include <unistd.h>
#endif

namespace zelmo::cli
{
    namespace
    {
       #if JUCE_WINDOWS
        // The same bytes as on Linux: no "\r" slipped in before each "\n".
        [[maybe_unused]] const auto binaryStreams = _setmode (_fileno (stdout), _O_BINARY)
                                                  + _setmode (_fileno (stderr), _O_BINARY)
                                                  + _setmode (_fileno (stdin), _O_BINARY);
       #endif

        void write (std::FILE* stream, const juce::String& text)
        {
            std::fputs (text.toRawUTF8(), stream);
            // Without the flush, lines sent to a pipe or file could sit in the buffer, and text
            // without a line end might not show at once.
            std::fflush (stream);
        }
    }

    // Whatever outside text a line carries, no control character, C1 control or bidirectional
    // override reaches the terminal raw; the line breaks and tabs are the commands' own (outside
    // text has its own escaped where it is put in: OutsideText::forDisplay).
    void Console::out (const juce::String& line)    { write (stdout, OutsideText::forDisplay (line, true) + "\n"); }
    void Console::err (const juce::String& line)    { write (stderr, OutsideText::forDisplay (line, true) + "\n"); }
    void Console::outBytes (const void* data, size_t size)
    {
        std::fwrite (data, 1, size, stdout);
        std::fflush (stdout);
    }

    const juce::MemoryBlock& Console::readInput (juce::int64 limit)
    {
        static juce::MemoryBlock input;
        static bool wasRead = false;

        if (! std::exchange (wasRead, true))
        {
            char buffer[4096];

            while ((juce::int64) input.getSize() <= limit)
            {
                const auto got = std::fread (buffer, 1, sizeof (buffer), stdin);

                if (got == 0)
                    break;

                input.append (buffer, got);
            }
        }

        return input;
    }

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

        // The subject (a file, a port, a server) is outside text: a line break in it forges no line.
        if (subject.isNotEmpty() && ! lines[0].contains (subject))
            lines.insert (0, OutsideText::forDisplay (subject));

        // "Firmware Error! 511 bytes ...": a sentence that ends in its own mark takes no colon.
        juce::String line;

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

    bool Console::takeTypedLine()
    {
        static bool ended = false;

        const auto end = []
        {
            ended = true;
            return false;
        };

        if (ended)
            return false;

       #if JUCE_WINDOWS
        if (_isatty (_fileno (stdin)))
        {
            while (_kbhit())
                if (_getch() == '\r')
                    return true;

            return false;
        }

        auto handle = GetStdHandle (STD_INPUT_HANDLE);
        DWORD available = 0;

        if (! PeekNamedPipe (handle, nullptr, 0, nullptr, &available, nullptr))
            return end();

        for (; available > 0; --available)
        {
            char c = 0;
            DWORD read = 0;

            if (! ReadFile (handle, &c, 1, &read, nullptr) || read == 0)
                return end();

            if (c == '\n')
                return true;
        }

        return false;
       #else
        for (;;)
        {
            pollfd watched { STDIN_FILENO, POLLIN, 0 };

            if (poll (&watched, 1, 0) <= 0 || (watched.revents & (POLLIN | POLLHUP)) == 0)
                return (watched.revents & (POLLERR | POLLNVAL)) != 0 ? end() : false;

            char c = 0;

            if (read (STDIN_FILENO, &c, 1) != 1)
                return end();

            if (c == '\n')
                return true;
        }
       #endif
    }
}
