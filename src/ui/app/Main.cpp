/*
 * On Linux main() hands JUCE's application factory to AppLauncher; elsewhere JUCE's macro supplies
 * the entry point.
 */
#include "MainApp.h"

#if JUCE_LINUX
 #include "AppLauncher.h"

JUCE_CREATE_APPLICATION_DEFINE (zelmo::MainApp)

int main (int argc, char* argv[])
{
    return zelmo::AppLauncher::run (argc, argv, "vlarno-zelmo", &juce_CreateApplication);
}
#else
START_JUCE_APPLICATION (zelmo::MainApp)
#endif
