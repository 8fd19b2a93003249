#pragma once

#include <juce_core/juce_core.h>

namespace zelmo::cli
{
    /** The command line's arguments after the program's name, as the user typed them:
        on Windows from the wide command line, since argv holds them in the ANSI code page
        and loses every character outside it. */
    juce::StringArray getArguments (int argc, char* argv[]);
}
