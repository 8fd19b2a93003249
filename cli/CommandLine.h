#pragma once

// The command line as typed, split against the command table.

#include "CommandTable.h"

#include <optional>

namespace zelmo::cli
{
    /** One option as given, in command-line order. */
    struct GivenOption
    {
        Option option;
        juce::String value;
    };

    /** A command line split into its command, its words and its options. When error is not
        empty the line was unusable and nothing else should be trusted. */
    struct CommandLine
    {
        const CommandInfo* command = nullptr;
        juce::StringArray words;
        juce::Array<GivenOption> options;    // in the order given: --mode and --mapping act in that order
        bool helpWanted = false;
        bool versionWanted = false;          // -V or --version anywhere
        bool simulate = false;
        juce::StringArray faults;            // from --simulate=FAULT[,FAULT...], possibly repeated
        juce::String error;
        juce::String helpTopic;              // "firmware" for "zelmo firmware --help"
        juce::String listWanted;             // --list WHAT, for the build: modes, commands, options, faults

        bool has (Option) const;

        /** The value of a single-valued option, empty when absent. */
        juce::String get (Option) const;
    };

    /** Splits the arguments (without the program name). Never fails: problems land in error. */
    CommandLine parseCommandLine (const juce::StringArray& arguments);

    /** A product id as typed: optional sign and decimal digits only, within 32 bits. */
    std::optional<int> parseProductId (const juce::String&);
}
