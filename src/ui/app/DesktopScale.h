#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The desktop's scale for the windows of the program. JUCE 7.0.5 on X11 takes it only from an
    XSETTINGS daemon, Ubuntu's dconf or GNOME's gsettings (and from the monitor's DPI only where
    none of them answers), so the common settings GDK_SCALE and the X resource Xft.dpi would be
    ignored. Windows keep their logical size: 864 × 438 at scale 1 is 1728 × 876 pixels at 2. */
namespace DesktopScale
{
    constexpr double minimum = 1.0, maximum = 4.0;

    /** GDK_SCALE when it is a whole number (GTK's integer window scale), else the Xft.dpi line of
        the X resources divided by 96; 1 when neither gives a usable number; within minimum..maximum. */
    double fromSettings (const juce::String& gdkScale, const juce::String& xResources);

    /** The X resources of the display (the root window's RESOURCE_MANAGER); empty elsewhere. */
    juce::String readXResources();

    /** Before the first window opens: where JUCE found no scale of its own, the global scale
        becomes fromSettings of this session's settings. */
    void apply();
}
