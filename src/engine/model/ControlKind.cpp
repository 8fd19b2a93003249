#include "ControlKind.h"

#include <array>

namespace
{
    constexpr std::array<const char*, 5> kindNames { "button", "knob", "jog-wheel", "fader", "master-fader" };
}

juce::String controlKindName (ControlKind kind)
{
    const auto index = (int) kind;
    return index >= 0 && index < (int) kindNames.size() ? juce::String (kindNames[(size_t) index]) : juce::String();
}

ControlKind parseControlKind (const juce::String& text)
{
    for (size_t i = 0; i < kindNames.size(); ++i)
        if (text == kindNames[i])
            return (ControlKind) i;

    return ControlKind::button;
}

ControlKind kindForControlId (int id)
{
    return id >= 1 && id <= 8 ? ControlKind::button : ControlKind::invalid;
}
