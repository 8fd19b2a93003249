#pragma once

#include <dialogs/DialogKeys.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace zelmo::orvex
{
    /** The upgrade wizard's question "which firmware version?": the entries of one
        product's firmware index, the first preselected, with "OK" and "Cancel", shown as
        the content of a modal dialog. */
    class FirmwareSelectComponent final : public juce::Component
    {
    public:
        /** The tree holds only the entries of one product (fetchFirmwareList). */
        explicit FirmwareSelectComponent (const juce::ValueTree& firmwares);

        /** The base URL followed by the chosen entry's "fw" text; an empty URL when no
            entry is chosen. */
        juce::URL getSelectedFirmwareUrl() const;

        /** The chosen entry as the list shows it ("V-Larno v1.05"); empty when none is chosen. */
        juce::String getSelectedFirmwareLabel() const;

        juce::ComboBox& getComboBox() noexcept { return comboBox; }
        juce::TextButton& getOkButton() noexcept { return okButton; }
        juce::TextButton& getCancelButton() noexcept { return cancelButton; }

        void paint (juce::Graphics&) override {}
        void resized() override;

    private:
        juce::ComboBox comboBox;
        juce::TextButton cancelButton{"Cancel"};
        juce::TextButton okButton{"OK"};
        juce::ValueTree firmwares;
        DialogKeys keys;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FirmwareSelectComponent)
    };
}
