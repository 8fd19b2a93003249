#include "XmlReader.h"

#include <expat.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

namespace zelmo
{
    namespace
    {
        constexpr const char* binaryPrefix = "base64:";

        /** Whether the text is a binary value exactly as JUCE writes one: the size in decimal, a
            dot, and as many characters of its base64 alphabet as that size needs. JUCE's decoder
            takes any text with a dot and sizes the block by the number alone: "-1." or
            "2000000000." would ask it for all the memory there is. */
        bool isWholeBinaryValue (const juce::String& text)
        {
            const auto size = text.upToFirstOccurrenceOf (".", false, false);
            const auto data = text.fromFirstOccurrenceOf (".", false, false);

            if (size.isEmpty() || size.length() > 9 || ! size.containsOnly ("0123456789") || ! text.containsChar ('.'))
                return false;

            const auto bytes = (juce::int64) size.getLargeIntValue();
            return data.length() == (bytes * 8 + 5) / 6
                     && data.containsOnly (".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+");
        }

        /** A place in the text as a user counts it: lines and columns from 1. */
        struct Place
        {
            XML_Size line = 1, column = 1;

            juce::String toString() const
            {
                return "(line " + juce::String ((juce::uint64) line) + ", column " + juce::String ((juce::uint64) column) + ")";
            }
        };

        /** Builds the tree from expat's events, and stops the parse at the first thing refused. */
        class TreeBuilder
        {
        public:
            explicit TreeBuilder (XML_Parser p) : parser (p)
            {
                XML_SetUserData (parser, this);
                XML_SetElementHandler (parser, startElement, endElement);
                XML_SetProcessingInstructionHandler (parser, instruction);
                XML_SetStartDoctypeDeclHandler (parser, documentType);
            }

            bool wasStopped() const noexcept      { return stopped; }
            const juce::String& refusal() const   { return why; }
            Place refusalPlace() const noexcept   { return where; }
            juce::ValueTree root;

        private:
            static TreeBuilder& of (void* data) { return *static_cast<TreeBuilder*> (data); }

            static void startElement (void* data, const XML_Char* name, const XML_Char** attributes)
            {
                of (data).start (name, attributes);
            }

            static void endElement (void* data, const XML_Char*)
            {
                auto& builder = of (data);

                if (! builder.stopped)
                    builder.open.pop_back();
            }

            static void instruction (void* data, const XML_Char*, const XML_Char*)
            {
                of (data).stop ("A processing instruction is not accepted");
            }

            static void documentType (void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
            {
                of (data).stop ("A document type declaration is not accepted");
            }

            void start (const XML_Char* name, const XML_Char** attributes)
            {
                if (stopped)
                    return;

                if ((int) open.size() >= XmlReader::maxDepth)
                    return stop ("Elements are nested more than " + juce::String (XmlReader::maxDepth) + " deep");

                juce::ValueTree element { identifierOf (name) };

                for (auto* a = attributes; *a != nullptr; a += 2)
                    if (! addProperty (element, a[0], juce::String::fromUTF8 (a[1])))
                        return;

                if (open.empty())
                    root = element;
                else
                    open.back().appendChild (element, nullptr);

                open.push_back (element);
            }

            /** As ValueTree::fromXml takes an attribute, but a binary value only when it is whole;
                any other "base64:" attribute stays text under its own name, as JUCE keeps those
                it cannot decode. */
            bool addProperty (juce::ValueTree& element, const XML_Char* attribute, const juce::String& text)
            {
                const auto prefixLength = strlen (binaryPrefix);
                const bool binary = strncmp (attribute, binaryPrefix, prefixLength) == 0 && attribute[prefixLength] != 0
                                      && isWholeBinaryValue (text);
                const auto name = identifierOf (binary ? attribute + prefixLength : attribute);
                juce::var value (text);

                if (binary)
                {
                    juce::MemoryBlock block;
                    block.fromBase64Encoding (text);
                    value = juce::var (block);
                }

                // Expat refuses an attribute written twice; this is one written once more as binary.
                if (element.hasProperty (name))
                {
                    stop ("Property \"" + name.toString() + "\" is given twice");
                    return false;
                }

                element.setProperty (name, value, nullptr);
                return true;
            }

            /** JUCE pools every identifier behind one lock and a sorted search, and a value is
                often read several times over (whole, then each tree on its own): the names seen
                lately are kept per thread, one slot per hash of the name. Only a few, so made-up
                names cannot keep many alive; the slots are made once, so a new name costs no
                more than JUCE's pool takes for it. */
            static juce::Identifier identifierOf (const XML_Char* name)
            {
                constexpr size_t numSlots = 256;
                thread_local std::array<juce::Identifier, numSlots> recent;

                std::uint32_t hash = 2166136261u;

                for (auto* c = name; *c != 0; ++c)
                    hash = (hash ^ static_cast<unsigned char> (*c)) * 16777619u;

                auto& slot = recent[hash % numSlots];

                if (slot.isNull() || std::strcmp (slot.getCharPointer().getAddress(), name) != 0)
                    slot = juce::Identifier (name);   // expat's names are UTF-8, as this constructor reads them

                return slot;
            }

            void stop (const juce::String& reason)
            {
                if (stopped)
                    return;

                stopped = true;
                why = reason;
                where = { XML_GetCurrentLineNumber (parser), XML_GetCurrentColumnNumber (parser) + 1 };
                XML_StopParser (parser, XML_FALSE);
            }

            XML_Parser parser;
            std::vector<juce::ValueTree> open;
            bool stopped = false;
            juce::String why;
            Place where;
        };

        struct ParserDeleter
        {
            void operator() (XML_Parser p) const noexcept { XML_ParserFree (p); }
        };

        using ParserPointer = std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserDeleter>;

        /** A reset frees every slot of expat's name tables, most of them empty; a free of
            nothing is skipped here (under AddressSanitizer each free records a stack trace). */
        void freeIfAny (void* block) noexcept
        {
            if (block != nullptr)
                std::free (block);
        }

        ParserPointer createParser()
        {
            static const XML_Memory_Handling_Suite memory { std::malloc, std::realloc, freeIfAny };
            return ParserPointer (XML_ParserCreate_MM ("UTF-8", &memory, nullptr));
        }

        /** A parser as a fresh one is: made once per thread and reset for each short document,
            as a value is often read in many small pieces and making and freeing a parser cost
            more than parsing one of them. A long document gets its own, so the kept parser's
            buffer stays small. The reset comes when the parser is handed back, so what a
            document's names took is given back by the call that read it (a fuzzer counts a
            call that keeps more than it frees as a possible leak, and runs it again). */
        class ReusedParser
        {
        public:
            explicit ReusedParser (size_t documentSize)
            {
                if (busy || documentSize > maxKeptSize)
                {
                    own = createParser();
                    borrowed = own.get();
                    return;
                }

                if (kept == nullptr)
                    kept = createParser();

                borrowed = kept.get();
                busy = true;
                release = true;
            }

            ~ReusedParser()
            {
                if (! release)
                    return;

                if (kept != nullptr && XML_ParserReset (kept.get(), "UTF-8") != XML_TRUE)
                    kept.reset();

                busy = false;
            }

            ReusedParser (const ReusedParser&) = delete;
            ReusedParser& operator= (const ReusedParser&) = delete;

            XML_Parser get() const noexcept { return borrowed; }

        private:
            static constexpr size_t maxKeptSize = 64 * 1024;
            static inline thread_local ParserPointer kept;
            static inline thread_local bool busy = false;
            ParserPointer own;
            XML_Parser borrowed = nullptr;
            bool release = false;
        };

        /** What getNumBytesAsUTF8 gives, without reading each character of an ASCII text (most
            are): JUCE counts character by character, and stops early only at a character that
            reads as zero, which only a byte of 0x80 or above can start. */
        size_t bytesOf (const juce::String& text)
        {
            const auto* bytes = text.toRawUTF8();
            const auto length = std::strlen (bytes);
            size_t i = 0;

            for (; i + sizeof (std::uint64_t) <= length; i += sizeof (std::uint64_t))
            {
                std::uint64_t word;
                std::memcpy (&word, bytes + i, sizeof (word));

                if ((word & 0x8080808080808080ull) != 0)
                    return text.getNumBytesAsUTF8();
            }

            for (; i < length; ++i)
                if ((static_cast<unsigned char> (bytes[i]) & 0x80) != 0)
                    return text.getNumBytesAsUTF8();

            return length;
        }

        bool isXmlBlank (juce::juce_wchar c) noexcept
        {
            return c == ' ' || c == '\t' || c == '\r' || c == '\n';
        }

        /** Blanks before the XML declaration, which JUCE's parser let through and expat would
            refuse the declaration after: they are cut, and places moved back by what was cut. */
        class LeadingBlanks
        {
        public:
            explicit LeadingBlanks (const juce::String& text) : rest (text.getCharPointer())
            {
                auto p = rest;

                if (*p == 0xfeff)
                    ++p;

                int lines = 0, columns = 0;

                for (; isXmlBlank (*p); ++p)
                {
                    const bool lineBreak = *p == '\n' || (*p == '\r' && p[1] != '\n');
                    lines += lineBreak ? 1 : 0;
                    columns = lineBreak ? 0 : columns + 1;
                }

                if (juce::CharacterFunctions::compareUpTo (p, juce::CharPointer_ASCII ("<?xml"), 5) == 0 && p != rest)
                {
                    rest = p;
                    cutLines = (XML_Size) lines;
                    cutColumns = (XML_Size) columns;
                }
            }

            juce::String document (const juce::String& text) const
            {
                return rest == text.getCharPointer() ? text : juce::String (rest);
            }

            Place inText (Place p) const noexcept
            {
                if (p.line == 1)
                    p.column += cutColumns;

                p.line += cutLines;
                return p;
            }

        private:
            juce::String::CharPointerType rest;
            XML_Size cutLines = 0, cutColumns = 0;
        };
    }

    namespace
    {
        /** The document's tree into destination, or false with why (only when asked: a caller that
            wants the tree alone would have the reason made and thrown away). */
        bool read (const juce::String& text, juce::ValueTree& destination, juce::String* why)
        {
            const LeadingBlanks blanks (text);
            const auto document = blanks.document (text);
            const auto size = bytesOf (document);

            const auto refuse = [why] (auto&& reason)
            {
                if (why != nullptr)
                    *why = reason();

                return false;
            };

            if (size > (size_t) std::numeric_limits<int>::max())
                return refuse ([] { return juce::String ("The document is larger than 2 GiB."); });

            // The text is already Unicode: what the declaration names was decoded before.
            const ReusedParser parser (size);

            if (parser.get() == nullptr)
                return refuse ([] { return juce::String ("Out of memory for the XML parser."); });

            TreeBuilder builder (parser.get());
            const auto status = XML_Parse (parser.get(), document.toRawUTF8(), (int) size, XML_TRUE);

            if (builder.wasStopped())
                return refuse ([&] { return builder.refusal() + " " + blanks.inText (builder.refusalPlace()).toString() + "."; });

            if (status != XML_STATUS_OK)
            {
                return refuse ([&]
                {
                    juce::String error (XML_ErrorString (XML_GetErrorCode (parser.get())));

                    // "not well-formed (invalid token)" reads better as its parenthesis.
                    if (error.startsWith ("not well-formed ("))
                        error = error.fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false);

                    const Place place { XML_GetCurrentLineNumber (parser.get()), XML_GetCurrentColumnNumber (parser.get()) + 1 };
                    return "Not well-formed XML: " + error + " " + blanks.inText (place).toString() + ".";
                });
            }

            destination = builder.root;
            return true;
        }
    }

    juce::Result XmlReader::parse (const juce::String& text, juce::ValueTree& destination)
    {
        juce::String why;
        return read (text, destination, &why) ? juce::Result::ok() : juce::Result::fail (why);
    }

    juce::ValueTree XmlReader::parse (const juce::String& text)
    {
        juce::ValueTree tree;
        read (text, tree, nullptr);
        return tree;
    }

    bool XmlReader::isWellFormed (const juce::String& text)
    {
        const LeadingBlanks blanks (text);
        const auto document = blanks.document (text);
        const auto size = bytesOf (document);

        if (size > (size_t) std::numeric_limits<int>::max())
            return false;

        // No handlers: expat finds what is not well-formed by itself, whatever is listening.
        const ReusedParser parser (size);
        return parser.get() != nullptr && XML_Parse (parser.get(), document.toRawUTF8(), (int) size, XML_TRUE) == XML_STATUS_OK;
    }
}
