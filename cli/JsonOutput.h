#pragma once

#include "Commands.h"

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

        /** {"outputs":[{"name","productId","model"}...],"inputs":[...],"unavailable":reason or null} */
        void printPorts (const juce::StringArray& outputs, const juce::StringArray& inputs, const juce::String& unavailable);

        /** [{"name","productId","model"}...] */
        void printIdentify (const juce::StringArray& names);

        /** {"bytes","mode","modeName","type","triggerMode","deviceStatus","buttons":[{"button","channel","number","label"}...]} */
        void printConfiguration (const ConfigMessage&);

        /** [{"name","version","url"}...] */
        void printFirmwareList (const juce::ValueTree& firmwares, const juce::String& baseUrl);

        /** {"file","productId","model","fits","size","blocks","error","reason"} */
        void printFirmwareCheck (const juce::File&, int productId, bool fits, juce::int64 size, int blocks,
                                 const juce::String& error, const juce::String& reason);
    }
}
