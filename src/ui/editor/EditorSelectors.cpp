/*
 * Connects five labelled combo boxes to the mapping session in both directions. User choices reach
 * the session through the onChange handlers set in the constructor, and showSession and
 * showAssignment bring the session's state back into the boxes. The slots table drives the setup,
 * the order of adding and the layout, so its order is also the order from left to right. Channel
 * and value belong to the button that getSelectedButton returns; it is asked at each use, so the
 * owner may set it after construction.
 */
#include "EditorSelectors.h"

#include <model/ValueLabels.h>

namespace zelmo
{
    namespace
    {
        const juce::Colour labelTextColour (0xff000000);

        template <size_t N, size_t M>
        void addOptionItems (juce::ComboBox& box, const std::array<std::array<char, N>, M>& labels)
        {
            for (size_t i = 0; i < M; ++i)
                box.addItem (juce::String (labels[i].data()), (int) i + 1);
        }
    }

    EditorSelectors::EditorSelectors (MappingSession& s) : session (s)
    {
        for (auto& slot : slots())
        {
            slot.label.setText (slot.text, juce::dontSendNotification);
            slot.label.setColour (juce::Label::textColourId, labelTextColour);
            slot.label.setJustificationType (juce::Justification::centred);
            slot.selector.setTitle (slot.text);   // what a screen reader announces for the selector
        }

        using Session = MappingSession;
        triggerModeSelector.onChange = [this]
        {
            // Id 1 is the first label; any other id, including 0 for no selection, counts as
            // toggle. The order of the labels must match this and showSession.
            session.setTriggerMode (triggerModeSelector.getSelectedId() == 1 ? Session::TriggerMode::trigger : Session::TriggerMode::toggle);
        };
        deviceStatusSelector.onChange = [this]
        {
            session.setDeviceStatus (deviceStatusSelector.getSelectedId() == 1 ? Session::DeviceStatus::master : Session::DeviceStatus::slave);
        };
        modeSelector.onChange = [this] { session.chooseMode (modeSelector.getSelectedMode()); };
        channelSelector.onChange = [this]
        {
            // The function is tested before the call because calling an empty std::function
            // throws. Without a selected button the choice is not stored.
            if (const auto* button = getSelectedButton != nullptr ? getSelectedButton() : nullptr)
                session.setChannel (button->getControlId(), channelSelector.getSelectedId());
        };
        valueSelector.onChange = [this]
        {
            // Passes on the value kept beside the item, not the item's id, which is one more than
            // its index.
            if (const auto* button = getSelectedButton != nullptr ? getSelectedButton() : nullptr)
                session.setValue (button->getControlId(), valueSelector.getSelectedValue());
        };

        addOptionItems (triggerModeSelector, ValueLabels::triggerModeLabels);
        addOptionItems (deviceStatusSelector, ValueLabels::deviceStatusLabels);
    }

    std::array<EditorSelectors::Slot, 5> EditorSelectors::slots() noexcept
    {
        // The slots hold references to this object's members, so a slot must not outlive it; the
        // array itself is built anew on each call.
        return { { { triggerModeLabel, triggerModeSelector, "Trigger Mode", 2.0f,
                     "Trigger: a button is on while you hold it. Toggle: each press switches it on, the next one off" },
                   { deviceStatusLabel, deviceStatusSelector, "Device Status", 2.0f,
                     "Master: the controller leads. Slave: it follows the unit it is linked to" },
                   { modeLabel, modeSelector, "Mode", 4.0f,
                     "The controller's operating mode; each mode keeps its own mapping of the eight buttons" },
                   { channelLabel, channelSelector, "Channel", 2.0f, "The MIDI channel the selected button sends on" },
                   { valueLabel, valueSelector, "MIDI Message", 4.0f,
                     "The note, controller or program number the selected button sends" } } };
    }

    void EditorSelectors::explain()
    {
        // The tooltip is also what a screen reader says about the control.
        for (auto& slot : slots())
        {
            slot.selector.setTooltip (slot.tip);
            slot.selector.setDescription (slot.tip);
        }
    }

    void EditorSelectors::addTo (juce::Component& panel)
    {
        // Every selector takes the key focus, so Tab reaches them all; the traversal follows
        // the layout: the eight buttons row by row, the selectors, then the command buttons.
        for (auto& slot : slots())
        {
            panel.addAndMakeVisible (slot.label);
            panel.addAndMakeVisible (slot.selector);
        }
    }

    void EditorSelectors::layout (int panelWidth, int panelHeight)
    {
        const auto w = (float) panelWidth;
        const auto h = (float) panelHeight;
        // The weights add up to 16 although the slots below use only 14 of them, so some width
        // stays free.
        const float weightSum = 2.0f + 2.0f + 4.0f + 2.0f + 2.0f + 4.0f;   // six slots of the design, five used
        const float numGaps = 5.0f;
        // At a width of 800 the gap is 800 / 16 / 5 = 10 and the unit is (800 - 50) / 16 = 46.875.
        // The first selector then starts at x 50 and is 93 wide, and the second starts at 153.
        const auto gap = w / weightSum / numGaps;
        const auto unit = (w - numGaps * gap) / weightSum;
        const auto y = (int) (h - 85.0f);
        auto x = (int) (4.0f + unit);

        for (auto& slot : slots())
        {
            const auto width = (int) (slot.units * unit);
            slot.selector.setBounds (x, y, width, 22);
            // The label is 22 high but starts 20 above the selector, so the two overlap by 2 px.
            slot.label.setBounds (x, y - 20, width, 22);
            x = (int) ((float) x + ((float) width + gap));
        }
    }

    void EditorSelectors::showSession()
    {
        modeSelector.showMode (session.getCurrentMode());
        // Set without a notification, since onChange would write the shown state straight back to
        // the session.
        triggerModeSelector.setSelectedId (session.getTriggerMode() == MappingSession::TriggerMode::toggle ? 2 : 1,
                                           juce::dontSendNotification);
        deviceStatusSelector.setSelectedId (session.getDeviceStatus() == MappingSession::DeviceStatus::slave ? 2 : 1,
                                            juce::dontSendNotification);

        if (const auto* button = getSelectedButton != nullptr ? getSelectedButton() : nullptr)
            showAssignment (*button);
    }

    void EditorSelectors::setValueLabelText (const juce::String& text)
    {
        // The selector's title changes with the label, so a screen reader names the kind of value
        // that is on screen.
        valueLabel.setText (text, juce::dontSendNotification);
        valueSelector.setTitle (text);
    }

    void EditorSelectors::showAssignment (const MappableButton& button)
    {
        const auto type = session.getStatusNibble();
        const juce::String valueLabelTexts[] { "Note Value", "CC Number", "Program Number" };
        // The index must stay within 0 to 2, the three texts above.
        setValueLabelText (valueLabelTexts[ValueLabels::typeIndexForStatus (type)]);

        channelSelector.clear (juce::dontSendNotification);
        // Clearing the combo box doesn't touch the values kept beside it, so they are emptied
        // separately.
        channelSelector.getItemValues().clear();

        for (int channel = 1; channel <= 16; ++channel)
            channelSelector.addItem (juce::String (channel), channel);

        const auto id = button.getControlId();
        // Channels count from 1 and item indices from 0: channel 10 is item 9.
        channelSelector.setSelectedItemIndex (session.getChannel (id) - 1, juce::dontSendNotification);

        valueSelector.clear (juce::dontSendNotification);
        valueSelector.getItemValues().clear();

        const auto numValues = ValueLabels::getNumSelectableValues (ControlKind::button);

        for (int i = 0; i < numValues; ++i)
        {
            // Item 5 reads "5) " and its label and has id 6. The value appended below must stay at
            // the same index as the item, as getSelectedValue looks it up by index.
            valueSelector.addItem (juce::String (i) + ") " + ValueLabels::getValueLabel (ControlKind::button, i, type), i + 1);
            valueSelector.getItemValues().add (ValueLabels::getSelectableValue (ControlKind::button, i));
        }

        // The stored value is the item index, as the list holds 0..127 in order.
        valueSelector.setSelectedItemIndex (session.getValue (id), juce::dontSendNotification);
    }
}
