#pragma once

#include <juce_events/juce_events.h>

#include <initializer_list>

/** What runs before JUCE starts a GUI program on Linux: --version and --help, which open
    no window; a one-line usage error and exit 2 for any other argument; the per-user single
    instance (a second start hands its command line over and ends with 0); and a clear line
    and exit 1 without a usable X display, tested on the connection JUCE then keeps. */
namespace zelmo::AppLauncher
{
    /** An option of one program that takes a value ("--device-log", "FILE"); the app reads it. */
    struct ValueOption
    {
        const char* name;
        const char* valueName;
    };

    /** programName: "vlarno-zelmo" or "zelmo-demo", also the name of the instance lock. */
    int run (int argc, char* argv[], const char* programName, juce::JUCEApplicationBase* (*createApp)(),
             std::initializer_list<ValueOption> valueOptions = {});
}
