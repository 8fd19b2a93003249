#pragma once

#include "ControlKind.h"

#include <array>

/** Musicians' labels for data values and the editor's option selectors. */
namespace zelmo::ValueLabels
{
    constexpr int numValues = 128;
    constexpr int recordSize = 40;

    using Record = std::array<char, recordSize>;
    using Table = std::array<Record, numValues>;

    /** Note names, controller names and program-change labels, indexed by typeIndexForStatus. */
    extern const std::array<Table, 3> valueLabelTables;

    /** Message-type item labels (items 1..3) and status nibbles (items 0..3). */
    extern const std::array<std::array<char, 20>, 3> messageTypeLabels;
    extern const std::array<int, 4> messageTypeStatus;

    /** Option labels, item id = position + 1. */
    extern const std::array<std::array<char, 10>, 2> triggerModeLabels;
    extern const std::array<std::array<char, 10>, 2> deviceStatusLabels;

    /** 9 → 0, 11 → 1, 12 → 2; anything else → 0. */
    int typeIndexForStatus (int statusNibble);

    /** The label of a value for a button; empty for other kinds or values outside 0..127. */
    juce::String getValueLabel (ControlKind, int value, int statusNibble);

    /** 128 for every kind. */
    int getNumSelectableValues (ControlKind);

    /** n for a button, 0 for any other kind. */
    int getSelectableValue (ControlKind, int n);
}
