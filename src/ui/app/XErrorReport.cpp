#include "XErrorReport.h"

#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>

namespace
{
    std::atomic<int> badAtoms { 0 };

    int handleXError (Display* display, XErrorEvent* event)
    {
        if (event->error_code == BadAtom)
        {
            ++badAtoms;
            return 0;
        }

        char text[128] = {};
        XGetErrorText (display, event->error_code, text, (int) sizeof (text));
        std::fprintf (stderr, "X error: %s (request %d)\n", text, (int) event->request_code);
        return 0;   // JUCE's too ignores every X error; libX11's default would exit
    }
}

void XErrorReport::install()
{
    XSetErrorHandler (handleXError);
}

void XErrorReport::reportAtExit()
{
    if (const auto count = badAtoms.load(); count > 0)
        std::fprintf (stderr, "X server: %d BadAtom error%s ignored (harmless without a window manager)\n",
                      count, count == 1 ? "" : "s");
}

int XErrorReport::getNumBadAtoms()
{
    return badAtoms.load();
}
