// Port names and firmware file names come from the system and the user's disk: any text.
// The catalogue's rules must answer every one of them within their own promises.
#include "FuzzCheck.h"

#include <upgrade/ProductCatalogue.h>

using namespace zelmo;

namespace
{
    using namespace orvex;
    using zelmofuzz::swapAsciiCase;

    // Ids whose rule is "any name": no file rule, or not in the catalogue at all.
    constexpr int anyNameIds[] = { 101, 102, 103, 104, 125, 141, 142, 143, 144, 145, 170, noProduct, -1, 0, 200 };
    constexpr int plainTLineIds[] = { 110, 111, 112, 113, 114, 126 };
    constexpr int variantTLineIds[] = { 133, 134, 135, 136, 137 };

    const juce::Array<int>& catalogueIds()
    {
        static const auto ids = getCatalogueProductIds();
        return ids;
    }

    int pickProductId (uint8_t choice)
    {
        const auto& ids = catalogueIds();

        if (choice < ids.size())
            return ids[choice];

        // Past the catalogue: ids outside it, negative ones included.
        return (int) choice * 37 - 4000;
    }

    void checkPortName (const juce::String& name)
    {
        const auto id = identifyProduct (name);

        ZELMO_FUZZ_CHECK (id == noProduct || catalogueIds().contains (id), name);
        ZELMO_FUZZ_CHECK (id != 110, name);   // no port-name test yields it
        ZELMO_FUZZ_CHECK (isKnownProduct (id) == (id != noProduct), name);
        ZELMO_FUZZ_CHECK ((getProductName (id) == "Unknown") == (id == noProduct), name);

        // Case and surrounding blanks never change the answer.
        ZELMO_FUZZ_CHECK (identifyProduct (" \t" + swapAsciiCase (name) + "  ") == id, name);
    }

    void checkFileName (const juce::String& name, int productId)
    {
        const auto fits = isMatchingFirmwareFile (name, productId);

        ZELMO_FUZZ_CHECK (isMatchingFirmwareFile (swapAsciiCase (name), productId) == fits, name);

        for (auto id : anyNameIds)
            ZELMO_FUZZ_CHECK (isMatchingFirmwareFile (name, id), name);

        // A T-line file is either for the plain models or for the variants, never both.
        ZELMO_FUZZ_CHECK (! (isMatchingFirmwareFile (name, plainTLineIds[0])
                             && isMatchingFirmwareFile (name, variantTLineIds[0])), name);

        for (auto id : plainTLineIds)
            ZELMO_FUZZ_CHECK (isMatchingFirmwareFile (name, id) == isMatchingFirmwareFile (name, plainTLineIds[0]), name);

        for (auto id : variantTLineIds)
            ZELMO_FUZZ_CHECK (isMatchingFirmwareFile (name, id) == isMatchingFirmwareFile (name, variantTLineIds[0]), name);

        // A catalogue model's code travels as two 7-bit bytes.
        if (catalogueIds().contains (productId))
        {
            const auto code = getUpgradeModeCode (productId);
            ZELMO_FUZZ_CHECK (code >= 0 && code < 16384, juce::String (productId));
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    zelmofuzz::FuzzInput input (data, size);
    const auto productId = pickProductId (input.byte());

    size_t length = 0;
    const auto* bytes = input.rest (length);
    const auto text = zelmofuzz::textFromBytes (bytes, length);

    checkPortName (text);
    checkFileName (text, productId);

    // What the wizard passes on: the file's name lower-cased and trimmed.
    checkFileName (text.toLowerCase().trim(), productId);
    return 0;
}
