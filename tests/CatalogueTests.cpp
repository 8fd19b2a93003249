// The product catalogue: port-name recognition, display names, file-name rules and
// upgrade-mode codes, each checked against a table of cases.
#include <gtest/gtest.h>

#include "WindowsPortNames.h"

#include <upgrade/ProductCatalogue.h>
#include <upgrade/UpgradeSession.h>

using namespace zelmo;
using namespace orvex;

namespace
{
    struct PortCase
    {
        const char* portName;
        int productId;
    };

    constexpr PortCase portCases[] = {
        // the order of the tests decides between designators that contain each other
        { "Dralm Kor RT", 130 },
        { "Dralm Kor R", 94 },
        { "Dralm Kor W5", 176 },
        { "Dralm Ti W5", 177 },
        { "Dralm Kor", 79 },
        { "Dralm Ti", 89 },
        { "DralmKor", 2000 },          // the two plain Dralm tests want a blank
        { "Quorrel D+", 156 },
        { "Quorrel D", 117 },
        { "Quorrel-H+ MIDI", 161 },
        { "Quorrel H", 118 },
        { "Quorrel J+", 170 },
        { "Quorrel J", 2000 },
        { "Quorrel Osk", 186 },
        { "QuorrelMivu", 179 },
        { "Quorrel Mivu", 2000 },
        { "Tessarel K", 26 },
        { "Tessarel", 2000 },
        // blanks around the name and letter case do not matter; '?' takes any character
        { "  V-LARNO MIDI 1  ", 81 },
        { "V Larno", 81 },
        { "\tv_larno\n", 81 },
        { "VLarno", 2000 },
        // the names Windows' MIDI drivers give the same device
        { "V-Larno", 81 },
        { "2- V-Larno", 81 },
        { "MIDIIN2 (V-Larno)", 81 },
        // the Olvenbrak family: Q, T variants, T, Mivu, then the plain sizes
        { "Olvenbrak 9Q", 151 },
        { "Olvenbrak 2T hmz", 133 },
        { "Olvenbrak 2T (TB VII)", 133 },
        { "Olvenbrak 5T (tb-vii) port", 134 },
        { "Olvenbrak 9T hmz", 137 },
        { "Olvenbrak 2T", 111 },
        { "Olvenbrak 7T", 114 },
        { "Olvenbrak 9T", 126 },
        { "Olvenbrak 2T TB VII", 111 },   // the parentheses are literal
        { "Olvenbrak 2 Mivu", 141 },
        { "Olvenbrak 9 Mivu", 145 },
        { "Olven Brak 2", 101 },
        { "Olven-Brak 6", 103 },
        { "Olven Brak 9", 125 },
        { "Olvenbrak 2", 2000 },        // one word: no separator for tests 36 to 40
        { "Olvenbrak 3", 2000 },
        // nothing recognisable
        { "USB Audio Device", 2000 },
        { "", 2000 },
        { "   ", 2000 },
    };
}

TEST (Catalogue, IdentifiesPortNamesInTableOrder)
{
    for (auto& c : portCases)
        EXPECT_EQ (identifyProduct (c.portName), c.productId) << "port name '" << c.portName << "'";
}

TEST (Catalogue, RecognisesTheNamesWindowsGivesTheControllerAndItsUpgradePort)
{
    for (const auto& row : WindowsPortNames::rows)
    {
        const auto name = WindowsPortNames::asShown (row);
        EXPECT_EQ (identifyProduct (name), row.productId) << "'" << name << "'";
        EXPECT_EQ (UpgradeSession::isUpgradePort (name), row.upgradePort) << "'" << name << "'";
        EXPECT_EQ (UpgradePortName::matches (name, UpgradePortName::LetterCase::exact), row.upgradePort) << "'" << name << "'";
    }
}

// The wizard's Connect and Activate checks compare letter case; the search for upgrade ports
// (Activate's list, the closing reset, zelmo upgrade) ignores it.
TEST (Catalogue, TheUpgradePortRuleInBothLetterCases)
{
    const struct { const char* name; bool anyCase, exactCase; } cases[] = {
        { "Orvex firmware upgrade",          true,  true },
        { "Orvex firmware upgrade 1",        true,  true },
        { "2- Orvex firmware upgrade",       true,  true },
        { "orvex FIRMWARE upgrade",          true,  false },
        { "ORVEX FIRMWARE UPGRADE MIDI 1",   true,  false },
        { "Orvex firmware upgrad",           false, false },
        { "Orvex  firmware upgrade",         false, false },
        { "V-Larno",                         false, false },
        { "",                                false, false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (UpgradeSession::isUpgradePort (c.name), c.anyCase) << "'" << c.name << "'";
        EXPECT_EQ (UpgradePortName::matches (c.name, UpgradePortName::LetterCase::ignored), c.anyCase) << "'" << c.name << "'";
        EXPECT_EQ (UpgradePortName::matches (c.name, UpgradePortName::LetterCase::exact), c.exactCase) << "'" << c.name << "'";
    }
}

TEST (Catalogue, DisplayNamesAndKnownProducts)
{
    struct Case { int productId; const char* name; };

    constexpr Case cases[] = {
        { 81, "V-Larno" },
        { 110, "Olvenbrak T" },
        { 130, "DralmKor RT" },
        { 133, "Olvenbrak 2T (TamBlore VII)" },
        { 186, "Quorrel Osk" },
        { 2000, "Unknown" },
        { -1, "Unknown" },
        { 0, "Unknown" },
        { 82, "Unknown" },
    };

    for (auto& c : cases)
        EXPECT_EQ (getProductName (c.productId), juce::String (c.name)) << c.productId;

    EXPECT_FALSE (isKnownProduct (identifyProduct ("USB Audio Device")));
    EXPECT_TRUE (isKnownProduct (identifyProduct ("V-Larno MIDI 1")));

    const auto ids = getCatalogueProductIds();
    EXPECT_EQ (ids.size(), 41);

    for (auto id : ids)
        EXPECT_NE (getProductName (id), "Unknown") << id;
}

TEST (Catalogue, FirmwareFileNamesFitTheirProducts)
{
    struct Case { const char* fileName; int productId; bool fits; };

    constexpr Case cases[] = {
        { "v_larno_v1.04.bin", 81, true },
        { "V_Larno_v1.04.bin", 81, true },            // the rule ignores case itself
        { "firmware.bin", 81, false },
        { "v-larno_v1.04.bin", 81, false },           // '_' is literal in file rules
        // the character after the designator must be an underscore
        { "dralm_kor_rt_v2.bin", 94, false },
        { "dralm_kor_rt_v2.bin", 130, true },
        { "dralm_kor_r_v2.bin", 94, true },
        { "dralm_kor_ti_v3.bin", 79, true },
        { "dralm_kor_ti_v3.bin", 89, true },
        { "dralmkorw5_dralmtiw5_v1.bin", 176, true },
        { "dralmkorw5_dralmtiw5_v1.bin", 177, true },
        { "quorrel_d_v1.bin", 156, false },
        { "quorrel_d+_v1.bin", 156, true },
        { "quorrel_d+_v1.bin", 117, false },
        { "quorrel_d_v1.bin", 117, true },
        { "olvenbrak_9q_v1.bin", 147, true },         // the Q pattern does not name the size
        { "olvenbrak_2t_v1.bin", 147, false },
        { "tessarel_k.bin", 26, true },
        // T-line: variant (hmz or tamblore vii) against plain
        { "olvenbrak_2t_hmz_v1.bin", 111, false },
        { "olvenbrak_2t_hmz_v1.bin", 133, true },
        { "olvenbrak_2t_v1.bin", 111, true },
        { "olvenbrak_2t_v1.bin", 133, false },
        { "olvenbrak_9t_tamblore_vii_v1.bin", 137, true },
        { "olvenbrak_9t_tamblore_vii_v1.bin", 126, false },
        { "olvenbrak_5t_v1.bin", 110, true },         // the T rule does not name the size either
        { "olvenbrak_2t_hmz.bin", 133, true },
        { "olvenbrak_2t_hmz", 133, false },           // V wants a character after "hmz"
        { "olvenbrak_2t_hmz", 111, true },
        { "olvenbrak2t_v1.bin", 111, false },
        // products without a rule and ids outside the catalogue take any name
        { "anything at all.txt", 101, true },
        { "firmware.bin", 170, true },
        { "", 145, true },
        { "firmware.bin", 2000, true },
        { "firmware.bin", -1, true },
    };

    for (auto& c : cases)
        EXPECT_EQ (isMatchingFirmwareFile (c.fileName, c.productId), c.fits)
            << "'" << c.fileName << "' for " << c.productId;
}

// Port names come from any local program. Each name repeats a near-miss of a rule many times,
// which a matcher that retries every split at every '*' takes a power of the length to answer;
// the long name gets the answer of the same pieces repeated twice.
TEST (Catalogue, LongNamesOfRepeatedNearMissesGetTheShortNamesAnswers)
{
    constexpr int repeats = 20000;

    struct PortCase { const char* piece; const char* tail; int productId; };

    constexpr PortCase portCases[] = {
        { "dralm ti ", "", 89 },             // "*dralm?ti*w5*" finds no "w5"
        { "dralm ti ", "w5", 177 },
        { "dralm kor ", "r", 94 },
        { "quorrel ", "d+", 156 },
        { "quorrel d", "", 117 },
        { "olvenbrak 2t tb vii", "", 111 },  // without its parentheses
        { "olvenbrak 2t (tb vii", ")", 133 },
        { "v-lar", "", 2000 },
        { "v", "-larno", 81 },
        { "olven brak ", "", 2000 },
    };

    for (auto& c : portCases)
    {
        const auto name = juce::String::repeatedString (c.piece, repeats) + c.tail;
        const auto shortName = juce::String::repeatedString (c.piece, 2) + c.tail;
        EXPECT_EQ (identifyProduct (shortName), c.productId) << "'" << shortName << "'";
        EXPECT_EQ (identifyProduct (name), identifyProduct (shortName)) << "'" << c.piece << "' x " << repeats << " + '" << c.tail << "'";
    }

    struct FileCase { const char* piece; const char* tail; int productId; bool fits; };

    constexpr FileCase fileCases[] = {
        { "olvenbrak_", "", 147, false },    // "*olvenbrak_*q_*" finds no "q_"
        { "olvenbrak_", "9q_", 147, true },
        { "olvenbrak_2t_tamblore_vi", "", 111, true },
        { "olvenbrak_2t_tamblore_vi", "", 133, false },
        { "olvenbrak_2t_tamblore_vi", "i_", 133, true },
        { "olvenbrak_2t_tamblore_vi", "i_", 111, false },
        { "dralmkorw5_dralmtiw5", "", 176, false },
        { "dralmkorw5_dralmtiw5", "_", 176, true },
    };

    for (auto& c : fileCases)
    {
        const auto name = juce::String::repeatedString (c.piece, repeats) + c.tail;
        const auto shortName = juce::String::repeatedString (c.piece, 2) + c.tail;
        EXPECT_EQ (isMatchingFirmwareFile (shortName, c.productId), c.fits) << "'" << shortName << "' for " << c.productId;
        EXPECT_EQ (isMatchingFirmwareFile (name, c.productId), isMatchingFirmwareFile (shortName, c.productId))
            << "'" << c.piece << "' x " << repeats << " + '" << c.tail << "' for " << c.productId;
    }
}

TEST (Catalogue, UpgradeModeCodes)
{
    struct Case { int productId; int code; };

    constexpr Case cases[] = {
        { 26, 85 }, { 81, 85 }, { 79, 79 }, { 89, 79 },
        { 110, 110 }, { 111, 110 }, { 114, 110 }, { 126, 110 },
        { 130, 130 }, { 133, 133 }, { 176, 176 }, { 177, 176 }, { 186, 186 },
        { 2000, 2000 }, { 55, 55 },
    };

    for (auto& c : cases)
        EXPECT_EQ (getUpgradeModeCode (c.productId), c.code) << c.productId;
}
