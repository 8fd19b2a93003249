/*
 * Splits the wide command line and leaves out the program's name; when the split fails, the list
 * stays empty.
 */
#include "Arguments.h"

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

namespace zelmo::cli
{
    juce::StringArray getArguments (int, char*[])
    {
        juce::StringArray arguments;
        int count = 0;

        if (auto** wide = CommandLineToArgvW (GetCommandLineW(), &count))
        {
            for (int i = 1; i < count; ++i)
                arguments.add (juce::String (wide[i]));

            // CommandLineToArgvW leaves freeing its array to the caller; the strings are copied by
            // now.
            LocalFree (wide);
        }

        return arguments;
    }
}
