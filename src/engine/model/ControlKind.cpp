#include "ControlKind.h"

#include "ControllerLayout.h"

#include <array>

namespace zelmo
{
    namespace
    {
        // Position equals the enum value, so the order must follow ControlKind; invalid (-1) fails
        // the range check below.
        constexpr std::array<const char*, 5> kindNames { "button", "knob", "jog-wheel", "fader", "master-fader" };
    }

    juce::String controlKindName (ControlKind kind)
    {
        const auto index = (int) kind;
        return index >= 0 && index < (int) kindNames.size() ? juce::String (kindNames[(size_t) index]) : juce::String();
    }

    ControlKind kindForControlId (int id)
    {
        return ControllerLayout::isButtonId (id) ? ControlKind::button : ControlKind::invalid;
    }
}
