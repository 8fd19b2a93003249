// The engine's test main: a message manager and nothing graphical, so these tests run
// without a display, as the command line does.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "support/TestOutput.h"

using namespace zelmo;

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    usePlainLineEnds();
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
