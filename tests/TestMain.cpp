// The UI tests' main: JUCE's GUI initialiser, so tests can create components and run the
// message loop, and on Linux an X error handler, since a bare test binary (not a JUCE app)
// would otherwise exit on the first harmless error of a window-manager-less Xvfb.
#include <gtest/gtest.h>
#include <dialogs/JuceDialogs.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "support/TestOutput.h"

using namespace zelmo;

#if JUCE_LINUX
 #include <X11/Xlib.h>

namespace
{
    int ignoreXError (Display*, XErrorEvent*) { return 0; }
}
#endif

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    usePlainLineEnds();
   #if JUCE_LINUX
    XSetErrorHandler (ignoreXError);
   #endif
    juce::ScopedJuceInitialiser_GUI juce;
    JuceDialogs::installAsDefault();
    return RUN_ALL_TESTS();
}
