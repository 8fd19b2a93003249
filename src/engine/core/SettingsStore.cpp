#include "SettingsStore.h"

#include "SettingsPaths.h"
#include "WholeFileWriter.h"

#include <cstring>

namespace zelmo
{
    /** A file's settings as this run changes them. JUCE's object holds them but never touches a
        file: it is made on no file, may not save, and has no save timer. */
    struct SettingsStore::Pending
    {
        Pending (const juce::File& file, const juce::PropertiesFile::Options& options)
            : target (file), properties (juce::File(), withoutSaving (options))
        {
            // What the file held is kept, unless it was damaged; the file itself stays until
            // a verified copy replaces it.
            if (const auto entries = readEntries (target))
                properties.getAllProperties().addArray (*entries);
        }

        ~Pending() { save(); }

        /** Writes what changed since the last write; a failed write is tried again next time. */
        void save()
        {
            if (! properties.needsToBeSaved())
                return;

            // Failures stay silent: a folder that cannot be created means nothing is saved.
            const auto entries = properties.getAllProperties();
            const auto bytes = toCompressedBinary (entries);

            if (target.getParentDirectory().createDirectory()
                 && WholeFileWriter::write (target, bytes.getData(), bytes.getSize(), [&entries] (const juce::File& written)
                    {
                        const auto back = readEntries (written);
                        return back.has_value() && *back == entries;
                    }).wasOk())
                properties.setNeedsToBeSaved (false);
        }

        static juce::PropertiesFile::Options withoutSaving (juce::PropertiesFile::Options options)
        {
            options.doNotSave = true;
            options.millisecondsBeforeSaving = -1;
            return options;
        }

        const juce::File target;
        juce::PropertiesFile properties;
    };

    namespace
    {
        constexpr int magicPlain      = (int) juce::ByteOrder::makeInt ('P', 'R', 'O', 'P');
        constexpr int magicCompressed = (int) juce::ByteOrder::makeInt ('C', 'P', 'R', 'P');

        /** The longest start of the bytes that is whole UTF-8: a value cut inside a character loses it. */
        int wholeUtf8Length (const char* p, int length)
        {
            for (int cut = 0; cut < 4 && cut <= length; ++cut)
                if (juce::CharPointer_UTF8::isValidString (p, length - cut))
                    return length - cut;

            return -1;
        }

        // JUCE's layout: an int32 count, then NUL-terminated UTF-8 keys and values. salvaging:
        // a damaged or cut-off file gives the entries up to the damage and the one it cuts.
        std::optional<juce::StringPairArray> parseEntries (const juce::MemoryBlock& data, bool salvaging)
        {
            juce::StringPairArray entries;
            auto* p = static_cast<const char*> (data.getData());
            const auto* end = p + data.getSize();

            if (data.getSize() < 4)
                return salvaging ? std::optional (entries) : std::nullopt;

            auto count = (juce::int64) juce::ByteOrder::littleEndianInt (p);
            p += 4;

            // Returns false at the damage; cut gets the text up to there when it is whole UTF-8.
            const auto nextString = [&p, end] (juce::String& text, bool& cut)
            {
                const auto* terminator = static_cast<const char*> (std::memchr (p, 0, (size_t) (end - p)));
                const auto length = (int) ((terminator != nullptr ? terminator : end) - p);

                // JUCE writes well-formed UTF-8 only; other bytes (an overlong form, say) would
                // not even be written back whole.
                if (terminator == nullptr || ! juce::CharPointer_UTF8::isValidString (p, length))
                {
                    const auto whole = wholeUtf8Length (p, length);
                    cut = terminator == nullptr && whole >= 0;

                    if (cut)
                        text = juce::String::fromUTF8 (p, whole);

                    return false;
                }

                text = juce::String::fromUTF8 (p, length);

                if ((int) text.getNumBytesAsUTF8() != length)
                    return false;

                p = terminator + 1;
                return true;
            };

            // JUCE reads on past a short count or a cut-off end; a file that holds anything but
            // exactly the entries it counts is refused here.
            if (! salvaging && (count < 0 || count > (juce::int64) data.getSize()))
                return std::nullopt;

            for (; count > 0 || salvaging; --count)
            {
                if (salvaging && p >= end)
                    break;

                juce::String key, value;
                bool cut = false;

                if (! nextString (key, cut) || key.isEmpty())
                    return salvaging ? std::optional (entries) : std::nullopt;

                if (! nextString (value, cut))
                {
                    if (salvaging && cut)
                        entries.set (key, value);

                    return salvaging ? std::optional (entries) : std::nullopt;
                }

                entries.set (key, value);
            }

            return entries;
        }

        std::optional<juce::StringPairArray> readEntriesFrom (juce::InputStream& in, bool salvaging)
        {
            if (in.getTotalLength() > SettingsStore::maxFileSize)
                return std::nullopt;

            const auto magic = in.readInt();
            juce::MemoryBlock data;

            if (magic == magicCompressed)
            {
                juce::GZIPDecompressorInputStream unzipped (&in, false);
                unzipped.readIntoMemoryBlock (data, SettingsStore::maxFileSize + 1);

                // A stream cut short or damaged ends early without saying so: the count and the
                // terminators catch what matters.
                if (data.getSize() > (size_t) SettingsStore::maxFileSize)
                    return std::nullopt;
            }
            else if (magic == magicPlain)
            {
                in.readIntoMemoryBlock (data, SettingsStore::maxFileSize + 1);
            }
            else
            {
                return std::nullopt;
            }

            return parseEntries (data, salvaging);
        }

        std::optional<juce::StringPairArray> readFile (const juce::File& file, bool salvaging)
        {
            if (! WholeFileWriter::isRegularFile (file) || file.getSize() > SettingsStore::maxFileSize)
                return std::nullopt;

            juce::FileInputStream in (file);

            if (! in.openedOk())
                return std::nullopt;

            auto entries = readEntriesFrom (in, salvaging);

            if (in.getStatus().failed())
                return std::nullopt;

            return entries;
        }
    }

    SettingsStore::SettingsStore() : SettingsStore (Places { SettingsPaths::commonFile(), SettingsPaths::userFile() }) {}

    SettingsStore::SettingsStore (Places p) : places (std::move (p)) {}

    SettingsStore::~SettingsStore()
    {
        commonFile.reset();
        userFile.reset();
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

    void SettingsStore::saveChanges()
    {
        for (auto* pending : { commonFile.get(), userFile.get() })
            if (pending != nullptr)
                pending->save();
    }

    juce::File SettingsStore::getUserSettingsFile()
    {
        return SettingsPaths::userFile();
    }

    SettingsStore::Pending& SettingsStore::open (std::unique_ptr<Pending>& pending, const juce::File& file)
    {
        if (pending == nullptr)
        {
            pending = std::make_unique<Pending> (file, getOptions());
        }

        return *pending;
    }

    juce::File SettingsStore::getChosenFile()
    {
        // JUCE decides by saving the real file once as a test, unchecked: on a full disk that
        // put a short file over the good one. A throw-away file beside it tells the same.
        if (! commonChosen.has_value())
            commonChosen = places.common != juce::File() && WholeFileWriter::canWriteBeside (places.common);

        return *commonChosen ? places.common : places.user;
    }

    juce::PropertiesFile* SettingsStore::getUserSettings()
    {
        return &open (userFile, places.user).properties;
    }

    juce::PropertiesFile* SettingsStore::getCommonSettings()
    {
        if (getChosenFile() != places.common)
            return getUserSettings();

        return &open (commonFile, places.common).properties;
    }

    juce::String SettingsStore::readStoredValue (const juce::String& key)
    {
        // Reads follow the writes: a user who cannot write the common file gets back what was
        // written to their own file, not the common file's older value.
        juce::Array<juce::File> files { getChosenFile() };

        if (files[0] != places.common && places.common != juce::File())
            files.add (places.common);

        for (const auto& file : files)
            if (const auto entries = readEntries (file); entries.has_value() && entries->containsKey (key))
                return (*entries)[key];

        return {};
    }

    juce::MemoryBlock SettingsStore::toCompressedBinary (const juce::StringPairArray& entries)
    {
        // JUCE's layout, as PropertiesFile::saveAsBinary writes it.
        juce::MemoryOutputStream out;
        out.writeInt (magicCompressed);

        {
            juce::GZIPCompressorOutputStream zipped (out, 9);
            zipped.writeInt (entries.size());

            for (int i = 0; i < entries.size(); ++i)
            {
                zipped.writeString (entries.getAllKeys()[i]);
                zipped.writeString (entries.getAllValues()[i]);
            }
        }

        return out.getMemoryBlock();
    }

    std::optional<juce::StringPairArray> SettingsStore::readEntries (const juce::File& file)
    {
        return readFile (file, false);
    }

    std::optional<juce::StringPairArray> SettingsStore::readEntries (juce::InputStream& in)
    {
        return readEntriesFrom (in, false);
    }

    std::optional<juce::StringPairArray> SettingsStore::salvageEntries (const juce::File& file)
    {
        return readFile (file, true);
    }

    SettingsStore::Stored SettingsStore::readStored()
    {
        Stored stored;

        for (const auto& file : { getChosenFile(), places.common })
        {
            // Anything but a regular file (a FIFO would block the start) is no settings to read or keep.
            if (file == juce::File() || ! WholeFileWriter::isRegularFile (file))
                continue;

            stored.file = file;

            if (const auto entries = readEntries (file))
            {
                stored.entries = *entries;
            }
            else
            {
                stored.whole = false;

                if (const auto salvaged = salvageEntries (file))
                    stored.entries = *salvaged;
            }

            break;
        }

        return stored;
    }

    juce::Result SettingsStore::keepDamagedCopy (const juce::File& file, juce::File& copy)
    {
        juce::MemoryBlock bytes;

        {
            juce::FileInputStream in (file);

            if (! in.openedOk())
                return juce::Result::fail ("it cannot be read");

            // A file past the limit is copied only as far as the limit: it never was settings.
            in.readIntoMemoryBlock (bytes, maxFileSize);
        }

        const juce::File target (file.getFullPathName() + ".damaged");
        const auto written = WholeFileWriter::write (target, bytes.getData(), bytes.getSize());

        if (written.wasOk())
            copy = target;

        return written;
    }
}
