#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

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

    /** Text as the program gets it from a file, a server or the system: any bytes, read as
        UTF-8 when they are UTF-8 and as Windows-1252 otherwise (JUCE's own reading). The
        bytes are copied first, as the program reads them into a buffer of their own: JUCE
        reads UTF-16 text with 2-byte loads, which a fuzz input's odd offset would misalign. */
    inline juce::String textFromBytes (const uint8_t* bytes, size_t count)
    {
        // A terminator after the copy, as the program's buffers have: given a byte-order
        // mark alone, JUCE reads one byte past the text.
        juce::MemoryBlock copy (count + 1, true);
        copy.copyFrom (bytes, 0, count);
        return juce::String::createStringFromData (copy.getData(), (int) count);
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
    inline bool hasRepeatedProperty (const juce::ValueTree& tree)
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

    /** ValueTree::isEquivalentTo without its one undefined step: JUCE compares two empty
        binary values with memcmp on null pointers, which UBSan stops the run for. */
    inline bool sameTrees (const juce::ValueTree& a, const juce::ValueTree& b)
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
