// The settings file is read before anything else at start-up, and anyone can leave one there.
// Any bytes either give entries that say exactly what the file holds (the layout JUCE writes
// them in reads back the same), or nothing at all.
#include "FuzzCheck.h"

#include <core/SettingsStore.h>

using namespace zelmo;

namespace
{
    /** The entries in JUCE's plain binary layout: "PROP", a count, NUL-terminated pairs. */
    juce::MemoryBlock plainFileOf (const juce::StringPairArray& entries)
    {
        juce::MemoryOutputStream out;
        out.writeInt ((int) juce::ByteOrder::makeInt ('P', 'R', 'O', 'P'));
        out.writeInt (entries.size());

        for (int i = 0; i < entries.size(); ++i)
        {
            out.writeString (entries.getAllKeys()[i]);
            out.writeString (entries.getAllValues()[i]);
        }

        return out.getMemoryBlock();
    }

    /** Now and then the entries go through JUCE's own writer and a real file. */
    void checkJuceWritesThemBack (const juce::StringPairArray& entries)
    {
        static const juce::TemporaryFile file ("conf");
        {
            juce::PropertiesFile written (file.getFile(), SettingsStore::getOptions());

            for (int i = 0; i < entries.size(); ++i)
                written.setValue (entries.getAllKeys()[i], entries.getAllValues()[i]);

            ZELMO_FUZZ_CHECK (written.save(), "JUCE saves the entries");
        }

        const auto again = SettingsStore::readEntries (file.getFile());
        ZELMO_FUZZ_CHECK (again.has_value() && *again == entries, "what JUCE writes reads back the same");
        file.getFile().deleteFile();
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static juce::uint64 inputs = 0;

    juce::MemoryInputStream in (data, size, false);
    const auto entries = SettingsStore::readEntries (in);

    if (! entries.has_value())
        return 0;

    for (const auto& key : entries->getAllKeys())
        ZELMO_FUZZ_CHECK (key.isNotEmpty(), "no entry without a key");

    const auto plain = plainFileOf (*entries);
    juce::MemoryInputStream plainIn (plain, false);
    const auto again = SettingsStore::readEntries (plainIn);
    ZELMO_FUZZ_CHECK (again.has_value() && *again == *entries,
                      "the entries written plain read back the same: " + entries->getDescription()
                          + " then " + (again.has_value() ? again->getDescription() : juce::String ("nothing")));

    if (++inputs % 256 == 1)
        checkJuceWritesThemBack (*entries);

    return 0;
}
