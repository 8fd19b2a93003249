#include "SettingsStore.h"

#include "SettingsPaths.h"

#include <cstring>

namespace
{
    // JUCE writes a properties file through a buffered stream that takes a full disk for
    // success, then moves the short file over the good one. So the settings go to a file
    // beside it first and are read back; only a copy that reads back whole replaces it.
    void saveWhole (juce::PropertiesFile& file, const juce::PropertiesFile::Options& options)
    {
        if (! file.needsToBeSaved())
            return;

        file.setNeedsToBeSaved (false);   // JUCE's own save must not run at destruction either

        const juce::TemporaryFile staging (file.getFile());

        {
            juce::PropertiesFile copy (staging.getFile(), options);
            copy.addAllPropertiesFrom (file);

            if (! copy.save())
                return;

            copy.setNeedsToBeSaved (false);
        }

        juce::PropertiesFile check (staging.getFile(), options);

        if (check.getAllProperties() == file.getAllProperties())
            staging.overwriteTargetFileWithTemporary();
    }

    // A file that readEntries refuses holds nothing the program can use, and JUCE's loader
    // must never see it: it goes, and the settings written at exit take its place.
    std::unique_ptr<juce::PropertiesFile> openForWriting (const juce::File& file,
                                                          const juce::PropertiesFile::Options& options)
    {
        if (file.existsAsFile() && ! SettingsStore::readEntries (file).has_value())
            file.deleteFile();

        return std::make_unique<juce::PropertiesFile> (file, options);
    }

    constexpr int magicPlain      = (int) juce::ByteOrder::makeInt ('P', 'R', 'O', 'P');
    constexpr int magicCompressed = (int) juce::ByteOrder::makeInt ('C', 'P', 'R', 'P');

    // JUCE's layout: an int32 count, then NUL-terminated UTF-8 keys and values.
    std::optional<juce::StringPairArray> parseEntries (const juce::MemoryBlock& data)
    {
        juce::StringPairArray entries;
        auto* p = static_cast<const char*> (data.getData());
        const auto* end = p + data.getSize();

        if (data.getSize() < 4)
            return std::nullopt;

        auto count = (juce::int64) juce::ByteOrder::littleEndianInt (p);
        p += 4;

        const auto nextString = [&p, end] (juce::String& text)
        {
            const auto* terminator = static_cast<const char*> (std::memchr (p, 0, (size_t) (end - p)));

            if (terminator == nullptr)
                return false;

            // JUCE writes well-formed UTF-8 only; other bytes (an overlong form, say) would
            // not even be written back whole.
            const auto length = (int) (terminator - p);

            if (! juce::CharPointer_UTF8::isValidString (p, length))
                return false;

            text = juce::String::fromUTF8 (p, length);

            if ((int) text.getNumBytesAsUTF8() != length)
                return false;

            p = terminator + 1;
            return true;
        };

        // JUCE reads on past a short count or a cut-off end; a file that holds anything but
        // exactly the entries it counts is refused here.
        if (count < 0 || count > (juce::int64) data.getSize())
            return std::nullopt;

        for (; count > 0; --count)
        {
            juce::String key, value;

            if (! nextString (key) || ! nextString (value) || key.isEmpty())
                return std::nullopt;

            entries.set (key, value);
        }

        return entries;
    }
}

SettingsStore::SettingsStore() = default;

SettingsStore::~SettingsStore()
{
    // Failures stay silent: a folder that cannot be created means nothing is saved.
    if (commonFile != nullptr)
        saveWhole (*commonFile, getOptions());

    if (userFile != nullptr)
        saveWhole (*userFile, getOptions());
}

juce::PropertiesFile::Options SettingsStore::getOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "VLarno";
    options.folderName = "OrvexAudio/VLarno";
    options.filenameSuffix = ".conf";
    options.commonToAllUsers = true;
    options.storageFormat = juce::PropertiesFile::storeAsCompressedBinary;
    return options;
}

juce::File SettingsStore::getUserSettingsFile()
{
    return SettingsPaths::userFile();
}

juce::PropertiesFile* SettingsStore::getUserSettings()
{
    if (userFile == nullptr)
    {
        auto options = getOptions();
        options.commonToAllUsers = false;
        userFile = openForWriting (getUserSettingsFile(), options);
    }

    return userFile.get();
}

juce::PropertiesFile* SettingsStore::getCommonSettings()
{
    const auto common = SettingsPaths::commonFile();

    if (common == juce::File())
        return getUserSettings();

    if (commonFile == nullptr)
        commonFile = openForWriting (common, getOptions());

    if (! commonChecked)
    {
        commonChecked = true;
        commonWritable = commonFile->save();
    }

    return commonWritable ? commonFile.get() : getUserSettings();
}

juce::String SettingsStore::readStoredValue (const juce::String& key) const
{
    juce::Array<juce::File> files;

    if (const auto common = SettingsPaths::commonFile(); common != juce::File())
        files.add (common);   // written there at exit whenever it could be

    files.add (getUserSettingsFile());

    for (const auto& file : files)
        if (const auto entries = readEntries (file); entries.has_value() && entries->containsKey (key))
            return (*entries)[key];

    return {};
}

std::optional<juce::StringPairArray> SettingsStore::readEntries (const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() > maxFileSize)
        return std::nullopt;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return std::nullopt;

    auto entries = readEntries (in);

    if (in.getStatus().failed())
        return std::nullopt;

    return entries;
}

std::optional<juce::StringPairArray> SettingsStore::readEntries (juce::InputStream& in)
{
    if (in.getTotalLength() > maxFileSize)
        return std::nullopt;

    const auto magic = in.readInt();
    juce::MemoryBlock data;

    if (magic == magicCompressed)
    {
        juce::GZIPDecompressorInputStream unzipped (&in, false);
        unzipped.readIntoMemoryBlock (data, maxFileSize + 1);

        // A stream cut short or damaged ends early without saying so: the count and the
        // terminators below catch what matters.
        if (data.getSize() > (size_t) maxFileSize)
            return std::nullopt;
    }
    else if (magic == magicPlain)
    {
        in.readIntoMemoryBlock (data, maxFileSize + 1);
    }
    else
    {
        return std::nullopt;
    }

    return parseEntries (data);
}
