// A ".zelmo" file can come from anywhere. Loading any bytes either gives a model the editor
// can work with (one tree per mode, channels 1..16 and values 0..127 in the configuration
// message) that saves and loads again unchanged, or fails with "Could not load mapping data"
// and changes nothing at all.
#include "FuzzCheck.h"

#include <core/MappingFile.h>
#include <core/Veltro.h>
#include <model/ModelIds.h>

#include <array>
#include <cstdlib>

using namespace zelmo;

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

            // Nor does it write them as edits happen: a save timer per input costs time here.
            Veltro::setWritesSettings (false);
            session = &Veltro::getInstance()->getSession();
            defaults = session->createSavedState();
            defaultModes = session->getModes().createCopy();
            ZELMO_FUZZ_CHECK (! zelmofuzz::holdsBinary (defaultModes), "fresh trees hold no binary value");
            defaultTrigger = session->getTriggerMode();
            defaultStatus = session->getDeviceStatus();
            defaultConfig = session->getMessage();

            for (int m = 0; m < Mode::count; ++m)
                defaultFilled[(size_t) m] = session->isFilled (Mode (m));
        }

        // Veltro goes before JUCE's leak detector counts its trees at exit.
        ~Setup()
        {
            Veltro::deleteInstance();
            folder.deleteRecursively();
        }

        /** Each input starts from the session a fresh start gives, so a finding reproduces alone. */
        void restoreDefaults()
        {
            session->restoreSavedState (defaults);
            changed = false;
        }

        /** A refused file leaves every tree, the mode and the configuration as they were. The
            saved state is the modes tree, the two options and the marks of the modes used:
            compared part by part, the live tree read where it is (a saved state would copy seven
            trees for each refused file, most of the run). */
        void checkUnchanged (const juce::String& context) const
        {
            ZELMO_FUZZ_CHECK (zelmofuzz::sameAsBinaryFreeTree (session->getModes(), defaultModes), context + " changes no tree");
            ZELMO_FUZZ_CHECK (session->getTriggerMode() == defaultTrigger && session->getDeviceStatus() == defaultStatus,
                              context + " keeps the options");

            for (int m = 0; m < Mode::count; ++m)
                ZELMO_FUZZ_CHECK (session->isFilled (Mode (m)) == defaultFilled[(size_t) m], context + " keeps the modes used");

            ZELMO_FUZZ_CHECK (session->getCurrentMode() == Mode::GTR, context + " keeps the mode");
            ZELMO_FUZZ_CHECK (session->getMessage() == defaultConfig, context + " keeps the configuration");
        }

        const juce::File folder = juce::File::createTempFile ("zelmo-fuzz-settings");
        const juce::File mappingFile = folder.getChildFile ("input.zelmo");
        const juce::File savedFile = folder.getChildFile ("saved.zelmo");
        MappingSession* session = nullptr;
        juce::ValueTree defaults, defaultModes;
        MappingSession::TriggerMode defaultTrigger {};
        MappingSession::DeviceStatus defaultStatus {};
        std::array<bool, Mode::count> defaultFilled {};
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

    void checkUsableModel (MappingSession& session, const juce::String& context)
    {
        const auto modes = session.getModes();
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

        ZELMO_FUZZ_CHECK (session.getCurrentMode().isValid(), context);
        ZELMO_FUZZ_CHECK (session.getCurrentMapping().isValid(), context + ": the current mode has its tree");

        const auto message = session.getMessage();

        for (int slot = 0; slot < 8; ++slot)
        {
            ZELMO_FUZZ_CHECK (message[ConfigMessage::channelBase + slot] <= 15, context + ": channel byte");
            ZELMO_FUZZ_CHECK (message[ConfigMessage::valueBase + slot] <= 127, context + ": value byte");
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Each input starts from the defaults; only an accepted load changes the model, so only
    // then is it put back (copying seven trees each time would cost most of the run).
    auto& s = setup();
    auto& session = *s.session;

    if (s.changed)
        s.restoreDefaults();

    // The bytes as loadFile reads them from a file, without the disk.
    const auto result = session.loadData (data, size);
    s.changed = result.wasOk();

    // Now and then the same bytes go through a real file both ways, so the file path is
    // fuzzed too and the two paths are seen to agree.
    const bool viaFile = ++s.inputs % fileRoundTripEvery == 0;

    if (result.failed())
    {
        ZELMO_FUZZ_CHECK (result.getErrorMessage().upToFirstOccurrenceOf ("\n", false, false) == "Could not load mapping data",
                          result.getErrorMessage());
        s.checkUnchanged ("a refused file");

        if (viaFile)
        {
            ZELMO_FUZZ_CHECK (s.mappingFile.replaceWithData (data, size), "writing the input file");
            const auto fromFile = session.loadFile (s.mappingFile);
            s.changed = fromFile.wasOk();
            // The same reason; the file's path comes first on its second line.
            ZELMO_FUZZ_CHECK (fromFile.getErrorMessage().endsWith (result.getErrorMessage().fromFirstOccurrenceOf ("\n", false, false)),
                              "a file loads as its bytes: " + fromFile.getErrorMessage());
            s.checkUnchanged ("a refused file on disk");
        }

        return 0;
    }

    checkUsableModel (session, "after load");
    const auto modesLoaded = session.getModes().createCopy();
    const auto modeLoaded = session.getCurrentMode();
    const auto configLoaded = session.getMessage();

    // What was loaded can be saved, and loading what was saved gives the same model.
    if (viaFile)
    {
        s.restoreDefaults();
        ZELMO_FUZZ_CHECK (s.mappingFile.replaceWithData (data, size), "writing the input file");
        const auto fromFile = session.loadFile (s.mappingFile);
        s.changed = true;   // the next input starts from the defaults again
        ZELMO_FUZZ_CHECK (fromFile.wasOk(), "a file loads as its bytes: " + fromFile.getErrorMessage());
        ZELMO_FUZZ_CHECK (zelmofuzz::sameTrees (session.getModes(), modesLoaded), "a file and its bytes give the same trees");
        ZELMO_FUZZ_CHECK (session.getCurrentMode() == modeLoaded && session.getMessage() == configLoaded, "a file and its bytes give the same mode");

        const auto saved = session.saveFile (s.savedFile);
        ZELMO_FUZZ_CHECK (saved.wasOk(), "save after load: " + saved.getErrorMessage());
        const auto reloaded = session.loadFile (s.savedFile);
        ZELMO_FUZZ_CHECK (reloaded.wasOk(), "load of the saved file: " + reloaded.getErrorMessage());
    }
    else
    {
        // The text saveFile writes, loaded as its bytes.
        const auto text = MappingFile::toText (session.getCurrentMapping().getTree());
        ZELMO_FUZZ_CHECK (text.isNotEmpty(), "a loaded tree has a file text");
        const auto reloaded = session.loadData (text.toRawUTF8(), text.getNumBytesAsUTF8());
        ZELMO_FUZZ_CHECK (reloaded.wasOk(), "load of the saved text: " + reloaded.getErrorMessage());
    }

    checkUsableModel (session, "after reload");
    ZELMO_FUZZ_CHECK (session.getCurrentMode() == modeLoaded, "reload keeps the mode");
    ZELMO_FUZZ_CHECK (session.getMessage() == configLoaded, "reload keeps the configuration");
    ZELMO_FUZZ_CHECK (zelmofuzz::sameTrees (session.getModes(), modesLoaded), "reload keeps every tree");
    return 0;
}
