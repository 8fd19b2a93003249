#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zelmo
{
    /** A combo box that remembers an integer value for each item. The owner keeps the
        values in step with the items: it clears both together and appends one value per item. */
    class MapComboBox : public juce::ComboBox
    {
    public:
        MapComboBox();
        ~MapComboBox() override;

        /** Index-aligned with the items; for the owner to clear and append to. */
        juce::Array<int>& getItemValues() noexcept { return itemValues; }

        /** The value of the selected item; 0 when nothing is selected or no value is stored for it. */
        int getSelectedValue() const;

    private:
        juce::Array<int> itemValues;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MapComboBox)
    };
}
