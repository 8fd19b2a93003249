#pragma once

#include "Commands.h"

#include <core/SendHistory.h>
#include <midi/MidiPortInfo.h>
#include <model/ConfigMessage.h>

#include <juce_data_structures/juce_data_structures.h>

namespace zelmo::cli
{
    /** --json forms of the commands' results: one line of JSON on stdout; the field names are
        documented in the man page. The plain forms stay with the commands. */
    namespace JsonOutput
    {
        bool isWanted (const Context&);

        /** A message type's JSON name from its status nibble: "note", "cc", "program" or "other". */
        juce::String typeName (int statusNibble);

        /** {"outputs":[{"name","productId","model","id","card","usbPath","serial","lastInstalled"}...],
            "inputs":[...],"unavailable":reason or null}; card, usbPath and serial only where the system
            gives them; lastInstalled {"firmware","source","installed","text"} only where this computer
            installed firmware on that model and port name. */
        void printPorts (const juce::Array<MidiPortInfo>& outputs, const juce::Array<MidiPortInfo>& inputs,
                         const juce::String& unavailable);

        /** [{"name","productId","model"}...] */
        void printIdentify (const juce::StringArray& names);

        /** {"bytes","mode","modeName","type","triggerMode","deviceStatus","buttons":[{"button","channel","number","label"}...]} */
        void printConfiguration (const ConfigMessage&);

        /** [{"time","port","unit","description", and the configuration object's fields}...], newest first */
        void printHistory (const SendHistory&);

        /** {"current","modes":[the configuration object above, one per mode in mode order]} */
        void printBackup (const std::vector<ConfigMessage>& perMode, Mode current);

        /** [{"name","version","url"}...] */
        void printFirmwareList (const juce::ValueTree& firmwares, const juce::String& baseUrl);

        /** {"file","productId","model","fits","size","blocks","error","reason"} */
        void printFirmwareCheck (const juce::File&, int productId, bool fits, juce::int64 size, int blocks,
                                 const juce::String& error, const juce::String& reason);
    }
}
