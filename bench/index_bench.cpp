// Reads a 1 MiB firmware index of 262,000 entries for other products and three for the
// V-Larno, as a careless or huge server might send it, and reduces it to the V-Larno's
// entries: the parse and the reduction timed apart, medians of several runs.
#include <core/XmlReader.h>
#include <upgrade/FirmwareIndex.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace zelmo;

namespace
{
    constexpr int runs = 7;
    constexpr int indexBytes = 1 << 20;

    double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

    double median (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        return values[values.size() / 2];
    }

    /** The root, then four-byte entries of no product, with a V-Larno entry at the start, in
        the middle and at the end. */
    juce::String makeIndex (int& entries)
    {
        const juce::String vLarno ("<f pid=\"81\" name=\"V-Larno\" version=\"1.0\" fw=\"v_larno/v_larno_v1.0.bin\"/>");
        const juce::String other ("<a/>");
        juce::MemoryOutputStream text;
        text << "<firmwares>" << vLarno;
        entries = 1;

        const auto room = indexBytes - (int) text.getDataSize() - 2 * vLarno.length() - 13;
        const auto others = room / other.length();

        for (int i = 0; i < others; ++i, ++entries)
        {
            text << other;

            if (i == others / 2)
            {
                text << vLarno;
                ++entries;
            }
        }

        text << vLarno << "</firmwares>";
        ++entries;
        return text.toString();
    }
}

int main()
{
    int entries = 0;
    const auto document = makeIndex (entries);
    std::vector<double> parses, reductions;
    int kept = 0;

    for (int run = 0; run < runs; ++run)
    {
        juce::ValueTree tree;
        auto start = nowMs();
        XmlReader::parse (document, tree);
        parses.push_back (nowMs() - start);

        start = nowMs();
        orvex::keepProductEntries (tree, 81);
        reductions.push_back (nowMs() - start);
        kept = tree.getNumChildren();
    }

    std::printf ("index_bench: %zu-byte index, %d entries, %d kept for the V-Larno (medians of %d runs)\n",
                 document.getNumBytesAsUTF8(), entries, kept, runs);
    std::printf ("  reduction to one product's entries %.1f ms (limit 50 ms in Release); parse %.1f ms\n",
                 median (reductions), median (parses));
    return kept == 3 ? 0 : 1;
}
