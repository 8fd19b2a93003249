// The reader of outside XML: which documents it takes and which it refuses (and why), and
// that what it takes becomes the tree JUCE's own conversion made of the same document.
#include <gtest/gtest.h>

#include <core/XmlReader.h>

#include "support/XmlDocumentRows.h"

using namespace zelmo;

TEST (XmlReader, TakesOrRefusesEachDocumentAndSaysWhy)
{
    for (const auto& row : xmlDocumentRows)
    {
        juce::ValueTree tree;
        const auto result = XmlReader::parse (row.document, tree);

        EXPECT_EQ (result.wasOk(), row.accepted) << row.name << ": " << result.getErrorMessage();
        EXPECT_EQ (tree.isValid(), row.accepted) << row.name;

        if (row.accepted)
        {
            EXPECT_EQ (tree.getType().toString(), "map") << row.name;
            EXPECT_EQ (tree["mode"].toString(), "Logic") << row.name;
            EXPECT_EQ (XmlReader::parse (row.document).isEquivalentTo (tree), true) << row.name;
        }
        else
        {
            EXPECT_TRUE (result.getErrorMessage().contains (row.reason)) << row.name << ": " << result.getErrorMessage();
            EXPECT_TRUE (result.getErrorMessage().contains ("(line ")) << row.name << ": " << result.getErrorMessage();
            EXPECT_FALSE (XmlReader::parse (row.document).isValid()) << row.name;
        }
    }
}

TEST (XmlReader, ARefusedDocumentLeavesTheDestinationAlone)
{
    const juce::ValueTree passed ("firmwares");
    auto destination = passed;

    EXPECT_TRUE (XmlReader::parse ("<list><firmware pid=\"81\"/><", destination).failed());
    EXPECT_EQ (destination, passed);
}

TEST (XmlReader, GivesTheTreeJuceMadeOfTheSameDocument)
{
    // Documents that JUCE's lenient parser also read whole: element names, attributes in their
    // order and as text, references, binary values, children in order; comments, text and
    // CDATA leave no trace in a tree.
    const char* const documents[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<map mode=\"Live\" name=\"Ableton Live\">\r\n  <controls>\r\n"
        "    <control id=\"1\" kind=\"button\" chan=\"1\" value=\"23\"/>\r\n"
        "    <control id=\"2\" kind=\"button\" chan=\"16\" value=\"127\" type=\"11\"/>\r\n  </controls>\r\n</map>\r\n",
        "<list><firmware pid=\" 81\" name=\"V-Larno\" version=\"1.04\" fw=\"v_larno/v1.04.bin\"/>"
        "<firmware pid=\"130\" name=\"DralmKor\" version=\"2.10\" fw=\"a&amp;b.bin\"><nested pid=\"81\"/></firmware></list>",
        "<modes current=\"GTR\"><map mode=\"GTR\" name=\"GTR\" z=\"last\" a=\"first\"/><!-- c --><map mode=\"Live\">text</map></modes>",
        "<r x=\"&lt;&gt;&amp;&quot;&apos;&#9;&#10;&#13;&#x1F3B8;\" y='single \"quoted\"'><![CDATA[<a>]]><e:f g.h=\"1\"/></r>",
        "<r base64:blob=\"3.hIPk\" plain=\"3.hIPk\"/>",
    };

    for (const auto* document : documents)
    {
        const auto text = juce::String::fromUTF8 (document);
        const auto juceTree = juce::ValueTree::fromXml (text);
        const auto tree = XmlReader::parse (text);

        ASSERT_TRUE (juceTree.isValid()) << document;
        EXPECT_TRUE (tree.isEquivalentTo (juceTree)) << document << "\n" << tree.toXmlString() << juceTree.toXmlString();

        // Property order counts too: a save writes the attributes in it.
        EXPECT_EQ (tree.toXmlString(), juceTree.toXmlString()) << document;
    }

    // Names beyond ASCII, which JUCE's parser did not read as names.
    const auto unicode = XmlReader::parse (juce::String::fromUTF8 ("<caf\xc3\xa9 \xc3\xa9t\xc3\xa9=\"\xe2\x82\xac\"/>"));
    EXPECT_EQ (unicode.getType().toString(), juce::String::fromUTF8 ("caf\xc3\xa9"));
    EXPECT_EQ (unicode[juce::Identifier (juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9"))].toString(), juce::String::fromUTF8 ("\xe2\x82\xac"));

    const auto binary = XmlReader::parse ("<r base64:blob=\"3.hIPk\"/>")["blob"];
    ASSERT_NE (binary.getBinaryData(), nullptr);
    EXPECT_EQ (binary.getBinaryData()->getSize(), 3u);
}

TEST (XmlReader, LineBreaksInAValueAreBlanksUnlessWrittenAsReferences)
{
    // XML's attribute-value normalisation; JUCE's parser kept them. JUCE writes line breaks
    // and tabs in values as references, so its own files read back unchanged.
    const auto tree = XmlReader::parse ("<r a=\"1\n2\r\n3\t4\" b=\"1&#10;2&#13;&#10;3&#9;4\"/>");
    EXPECT_EQ (tree["a"].toString(), "1 2 3 4");
    EXPECT_EQ (tree["b"].toString(), "1\n2\r\n3\t4");

    juce::XmlElement written ("r");
    written.setAttribute ("b", "1\n2\r\n3\t4");
    EXPECT_EQ (XmlReader::parse (written.toString())["b"].toString(), "1\n2\r\n3\t4");
}

TEST (XmlReader, ReasonsSayWhereTheDocumentWentWrong)
{
    juce::ValueTree tree;

    EXPECT_EQ (XmlReader::parse ("<map>\n  <a></b>\n</map>", tree).getErrorMessage(),
               "Not well-formed XML: mismatched tag (line 2, column 8).");
    EXPECT_EQ (XmlReader::parse ("<?xml version=\"1.0\"?>\n<map>\n<?pi?></map>", tree).getErrorMessage(),
               "A processing instruction is not accepted (line 3, column 1).");
}

TEST (XmlReader, BinaryValuesAreReadOnlyWhenWhole)
{
    // JUCE sizes the block by the number before the dot alone: "-1." asked it for all the
    // memory there is. Anything but a whole value stays text, under its own name.
    juce::MemoryBlock bytes ("\x00\x01\xfe\xff", 4);
    const auto tree = XmlReader::parse ("<r base64:whole=\"" + bytes.toBase64Encoding() + "\" base64:empty=\"0.\""
                                        " base64:negative=\"-1.\" base64:huge=\"2000000000.AAAA\" base64:short=\"4.AA\""
                                        " base64:plain=\"not binary\" base64:=\"0.\"/>");
    ASSERT_TRUE (tree.isValid());

    ASSERT_NE (tree["whole"].getBinaryData(), nullptr);
    EXPECT_EQ (*tree["whole"].getBinaryData(), bytes);
    ASSERT_NE (tree["empty"].getBinaryData(), nullptr);
    EXPECT_EQ (tree["empty"].getBinaryData()->getSize(), 0u);

    for (const auto* name : { "negative", "huge", "short", "plain" })
    {
        const auto attribute = juce::String ("base64:") + name;
        EXPECT_FALSE (tree.hasProperty (name)) << name;
        EXPECT_TRUE (tree[juce::Identifier (attribute)].isString()) << attribute;
    }

    EXPECT_EQ (tree["base64:huge"].toString(), "2000000000.AAAA");
    EXPECT_EQ (tree["base64:"].toString(), "0.");
    EXPECT_EQ (tree.getNumProperties(), 7);
}
