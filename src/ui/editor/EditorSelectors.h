#pragma once

#include "CtModeComboBox.h"
#include "MapComboBox.h"
#include "MappableButton.h"

#include <core/MappingSession.h>

#include <functional>

namespace zelmo
{
    /** The five selectors under the picture with their labels: trigger mode, device status, mode,
        channel and value. They are children of the panel itself (its Tab order and its labels
        stay the panel's); each shows the session and hands the user's choice to it, the channel
        and value those of the selected button. */
    class EditorSelectors
    {
    public:
        explicit EditorSelectors (MappingSession&);

        /** The button whose channel and value are edited, or null. */
        std::function<const MappableButton*()> getSelectedButton;

        /** Adds the labels and selectors to the panel, in reading order. */
        void addTo (juce::Component& panel);

        /** Lays them out over the panel's width, above its bottom row. */
        void layout (int panelWidth, int panelHeight);

        /** The session's mode and options, and the selected button's channel and value. */
        void showSession();

        /** Each selector's tooltip and description: what it sets, in a musician's words. */
        void explain();

        /** Fills the channel and value selectors for the button, the value labels for the message type. */
        void showAssignment (const MappableButton&);

        CtModeComboBox& getModeSelector() noexcept           { return modeSelector; }
        MapComboBox& getChannelSelector() noexcept           { return channelSelector; }
        MapComboBox& getValueSelector() noexcept             { return valueSelector; }
        MapComboBox& getTriggerModeSelector() noexcept       { return triggerModeSelector; }
        MapComboBox& getDeviceStatusSelector() noexcept      { return deviceStatusSelector; }
        juce::Label& getValueLabel() noexcept                { return valueLabel; }

    private:
        MappingSession& session;

        juce::Label triggerModeLabel, deviceStatusLabel, modeLabel, channelLabel, valueLabel;
        CtModeComboBox modeSelector;
        MapComboBox channelSelector;
        MapComboBox valueSelector;
        MapComboBox triggerModeSelector;
        MapComboBox deviceStatusSelector;

        struct Slot
        {
            juce::Label& label;
            juce::ComboBox& selector;
            const char* text;
            float units;   // its share of the width
            const char* tip;
        };

        std::array<Slot, 5> slots() noexcept;
        void setValueLabelText (const juce::String&);

        JUCE_DECLARE_NON_COPYABLE (EditorSelectors)
    };
}
