/*
 * Replaces Xlib's process-wide error handler with one that counts BadAtom errors silently and
 * prints the rest to stderr. install() finds the two Xlib functions it needs in the loaded
 * library, and the handler then shares an atomic counter with the two functions that read it.
 */
#include "XErrorReport.h"

#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>
#include <dlfcn.h>

namespace zelmo
{
    namespace
    {
        std::atomic<int> badAtoms { 0 };

        // libX11 is JUCE's to load: its functions are looked up in the copy JUCE has loaded.
        using SetErrorHandler = XErrorHandler (*) (XErrorHandler);
        using GetErrorText = int (*) (Display*, int, char*, int);
        GetErrorText getErrorText = nullptr;

        int handleXError (Display* display, XErrorEvent* event)
        {
            if (event->error_code == BadAtom)
            {
                ++badAtoms;
                return 0;
            }

            char text[128] = {};

            if (getErrorText != nullptr)
                getErrorText (display, event->error_code, text, (int) sizeof (text));

            std::fprintf (stderr, "X error: %s (code %d, request %d)\n", text, (int) event->error_code, (int) event->request_code);
            return 0;   // JUCE's too ignores every X error; libX11's default would exit
        }
    }

    void XErrorReport::install()
    {
        // RTLD_NOLOAD gives a handle only if the library is already in the process; with null the
        // current handler simply stays.
        auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);

        if (x11 == nullptr)
            return;

        // Set before the handler goes in, because handleXError reads it; if the lookup fails,
        // errors are still printed, with an empty text.
        getErrorText = reinterpret_cast<GetErrorText> (dlsym (x11, "XGetErrorText"));

        if (auto setHandler = reinterpret_cast<SetErrorHandler> (dlsym (x11, "XSetErrorHandler")))
            setHandler (handleXError);

        dlclose (x11);   // JUCE's own handle keeps it loaded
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
}
