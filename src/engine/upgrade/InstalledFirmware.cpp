#include "InstalledFirmware.h"

#include <core/SettingsPaths.h>
#include <core/WholeFileWriter.h>
#include <core/XmlReader.h>

namespace zelmo::orvex
{
    namespace
    {
        const juce::Identifier rootType ("installedFirmware"), unitType ("unit"), productProperty ("product"),
            portProperty ("port"), firmwareProperty ("firmware"), sourceProperty ("source"), dateProperty ("date");

        constexpr int maxUnits = 64;

        juce::ValueTree readAll()
        {
            const auto file = InstalledFirmware::getFile();
            juce::ValueTree tree;

            // A file damaged or written by someone else counts as no record at all.
            if (! file.existsAsFile() || file.getSize() > 1024 * 1024
                || XmlReader::parse (file.loadFileAsString(), tree).failed() || ! tree.hasType (rootType))
                return juce::ValueTree (rootType);

            return tree;
        }

        bool isUnit (const juce::ValueTree& unit, int productId, const juce::String& portName)
        {
            return unit.hasType (unitType) && (int) unit[productProperty] == productId && unit[portProperty].toString() == portName;
        }
    }

    juce::String InstalledFirmware::Record::describeSource() const
    {
        return firmware + (fromServer ? " from the server" : " from this computer");
    }

    juce::String InstalledFirmware::Record::describe() const
    {
        return "Last installed from this computer: " + firmware + (fromServer ? " (from the server), " : ", ")
             + when.formatted ("%d %b %Y %H:%M");
    }

    juce::File InstalledFirmware::getFile()
    {
        const auto settings = SettingsPaths::userFile();
        return settings.getSiblingFile (settings.getFileNameWithoutExtension() + "-firmware.xml");
    }

    std::optional<InstalledFirmware::Record> InstalledFirmware::find (int productId, const juce::String& portName)
    {
        const auto all = readAll();

        for (const auto& unit : all)
        {
            if (! isUnit (unit, productId, portName) || unit[firmwareProperty].toString().isEmpty())
                continue;

            Record record;
            record.firmware = unit[firmwareProperty].toString();
            record.fromServer = unit[sourceProperty].toString() == "server";
            record.when = juce::Time::fromISO8601 (unit[dateProperty].toString());
            return record;
        }

        return std::nullopt;
    }

    juce::Result InstalledFirmware::remember (int productId, const juce::String& portName, const Record& record)
    {
        auto all = readAll();

        for (int i = all.getNumChildren(); --i >= 0;)
            if (isUnit (all.getChild (i), productId, portName))
                all.removeChild (i, nullptr);

        juce::ValueTree unit (unitType);
        unit.setProperty (productProperty, productId, nullptr)
            .setProperty (portProperty, portName, nullptr)
            .setProperty (firmwareProperty, record.firmware, nullptr)
            .setProperty (sourceProperty, record.fromServer ? "server" : "file", nullptr)
            .setProperty (dateProperty, record.when.toISO8601 (true), nullptr);
        all.addChild (unit, 0, nullptr);

        while (all.getNumChildren() > maxUnits)
            all.removeChild (all.getNumChildren() - 1, nullptr);

        const auto file = getFile();

        if (! file.getParentDirectory().createDirectory())
            return juce::Result::fail ("cannot make the folder " + file.getParentDirectory().getFullPathName());

        const auto text = all.toXmlString();
        return WholeFileWriter::write (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
    }
}
