#pragma once

#include "ControllerLayout.h"
#include "MessageType.h"

#include <array>
#include <cstdint>

namespace zelmo
{
    /** What one operating mode is: every list of modes the program shows, prints or packages
        is made from modeTable below. */
    struct ModeInfo
    {
        const char* shortName;      // stored in "mode"; what --mode takes
        const char* displayName;    // the Mode selector's item; stored in "name"
        MessageType messageType;    // what all eight buttons send (byte 22)
        bool hasTemplate;           // false: a switch keeps the channels and values it finds
        std::array<uint8_t, ControllerLayout::numButtons> templateValues;   // ids 1..8, channel 1
    };

    /** The modes in the order of their values 0..6 (byte 29). A new mode is one row here, its
        value in Mode::Value and its tests. */
    inline constexpr std::array<ModeInfo, 7> modeTable { {
        { "GTR",        "GTR",               MessageType::cc,      true,  { 23, 24, 20, 21, 16, 17, 18, 19 } },
        { "Live",       "Ableton Live",      MessageType::note,    true,  { 40, 41, 42, 43, 44, 45, 46, 47 } },
        { "Logic",      "Logic",             MessageType::note,    true,  { 89, 88, 86, 95, 91, 92, 93, 94 } },
        { "Samplitude", "Samplitude/Cubase", MessageType::note,    true,  { 78, 89, 86, 95, 91, 92, 93, 94 } },
        { "Note",       "Note",              MessageType::note,    false, {} },
        { "CC",         "CC",                MessageType::cc,      false, {} },
        { "Program",    "Program",           MessageType::program, false, {} },
    } };

    /** One of the controller's seven operating modes, 0..6. Values outside that range
        can be held (they name no mode and have empty names). */
    class Mode
    {
    public:
        enum Value : int { GTR = 0, Live, Logic, Samplitude, Note, CC, Program };
        static constexpr int count = (int) modeTable.size();

        constexpr Mode() = default;
        constexpr Mode (Value v) : value (v) {}
        constexpr explicit Mode (int v) : value (v) {}

        constexpr int toInt() const noexcept                  { return value; }
        constexpr bool isValid() const noexcept               { return value >= 0 && value < count; }
        constexpr bool operator== (Mode other) const noexcept { return value == other.value; }
        constexpr bool operator!= (Mode other) const noexcept { return value != other.value; }

        /** Its row of modeTable; only for a valid mode. */
        constexpr const ModeInfo& info() const noexcept       { return modeTable[(size_t) value]; }

    private:
        int value = GTR;
    };

    static_assert (Mode::Program + 1 == Mode::count, "one Mode::Value per row of modeTable");

    /** The name stored in a tree's "mode" property; empty outside 0..6. */
    juce::String shortModeName (Mode);

    /** The name shown to the user and stored in "name"; empty outside 0..6. */
    juce::String modeDisplayName (Mode);

    /** Every mode's short name, in mode order. */
    juce::StringArray getShortModeNames();

    /** Trimmed, case-sensitive match against the short names; GTR when nothing matches. */
    Mode parseMode (const juce::String& text);
}
