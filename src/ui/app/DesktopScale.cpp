// On X11 the resources are read through JUCE's own connection (no effect elsewhere).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "DesktopScale.h"

namespace DesktopScale
{
    double fromSettings (const juce::String& gdkScale, const juce::String& xResources)
    {
        const auto withinRange = [] (double scale) { return juce::jlimit (minimum, maximum, scale); };
        const auto gdk = gdkScale.trim();

        if (gdk.isNotEmpty() && gdk.containsOnly ("0123456789") && gdk.length() <= 2 && gdk.getIntValue() > 0)
            return withinRange (gdk.getIntValue());

        for (const auto& line : juce::StringArray::fromLines (xResources))
        {
            if (! line.upToFirstOccurrenceOf (":", false, false).trim().equalsIgnoreCase ("Xft.dpi"))
                continue;

            const auto value = line.fromFirstOccurrenceOf (":", false, false).trim();

            if (value.isEmpty() || ! value.containsOnly ("0123456789.") || value.length() > 8)
                return minimum;

            const auto dpi = value.getDoubleValue();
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
        const juce::XWindowSystemUtilities::GetXProperty resources (display, root, property, 0, 65536, false, XA_STRING);

        if (! resources.success || resources.data == nullptr || resources.actualFormat != 8)
            return {};

        return juce::String::fromUTF8 (reinterpret_cast<const char*> (resources.data), (int) resources.numItems);
       #else
        return {};
       #endif
    }

    void apply()
    {
        auto& desktop = juce::Desktop::getInstance();
        const auto* primary = desktop.getDisplays().getPrimaryDisplay();

        if (primary != nullptr && primary->scale > 1.0)
            return;   // JUCE found the desktop's scale itself

        const auto scale = fromSettings (juce::SystemStats::getEnvironmentVariable ("GDK_SCALE", {}), readXResources());

        if (scale != 1.0)
            desktop.setGlobalScaleFactor ((float) scale);
    }
}
