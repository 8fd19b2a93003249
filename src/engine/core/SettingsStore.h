#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

namespace zelmo
{
    /** The program's settings: JUCE properties files with the options below, written when
        asked (saveChanges) and at exit.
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

        /** Writes what was changed now (through the verified writer), not only at the end. */
        void saveChanges();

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

        /** A settings file larger than this, or whose entries take more once decompressed, is
            refused (seven modes at their limit fit, SavedModes::maxValueLength). */
        static constexpr int maxFileSize = 16 * 1024 * 1024;

        /** What a settings file holds as far as it can be read. */
        struct Stored
        {
            juce::File file;                // the file read; File() when there is none
            juce::StringPairArray entries;
            bool whole = true;              // false: the file is there but damaged or cut off
        };

        /** The chosen file's entries (else the common file's, where the chosen one is missing).
            From a file that is damaged or cut off: the entries whole in it, then the one it cuts
            (its value as far as it goes), with whole false. */
        Stored readStored();

        /** Copies the file's bytes as they are to "<name>.damaged" beside it (the newest copy
            only) through the verified writer; the copy's place on success. */
        static juce::Result keepDamagedCopy (const juce::File&, juce::File& copy);

        /** The entries of a compressed (or plain) binary properties file as JUCE writes it; nullopt
            when the file is missing, unreadable, too large, or anything else. */
        static std::optional<juce::StringPairArray> readEntries (const juce::File&);

        /** The same from a stream's bytes, from its position on. */
        static std::optional<juce::StringPairArray> readEntries (juce::InputStream&);

        /** As readEntries, but from a damaged or cut-off file the entries up to the damage, the
            last one cut where the bytes end; nullopt only when nothing at all can be read. */
        static std::optional<juce::StringPairArray> salvageEntries (const juce::File&);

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
