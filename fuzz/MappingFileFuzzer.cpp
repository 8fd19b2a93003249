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
            // the user's.
            folder.createDirectory();
            setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);

            veltro = Veltro::getInstance();
            defaults = veltro->getModes().createCopy();
            defaultConfig = liveConfig;
        }

        // Veltro goes before JUCE's leak detector counts its trees at exit.
        ~Setup()
        {
            Veltro::deleteInstance();
            folder.deleteRecursively();
        }

        /** Each input starts from the model a fresh start gives, so a finding reproduces alone. */
        void restoreDefaults()
        {
            veltro->getModes().copyPropertiesAndChildrenFrom (defaults, nullptr);
            veltro->setCurrentMode (Mode::GTR);
            liveConfig = defaultConfig;
            changed = false;
        }

        /** A refused file leaves every tree, the mode and the configuration as they were. */
        void checkUnchanged (const juce::String& context) const
        {
            ZELMO_FUZZ_CHECK (zelmofuzz::sameTrees (veltro->getModes(), defaults), context + " changes no tree");
            ZELMO_FUZZ_CHECK (veltro->getCurrentMode() == Mode::GTR, context + " keeps the mode");
            ZELMO_FUZZ_CHECK (liveConfig == defaultConfig, context + " keeps the configuration");
        }

        const juce::File folder = juce::File::createTempFile ("zelmo-fuzz-settings");
        const juce::File mappingFile = folder.getChildFile ("input.zelmo");
        const juce::File savedFile = folder.getChildFile ("saved.zelmo");
        Veltro* veltro = nullptr;
        juce::ValueTree defaults;
        ConfigMessage defaultConfig;
        juce::uint64 inputs = 0;
        bool changed = false;   // an accepted load since the last restoreDefaults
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
    // Each input starts from the defaults; only an accepted load changes the model, so only
    // then is it put back (copying seven trees each time would cost most of the run).
    auto& s = setup();
    auto& veltro = *s.veltro;

    if (s.changed)
        s.restoreDefaults();

    // The bytes as loadMapping reads them from a file, without the disk.
    const auto result = veltro.loadMappingData (data, size);
    s.changed = result.wasOk();

    // Now and then the same bytes go through a real file both ways, so the file path is
    // fuzzed too and the two paths are seen to agree.
    const bool viaFile = ++s.inputs % fileRoundTripEvery == 0;

    if (result.failed())
    {
        ZELMO_FUZZ_CHECK (result.getErrorMessage() == "Could not load mapping data", result.getErrorMessage());
        s.checkUnchanged ("a refused file");

        if (viaFile)
        {
            ZELMO_FUZZ_CHECK (s.mappingFile.replaceWithData (data, size), "writing the input file");
            const auto fromFile = veltro.loadMapping (s.mappingFile);
            s.changed = fromFile.wasOk();
            ZELMO_FUZZ_CHECK (fromFile.getErrorMessage() == result.getErrorMessage(), "a file loads as its bytes: " + fromFile.getErrorMessage());
            s.checkUnchanged ("a refused file on disk");
        }

        return 0;
    }

    checkUsableModel (veltro, "after load");
    const auto modesLoaded = veltro.getModes().createCopy();
    const auto modeLoaded = veltro.getCurrentMode();
    const auto configLoaded = liveConfig;

    // What was loaded can be saved, and loading what was saved gives the same model.
    if (viaFile)
    {
        s.restoreDefaults();
        ZELMO_FUZZ_CHECK (s.mappingFile.replaceWithData (data, size), "writing the input file");
        const auto fromFile = veltro.loadMapping (s.mappingFile);
        s.changed = true;   // the next input starts from the defaults again
        ZELMO_FUZZ_CHECK (fromFile.wasOk(), "a file loads as its bytes: " + fromFile.getErrorMessage());
        ZELMO_FUZZ_CHECK (zelmofuzz::sameTrees (veltro.getModes(), modesLoaded), "a file and its bytes give the same trees");
        ZELMO_FUZZ_CHECK (veltro.getCurrentMode() == modeLoaded && liveConfig == configLoaded, "a file and its bytes give the same mode");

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
    ZELMO_FUZZ_CHECK (veltro.getCurrentMode() == modeLoaded, "reload keeps the mode");
    ZELMO_FUZZ_CHECK (liveConfig == configLoaded, "reload keeps the configuration");
    ZELMO_FUZZ_CHECK (zelmofuzz::sameTrees (veltro.getModes(), modesLoaded), "reload keeps every tree");
    return 0;
}
