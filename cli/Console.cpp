#include "Console.h"

#include <cstdio>

#if JUCE_WINDOWS
 #include <fcntl.h>
 #include <io.h>
#else
 #include <unistd.h>
#endif

namespace cli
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
            std::fflush (stream);
        }
    }

    void Console::out (const juce::String& line)    { write (stdout, line + "\n"); }
    void Console::err (const juce::String& line)    { write (stderr, line + "\n"); }
    void Console::errRaw (const juce::String& text) { write (stderr, text); }

    bool Console::isErrTerminal()
    {
       #if JUCE_WINDOWS
        return _isatty (_fileno (stderr)) != 0;
       #else
        return isatty (fileno (stderr)) != 0;
       #endif
    }
}
