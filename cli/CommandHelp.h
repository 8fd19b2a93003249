#pragma once

// What the tool prints about itself: usage lines, --help and the --list the build reads.

#include "CommandTable.h"

#include <optional>

namespace zelmo::cli
{
    /** "usage: zelmo ..." for a command, or the general one for null. */
    juce::String getUsageLine (const CommandInfo*);

    /** What --list prints, one entry a line, for the completion and the manual page made at
        build time: "modes" (short names), "commands" (name, tab, its options), "options" (--name,
        tab, value name), "faults" (as typed); nullopt for anything else. */
    std::optional<juce::StringArray> getList (const juce::String& what);

    /** The text of --help: the whole tool, one command, or the commands under a topic word. */
    juce::String getHelpText (const CommandInfo*, const juce::String& topic = {});
}
