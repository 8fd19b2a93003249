#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The desktop's scale for the windows of the program. JUCE 7.0.5 on X11 takes it only from an
    XSETTINGS daemon, Ubuntu's dconf or GNOME's gsettings (and from the monitor's DPI only where
    none of them answers), so the common settings GDK_SCALE and the X resource Xft.dpi would be
    ignored. Windows keep their logical size: 864 × 438 at scale 1 is 1728 × 876 pixels at 2. */
namespace zelmo::DesktopScale
{
    constexpr double minimum = 1.0, maximum = 4.0;

    /** GDK_SCALE when it is a whole number (GTK's integer window scale), else the Xft.dpi line of
        the X resources divided by 96; 1 when neither gives a usable number; within minimum..maximum. */
    double fromSettings (const juce::String& gdkScale, const juce::String& xResources);

    /** The X resources of the display (the root window's RESOURCE_MANAGER); empty elsewhere. */
    juce::String readXResources();

    /** On a screen too small for a window at the desktop's scale the program's windows shrink,
        in these steps, down to this scale at the least. */
    constexpr double step = 0.25, smallest = 0.5;

    /** The room in logical pixels that the largest of the program's windows needs: the main
        window's 864 × 438 and the upgrade wizard's 514 × 464 (JUCE keeps a dialog 12 pixels
        inside the screen), each with room for a window manager's title bar. */
    constexpr int titleBarRoom = 32, dialogMargin = 12;
    constexpr int mainWindowWidth = 864, mainWindowHeight = 438;
    constexpr int largestDialogWidth = 514, largestDialogHeight = 464;
    const juce::Point<int> roomNeeded { juce::jmax (mainWindowWidth, largestDialogWidth + 2 * dialogMargin),
                                        juce::jmax (mainWindowHeight, largestDialogHeight + 2 * dialogMargin) + titleBarRoom };

    /** The scale, at most `wanted`, at which logicalSize fits physicalArea (in pixels): wanted
        itself when it fits, else the first multiple of step below it that fits, else smallest. */
    double fittingScale (double wanted, juce::Point<int> logicalSize, juce::Point<int> physicalArea);

    /** A window of this size with its title bar centred in the area, moved where needed so
        that both lie inside it (from the top left when the area is too small). */
    juce::Rectangle<int> placeWithin (juce::Rectangle<int> area, juce::Point<int> size);

    /** Before the first window opens: where JUCE found no scale of its own, the global scale
        becomes fromSettings of this session's settings; then it steps down until the largest
        window fits the main screen. */
    void apply();

    /** Puts a top-level window, centred, fully on the main screen's free area. */
    void placeOnScreen (juce::Component& window);
}
