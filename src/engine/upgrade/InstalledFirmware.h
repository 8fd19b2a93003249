#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace zelmo::orvex
{
    /** What this computer last installed on a unit, per model and port name: a record kept in a
        file of its own beside the settings (written when an upgrade succeeds, by the wizard or
        the command line, so that neither overwrites the other's settings). It says what was
        sent, not what the unit holds: the unit cannot be read back. */
    class InstalledFirmware
    {
    public:
        struct Record
        {
            juce::String firmware;   // "V-Larno v1.10" from the server, or the file's name
            bool fromServer = false;
            juce::Time when;

            /** "V-Larno v1.10 from the server" / "v_larno_v1.10.bin from this computer". */
            juce::String describeSource() const;

            /** "Last installed from this computer: V-Larno v1.10 (from the server), 30 Dec 2026 14:02". */
            juce::String describe() const;
        };

        /** The record for the model and port name; none when there is none or the file is damaged. */
        static std::optional<Record> find (int productId, const juce::String& portName);

        /** Keeps the record (the latest 64 units); fails with the reason when the file cannot be written. */
        static juce::Result remember (int productId, const juce::String& portName, const Record&);

        /** The record file: beside the per-user settings file. */
        static juce::File getFile();
    };
}
