#include "Console.h"

#include <cstdio>

#if JUCE_WINDOWS
 #include <io.h>
#else
 #include <unistd.h>
#endif

namespace cli
{
    namespace
    {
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
