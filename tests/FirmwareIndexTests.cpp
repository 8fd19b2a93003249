// The firmware index: the pid conversion and filtering on their own, then fetches from the
// test firmware server (tests/fixtures/firmware_server.py) that misbehaves on request,
// and the safe transport's rules for addresses and redirects.
#include <gtest/gtest.h>

#include <upgrade/FirmwareIndex.h>
#include <upgrade/HttpAddress.h>
#include <upgrade/ProductCatalogue.h>

#include "TestFirmwareServer.h"

using namespace zelmo;
using namespace orvex;

namespace
{
    // For product 81 this index holds three direct matches, 1.04, 1.03 and 1.02, with the pids
    // "81", " 81" and "81b", one of them under the tag entry. The rest are near misses: a match
    // nested in a group, "0x51" (81 if read as hex), "810", which begins with 81, and an entry
    // without a pid.
    constexpr const char* mixedIndex = R"(<?xml version="1.0" encoding="UTF-8"?>
<firmwarelist version="3">
  <firmware pid="130" name="DralmKor RT" version="2.10" fw="dralm/dralm_kor_rt_v2.10.bin"/>
  <firmware pid="81" name="V-Larno" version="1.04" fw="v_larno/v_larno_v1.04.bin"/>
  <group pid="130" name="DralmKor RT extras">
    <firmware pid="81" name="nested" version="9.99" fw="nested.bin"/>
  </group>
  <entry pid=" 81" name="V-Larno" version="1.03" fw="v_larno/v_larno_v1.03.bin"/>
  <firmware pid="0x51" name="hex" version="0.1" fw="hex.bin"/>
  <firmware pid="810" name="other" version="0.2" fw="other.bin"/>
  <firmware pid="81b" name="V-Larno" version="1.02" fw="v_larno/v_larno_v1.02.bin"/>
  <firmware name="no pid" version="0.3" fw="nopid.bin"/>
</firmwarelist>)";

    // Root tag and version differ from those in mixedIndex, so a result shows which file was read:
    // product 130 has 2.10 there and 3.00 here.
    constexpr const char* specialIndex = R"(<special>
  <firmware pid="130" name="DralmKor RT" version="3.00" fw="special/dralm_kor_rt_v3.00.bin"/>
</special>)";

    juce::StringArray versionsOf (const juce::ValueTree& tree)
    {
        juce::StringArray versions;

        for (const auto& entry : tree)
            versions.add (entry["version"].toString());

        return versions;
    }

    /** A server root with both index files, and the server on it. */
    struct ServedIndex
    {
        // The members are built before this body runs, so the server object already exists when
        // the index files are written; they have to be in place before the first request.
        ServedIndex()
        {
            root.getChildFile ("firmware.xml").replaceWithText (mixedIndex);
            root.getChildFile ("firmware-special.xml").replaceWithText (specialIndex);
        }

        // The behaviour becomes part of the base URL, ahead of the index file name, so one running
        // server can act differently for each call: "hang" leads to a request for
        // /hang/firmware.xml.
        FirmwareIndexOptions optionsFor (const juce::String& behaviour = {}) const
        {
            FirmwareIndexOptions options;
            options.baseUrl = server.getBaseUrl (behaviour);
            options.probeTimeoutMs = 1000;   // the product keeps 3500 ms; one test below uses it
            options.fetchLimits.connectionTimeoutMs = 1000;
            options.fetchLimits.stallTimeoutMs = 1000;
            return options;
        }

        // Must stay declared before the server, whose initialiser asks it for the folder. Members
        // are destroyed in reverse, so the folder outlives the server.
        ScopedTempFolder root;
        TestFirmwareServer server { root.getFolder() };
    };
}

TEST (FirmwareIndex, PidIsReadAsALeadingDecimalInteger)
{
    // An empty optional means that the number does not fit an int. That is kept apart from 0, the
    // result for text with no leading number.
    struct Case { const char* text; std::optional<int> pid; };

    // Leading blanks are skipped and reading stops at the first character that is no digit, so
    // "81.5" gives 81 and "0x51" gives the 0 before the x. A minus sign is accepted, a plus sign
    // is not. 4294967377 is 2^32 + 81, hence the wrap.
    const Case cases[] = {
        { "81", 81 }, { " 81", 81 }, { "\t81 ", 81 }, { "81b", 81 }, { "81.5", 81 },
        { "0x51", 0 }, { "x81", 0 }, { "", 0 }, { "+81", 0 }, { "-5", -5 },
        { "2147483647", 2147483647 },
        { "4294967377", std::nullopt },     // would wrap round to 81 in 32 bits
        { "99999999999999999999", std::nullopt },
    };

    for (auto& c : cases)
        EXPECT_EQ (parseFirmwarePid (c.text), c.pid) << "'" << c.text << "'";
}

TEST (FirmwareIndex, KeepsTheProductsDirectChildrenInServerOrder)
{
    // This type name differs from the index's root tag, so the type check below proves that the
    // tree was replaced by the document's root.
    juce::ValueTree tree ("firmwares");
    ASSERT_TRUE (readFirmwareIndex (mixedIndex, 81, tree).wasOk());

    EXPECT_EQ (tree.getType().toString(), "firmwarelist");
    EXPECT_EQ (tree["version"].toString(), "3");
    EXPECT_EQ (versionsOf (tree), juce::StringArray ({ "1.04", "1.03", "1.02" }));
    EXPECT_EQ (tree.getChild (0)["fw"].toString(), "v_larno/v_larno_v1.04.bin");

    // entries nested in another entry are never read
    for (const auto& entry : tree)
        EXPECT_NE (entry["name"].toString(), "nested");

    juce::ValueTree zero ("firmwares");
    ASSERT_TRUE (readFirmwareIndex (mixedIndex, 0, zero).wasOk());
    EXPECT_EQ (juce::StringArray ({ "0.1", "0.3" }), versionsOf (zero));   // "0x51" and no pid count as 0
}

TEST (FirmwareIndex, DocumentFailuresGiveTheirTexts)
{
    // treeReplaced separates two kinds of failure: a document that cannot be parsed leaves the
    // caller's tree as it was, while a well-formed one without a match replaces it by the
    // childless root.
    struct Case { const char* document; const char* text; bool treeReplaced; };

    // The fourth document breaks off after one complete matching entry, which must not be handed
    // over. The sixth defines an entity in terms of itself and has to end in an error, not in
    // endless expansion. Pids 82 and 8 would catch a loose text comparison with 81.
    const Case cases[] = {
        { "", "Error connecting to server", false },
        { "not xml at all", "Error connecting to server", false },
        { "<list><firmware pid=\"81\"></list>", "Error connecting to server", false },
        { "<list><firmware pid=\"81\" name=\"V-Larno\" version=\"1.04\" fw=\"a.bin\"/><firmware pid=\"81\"", "Error connecting to server", false },
        { "<list><firmware pid=\"81\"/></list", "Error connecting to server", false },
        { "<!DOCTYPE list [<!ENTITY a \"x&a;\">]><list><firmware pid=\"81\" name=\"&a;\"/></list>", "Error connecting to server", false },
        { "<list><firmware pid=\"82\"/><firmware pid=\"8\"/></list>", "No firmware matches in the server, please try again manually!", true },
        { "<list/>", "No firmware matches in the server, please try again manually!", true },
    };

    for (auto& c : cases)
    {
        juce::ValueTree tree ("firmwares");
        const auto result = readFirmwareIndex (c.document, 81, tree);

        EXPECT_EQ (result.getErrorMessage(), c.text) << c.document;
        EXPECT_EQ (tree.getType().toString(), c.treeReplaced ? "list" : "firmwares") << c.document;
        EXPECT_EQ (tree.getNumChildren(), 0);
    }
}

TEST (FirmwareIndex, UnknownProductFailsWithoutARequest)
{
    ServedIndex served;
    ASSERT_TRUE (served.server.isRunning());

    for (auto productId : { noProduct, -1 })
    {
        juce::ValueTree tree ("firmwares");
        const auto result = fetchFirmwareList (productId, tree, served.optionsFor());

        EXPECT_EQ (result.getErrorMessage(), "Cannot fetch firmware details for Unknown product");
        EXPECT_EQ (tree.getType().toString(), "firmwares");
    }

    // The server is up and would answer, yet its log stays empty: both ids are turned away before
    // even the probe goes out.
    EXPECT_TRUE (served.server.getRequests().isEmpty());
}

TEST (FirmwareIndex, FetchesTheProductsIndex)
{
    ServedIndex served;
    ASSERT_TRUE (served.server.isRunning());

    juce::ValueTree tree ("firmwares");
    const auto result = fetchFirmwareList (81, tree, served.optionsFor());

    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (versionsOf (tree), juce::StringArray ({ "1.04", "1.03", "1.02" }));
    EXPECT_EQ (served.server.getRequests(), juce::StringArray ({ "/firmware.xml", "/firmware.xml" }));   // probe, fetch

    juce::ValueTree special ("firmwares");
    ASSERT_TRUE (fetchFirmwareList (130, special, served.optionsFor()).wasOk());
    EXPECT_EQ (versionsOf (special), juce::StringArray ({ "3.00" }));
    // Requests 0 and 1 belong to the fetch for 81, so index 2 is the probe for 130, which already
    // asks for the special file.
    EXPECT_EQ (served.server.getRequests()[2], "/firmware-special.xml");

    // Product 186 is in neither file. The type firmwarelist shows that firmware.xml was read and
    // parsed for it, and that just the match was missing.
    juce::ValueTree none ("firmwares");
    EXPECT_EQ (fetchFirmwareList (186, none, served.optionsFor()).getErrorMessage(),
               "No firmware matches in the server, please try again manually!");
    EXPECT_EQ (none.getType().toString(), "firmwarelist");
    EXPECT_EQ (none.getNumChildren(), 0);
}

namespace
{
    // The text tells which step failed: this one comes from a failed probe, the next from a fetch
    // that fails after the probe has passed.
    const juce::String unavailable ("The firmware server is currently unavailable.");
    const juce::String noConnection ("Error connecting to server");

    // curl's connect waits past the headers, so the probe meets the silence; WinINet's returns
    // with them, so the probe passes and the fetch meets it. Both refuse, neither hangs.
   #if JUCE_WINDOWS
    const juce::String headersThenSilence = noConnection;
   #else
    const juce::String headersThenSilence = unavailable;
   #endif

    // An empty text stands for success, since a Result that is ok has an empty error message.
    struct ServerCase { juce::String behaviour; juce::String text; };

    // Runs a full fetch for product 81 per behaviour, all against one server. Each case gets a new
    // tree, so an earlier success cannot hide a later failure.
    void expectTexts (std::initializer_list<ServerCase> cases)
    {
        ServedIndex served;
        ASSERT_TRUE (served.server.isRunning());

        for (auto& c : cases)
        {
            juce::ValueTree tree ("firmwares");
            const auto result = fetchFirmwareList (81, tree, served.optionsFor (c.behaviour));

            EXPECT_EQ (result.getErrorMessage(), c.text) << c.behaviour;

            // A failed fetch must leave the tree untouched. A successful one holds the three
            // matches of mixedIndex, which also shows that a redirect ended at the right document.
            if (result.failed())
                EXPECT_EQ (tree.getType().toString(), "firmwares") << c.behaviour;
            else
                EXPECT_EQ (tree.getNumChildren(), 3) << c.behaviour;
        }
    }
}

TEST (FirmwareIndex, StatusCodesAndRedirects)
{
    // Five redirects are followed, a sixth is not. Refused targets already fail in the probe, so
    // their text is the one for an unavailable server.
    expectTexts ({
        { "status/404", unavailable },
        { "status/500", unavailable },
        { "redirect/1", {} },                   // 301 to a 200: followed
        { "redirect-path/2", {} },              // a Location of the path alone
        { "redirect/5", {} },
        { "redirect/6", unavailable },          // one redirect too many
        { "redirect-to/ftp%3A%2F%2F127.0.0.1%2Ffirmware.xml", unavailable },
        { "redirect-to/http%3A%2F%2Ffirmware.example%2Ffirmware.xml", unavailable },   // plain http off this machine
        { "after/1/status/503", noConnection }, // the probe passes, the fetch fails
    });
}

TEST (FirmwareIndex, SilentServersAreBoundedByTheTimeOuts)
{
    // The limits of 1000 ms from optionsFor end these cases. In "after/1/..." the first request,
    // the probe, is let through, so that the silence falls on the fetch.
    expectTexts ({
        { "hang", unavailable },                // accepts and never answers
        { "stall/0", headersThenSilence },      // the headers, but never the body
        { "after/1/hang", noConnection },       // the probe passes, the fetch meets silence
        { "after/1/stall/60", noConnection },   // the body stops half-way
    });
}

TEST (FirmwareIndex, BrokenOrOversizedBodies)
{
    // An empty or malformed body passes the probe, which does not judge the document; the fetch
    // then fails on it. 2000000 bytes is well above the cap of 1048576.
    expectTexts ({
        { "empty", noConnection },
        { "malformed", noConnection },
        { "after/1/huge/2000000", noConnection },           // over the 1 MiB cap, length announced
        { "after/1/huge-unsized/2000000", noConnection },
        { "short/40", noConnection },                       // the connection drops mid-body
    });
}

TEST (FirmwareIndex, ProbeTimeOutHoldsAgainstAServerThatNeverAnswers)
{
    ServedIndex served;
    ASSERT_TRUE (served.server.isRunning());

    // No options are passed below, so this covers the probe's default time-out and not the 1000 ms
    // of optionsFor.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_FALSE (isServerAvailable (juce::URL (served.server.getBaseUrl ("hang") + "firmware.xml")));
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

    RecordProperty ("probeMs", juce::String (elapsed, 0).toStdString());
    EXPECT_LT (elapsed, 20000.0) << "the probe must not hang";   // a hang detector, not a speed goal
    // Exactly one request: a probe that times out is not tried again.
    EXPECT_EQ (served.server.getRequests(), juce::StringArray ({ "/hang/firmware.xml" }));
}

TEST (FirmwareIndex, RefusesServersItMustNotTrust)
{
    // an untrusted certificate: the request never gets past the handshake
    ScopedTempFolder root;
    // The folder holds a valid index with matches for 81, so if the certificate were accepted the
    // fetch would succeed and the test would fail.
    root.getChildFile ("firmware.xml").replaceWithText (mixedIndex);
    const auto fixtures = TestFirmwareServer::getScript().getParentDirectory();
    TestFirmwareServer tlsServer (root.getFolder(), { "--tls", fixtures.getChildFile ("untrusted_tls_cert.pem").getFullPathName(),
                                                      fixtures.getChildFile ("untrusted_tls_key.pem").getFullPathName() });
    ASSERT_TRUE (tlsServer.isRunning());

    FirmwareIndexOptions options;
    options.probeTimeoutMs = 2000;

    for (auto base : { "https://127.0.0.1:" + juce::String (tlsServer.getPort()) + "/",
                       juce::String ("http://firmware.example/"),    // plain http off this machine: never asked
                       juce::String ("ftp://127.0.0.1/"),
                       juce::String ("http://127.0.0.1:1/") })        // nobody listens
    {
        options.baseUrl = base;
        juce::ValueTree tree ("firmwares");
        EXPECT_EQ (fetchFirmwareList (81, tree, options).getErrorMessage(), "The firmware server is currently unavailable.") << base;
    }

    EXPECT_TRUE (tlsServer.getRequests().isEmpty());
}

TEST (FirmwareIndex, BaseUrlIsTheBuildSettingUnlessSet)
{
    // Read before any override, so that it can be compared with the value after the reset.
    const auto built = firmwareServerBaseUrl();
    EXPECT_TRUE (built.startsWith ("https://")) << built;
    EXPECT_TRUE (built.endsWithChar ('/'));

    // The override outlasts the call and applies to the whole process, so it has to be undone
    // before the test ends. The missing slash at the end is added: /fw becomes /fw/.
    setFirmwareServerBaseUrl ("http://127.0.0.1:8080/fw");
    EXPECT_EQ (firmwareServerBaseUrl(), "http://127.0.0.1:8080/fw/");

    setFirmwareServerBaseUrl ({});
    EXPECT_EQ (firmwareServerBaseUrl(), built);

    EXPECT_EQ (getFirmwareIndexFileName (94), "firmware-special.xml");
    EXPECT_EQ (getFirmwareIndexFileName (130), "firmware-special.xml");
    EXPECT_EQ (getFirmwareIndexFileName (81), "firmware.xml");
}

TEST (SafeHttp, PermitsHttpsAndLoopbackHttpOnly)
{
    struct Case { const char* url; bool permitted; };

    constexpr Case cases[] = {
        { "https://firmware.example/vlarno/", true },
        { "HTTPS://firmware.example:8443/x", true },
        { "https://[2001:db8::1]/x", true },
        { "http://127.0.0.1:8000/", true },
        { "http://127.1.2.3/x", true },
        { "http://localhost/x", true },
        { "http://[::1]:80/x", true },
        { "http://firmware.example/", false },
        { "http://127.0.0.1.firmware.example/", false },
        { "http://127.0.0.1@firmware.example/", false },    // a user name that hides the host
        { "https://user@firmware.example/", false },
        { "http://127.0.0.256/", false },
        { "http://128.0.0.1/", false },
        { "http://127.0.0.1:99999/", false },
        { "http://127.0.0.1\\@firmware.example/", false },
        { "https:///x", false },
        { "https://firmware.example/a b", false },
        { "ftp://127.0.0.1/", false },
        { "file:///etc/passwd", false },
        { "firmware.example/x", false },
        { "", false },
    };

    for (auto& c : cases)
        EXPECT_EQ (HttpAddress::isPermittedUrl (c.url), c.permitted) << c.url;
}

TEST (SafeHttp, RedirectsStayOnHttpsAndResolveAgainstTheirSource)
{
    // Both ends decide. Plain http to loopback is a permitted address in itself, yet as a redirect
    // it is refused when the source is https; going from loopback http up to https is allowed.
    EXPECT_TRUE (HttpAddress::isPermittedRedirect ("https://a.example/x", "https://b.example/y"));
    EXPECT_FALSE (HttpAddress::isPermittedRedirect ("https://a.example/x", "http://a.example/x"));
    EXPECT_FALSE (HttpAddress::isPermittedRedirect ("https://a.example/x", "http://127.0.0.1/x"));
    EXPECT_TRUE (HttpAddress::isPermittedRedirect ("http://127.0.0.1/x", "https://a.example/x"));
    EXPECT_TRUE (HttpAddress::isPermittedRedirect ("http://127.0.0.1/x", "http://localhost/y"));
    EXPECT_FALSE (HttpAddress::isPermittedRedirect ("http://127.0.0.1/x", "http://a.example/x"));

    struct Case { const char* base; const char* location; const char* resolved; };

    // A relative name replaces what follows the last slash and drops the query, so index.xml?q=1
    // with other.xml gives /fw/other.xml; a location that is a query alone keeps the file name.
    // The last row ends at plain http on another host: resolving does not judge, that is left to
    // isPermittedRedirect.
    constexpr Case cases[] = {
        { "https://a.example/fw/index.xml", "https://b.example/z", "https://b.example/z" },
        { "https://a.example/fw/index.xml", "//b.example/z", "https://b.example/z" },
        { "https://a.example/fw/index.xml", "/z/y.xml", "https://a.example/z/y.xml" },
        { "https://a.example/fw/index.xml?q=1", "other.xml", "https://a.example/fw/other.xml" },
        { "https://a.example/fw/index.xml", "?v=2", "https://a.example/fw/index.xml?v=2" },
        { "https://a.example", "z.xml", "https://a.example/z.xml" },
        { "https://a.example/fw/", "  http://c.example/  ", "http://c.example/" },
    };

    for (auto& c : cases)
        EXPECT_EQ (HttpAddress::resolveLocation (c.base, c.location), c.resolved) << c.base << " + " << c.location;
}
