/*
 * Writes a juce::var tree as JSON text by walking it recursively and appending to a single string.
 * Keys and text values go through the same string writer, which replaces invalid Unicode and
 * escapes what JSON does not allow in a string. No line breaks or spaces are put between elements,
 * and line breaks inside strings are escaped, so the result stays on one line.
 */
#include "JsonText.h"

#include "OutsideText.h"

namespace zelmo::cli
{
    namespace
    {
        void writeString (juce::String& out, const juce::String& text)
        {
            out << '"';

            // Only valid UTF-8 leaves: what is not (a lone surrogate, a code point past U+10FFFF,
            // a stray byte) becomes U+FFFD; the caller adds the bytes where they must be kept.
            const auto valid = OutsideText::toValidUnicode (text);

            for (auto p = valid.getCharPointer(); ! p.isEmpty();)
            {
                const auto c = p.getAndAdvance();

                switch (c)
                {
                    case '"':  out << "\\\""; break;
                    case '\\': out << "\\\\"; break;
                    case '\b': out << "\\b"; break;
                    case '\f': out << "\\f"; break;
                    case '\n': out << "\\n"; break;
                    case '\r': out << "\\r"; break;
                    case '\t': out << "\\t"; break;
                    default:
                        if (c < 0x20 || c == 0x7f || OutsideText::isInvisibleControl (c))
                            out << "\\u" << juce::String::toHexString ((int) c).paddedLeft ('0', 4);
                        else
                            out << juce::String::charToString (c);
                }
            }

            out << '"';
        }

        // The type tests run from the simple kinds to the containers, and the last branch takes
        // what is left as text. A new kind of value needs its own branch before that one, or it
        // comes out as a quoted string.
        void write (juce::String& out, const juce::var& value)
        {
            if (value.isVoid() || value.isUndefined())
            {
                out << "null";
            }
            else if (value.isBool())
            {
                out << ((bool) value ? "true" : "false");
            }
            else if (value.isInt() || value.isInt64())
            {
                out << juce::String ((juce::int64) value);
            }
            else if (value.isDouble())
            {
                const auto number = (double) value;
                // JSON has no form for infinity or NaN, so these become null. Other doubles get
                // three decimals: 0.5 is written as 0.500.
                out << (std::isfinite (number) ? juce::String (number, 3) : juce::String ("null"));
            }
            else if (auto* array = value.getArray())
            {
                out << '[';

                for (int i = 0; i < array->size(); ++i)
                {
                    if (i > 0)
                        out << ',';

                    write (out, array->getReference (i));
                }

                out << ']';
            }
            else if (auto* object = value.getDynamicObject())
            {
                out << '{';
                bool first = true;

                for (const auto& property : object->getProperties())
                {
                    // exchange() returns the old value and clears the flag in one go: true for the
                    // first property, so no comma, and false from then on.
                    if (! std::exchange (first, false))
                        out << ',';

                    writeString (out, property.name.toString());
                    out << ':';
                    write (out, property.value);
                }

                out << '}';
            }
            else
            {
                writeString (out, value.toString());
            }
        }
    }

    juce::String JsonText::toText (const juce::var& value)
    {
        juce::String out;
        write (out, value);
        return out;
    }

    // The var takes a counted reference to the new object, so it is freed with the last var that
    // holds it and callers must not delete it.
    juce::var JsonText::makeObject()
    {
        return juce::var (new juce::DynamicObject());
    }
}
