#include "AppLauncher.h"

#include "InstanceHandover.h"

#include <ZelmoVersion.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <iostream>

namespace
{
    /** Empty when the display opens, else the one line to print. */
    juce::String checkDisplay()
    {
        const auto* name = std::getenv ("DISPLAY");

        // JUCE would try ":0" behind the user's back, and assert and crash on a display that is not there.
        if (name == nullptr || *name == 0)
            return "no display: set DISPLAY";

        auto* display = XOpenDisplay (name);

        if (display == nullptr)
            return "cannot open display '" + juce::String (name) + "'";

        XCloseDisplay (display);
        return {};
    }

    juce::String commandLineOf (int argc, char* argv[])
    {
        juce::StringArray arguments;

        for (int i = 1; i < argc; ++i)
        {
            // As JUCE hands the command line to the app.
            const juce::String argument (argv[i]);
            arguments.add (argument.containsChar (' ') && ! argument.isQuotedString() ? argument.quoted ('"') : argument);
        }

        return arguments.joinIntoString (" ");
    }
}

int AppLauncher::run (int argc, char* argv[], const char* programName, juce::JUCEApplicationBase* (*createApp)())
{
    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (argv[i]);

        if (argument == "--version" || argument == "-V")
        {
            std::cout << programName << " " << ZelmoVersion::number << std::endl;
            return 0;
        }

        if (argument == "--help" || argument == "-h")
        {
            std::cout << "usage: " << programName << " [--version | --help]\n"
                      << "Starts the V-Larno Zelmo editor, or brings this user's running one to the front.\n";
            return 0;
        }
    }

    InstanceHandover instance (programName);

    switch (instance.claim())
    {
        case InstanceHandover::Claim::taken:
            instance.sendToRunningInstance (commandLineOf (argc, argv));
            return 0;

        case InstanceHandover::Claim::unguarded:
            std::cerr << programName << ": no private folder for the instance lock (XDG_RUNTIME_DIR), "
                         "so a second start is not stopped" << std::endl;
            break;

        case InstanceHandover::Claim::first:
            break;
    }

    if (const auto problem = checkDisplay(); problem.isNotEmpty())
    {
        std::cerr << programName << ": " << problem << std::endl;
        return 1;
    }

    juce::JUCEApplicationBase::createInstance = createApp;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
