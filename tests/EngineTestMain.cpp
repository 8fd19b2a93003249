// The engine's test main: a message manager and nothing graphical, so these tests run
// without a display, as the command line does.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#if JUCE_WINDOWS
 #include <fcntl.h>
 #include <io.h>
#endif

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
   #if JUCE_WINDOWS
    // Plain "\n" line ends, which CTest's test discovery reads on the Linux side.
    _setmode (_fileno (stdout), _O_BINARY);
   #endif
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
