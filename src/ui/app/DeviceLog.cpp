/*
 * Writes what a simulated controller went through as one JSON object per line. Nothing is pushed
 * here except foot switches: poll compares the controller and bootloader with the counts and mode
 * remembered from last time and writes the differences. The controller is held by reference, so it
 * must outlive the log, whose destructor polls it once more.
 */
#include "DeviceLog.h"

#include <SimulatedBootloader.h>
#include <SimulatedController.h>
#include <model/HexBytes.h>

#include <juce_cryptography/juce_cryptography.h>

namespace zelmo
{
    DeviceLog::DeviceLog (const juce::File& file, sim::SimulatedController& c, BootloaderSource b)
        : controller (c), bootloader (std::move (b))
    {
        auto out = std::make_unique<juce::FileOutputStream> (file);   // appends

        // If the file cannot be opened, stream stays null and write does nothing; the owner can
        // tell by isOpen.
        if (out->openedOk())
            stream = std::move (out);

        // What the device already held is not news.
        sysExSeen = controller.getReceivedSysEx().size();
        upgradeMode = controller.isInUpgradeMode();
        write ("start", { { "state", upgradeMode ? "upgrade" : "normal" } });
        startTimer (20);
    }

    DeviceLog::~DeviceLog()
    {
        // The timer stops first, then a last poll picks up what arrived since its final tick.
        stopTimer();

        if (stream != nullptr)
            poll();
    }

    juce::String DeviceLog::toHex (const void* data, size_t size)
    {
        return toHexBytes (static_cast<const juce::uint8*> (data), (int) size);
    }

    juce::String DeviceLog::toLine (const juce::String& event, const juce::NamedValueSet& fields)
    {
        auto object = std::make_unique<juce::DynamicObject>();
        object->setProperty ("event", event);

        for (const auto& field : fields)
            object->setProperty (field.name, field.value);

        // Set after the fields, so a field called "time" would be replaced by this one.
        object->setProperty ("time", juce::Time::getCurrentTime().toISO8601 (true));
        // The var takes over the released object and frees it; the true keeps the JSON on one
        // line, as the log's format needs.
        return juce::JSON::toString (juce::var (object.release()), true);
    }

    void DeviceLog::write (const juce::String& event, const juce::NamedValueSet& fields)
    {
        if (stream == nullptr)
            return;

        *stream << toLine (event, fields) << "\n";
        // Each line reaches the file at once, so it can be read while the program runs.
        stream->flush();
    }

    void DeviceLog::footSwitch (int number, bool down)
    {
        poll();   // what came before the press stays before it
        write (down ? "switch-down" : "switch-up", { { "switch", number } });
    }

    // Within one poll the order is fixed: SysEx first, then firmware, then the mode. Events
    // between two polls are written in that order, not in the order they happened.
    void DeviceLog::poll()
    {
        const auto received = controller.getReceivedSysEx();

        // sysExSeen is both the count already written and the index of the next message, so each
        // message is written once.
        for (; sysExSeen < received.size(); ++sysExSeen)
        {
            const auto& message = received[sysExSeen];
            const auto isConfiguration = sim::SimulatedController::asConfiguration (message).has_value();
            write (isConfiguration ? "configuration" : "sysex",
                   { { "size", message.getRawDataSize() }, { "bytes", toHex (message.getRawData(), (size_t) message.getRawDataSize()) } });
        }

        // An image counts as written once the bootloader was told to restart with it.
        if (auto* device = bootloader ? bootloader() : nullptr)
        {
            const auto resets = device->getCounters().resets;

            // Several resets between two polls give one firmware line, with the image held now. A
            // reset with no image is remembered but writes nothing.
            if (resets != resetsSeen)
            {
                resetsSeen = resets;
                const auto image = device->getImage();

                if (! image.empty())
                    write ("firmware", { { "size", (int) image.size() },
                                         { "sha256", juce::SHA256 (image.data(), image.size()).toHexString() } });
            }
        }

        // Only the mode at the time of the poll counts; a switch there and back between two polls
        // leaves no line.
        if (const auto now = controller.isInUpgradeMode(); now != upgradeMode)
        {
            upgradeMode = now;
            write (now ? "upgrade-mode" : "normal-mode");
        }
    }
}
