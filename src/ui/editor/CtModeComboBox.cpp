#include "CtModeComboBox.h"

#include <core/Veltro.h>

#include <array>

namespace
{
    // Item index → Mode.
    constexpr std::array<Mode::Value, Mode::count> modeForItemIndex {
        Mode::GTR, Mode::Live, Mode::Logic, Mode::Samplitude, Mode::Note, Mode::CC, Mode::Program
    };
}

CtModeComboBox::CtModeComboBox() : juce::ComboBox (juce::String())
{
    for (int m = 0; m < Mode::count; ++m)
    {
        const auto name = modeDisplayName (Mode (m));

        if (name.isNotEmpty())
            addItem (name, m + 1);
    }

    if (auto* veltro = Veltro::getInstance())
        setSelectedItemIndex (veltro->getCurrentMode().toInt(), juce::dontSendNotification);
}

CtModeComboBox::~CtModeComboBox() = default;

Mode CtModeComboBox::getSelectedMode() const
{
    const auto index = getSelectedItemIndex();

    if (index < 0 || index >= (int) modeForItemIndex.size())
        return Mode::GTR;

    return modeForItemIndex[(size_t) index];
}
