// On X11 the resources are read through JUCE's own connection (no effect elsewhere).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "DesktopScale.h"

namespace zelmo::DesktopScale
{
    double fromSettings (const juce::String& gdkScale, const juce::String& xResources)
    {
        const auto withinRange = [] (double scale) { return juce::jlimit (minimum, maximum, scale); };
        const auto gdk = gdkScale.trim();

        // Only one or two digits above zero count: "2" gives 2 and "10" is cut to 4, while "0",
        // "1.5" or "100" fall through to the X resources.
        if (gdk.isNotEmpty() && gdk.containsOnly ("0123456789") && gdk.length() <= 2 && gdk.getIntValue() > 0)
            return withinRange (gdk.getIntValue());

        for (const auto& line : juce::StringArray::fromLines (xResources))
        {
            if (! line.upToFirstOccurrenceOf (":", false, false).trim().equalsIgnoreCase ("Xft.dpi"))
                continue;

            // The first Xft.dpi line decides, even when its value is unusable; later ones are not
            // read.
            const auto value = line.fromFirstOccurrenceOf (":", false, false).trim();

            if (value.isEmpty() || ! value.containsOnly ("0123456789.") || value.length() > 8)
                return minimum;

            const auto dpi = value.getDoubleValue();
            // 96 dpi is scale 1: 144 gives 1.5, while 72 gives 0.75 and is raised to 1.
            return dpi > 0.0 ? withinRange (dpi / 96.0) : minimum;
        }

        return minimum;
    }

    juce::String readXResources()
    {
       #if JUCE_LINUX || JUCE_BSD
        auto* windowSystem = juce::XWindowSystem::getInstance();
        auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

        if (display == nullptr)
            return {};

        const juce::XWindowSystemUtilities::ScopedXLock lock;
        const auto property = juce::XWindowSystemUtilities::Atoms::getIfExists (display, "RESOURCE_MANAGER");

        if (property == None)
            return {};

        const auto root = juce::X11Symbols::getInstance()->xDefaultRootWindow (display);
        // The length counts 32-bit units, so up to 256 KiB are read.
        const juce::XWindowSystemUtilities::GetXProperty resources (display, root, property, 0, 65536, false, XA_STRING);

        // Format 8 means the items are bytes, which the cast below relies on.
        if (! resources.success || resources.data == nullptr || resources.actualFormat != 8)
            return {};

        return juce::String::fromUTF8 (reinterpret_cast<const char*> (resources.data), (int) resources.numItems);
       #else
        return {};
       #endif
    }

    // Tries wanted, then the multiples of step below it. With wanted 2 and 864 × 520 on 1366 × 768
    // pixels, 1.75 and 1.5 are too large (1.5 needs 780 rows), so 1.25 is returned.
    double fittingScale (double wanted, juce::Point<int> logicalSize, juce::Point<int> physicalArea)
    {
        const auto fits = [&] (double scale)
        {
            return logicalSize.x * scale <= physicalArea.x && logicalSize.y * scale <= physicalArea.y;
        };

        if (fits (wanted))
            return wanted;

        // The steps below: 1.25 after 1.3, 1.75 after 2.
        for (auto scale = std::ceil (wanted / step - 1.0) * step; scale > smallest; scale -= step)
            if (fits (scale))
                return scale;

        // Returned without a test, so the window may still be too large; jmin keeps a wanted scale
        // already below smallest from being raised.
        return juce::jmin (wanted, smallest);
    }

    juce::Rectangle<int> placeWithin (juce::Rectangle<int> area, juce::Point<int> size)
    {
        // The title bar's rows are added for centring and taken off again: 864 × 438 in 1920 ×
        // 1080 is placed as 864 × 470 at (528, 305), so the window itself starts at y 337.
        const juce::Rectangle<int> withTitleBar (size.x, size.y + titleBarRoom);
        const auto placed = withTitleBar.withCentre (area.getCentre());

        // constrainedWithin keeps the top left inside when the window is the larger.
        return placed.constrainedWithin (area).withTrimmedTop (titleBarRoom);
    }

    void apply()
    {
        auto& desktop = juce::Desktop::getInstance();
        const auto* primary = desktop.getDisplays().getPrimaryDisplay();

        if (primary == nullptr)
            return;

        // JUCE's own scale when it found one, else the session's settings.
        const auto ownScale = primary->scale;
        const auto wanted = ownScale > 1.0 ? ownScale
                                           : fromSettings (juce::SystemStats::getEnvironmentVariable ("GDK_SCALE", {}), readXResources());

        // JUCE's areas are in logical pixels at its own scale.
        const juce::Point<int> physicalArea { juce::roundToInt (primary->userArea.getWidth() * ownScale),
                                              juce::roundToInt (primary->userArea.getHeight() * ownScale) };
        const auto scale = fittingScale (wanted, roomNeeded, physicalArea);

        // The global factor multiplies JUCE's own scale, so only the ratio is set: own scale 2 and
        // a fitting 1.5 give 0.75.
        if (scale != ownScale)
            desktop.setGlobalScaleFactor ((float) (scale / ownScale));
    }

    // Takes the window's current size, so that must be set before the call; the area is in logical
    // pixels like the bounds and needs no conversion.
    void placeOnScreen (juce::Component& window)
    {
        const auto* primary = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();

        if (primary == nullptr)
        {
            window.centreWithSize (window.getWidth(), window.getHeight());
            return;
        }

        window.setBounds (placeWithin (primary->userArea, { window.getWidth(), window.getHeight() }));
    }
}
