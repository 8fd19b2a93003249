#pragma once

#include <core/XmlReader.h>

#include <cstring>
#include <ostream>

namespace zelmo
{
    /** Documents that outside XML may hold, each accepted or refused by XmlReader, and so by every
        door that takes XML from outside (a mapping file, the settings' "modes" value, the firmware
        index). The accepted ones are mapping files of the Logic mode, so a door can show that it
        took them. Rows marked "hung" or "crashed" once did that to JUCE's own parser (found by
        the fuzzers in fuzz/); "changed" rows are read otherwise than before the reader used expat. */
    struct XmlDocumentRow
    {
        const char* name;
        juce::String document;
        bool accepted;
        const char* reason;   // a part of the refusal's reason
    };

    inline void PrintTo (const XmlDocumentRow& r, std::ostream* os) { *os << r.name; }

    namespace xmlrows
    {
        inline juce::String nested (int depth)
        {
            return juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth);
        }

        inline const juce::String plainMap = "<map mode=\"Logic\" name=\"Logic\"><controls>"
                                             "<control id=\"1\" kind=\"button\" chan=\"2\" value=\"64\"/></controls></map>";

        inline juce::String withAttribute (const juce::String& attribute)
        {
            return plainMap.replace ("chan=\"2\"", "chan=\"2\" " + attribute);
        }

        /** A binary value as JUCE writes it: the size, a dot, the bytes in JUCE's own base64. */
        inline juce::String binary (const char* bytes)
        {
            return juce::MemoryBlock (bytes, strlen (bytes)).toBase64Encoding();
        }

        inline const char* const illFormed = "Not well-formed XML";
    }

    inline const XmlDocumentRow xmlDocumentRows[] = {
        // Accepted.
        { "Plain", xmlrows::plainMap, true, "" },
        { "PlainWithDeclarationCommentAndCData", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- <a><b> -->"
                                                 + xmlrows::plainMap.replace ("</map>", "<![CDATA[<c><d>]]></map>"), true, "" },
        { "DeclarationInSingleQuotesAndStandalone", "<?xml version='1.0' encoding='UTF-8' standalone='yes'?>" + xmlrows::plainMap, true, "" },
        { "BlanksBeforeTheDeclaration", "\r\n  <?xml version=\"1.0\"?>\r\n" + xmlrows::plainMap, true, "" },
        { "ByteOrderMark", juce::String::fromUTF8 ("\xef\xbb\xbf") + xmlrows::plainMap, true, "" },
        { "OtherEncodingDeclared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
                                   + xmlrows::withAttribute (juce::String::fromUTF8 ("note=\"caf\xc3\xa9\"")), true, "" },
        { "NestedToTheLimit", "<map mode=\"Logic\">" + xmlrows::nested (XmlReader::maxDepth - 1) + "</map>", true, "" },
        { "ReferencesJuceWrites", xmlrows::withAttribute ("x=\"&amp;&lt;&gt;&quot;&apos;&#13;&#x1F3B8;\""), true, "" },
        { "TextBetweenElements", xmlrows::plainMap.replace ("<controls>", "text<controls>"), true, "" },
        { "CommentsAndBlanksAfterTheRoot", xmlrows::plainMap + "\r\n<!-- saved -->\r\n", true, "" },
        { "BinaryValueAsJuceWritesIt", xmlrows::withAttribute ("base64:blob=\"" + xmlrows::binary ("\x01\x02\xff") + "\""), true, "" },
        { "BinaryValueOfNegativeSize", xmlrows::withAttribute ("base64:x=\"-1.\""), true, "" },                 // crashed; now text
        { "BinaryValueLargerThanItsText", xmlrows::withAttribute ("base64:x=\"2000000000.AAAA\""), true, "" },  // took 2 GB; now text
        { "BinaryValueWithoutAName", xmlrows::withAttribute ("base64:=\"0.\""), true, "" },
        { "InstructionInAComment", xmlrows::plainMap.replace ("<controls>", "<!-- <?x?> --><controls>"), true, "" },   // changed: refused

        // Refused: markup JUCE's parser could not survive.
        { "InstructionBeforeText", "<map mode=\"Logic\"><?x?>text</map>", false, "processing instruction" },                 // hung
        { "DeepNesting", "<map mode=\"Logic\">" + xmlrows::nested (200000) + "</map>", false, "nested more than" },      // crashed
        { "NestedOneBeyondTheLimit", "<map mode=\"Logic\">" + xmlrows::nested (XmlReader::maxDepth) + "</map>", false, "nested more than" },
        { "SelfReferringEntity", "<!DOCTYPE m [<!ENTITY e \"&e;\">]><map mode=\"Logic\">&e;</map>", false, "document type" },  // crashed
        { "ExternalDocumentType", "<?xml version=\"1.0\"?>\n<!DOCTYPE map SYSTEM \"/etc/hostname\">\n<map mode=\"Logic\"/>", false, "document type" },
        { "EntityDeclarationAlone", "<!ENTITY e \"x\"><map mode=\"Logic\"/>", false, xmlrows::illFormed },
        { "UnknownEntityHoldingMarkup", "<map mode=\"Logic\">&<b>x&#x;</map>", false, xmlrows::illFormed },             // crashed
        { "UnknownEntityInAValue", xmlrows::withAttribute ("x=\"&e;\""), false, "undefined entity" },
        { "CharacterReferenceWithoutDigits", xmlrows::withAttribute ("x=\"&#;\""), false, xmlrows::illFormed },

        // Refused: instructions, wherever they stand.
        { "InstructionAfterTheDeclaration", "<?xml version=\"1.0\"?><?x y?>" + xmlrows::plainMap, false, "processing instruction" },
        { "InstructionAfterTheRoot", xmlrows::plainMap + "<?x?>", false, "processing instruction" },
        { "DeclarationAfterAComment", "<!-- c --><?xml version=\"1.0\"?>" + xmlrows::plainMap, false, xmlrows::illFormed },

        // Refused: not well-formed.
        { "Empty", "", false, "no element found" },
        { "BlanksOnly", " \r\n\t", false, "no element found" },
        { "CommentOnly", "<!-- map -->", false, "no element found" },
        { "CutOffStartTag", "<map mode=\"Logic\"><controls><control id=\"1\" chan=\"2", false, xmlrows::illFormed },
        { "CutOffBeforeTheRootEnds", xmlrows::plainMap.dropLastCharacters (1), false, xmlrows::illFormed },
        { "UnclosedComment", xmlrows::plainMap.replace ("<controls>", "<!-- <controls>"), false, xmlrows::illFormed },
        { "UnclosedCData", xmlrows::plainMap.replace ("<controls>", "<![CDATA[<controls>"), false, xmlrows::illFormed },
        { "MismatchedEndTag", xmlrows::plainMap.replace ("</controls>", "</control>"), false, "mismatched tag" },          // changed: accepted
        { "TwoRoots", xmlrows::plainMap + xmlrows::plainMap, false, "junk after document element" },                     // changed: accepted
        { "TextAfterTheRoot", xmlrows::plainMap + "x>", false, "junk after document element" },                          // changed: accepted
        { "MarkupInsideATag", xmlrows::plainMap.replace ("kind=\"button\"", "kind=\"button\" ,<a>"), false, xmlrows::illFormed },
        { "InstructionInAQuotedValue", xmlrows::withAttribute ("x=\"<?y?>\""), false, xmlrows::illFormed },
        { "UnquotedValue", xmlrows::plainMap.replace ("chan=\"2\"", "chan=2"), false, xmlrows::illFormed },             // changed: accepted
        { "AttributeTwice", xmlrows::withAttribute ("chan=\"3\""), false, "duplicate attribute" },                        // changed: the index read the first
        { "AttributeTwiceOnceAsBinary", xmlrows::plainMap.replace ("mode=\"Logic\"", "mode=\"Logic\" base64:mode=\"" + xmlrows::binary ("GTR") + "\""),
          false, "given twice" },                                                                                                // changed: the index read the first
        { "ReferenceToCharacterZero", xmlrows::withAttribute ("x=\"&#0;\""), false, "invalid character number" },
        { "ControlCharacter", xmlrows::withAttribute ("x=\"\x01\""), false, xmlrows::illFormed },                         // changed: accepted
    };
}
