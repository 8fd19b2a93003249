#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

namespace zelmo
{
    /** The program's settings: JUCE properties files with the options below, written at exit.
        The places are per platform (SettingsPaths): on Linux the XDG per-user file only, on
        Windows the framework's common file with the per-user one as fallback.
        The files are outside input: they are read only through readEntries, never by JUCE's
        properties-file parser, which would take any size and falls back to its lenient XML
        parser (one that loops for ever on some documents) for anything that is not binary.
        Nor are they written by JUCE's writer, which takes a full disk for success: a file is
        replaced only by a copy that was written whole and read back (WholeFileWriter). */
    class SettingsStore
    {
    public:
        /** The two files; common is File() where the platform has none. */
        struct Places
        {
            juce::File common, user;
        };

        SettingsStore();                    // SettingsPaths' places
        explicit SettingsStore (Places);    // tests: files of their own
        ~SettingsStore();                   // writes what was changed

        /** "VLarno", "OrvexAudio/VLarno", ".conf", common to all users, compressed binary. */
        static juce::PropertiesFile::Options getOptions();

        /** Where the per-user file lives. */
        static juce::File getUserSettingsFile();

        /** The file the settings are written to, and read from: the common file when a throw-away
            file can be written beside it (the real one is never touched to find out), else the
            per-user one. Decided once per store. */
        juce::File getChosenFile();

        /** The chosen file's settings (ApplicationProperties::getCommonSettings (true) in spirit). */
        juce::PropertiesFile* getCommonSettings();

        juce::PropertiesFile* getUserSettings();

        /** The value stored under the key in the chosen file; where that is the per-user file and
            it lacks the key, the common file's (the per-user file falls back to it for reads).
            Empty when missing or refused by readEntries. */
        juce::String readStoredValue (const juce::String& key);

        /** A settings file larger than this, or whose entries take more once decompressed, is refused. */
        static constexpr int maxFileSize = 4 * 1024 * 1024;

        /** The entries of a compressed (or plain) binary properties file as JUCE writes it; nullopt
            when the file is missing, unreadable, too large, or anything else. */
        static std::optional<juce::StringPairArray> readEntries (const juce::File&);

        /** The same from a stream's bytes, from its position on. */
        static std::optional<juce::StringPairArray> readEntries (juce::InputStream&);

        /** The entries in JUCE's compressed binary properties format. */
        static juce::MemoryBlock toCompressedBinary (const juce::StringPairArray&);

    private:
        struct Pending;

        Places places;
        std::unique_ptr<Pending> userFile, commonFile;
        std::optional<bool> commonChosen;

        Pending& open (std::unique_ptr<Pending>&, const juce::File&);

        JUCE_DECLARE_NON_COPYABLE (SettingsStore)
    };
}
