// The firmware server's answer is outside input: any bytes as the index body must end in
// one of the index's own results, with the destination tree in the state each one promises.
#include "FuzzCheck.h"

#include <core/XmlReader.h>
#include <upgrade/FirmwareIndex.h>
#include <upgrade/ProductCatalogue.h>

using namespace zelmo;

namespace
{
    using namespace orvex;

    const juce::StringArray& permittedTexts()
    {
        static const juce::StringArray texts { "Error connecting to server",
                                               "Could not read server response",
                                               "No firmware matches in the server, please try again manually!" };
        return texts;
    }

    int pickProductId (uint8_t choice)
    {
        static const auto ids = getCatalogueProductIds();
        return ids[choice % ids.size()];
    }

    /** A pid written as plain digits (no sign, few enough not to overflow) has one reading. */
    void checkPidReading (const juce::String& pidText)
    {
        const auto digits = pidText.trimStart().initialSectionContainingOnly ("0123456789");

        if (digits.isEmpty() || digits.length() > 9 || pidText.trimStart().startsWithChar ('-'))
            return;

        ZELMO_FUZZ_CHECK (parseFirmwarePid (pidText) == digits.getIntValue(), pidText);
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    zelmofuzz::FuzzInput input (data, size);
    const auto productId = pickProductId (input.byte());

    size_t length = 0;
    const auto* body = input.rest (length);

    // An empty body never reaches the parser: the fetch refuses it first.
    if (length == 0)
        return 0;

    // The body as the fetch reads it.
    juce::MemoryInputStream stream (body, length, false);
    const auto text = stream.readEntireStreamAsString();

    const juce::ValueTree original ("firmwares");
    auto destination = original;
    const auto result = readFirmwareIndex (text, productId, destination);

    ZELMO_FUZZ_CHECK (result.wasOk() || permittedTexts().contains (result.getErrorMessage()), result.getErrorMessage());

    if (result.getErrorMessage() == "Error connecting to server" || result.getErrorMessage() == "Could not read server response")
    {
        // Nothing usable came: the caller's tree is the one it passed in, still empty.
        ZELMO_FUZZ_CHECK (destination == original && original.getNumChildren() == 0, result.getErrorMessage());
        return 0;
    }

    ZELMO_FUZZ_CHECK (destination != original, "the destination must refer to the parsed index");

    // The product's entries that name an image, in the server's order, and nothing else: the
    // whole document, read once more, is the reference.
    const auto reference = XmlReader::parse (text);
    ZELMO_FUZZ_CHECK (reference.isValid(), "a document that was accepted parses again");
    ZELMO_FUZZ_CHECK (reference.getType() == destination.getType(), "root tag kept");

    int kept = 0;

    for (const auto& entry : reference)
    {
        const auto pidText = entry.getProperty ("pid").toString();
        checkPidReading (pidText);

        if (parseFirmwarePid (pidText) != productId || entry.getProperty ("fw").toString().trim().fromLastOccurrenceOf ("/", false, false).isEmpty())
            continue;

        ZELMO_FUZZ_CHECK (kept < destination.getNumChildren(), "an entry of the product was dropped");
        ZELMO_FUZZ_CHECK (zelmofuzz::sameTrees (destination.getChild (kept), entry), "entries keep their order and content");
        ++kept;
    }

    ZELMO_FUZZ_CHECK (kept == destination.getNumChildren(), "only the product's entries stay");
    ZELMO_FUZZ_CHECK (result.wasOk() == (kept > 0), result.getErrorMessage());
    return 0;
}
