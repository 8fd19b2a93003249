#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

/** For checker code: no coverage callbacks (ASan stays). Clang's attribute; the replay
    builds under GCC have no coverage anyway. */
#if defined (__clang__)
 #define ZELMO_FUZZ_NO_COVERAGE __attribute__ ((no_sanitize ("coverage")))
#else
 #define ZELMO_FUZZ_NO_COVERAGE
#endif

/** A broken invariant is a crash to libFuzzer: print what broke and abort, so the input is
    kept as a reproducer. */
#define ZELMO_FUZZ_CHECK(condition, what)                                                   \
    do                                                                                      \
    {                                                                                       \
        if (! (condition))                                                                  \
        {                                                                                   \
            std::fprintf (stderr, "%s:%d: invariant broken: %s (%s)\n",                     \
                          __FILE__, __LINE__, #condition, juce::String (what).toRawUTF8()); \
            std::abort();                                                                   \
        }                                                                                   \
    } while (false)

namespace zelmofuzz
{
    /** Reads a fuzz input front to back; past its end every read gives zeros. */
    class FuzzInput
    {
    public:
        FuzzInput (const uint8_t* d, size_t n) noexcept : data (d), size (n) {}

        bool isEmpty() const noexcept        { return position >= size; }
        size_t remaining() const noexcept    { return isEmpty() ? 0 : size - position; }

        uint8_t byte() noexcept              { return isEmpty() ? 0 : data[position++]; }

        /** The next count bytes (fewer at the end) as a pointer and a length. */
        const uint8_t* take (size_t count, size_t& taken) noexcept
        {
            taken = juce::jmin (count, remaining());
            const auto* start = data + position;
            position += taken;
            return start;
        }

        /** Everything not read yet. */
        const uint8_t* rest (size_t& taken) noexcept { return take (remaining(), taken); }

    private:
        const uint8_t* data;
        size_t size;
        size_t position = 0;
    };

    /** Whether the bytes have a shape JUCE's MIDI input can deliver: a system message or
        system-exclusive block (first byte 0xF0 or above), anything over 3 bytes, or a short
        message as long as its status byte says. JUCE asserts on other shapes, and in a debug
        build every assertion reads /proc/self/status: they would cost most of the run. */
    inline bool isDeliverable (const uint8_t* bytes, size_t size) noexcept
    {
        if (size == 0)
            return false;

        if (size > 3 || bytes[0] >= 0xF0)
            return true;

        return bytes[0] >= 0x80 && (size_t) juce::MidiMessage::getMessageLengthFromFirstByte (bytes[0]) == size;
    }

    /** JUCE's Windows-1252 reading (up to the first zero byte), written straight as UTF-8
        into the string: JUCE goes through a UTF-32 copy and three passes, most of the
        settings value target's time outside the product. Checker code carries no coverage:
        its branches tell the fuzzer nothing about the product. */
    ZELMO_FUZZ_NO_COVERAGE inline juce::String windows1252Text (const juce::uint8* bytes, size_t count)
    {
        static const auto unicode = []
        {
            std::array<juce::juce_wchar, 256> table {};

            for (size_t b = 0; b < table.size(); ++b)
                table[b] = juce::CharacterFunctions::getUnicodeCharFromWindows1252Codepage ((juce::uint8) b);

            return table;
        }();

        size_t length = 0, utf8Bytes = 0;

        for (; length < count && bytes[length] != 0; ++length)
        {
            const auto c = unicode[bytes[length]];
            utf8Bytes += c < 0x80 ? 1 : (c < 0x800 ? 2 : 3);
        }

        if (length == 0)
            return {};

        juce::String text;
        text.preallocateBytes (utf8Bytes);
        auto* out = reinterpret_cast<juce::uint8*> (text.getCharPointer().getAddress());

        for (size_t i = 0; i < length; ++i)
        {
            const auto c = (juce::uint32) unicode[bytes[i]];

            if (c < 0x80)
            {
                *out++ = (juce::uint8) c;
            }
            else if (c < 0x800)
            {
                *out++ = (juce::uint8) (0xc0 | (c >> 6));
                *out++ = (juce::uint8) (0x80 | (c & 0x3f));
            }
            else
            {
                *out++ = (juce::uint8) (0xe0 | (c >> 12));
                *out++ = (juce::uint8) (0x80 | ((c >> 6) & 0x3f));
                *out++ = (juce::uint8) (0x80 | (c & 0x3f));
            }
        }

        *out = 0;
        return text;
    }

    /** Text as the program gets it from a file, a server or the system: any bytes, read as
        UTF-8 when they are UTF-8 and as Windows-1252 otherwise (JUCE's own reading,
        String::createStringFromData, step for step). The bytes are copied first, as the
        program reads them into a buffer of their own: JUCE reads UTF-16 text with 2-byte
        loads, which a fuzz input's odd offset would misalign. */
    inline juce::String textFromBytes (const uint8_t* bytes, size_t count)
    {
        // A terminator after the copy, as the program's buffers have: given a byte-order
        // mark alone, JUCE reads one byte past the text.
        juce::MemoryBlock copy (count + 1, true);
        copy.copyFrom (bytes, 0, count);
        const auto* data = static_cast<const juce::uint8*> (copy.getData());

        if (count < 2 || juce::CharPointer_UTF16::isByteOrderMarkBigEndian (data)
             || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (data))
            return juce::String::createStringFromData (data, (int) count);

        const auto skipped = count >= 3 && juce::CharPointer_UTF8::isByteOrderMark (data) ? (size_t) 3 : (size_t) 0;
        const auto* start = reinterpret_cast<const char*> (data + skipped);
        const auto size = count - skipped;

        const auto text = juce::CharPointer_UTF8::isValidString (start, (int) size)
                            ? juce::String (juce::CharPointer_UTF8 (start), juce::CharPointer_UTF8 (start + size))
                            : windows1252Text (data + skipped, size);

        // Now and then JUCE's own reading too: the two must agree.
        static juce::uint64 reads = 0;

        if (++reads % 256 == 0)
            ZELMO_FUZZ_CHECK (text == juce::String::createStringFromData (data, (int) count), "text read as JUCE reads it");

        return text;
    }

    /** For the end of an input: JUCE's identifier pool keeps every name it is given until its
        own collection (every 30 s), so an input with a name not seen before ends with more
        allocations than frees, which libFuzzer takes for a possible leak and runs the input
        again. Names that nothing holds any more are given back now instead. */
    inline void releaseUnusedIdentifiers()
    {
        juce::StringPool::getGlobalPool().garbageCollect();
    }

    /** Swaps the case of ASCII letters only: the rules ignore case, and non-ASCII letters
        can change their length or meaning in a case change. Read as characters, so the
        text ends where a character reads as NUL (an overlong form of it, say). */
    inline juce::String swapAsciiCase (const juce::String& text)
    {
        juce::String swapped;
        swapped.preallocateBytes (text.getNumBytesAsUTF8());

        for (auto p = text.getCharPointer();;)
        {
            auto c = p.getAndAdvance();

            if (c == 0)
                break;

            if (c >= 'a' && c <= 'z')
                c = c - 'a' + 'A';
            else if (c >= 'A' && c <= 'Z')
                c = c - 'A' + 'a';

            swapped += juce::String::charToString (c);
        }

        return swapped;
    }

    /** Whether a node of the tree holds a property twice (JUCE's own conversion keeps both
        an attribute and its "base64:" twin; a load would read the first, a save write the last). */
    ZELMO_FUZZ_NO_COVERAGE inline bool hasRepeatedProperty (const juce::ValueTree& tree)
    {
        // Identifiers are pooled: equal names share one address.
        std::vector<const void*> names;

        for (int i = 0; i < tree.getNumProperties(); ++i)
            names.push_back (tree.getPropertyName (i).getCharPointer().getAddress());

        std::sort (names.begin(), names.end());

        if (std::adjacent_find (names.begin(), names.end()) != names.end())
            return true;

        for (const auto& child : tree)
            if (hasRepeatedProperty (child))
                return true;

        return false;
    }

    /** Whether any property in the tree holds a binary value. */
    ZELMO_FUZZ_NO_COVERAGE inline bool holdsBinary (const juce::ValueTree& tree)
    {
        for (int i = 0; i < tree.getNumProperties(); ++i)
            if (tree[tree.getPropertyName (i)].isBinaryData())
                return true;

        for (const auto& child : tree)
            if (holdsBinary (child))
                return true;

        return false;
    }

    /** sameTrees for a reference that holds no binary value (checked once, with holdsBinary):
        JUCE's own comparison then never reaches its undefined step, as a binary value only
        compares bytes with another binary value. It reads each node's properties in place,
        a fraction of what sameTrees' lookups cost. */
    inline bool sameAsBinaryFreeTree (const juce::ValueTree& tree, const juce::ValueTree& binaryFreeReference)
    {
        return tree.isEquivalentTo (binaryFreeReference);
    }

    /** ValueTree::isEquivalentTo without its one undefined step: JUCE compares two empty
        binary values with memcmp on null pointers, which UBSan stops the run for. */
    ZELMO_FUZZ_NO_COVERAGE inline bool sameTrees (const juce::ValueTree& a, const juce::ValueTree& b)
    {
        if (a.getType() != b.getType() || a.getNumProperties() != b.getNumProperties()
             || a.getNumChildren() != b.getNumChildren())
            return false;

        for (int i = 0; i < a.getNumProperties(); ++i)
        {
            const auto name = a.getPropertyName (i);

            if (! b.hasProperty (name))
                return false;

            const auto& x = a[name];
            const auto& y = b[name];
            const auto* blockX = x.getBinaryData();
            const auto* blockY = y.getBinaryData();

            if (blockX != nullptr || blockY != nullptr)
            {
                if (blockX == nullptr || blockY == nullptr || blockX->getSize() != blockY->getSize()
                     || (blockX->getSize() > 0 && *blockX != *blockY))
                    return false;
            }
            else if (x != y)
            {
                return false;
            }
        }

        for (int i = 0; i < a.getNumChildren(); ++i)
            if (! sameTrees (a.getChild (i), b.getChild (i)))
                return false;

        return true;
    }
}
