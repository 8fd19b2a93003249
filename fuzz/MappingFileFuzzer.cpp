// A ".zelmo" file can come from anywhere. Loading any bytes either gives a model the editor
// can work with (one tree per mode, channels 1..16 and values 0..127 in the configuration
// message) that saves and loads again unchanged, or fails with "Could not load mapping data"
// and changes nothing at all.
#include "FuzzCheck.h"

#include <core/MappingFile.h>
#include <core/Veltro.h>
#include <model/ConfigMessage.h>
#include <model/ModelIds.h>

#include <cstdlib>

namespace
{
    struct Setup
    {
        Setup()
        {
            // Veltro reads and writes its settings under XDG_CONFIG_HOME: keep them out of
            // the user's. Veltro itself lives until the process ends, and is never deleted,
            // so it writes nothing there.
            folder.createDirectory();
            setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);

            veltro = Veltro::getInstance();
            defaults = veltro->getModes().createCopy();
            defaultConfig = liveConfig;
        }

        ~Setup() { folder.deleteRecursively(); }

        /** Each input starts from the model a fresh start gives, so a finding reproduces alone. */
        void restoreDefaults()
        {
            veltro->getModes().copyPropertiesAndChildrenFrom (defaults, nullptr);
            veltro->setCurrentMode (Mode::GTR);
            liveConfig = defaultConfig;
        }

        const juce::File folder = juce::File::createTempFile ("zelmo-fuzz-settings");
        const juce::File mappingFile = folder.getChildFile ("input.zelmo");
        const juce::File savedFile = folder.getChildFile ("saved.zelmo");
        Veltro* veltro = nullptr;
        juce::ValueTree defaults;
        ConfigMessage defaultConfig;
        juce::uint64 inputs = 0;
    };

    // One input in this many also goes through the disk (write, fsync, read).
    constexpr juce::uint64 fileRoundTripEvery = 256;

    Setup& setup()
    {
        static Setup s;
        return s;
    }

    void checkUsableModel (Veltro& veltro, const juce::String& context)
    {
        const auto modes = veltro.getModes();
        int seen[Mode::count] {};

        for (const auto& tree : modes)
        {
            const auto name = tree[ModelIds::mode].toString();

            for (int m = 0; m < Mode::count; ++m)
                if (name == shortModeName (Mode (m)))
                    ++seen[m];
        }

        ZELMO_FUZZ_CHECK (modes.getNumChildren() == Mode::count, context + ": seven mode trees");

        for (int m = 0; m < Mode::count; ++m)
            ZELMO_FUZZ_CHECK (seen[m] == 1, context + ": one tree for " + shortModeName (Mode (m)));

        ZELMO_FUZZ_CHECK (veltro.getCurrentMode().isValid(), context);
        ZELMO_FUZZ_CHECK (veltro.getCurrentMapping().isValid(), context + ": the current mode has its tree");

        for (int slot = 0; slot < 8; ++slot)
        {
            ZELMO_FUZZ_CHECK (liveConfig[ConfigMessage::channelBase + slot] <= 15, context + ": channel byte");
            ZELMO_FUZZ_CHECK (liveConfig[ConfigMessage::valueBase + slot] <= 127, context + ": value byte");
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& s = setup();
    s.restoreDefaults();
    auto& veltro = *s.veltro;

    const auto modesBefore = veltro.getModes().createCopy();
    const auto modeBefore = veltro.getCurrentMode();
    const auto configBefore = liveConfig;

    // The bytes as loadMapping reads them from a file, without the disk.
    const auto result = veltro.loadMappingData (data, size);
    const auto modesAfter = veltro.getModes().createCopy();
    const auto modeAfter = veltro.getCurrentMode();
    const auto configAfter = liveConfig;

    // Now and then the same bytes go through a real file both ways, so the file path is
    // fuzzed too and the two paths are seen to agree.
    const bool viaFile = ++s.inputs % fileRoundTripEvery == 0;

    if (viaFile)
    {
        s.restoreDefaults();
        ZELMO_FUZZ_CHECK (s.mappingFile.replaceWithData (data, size), "writing the input file");
        const auto fromFile = veltro.loadMapping (s.mappingFile);
        ZELMO_FUZZ_CHECK (fromFile.wasOk() == result.wasOk() && fromFile.getErrorMessage() == result.getErrorMessage(),
                          "a file and its bytes load alike: " + fromFile.getErrorMessage());
        ZELMO_FUZZ_CHECK (veltro.getModes().isEquivalentTo (modesAfter), "a file and its bytes give the same trees");
        ZELMO_FUZZ_CHECK (veltro.getCurrentMode() == modeAfter && liveConfig == configAfter, "a file and its bytes give the same mode");
    }

    if (result.failed())
    {
        ZELMO_FUZZ_CHECK (result.getErrorMessage() == "Could not load mapping data", result.getErrorMessage());
        ZELMO_FUZZ_CHECK (modesAfter.isEquivalentTo (modesBefore), "a refused file changes no tree");
        ZELMO_FUZZ_CHECK (modeAfter == modeBefore, "a refused file keeps the mode");
        ZELMO_FUZZ_CHECK (configAfter == configBefore, "a refused file keeps the configuration");
        return 0;
    }

    checkUsableModel (veltro, "after load");

    // What was loaded can be saved, and loading the saved text gives the same model.
    if (viaFile)
    {
        const auto saved = veltro.saveMapping (s.savedFile);
        ZELMO_FUZZ_CHECK (saved.wasOk(), "save after load: " + saved.getErrorMessage());
        const auto reloaded = veltro.loadMapping (s.savedFile);
        ZELMO_FUZZ_CHECK (reloaded.wasOk(), "load of the saved file: " + reloaded.getErrorMessage());
    }
    else
    {
        // The text saveMapping writes, loaded as its bytes.
        const auto text = MappingFile::toText (veltro.getCurrentMapping().getTree());
        ZELMO_FUZZ_CHECK (text.isNotEmpty(), "a loaded tree has a file text");
        const auto reloaded = veltro.loadMappingData (text.toRawUTF8(), text.getNumBytesAsUTF8());
        ZELMO_FUZZ_CHECK (reloaded.wasOk(), "load of the saved text: " + reloaded.getErrorMessage());
    }

    checkUsableModel (veltro, "after reload");
    ZELMO_FUZZ_CHECK (veltro.getCurrentMode() == modeAfter, "reload keeps the mode");
    ZELMO_FUZZ_CHECK (liveConfig == configAfter, "reload keeps the configuration");
    ZELMO_FUZZ_CHECK (veltro.getModes().isEquivalentTo (modesAfter), "reload keeps every tree");
    return 0;
}
