#include "DisplayLoss.h"

#include <core/Veltro.h>

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace zelmo
{
    namespace
    {
        const char* program = "vlarno-zelmo";

        int onDisplayLost (Display*)
        {
            // On the message thread, inside the X call that failed: the session is whole.
            if (auto* veltro = Veltro::getInstance())
                veltro->saveSettingsNow();

            std::fprintf (stderr, "%s: lost the connection to the display; the settings are saved\n", program);
            std::_Exit (1);
        }
    }

    void DisplayLoss::install (const char* programName)
    {
        program = programName;

        // libX11 is JUCE's to load: the function is looked up in the copy JUCE has loaded.
        auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);

        if (x11 == nullptr)
            return;

        using SetIOErrorHandler = XIOErrorHandler (*) (XIOErrorHandler);

        if (auto setHandler = reinterpret_cast<SetIOErrorHandler> (dlsym (x11, "XSetIOErrorHandler")))
            setHandler (onDisplayLost);

        dlclose (x11);   // JUCE's own handle keeps it loaded
    }
}
