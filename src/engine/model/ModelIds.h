#pragma once

#include <juce_core/juce_core.h>

/** Node types and property names of the mapping trees. */
namespace zelmo::ModelIds
{
    static const juce::Identifier modes ("modes");
    static const juce::Identifier map ("map");
    static const juce::Identifier controls ("controls");
    static const juce::Identifier control ("control");
    static const juce::Identifier id ("id");
    static const juce::Identifier kind ("kind");
    static const juce::Identifier chan ("chan");
    static const juce::Identifier value ("value");
    static const juce::Identifier type ("type");
    static const juce::Identifier mode ("mode");
    static const juce::Identifier name ("name");
    static const juce::Identifier current ("current");

    // The options the settings keep on the "modes" root beside "current".
    static const juce::Identifier trigger ("trigger");
    static const juce::Identifier status ("status");
    static const juce::Identifier filled ("filled");
}
