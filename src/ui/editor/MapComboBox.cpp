#include "MapComboBox.h"

namespace zelmo
{
    MapComboBox::MapComboBox() : juce::ComboBox (juce::String()) {}

    MapComboBox::~MapComboBox() = default;

    int MapComboBox::getSelectedValue() const
    {
        return itemValues[getSelectedItemIndex()];   // Array's operator[] gives 0 outside the list
    }
}
