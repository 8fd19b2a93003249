// JUCE's X11 classes, to test the display on the connection JUCE opens for its windows.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "AppLauncher.h"

#include "InstanceHandover.h"

#include <ZelmoVersion.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <iostream>

namespace zelmo
{
    namespace
    {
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

        bool isOneOf (const juce::String& argument, const char* longName, const char* shortName)
        {
            return argument == longName || argument == shortName;
        }
    }

    int AppLauncher::run (int argc, char* argv[], const char* programName, juce::JUCEApplicationBase* (*createApp)())
    {
        const auto usage = juce::String ("usage: ") + programName + " [--version | --help]";
        juce::String unknown;
        bool versionWanted = false, helpWanted = false;

        for (int i = 1; i < argc; ++i)
        {
            const juce::String argument (juce::CharPointer_UTF8 (argv[i]));

            if (isOneOf (argument, "--version", "-V"))
                versionWanted = true;
            else if (isOneOf (argument, "--help", "-h"))
                helpWanted = true;
            else if (unknown.isEmpty())
                unknown = argument.isEmpty() ? juce::String ("\"\"") : argument.quoted ('\'');
        }

        // As zelmo does: --help and --version answer whatever else is on the line.
        if (helpWanted)
        {
            std::cout << usage << "\n"
                      << "Starts the V-Larno Zelmo editor, or brings this user's running one to the front.\n";
            return 0;
        }

        if (versionWanted)
        {
            std::cout << programName << " " << ZelmoVersion::number << std::endl;
            return 0;
        }

        // A mistyped option must not start the editor as if nothing had been asked.
        if (unknown.isNotEmpty())
        {
            std::cerr << programName << ": unknown argument " << unknown << "; " << usage << std::endl;
            return 2;
        }

        InstanceHandover instance (programName);
        juce::String whyNotStarted;

        switch (instance.claimOrHandOver (commandLineOf (argc, argv), whyNotStarted))
        {
            case InstanceHandover::Claim::taken:
                return 0;

            case InstanceHandover::Claim::refused:
                std::cerr << programName << ": " << whyNotStarted << std::endl;
                return 1;

            case InstanceHandover::Claim::unguarded:
                std::cerr << programName << ": no private folder for the instance lock (XDG_RUNTIME_DIR), "
                             "so a second start is not stopped" << std::endl;
                break;

            case InstanceHandover::Claim::first:
                break;
        }

        // JUCE would try ":0" behind the user's back.
        const auto* displayName = std::getenv ("DISPLAY");

        if (displayName == nullptr || *displayName == 0)
        {
            std::cerr << programName << ": no display: set DISPLAY" << std::endl;
            return 1;
        }

        // JUCE's X11 set-up needs to know it serves an application.
        juce::JUCEApplicationBase::createInstance = createApp;

        // JUCE opens the display here, once, and its windows use this connection; without it they
        // would assert and crash. A second connection of our own only to test it cost the start-up
        // a round trip to the server.
        const juce::ScopedJuceInitialiser_GUI juce;

        if (! juce::XWindowSystem::getInstance()->isX11Available())
        {
            std::cerr << programName << ": cannot open display '" << displayName << "'" << std::endl;
            return 1;
        }

        return juce::JUCEApplicationBase::main (argc, (const char**) argv);
    }
}
