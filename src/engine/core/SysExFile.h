#pragma once

#include <model/ConfigMessage.h>

#include <juce_core/juce_core.h>

namespace zelmo
{
    /** The configuration message as a standard .syx file: its 40 raw bytes and nothing else, the
        form librarians and amidi -s send and amidi -r records. A file is taken only when it holds
        exactly one message that is a configuration the controller can hold. */
    class SysExFile
    {
    public:
        /** More than this is never read: a configuration file has 40 bytes. */
        static constexpr juce::int64 maxFileSize = 64 * 1024;

        /** The bytes as one configuration message, or why they are not one, in one sentence. */
        static juce::Result parse (const void* data, size_t size, ConfigMessage&);

        /** parse of a file's bytes; fails with the reason, or why the file cannot be read. */
        static juce::Result read (const juce::File&, ConfigMessage&);

        /** Writes the 40 bytes over the file, whole or not at all; fails with the reason. */
        static juce::Result write (const juce::File&, const ConfigMessage&);
    };
}
