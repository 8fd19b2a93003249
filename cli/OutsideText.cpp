/*
 * Makes text from outside fit for the terminal or JSON, and tells whether it is well-formed UTF-8.
 * The escaping, the repair and the check all walk the raw bytes through forEachCodePoint, which
 * relies on decode, so they agree on what counts as ill-formed. A byte that starts no well-formed
 * sequence is reported alone, and the walk goes on at the next byte.
 */
#include "OutsideText.h"

#include <model/HexBytes.h>

namespace zelmo::cli::OutsideText
{
    namespace
    {
        // Lies outside the range decode can return for real text, which ends at 0x10ffff.
        constexpr juce::juce_wchar invalid = -1;

        /** The code point at p (strictly well-formed UTF-8, RFC 3629), or invalid for one byte
            that starts no well-formed sequence; length gets the bytes taken. */
        juce::juce_wchar decode (const juce::uint8* p, size_t left, size_t& length)
        {
            // Set up front so that each failure below consumes one byte. For e2 82 41, e2 and 82
            // are each reported invalid and 41 still comes out as "A".
            length = 1;
            const auto b0 = p[0];

            if (b0 < 0x80)
                return b0;

            int count = 0;
            juce::juce_wchar c = 0, lowest = 0;

            // The lead byte gives the number of continuation bytes, the first bits of the value
            // and the lowest value that needs this length. For e2 82 ac, c goes from 0x2 to 0x82
            // to 0x20ac.
            if (b0 >= 0xc2 && b0 <= 0xdf)      { count = 1; c = b0 & 0x1f; lowest = 0x80; }
            else if (b0 >= 0xe0 && b0 <= 0xef) { count = 2; c = b0 & 0x0f; lowest = 0x800; }
            else if (b0 >= 0xf0 && b0 <= 0xf4) { count = 3; c = b0 & 0x07; lowest = 0x10000; }
            else                               return invalid;

            // Has to precede the loop, which would otherwise read past the end of a cut-off
            // sequence.
            if (left < (size_t) count + 1)
                return invalid;

            for (int i = 1; i <= count; ++i)
            {
                if ((p[i] & 0xc0) != 0x80)
                    return invalid;

                c = (c << 6) | (p[i] & 0x3f);
            }

            // Refuses values written longer than needed (e0 80 af gives 0x2f, below 0x800),
            // surrogates (ed a0 80 gives 0xd800) and values above the Unicode range (f4 90 80 80
            // gives 0x110000).
            if (c < lowest || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
                return invalid;

            length = (size_t) count + 1;
            return c;
        }

        // visit also gets the first byte, since an invalid result has no value of its own to show.
        template <typename Visit>
        void forEachCodePoint (const juce::String& text, Visit visit)
        {
            const auto* bytes = reinterpret_cast<const juce::uint8*> (text.toRawUTF8());
            const auto size = text.getNumBytesAsUTF8();

            for (size_t i = 0; i < size;)
            {
                size_t length = 1;
                const auto c = decode (bytes + i, size - i, length);
                visit (c, bytes[i]);
                i += length;
            }
        }

        juce::String hex2 (int value) { return toHexByte (value).toLowerCase(); }
    }

    bool isInvisibleControl (juce::juce_wchar c)
    {
        return (c >= 0x80 && c <= 0x9f) || c == 0x61c || c == 0x200e || c == 0x200f
            || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
    }

    juce::String forDisplay (const juce::String& text, bool keepLineBreaks)
    {
        juce::String out;

        forEachCodePoint (text, [&out, keepLineBreaks] (juce::juce_wchar c, juce::uint8 firstByte)
        {
            // The order of the tests matters. invalid comes first, as a signed -1 would pass for a
            // control below 0x20. C1 controls are taken before isInvisibleControl, which also
            // covers them, so 0x85 gives "\x85" while 0x61c gives "U+061C". A carriage return is
            // escaped even when line breaks are kept.
            if (c == invalid)
                out << "\\x" << hex2 (firstByte);
            else if ((c == '\n' || c == '\t') && keepLineBreaks)
                out << juce::String::charToString (c);
            else if (c == '\n')
                out << "\\n";
            else if (c == '\r')
                out << "\\r";
            else if (c == '\t')
                out << "\\t";
            else if (c < 0x20 || c == 0x7f || (c >= 0x80 && c <= 0x9f))
                out << "\\x" << hex2 ((int) c);
            else if (isInvisibleControl (c))
                out << "U+" << juce::String::toHexString ((int) c).toUpperCase().paddedLeft ('0', 4);
            else
                out << juce::String::charToString (c);
        });

        return out;
    }

    juce::String toValidUnicode (const juce::String& text)
    {
        if (isValidUnicode (text))
            return text;

        juce::String out;

        forEachCodePoint (text, [&out] (juce::juce_wchar c, juce::uint8)
        {
            // One replacement for each byte decode rejects, so a sequence cut off after two bytes
            // gives two.
            out << juce::String::charToString (c == invalid ? (juce::juce_wchar) 0xfffd : c);
        });

        return out;
    }

    bool isValidUnicode (const juce::String& text)
    {
        bool valid = true;
        forEachCodePoint (text, [&valid] (juce::juce_wchar c, juce::uint8) { valid = valid && c != invalid; });
        return valid;
    }

    juce::String hexBytes (const juce::String& text)
    {
        return toHexDigits (reinterpret_cast<const juce::uint8*> (text.toRawUTF8()), (int) text.getNumBytesAsUTF8()).toLowerCase();
    }
}
