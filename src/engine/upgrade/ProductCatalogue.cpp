#include "ProductCatalogue.h"

#include <string>
#include <string_view>

namespace zelmo::orvex
{
    namespace
    {
        /** A name read once as characters, lower-cased (every rule ignores case). */
        using Characters = std::u32string;

        // Names come from the system and the disk as bytes. JUCE keeps malformed UTF-8 (an
        // overlong NUL, say) as it came, and some of its functions read such text up to the
        // NUL and others past it; read once as characters, up to the first that reads as NUL,
        // every rule sees the same name. Once per name, not once per rule: it was most of the
        // time a name took.
        Characters foldedCharacters (const juce::String& text)
        {
            // Never fewer bytes than characters: the name is written in place, and a plain
            // ASCII byte is taken as it is (most names are ASCII, and long ones cost the most).
            Characters folded (text.getCharPointer().sizeInBytes(), 0);
            auto* out = folded.data();
            const char* bytes = text.toRawUTF8();

            for (;;)
            {
                juce::juce_wchar c;

                if (const auto byte = (unsigned char) *bytes; byte < 0x80)
                {
                    c = byte;
                    ++bytes;
                }
                else
                {
                    juce::CharPointer_UTF8 p (bytes);
                    c = p.getAndAdvance();
                    bytes = p.getAddress();
                }

                if (c == 0)
                    break;

                *out++ = (char32_t) juce::CharacterFunctions::toLowerCase (c);
            }

            folded.resize ((size_t) (out - folded.data()));
            return folded;
        }

        /** The name without its surrounding blanks: a view, as a copy of a long name cost
            more than its tests. */
        std::u32string_view trimmed (const Characters& text)
        {
            size_t start = 0, end = text.size();

            while (start < end && juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) text[start]))
                ++start;

            while (end > start && juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) text[end - 1]))
                --end;

            return std::u32string_view (text).substr (start, end - start);
        }

        constexpr bool isLiteral (char c) { return c != 0 && c != '*' && c != '?'; }

        // Wildcards: the whole text, '*' any run, '?' one character, case ignored, as JUCE's
        // matchesWildcard for these patterns (ASCII, none holding "**"). JUCE's tries every split
        // at every '*' again: on a long name (port names come from any local program) that took
        // time growing with a power of the length. This keeps only the last '*' to fall back to,
        // so a match costs at most the name's length times the pattern's. The patterns are
        // lower case (checked below) and the name is folded, so characters compare as they are.
        bool matches (std::u32string_view text, const char* pattern)
        {
            if (pattern == nullptr)
                return false;

            size_t t = 0, mark = 0;
            const char* p = pattern;
            const char* afterStar = nullptr;

            // Where the last '*' may end: the first place from mark on where what follows it
            // can start (each place before would fail on its first character).
            const auto restartAfterStar = [&]
            {
                p = afterStar;

                if (isLiteral (*p))
                {
                    const auto wanted = (char32_t) (unsigned char) *p;
                    const char32_t* c = text.data() + mark;
                    const char32_t* const end = text.data() + text.size();

                    while (c != end && *c != wanted)
                        ++c;

                    mark = (size_t) (c - text.data());
                }

                t = mark;
            };

            while (t < text.size())
            {
                if (*p == '*')
                {
                    afterStar = p + 1;

                    if (*afterStar == 0)
                        return true;   // a last '*' takes whatever is left

                    mark = t;
                    restartAfterStar();
                }
                else if (*p != 0 && (*p == '?' || (char32_t) (unsigned char) *p == text[t]))
                {
                    ++p;
                    ++t;
                }
                else if (afterStar != nullptr)
                {
                    // The last '*' takes one character more, and the rest is tried from there.
                    ++mark;
                    restartAfterStar();
                }
                else
                {
                    return false;
                }
            }

            while (*p == '*')
                ++p;

            return *p == 0;
        }

        // One row of the port name tests: a name that fits either pattern gets the row's
        // productId. The alternative is null where a model has a single spelling.
        struct PortNameTest
        {
            const char* pattern;
            const char* alternative;
            int productId;
        };

        // Tried in order, the first match decides: a longer designator always comes
        // before a shorter one that it contains ("rt" before "r", "d+" before "d").
        constexpr PortNameTest portNameTests[] = {
            { "*dralm kor rt*", nullptr, 130 },
            { "*dralm kor r*", nullptr, 94 },
            { "*dralm?kor?w5*", nullptr, 176 },
            { "*dralm?ti*w5*", nullptr, 177 },
            { "*dralm kor*", nullptr, 79 },
            { "*dralm ti*", nullptr, 89 },
            { "*quorrel?d+*", nullptr, 156 },
            { "*quorrel?d*", nullptr, 117 },
            { "*quorrel?h+*", nullptr, 161 },
            { "*quorrel?h*", nullptr, 118 },
            { "*quorrel?j+*", nullptr, 170 },
            { "*quorrel?osk*", nullptr, 186 },
            { "*quorrelmivu*", nullptr, 179 },
            { "*v?larn*", nullptr, 81 },
            { "*tessarel?k*", nullptr, 26 },
            { "*olvenbrak?2q*", nullptr, 147 },
            { "*olvenbrak?5q*", nullptr, 148 },
            { "*olvenbrak?6q*", nullptr, 149 },
            { "*olvenbrak?7q*", nullptr, 150 },
            { "*olvenbrak?9q*", nullptr, 151 },
            { "*olvenbrak?2t?hmz*", "*olvenbrak?2t?(tb?vii)*", 133 },
            { "*olvenbrak?5t?hmz*", "*olvenbrak?5t?(tb?vii)*", 134 },
            { "*olvenbrak?6t?hmz*", "*olvenbrak?6t?(tb?vii)*", 135 },
            { "*olvenbrak?7t?hmz*", "*olvenbrak?7t?(tb?vii)*", 136 },
            { "*olvenbrak?9t?hmz*", "*olvenbrak?9t?(tb?vii)*", 137 },
            { "*olvenbrak?2t*", nullptr, 111 },
            { "*olvenbrak?5t*", nullptr, 112 },
            { "*olvenbrak?6t*", nullptr, 113 },
            { "*olvenbrak?7t*", nullptr, 114 },
            { "*olvenbrak?9t*", nullptr, 126 },
            { "*olvenbrak?2?mivu*", nullptr, 141 },
            { "*olvenbrak?5?mivu*", nullptr, 142 },
            { "*olvenbrak?6?mivu*", nullptr, 143 },
            { "*olvenbrak?7?mivu*", nullptr, 144 },
            { "*olvenbrak?9?mivu*", nullptr, 145 },
            { "*olven?brak?2*", nullptr, 101 },
            { "*olven?brak?5*", nullptr, 102 },
            { "*olven?brak?6*", nullptr, 103 },
            { "*olven?brak?7*", nullptr, 104 },
            { "*olven?brak?9*", nullptr, 125 },
        };

        // Stops the build when a row is added or lost without this number being changed too.
        static_assert (std::size (portNameTests) == 40);

        // How a model's firmware files are told by name. Only pattern uses the row's own
        // filePattern; the two T-line rules use the shared patterns below the catalogue, and
        // anyName refuses nothing.
        enum class FileRule
        {
            anyName,
            pattern,
            tLinePlain,
            tLineVariant
        };

        // One model of the catalogue. filePattern must be set when fileRule is pattern, as a null
        // one would refuse every file; the other rules do not look at it.
        struct Product
        {
            int productId;
            const char* displayName;
            FileRule fileRule;
            const char* filePattern;
            // Often the product id itself, but several models can share a code: 111 to 114 and 126
            // use 110, 177 uses 176, and both 26 and 81 use 85.
            int upgradeModeCode;
        };

        // Keep the rows in ascending order of id, because getCatalogueProductIds hands them out as
        // they stand. Models may share a file pattern: 79 and 89 accept the same names, and so do
        // 147 to 151. Id 110 has a row here but no port name test, so identifyProduct does not
        // return it.
        constexpr Product catalogue[] = {
            { 26, "Tessarel", FileRule::pattern, "*tessarel?k*", 85 },
            { 79, "DralmKor", FileRule::pattern, "*dralm_kor_ti_*", 79 },
            { 81, "V-Larno", FileRule::pattern, "*v_larno_*", 85 },
            { 89, "DralmTi", FileRule::pattern, "*dralm_kor_ti_*", 79 },
            { 94, "DralmKor R", FileRule::pattern, "*dralm_kor_r_*", 94 },
            { 101, "Olvenbrak 2", FileRule::anyName, nullptr, 101 },
            { 102, "Olvenbrak 5", FileRule::anyName, nullptr, 102 },
            { 103, "Olvenbrak 6", FileRule::anyName, nullptr, 103 },
            { 104, "Olvenbrak 7", FileRule::anyName, nullptr, 104 },
            { 110, "Olvenbrak T", FileRule::tLinePlain, nullptr, 110 },
            { 111, "Olvenbrak 2T", FileRule::tLinePlain, nullptr, 110 },
            { 112, "Olvenbrak 5T", FileRule::tLinePlain, nullptr, 110 },
            { 113, "Olvenbrak 6T", FileRule::tLinePlain, nullptr, 110 },
            { 114, "Olvenbrak 7T", FileRule::tLinePlain, nullptr, 110 },
            { 117, "Quorrel D", FileRule::pattern, "*quorrel_d_*", 117 },
            { 118, "Quorrel H", FileRule::pattern, "*quorrel_h_*", 118 },
            { 125, "Olvenbrak 9", FileRule::anyName, nullptr, 125 },
            { 126, "Olvenbrak 9T", FileRule::tLinePlain, nullptr, 110 },
            { 130, "DralmKor RT", FileRule::pattern, "*dralm_kor_rt_*", 130 },
            { 133, "Olvenbrak 2T (TamBlore VII)", FileRule::tLineVariant, nullptr, 133 },
            { 134, "Olvenbrak 5T (TamBlore VII)", FileRule::tLineVariant, nullptr, 134 },
            { 135, "Olvenbrak 6T (TamBlore VII)", FileRule::tLineVariant, nullptr, 135 },
            { 136, "Olvenbrak 7T (TamBlore VII)", FileRule::tLineVariant, nullptr, 136 },
            { 137, "Olvenbrak 9T (TamBlore VII)", FileRule::tLineVariant, nullptr, 137 },
            { 141, "Olvenbrak 2 Mivu", FileRule::anyName, nullptr, 141 },
            { 142, "Olvenbrak 5 Mivu", FileRule::anyName, nullptr, 142 },
            { 143, "Olvenbrak 6 Mivu", FileRule::anyName, nullptr, 143 },
            { 144, "Olvenbrak 7 Mivu", FileRule::anyName, nullptr, 144 },
            { 145, "Olvenbrak 9 Mivu", FileRule::anyName, nullptr, 145 },
            { 147, "Olvenbrak 2Q", FileRule::pattern, "*olvenbrak_*q_*", 147 },
            { 148, "Olvenbrak 5Q", FileRule::pattern, "*olvenbrak_*q_*", 148 },
            { 149, "Olvenbrak 6Q", FileRule::pattern, "*olvenbrak_*q_*", 149 },
            { 150, "Olvenbrak 7Q", FileRule::pattern, "*olvenbrak_*q_*", 150 },
            { 151, "Olvenbrak 9Q", FileRule::pattern, "*olvenbrak_*q_*", 151 },
            { 156, "Quorrel D+", FileRule::pattern, "*quorrel_d+_*", 156 },
            { 161, "Quorrel H+", FileRule::pattern, "*quorrel_h+_*", 161 },
            { 170, "Quorrel J+", FileRule::anyName, nullptr, 170 },
            { 176, "DralmKor W5", FileRule::pattern, "*dralmkorw5_dralmtiw5_*", 176 },
            { 177, "DralmTi W5", FileRule::pattern, "*dralmkorw5_dralmtiw5_*", 176 },
            { 179, "QuorrelMivu", FileRule::pattern, "*quorrel_mivu_*", 179 },
            { 186, "Quorrel Osk", FileRule::pattern, "*quorrel_osk_*", 186 },
        };

        // Guards the number of rows only; a repeated id would compile, and findProduct would then
        // see just the first of the two.
        static_assert (std::size (catalogue) == 41);

        // The T-line patterns never name the size: "??" after the family word stands
        // for the separator and the size character.
        constexpr const char* tLineVariantHmz = "*olvenbrak??t?hmz?*";
        constexpr const char* tLineVariantTamBlore = "*olvenbrak??t?tamblore?vii?*";
        constexpr const char* tLinePlain = "*olvenbrak??t?*";

        // The pointer leads into the constant table, so it stays valid for the whole run; it is
        // null for an id without a row, and callers must test it.
        const Product* findProduct (int productId)
        {
            for (auto& product : catalogue)
                if (product.productId == productId)
                    return &product;

            return nullptr;
        }

        constexpr bool isLowerCase (const char* pattern)
        {
            for (; pattern != nullptr && *pattern != 0; ++pattern)
                if (*pattern >= 'A' && *pattern <= 'Z')
                    return false;

            return true;
        }

        constexpr bool allPatternsLowerCase()
        {
            for (auto& test : portNameTests)
                if (! isLowerCase (test.pattern) || ! isLowerCase (test.alternative))
                    return false;

            for (auto& product : catalogue)
                if (! isLowerCase (product.filePattern))
                    return false;

            return isLowerCase (tLineVariantHmz) && isLowerCase (tLineVariantTamBlore) && isLowerCase (tLinePlain);
        }

        // matches compares a pattern's characters with the folded name as they are.
        static_assert (allPatternsLowerCase());

        bool isTLineVariantName (std::u32string_view name)
        {
            return matches (name, tLineVariantHmz) || matches (name, tLineVariantTamBlore);
        }
    }

    int identifyProduct (const juce::String& portName)
    {
        const auto folded = foldedCharacters (portName);
        const auto name = trimmed (folded);

        for (auto& test : portNameTests)
            if (matches (name, test.pattern) || matches (name, test.alternative))
                return test.productId;

        return noProduct;
    }

    juce::String getProductName (int productId)
    {
        if (auto* product = findProduct (productId))
            return product->displayName;

        return "Unknown";
    }

    bool isKnownProduct (int productId)
    {
        // The catalogue is not consulted: id 5 counts as known here, although getProductName calls
        // it "Unknown".
        return productId != noProduct;
    }

    bool isMatchingFirmwareFile (const juce::String& name, int productId)
    {
        auto* product = findProduct (productId);

        // Most products take any name: only a rule reads the name.
        if (product == nullptr || product->fileRule == FileRule::anyName)
            return true;

        const auto fileName = foldedCharacters (name);

        switch (product->fileRule)
        {
            case FileRule::pattern:      return matches (fileName, product->filePattern);
            case FileRule::tLineVariant: return isTLineVariantName (fileName);
            case FileRule::tLinePlain:   return matches (fileName, tLinePlain) && ! isTLineVariantName (fileName);
            case FileRule::anyName:      break;
        }

        return true;
    }

    int getUpgradeModeCode (int productId)
    {
        if (auto* product = findProduct (productId))
            return product->upgradeModeCode;

        // Without a row the id serves as its own code, as it does for many models in the
        // catalogue.
        return productId;
    }

    juce::Array<int> getCatalogueProductIds()
    {
        juce::Array<int> ids;

        for (auto& product : catalogue)
            ids.add (product.productId);

        return ids;
    }

    bool isAcceptedPortName (const juce::String& name)
    {
        const juce::String productName ("V-Larno");

        if (name.containsChar (productName[0]) && name.contains ("Larn"))
            return true;

        return name.contains ("ORVEX") && name.contains ("Midi");
    }
}
