// JUCE's X11 classes, to test the display on the connection JUCE opens for its windows.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "AppLauncher.h"

#include "DisplayLoss.h"
#include "InstanceHandover.h"

#include <ZelmoVersion.h>
#include <core/SettingsPaths.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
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

    int AppLauncher::run (int argc, char* argv[], const char* programName, juce::JUCEApplicationBase* (*createApp)(),
                          std::initializer_list<ValueOption> valueOptions)
    {
        auto usage = juce::String ("usage: ") + programName + " [--version | --help]";

        for (const auto& option : valueOptions)
            usage << " [" << option.name << " " << option.valueName << "]";

        juce::String mistake;
        bool versionWanted = false, helpWanted = false;

        const auto takesValue = [valueOptions] (const juce::String& argument)
        {
            return std::any_of (valueOptions.begin(), valueOptions.end(), [&] (const ValueOption& o) { return argument == o.name; });
        };

        for (int i = 1; i < argc; ++i)
        {
            const juce::String argument (juce::CharPointer_UTF8 (argv[i]));

            if (takesValue (argument))
            {
                if (++i >= argc && mistake.isEmpty())
                    mistake = argument + " needs a value";
            }
            else if (isOneOf (argument, "--version", "-V"))
                versionWanted = true;
            else if (isOneOf (argument, "--help", "-h"))
                helpWanted = true;
            else if (mistake.isEmpty())
                mistake = "unknown argument " + (argument.isEmpty() ? juce::String ("\"\"") : argument.quoted ('\''));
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
        if (mistake.isNotEmpty())
        {
            std::cerr << programName << ": " << mistake << "; " << usage << std::endl;
            return 2;
        }

        // The lock is the settings file's: two editors never share one, whatever their runtime folders.
        InstanceHandover instance (programName, juce::File (SettingsPaths::userFile().getFullPathName() + ".lock"));
        juce::String whyNotStarted;

        switch (instance.claimOrHandOver (commandLineOf (argc, argv), whyNotStarted))
        {
            case InstanceHandover::Claim::taken:
                return 0;

            case InstanceHandover::Claim::refused:
                std::cerr << programName << ": " << whyNotStarted << std::endl;
                return 1;

            case InstanceHandover::Claim::unguarded:
                std::cerr << programName << ": the instance lock " << instance.getLockFile().getFullPathName()
                          << " cannot be made, so a second start is not stopped" << std::endl;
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

        DisplayLoss::install (programName);

        return juce::JUCEApplicationBase::main (argc, (const char**) argv);
    }
}
