#pragma once

#include <juce_core/juce_core.h>

namespace zelmo::cli
{
    /** Text from outside (server names and versions, port names, file names) on its way to the
        terminal or to JSON, so that it cannot forge output: a line break in a server's name
        cannot add a line, a right-to-left override cannot turn what follows around, and bytes
        that are not UTF-8 cannot make the JSON invalid. */
    namespace OutsideText
    {
        /** For plain output: control characters as "\r", "\n", "\t" or "\x1b", C1 controls as
            "\x85", bidirectional and other invisible formatting characters as "U+202E", and
            every byte that is not part of well-formed UTF-8 (surrogates and code points above
            U+10FFFF included) as "\xed". keepLineBreaks leaves "\n" (and "\t") for our own
            multi-line texts. Everything else as it is. */
        juce::String forDisplay (const juce::String&, bool keepLineBreaks = false);

        /** Well-formed UTF-8 only: each ill-formed sequence becomes U+FFFD. */
        juce::String toValidUnicode (const juce::String&);

        /** Whether the text's bytes are well-formed UTF-8 (no surrogates, nothing above U+10FFFF). */
        bool isValidUnicode (const juce::String&);

        /** The text's bytes in lower-case hex, for a "…Bytes" field beside a name that was not
            UTF-8 (a port name must still be given back as it is). */
        juce::String hexBytes (const juce::String&);

        /** Whether a code point is shown escaped even in JSON (a C1 control or an invisible
            formatting character). */
        bool isInvisibleControl (juce::juce_wchar);
    }
}
