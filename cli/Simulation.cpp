/*
 * Reads the options of a simulated device and runs that device behind the MIDI service.
 * parseOptions turns the typed names into Options through one table, which also supplies the lists
 * for usage and error texts. The constructor installs the virtual service, then builds the
 * optional stray unit and the main controller on it, and the destructor takes them down before
 * uninstalling it. Foot switch presses are only stored at construction and wait for
 * pressFootSwitches.
 */
#include "Simulation.h"

#include "Commands.h"

#include <juce_cryptography/juce_cryptography.h>

namespace zelmo::cli
{
    namespace
    {
        // What has to follow "=" in a fault's text. It decides how parseOptions reads the value,
        // how its error is worded and which suffix getFaultNames shows.
        enum class FaultValue { none, count, milliseconds };

        struct FaultInfo
        {
            const char* name;
            FaultValue value;
            void (*apply) (sim::SimulatedBootloader::Faults&, int);
        };

        // Parsing, listing and error texts all read this table, so a new fault of an existing
        // value kind needs just one row. The lambdas capture nothing, which is what lets them
        // convert to the plain function pointer in apply.
        const FaultInfo faultTable[] = {
            { "silent-connect", FaultValue::none,         [] (auto& f, int) { f.silentConnect = true; } },
            { "silent-erase",   FaultValue::none,         [] (auto& f, int) { f.silentErase = true; } },
            { "silent-block",   FaultValue::count,        [] (auto& f, int k) { f.silentBlock = k; } },
            { "silent-reset",   FaultValue::none,         [] (auto& f, int) { f.silentReset = true; } },
            { "power-cycle",    FaultValue::none,         [] (auto& f, int) { f.powerCycleReset = true; } },
            { "latency",        FaultValue::milliseconds, [] (auto& f, int ms) { f.replyLatencyMs = ms; } },
            { "corrupt-block",  FaultValue::count,        [] (auto& f, int k) { f.corruptBlock = k; } },
            { "duplicate-ack",  FaultValue::count,        [] (auto& f, int k) { f.duplicateBlock = k; } },
        };

        // Digits only and at most nine of them, so the number fits an int. Unlike a count of
        // messages, 0 is accepted; a caller that needs a minimum tests for it.
        std::optional<int> parseCount (const juce::String& text)
        {
            if (text.isEmpty() || text.length() > 9 || ! text.containsOnly ("0123456789"))
                return std::nullopt;

            return text.getIntValue();
        }
    }

    // Writes into options as it goes, so after a failure the names before the bad one have already
    // taken effect. Repeated presses add up, while a repeated fault overwrites: "latency=20"
    // followed by "latency=50" leaves 50.
    juce::Result Simulation::parseOptions (const juce::StringArray& names, Options& options)
    {
        auto& faults = options.faults;

        for (const auto& given : names)
        {
            const auto name = given.trim().upToFirstOccurrenceOf ("=", false, false);
            // Kept apart from value, because "silent-erase=" has an empty value and must still be
            // refused as a fault that takes none.
            const bool hasValue = given.containsChar ('=');
            const auto value = given.fromFirstOccurrenceOf ("=", false, false).trim();
            const FaultInfo* entry = nullptr;

            // Compares the whole text, so "stray-bootloader=1" gets past this and ends as an
            // unknown fault.
            if (given.trim() == "stray-bootloader")
            {
                options.strayBootloader = true;
                continue;
            }

            if (name == "press")
            {
                const auto button = parseCount (value);

                // parseCount lets 0 through, so the lower bound is needed here as well as the
                // upper one.
                if (! button.has_value() || *button < 1 || *button > sim::FootSwitches::count)
                    return juce::Result::fail ("press needs a foot switch from 1 to 8, as in press=3");

                options.presses.push_back (*button);
                continue;
            }

            for (const auto& s : faultTable)
                if (name == s.name)
                    entry = &s;

            if (entry == nullptr)
                return juce::Result::fail ("unknown fault " + given.quoted() + "; faults: " + describeFaultNames());

            if (entry->value == FaultValue::none)
            {
                if (hasValue)
                    return juce::Result::fail ("the fault " + name + " takes no value");

                entry->apply (faults, 0);
                continue;
            }

            // A missing value is empty text, which parseCount refuses: plain "latency" leads to
            // the error asking for a time in ms, with "latency=20" as its example.
            const auto number = parseCount (value);

            if (! number.has_value())
                return juce::Result::fail ("the fault " + name + " needs "
                                           + (entry->value == FaultValue::count ? "a block number" : "a time in ms")
                                           + ", as in " + name + "=" + (entry->value == FaultValue::count ? "2" : "20"));

            entry->apply (faults, *number);
        }

        return juce::Result::ok();
    }

    juce::StringArray Simulation::getFaultNames()
    {
        juce::StringArray names;

        // Adds the value's placeholder, as in "silent-block=K" and "latency=MS". The stray unit
        // and press are handled outside the table, so they are appended by hand.
        for (const auto& s : faultTable)
            names.add (juce::String (s.name) + (s.value == FaultValue::count ? "=K" : s.value == FaultValue::milliseconds ? "=MS" : ""));

        names.add ("stray-bootloader");
        names.add ("press=K");
        return names;
    }

    juce::String Simulation::describeFaultNames()
    {
        return getFaultNames().joinIntoString (", ");
    }

    // The service is installed before any unit is built on it. As a member declared ahead of both
    // units, it also outlives them.
    Simulation::Simulation (bool startInUpgradeMode, const Options& options) : presses (options.presses)
    {
        MidiService::install (&service);

        // Made first, so that its upgrade port comes first in the lists, where taking the
        // first upgrade port would pick it.
        if (options.strayBootloader)
        {
            strayUnit = std::make_unique<sim::SimulatedController> (service, false, 2);
            // Empty faults: those asked for in the options go to the main controller's bootloader,
            // while this one runs with the defaults.
            strayUnit->setUpgradeDeviceFactory (sim::SimulatedBootloader::makeFactory ({}));
            strayUnit->enterUpgradeMode();
        }

        // Built in normal mode first, so the bootloader gets its faults before any port shows.
        controller = std::make_unique<sim::SimulatedController> (service, false);
        controller->setUpgradeDeviceFactory (sim::SimulatedBootloader::makeFactory (options.faults));

        // Must follow the factory call above, so that the bootloader reached here is the one
        // carrying the faults.
        if (startInUpgradeMode)
            controller->enterUpgradeMode();
    }

    Simulation::~Simulation()
    {
        // Replies still queued (a long latency fault) are dropped: no input is open any more.
        controller.reset();
        strayUnit.reset();
        // Comes after both units are gone and before the service member is destroyed, so the
        // installed pointer does not outlive its object.
        MidiService::install (nullptr);
    }

    juce::String Simulation::describeImage() const
    {
        const auto describe = [] (const juce::String& what, const sim::SimulatedController& unit)
        {
            std::vector<juce::uint8> image;

            // The cast gives null when the unit has no upgrade device, or one of another type. The
            // image then stays empty, and the text reports 0 bytes with the digest of empty input.
            if (auto* bootloader = dynamic_cast<sim::SimulatedBootloader*> (unit.getUpgradeDevice()))
                image = bootloader->getImage();

            const juce::SHA256 digest (image.data(), image.size());
            return what + ": " + juce::String ((juce::int64) image.size()) + " bytes, sha256 "
                 + digest.toHexString().toLowerCase();
        };

        auto text = describe ("simulated device", *controller);

        if (strayUnit != nullptr)
            text << "\n" << describe ("simulated stray unit", *strayUnit);

        return text;
    }

    juce::String Simulation::describeLastConfiguration() const
    {
        // A send reaches the device on the sender's thread: it is there already.
        if (const auto config = controller->getLastConfiguration())
            return toHexBytes (config->bytes.data(), (int) config->bytes.size());

        return "nothing";
    }

    void Simulation::pressFootSwitches()
    {
        // std::exchange empties presses before the first press, so a second call does nothing. The
        // presses go to the main controller, not to the stray unit.
        for (auto button : std::exchange (presses, {}))
            controller->press (button);
    }
}
