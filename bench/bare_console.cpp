// The yardstick for the command line's start-up: a JUCE console program that does nothing but
// start JUCE's message manager, print one line and quit, linked with the same JUCE library and
// built with the same flags as zelmo.
#include <juce_events/juce_events.h>

#include <cstdio>


int main()
{
    const juce::ScopedJuceInitialiser_GUI juce;
    std::printf ("%s\n", juce::SystemStats::getJUCEVersion().toRawUTF8());
    return 0;
}
