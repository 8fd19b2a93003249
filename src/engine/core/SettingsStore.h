#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

/** The program's settings: JUCE properties files with the options below, written at exit.
    The places are per platform (SettingsPaths): on Linux the XDG per-user file only, on
    Windows the framework's common file with the per-user one as fallback.
    The files are outside input: they are read only through readEntries, never by JUCE's
    properties-file parser, which would take any size and falls back to its lenient XML
    parser (one that loops for ever on some documents) for anything that is not binary. */
class SettingsStore
{
public:
    SettingsStore();
    ~SettingsStore();   // writes any pending change

    /** "VLarno", "OrvexAudio/VLarno", ".conf", common to all users, compressed binary. */
    static juce::PropertiesFile::Options getOptions();

    /** Where the per-user file lives. */
    static juce::File getUserSettingsFile();

    /** The common file when it can be written, else the per-user one (as JUCE's
        ApplicationProperties::getCommonSettings (true) decides). */
    juce::PropertiesFile* getCommonSettings();

    juce::PropertiesFile* getUserSettings();

    /** The value stored under the key: from the common file where there is one and it holds
        the key, else from the per-user file; empty when missing or refused by readEntries. */
    juce::String readStoredValue (const juce::String& key) const;

    /** A settings file larger than this, or whose entries take more once decompressed, is refused. */
    static constexpr int maxFileSize = 4 * 1024 * 1024;

    /** The entries of a compressed (or plain) binary properties file as JUCE writes it; nullopt
        when the file is missing, unreadable, too large, or anything else. */
    static std::optional<juce::StringPairArray> readEntries (const juce::File&);

    /** The same from a stream's bytes, from its position on. */
    static std::optional<juce::StringPairArray> readEntries (juce::InputStream&);

private:
    std::unique_ptr<juce::PropertiesFile> userFile, commonFile;
    bool commonChecked = false;
    bool commonWritable = false;

    JUCE_DECLARE_NON_COPYABLE (SettingsStore)
};
