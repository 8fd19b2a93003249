/*
 * Plays a controller with two pairs of MIDI ports, one for normal use and one for upgrades, of
 * which one pair is shown at a time. In normal mode it records system-exclusive messages, answers
 * foot switches from the newest configuration and watches for the request that switches it over.
 * In upgrade mode it passes messages to a device made by the factory, which may in turn send it
 * back. stateLock guards the mode, switches and device, and receivedLock the recorded messages;
 * where both are held, stateLock is taken first.
 */
#include "SimulatedController.h"

#include <algorithm>

namespace zelmo::sim
{
    SimulatedController::SimulatedController (VirtualMidiService& s, bool startInUpgradeMode, int unit)
        : service (s),
          normalInputId (s.addInput (normalPortName)),
          normalOutputId (s.addOutput (normalPortName, this)),
          upgradeInputId (s.addInput (upgradePortName)),
          upgradeOutputId (s.addOutput (upgradePortName, this)),
          factory (makeDefaultUpgradeDeviceFactory())
    {
        // A unit's input and output share an identifier, as on ALSA; its bootloader is another
        // device on the same USB socket, without the serial number.
        const auto number = juce::String (unit);
        // Unit 2 gets the identifier "sim2:normal", the location "1-2" and the serial number
        // "VL0002".
        const MidiPortInfo normal { {}, "sim" + number + ":normal", unit, "1-" + number, "VL" + number.paddedLeft ('0', 4) };
        const MidiPortInfo upgrade { {}, "sim" + number + ":upgrade", unit, "1-" + number, {} };

        for (auto id : { normalInputId, normalOutputId })
            service.setPortDetails (id, normal);

        for (auto id : { upgradeInputId, upgradeOutputId })
            service.setPortDetails (id, upgrade);

        showMode (false);

        if (startInUpgradeMode)
            enterUpgradeMode();
    }

    SimulatedController::~SimulatedController()
    {
        // The service was given this object as the receiver for both outputs, so the ports are
        // taken out before the members go.
        for (auto id : { normalInputId, normalOutputId, upgradeInputId, upgradeOutputId })
            service.removePort (id);

        for (auto id : extraPorts)
            service.removePort (id);
    }

    std::vector<juce::MidiMessage> SimulatedController::getReceivedSysEx() const
    {
        const std::lock_guard<std::mutex> lock (receivedLock);
        return receivedSysEx;
    }

    std::optional<ConfigMessage> SimulatedController::asConfiguration (const juce::MidiMessage& message)
    {
        // The exact size is checked first because the copy below reads and fills that many bytes.
        if (message.getRawDataSize() != ConfigMessage::size)
            return std::nullopt;

        ConfigMessage config;
        std::copy (message.getRawData(), message.getRawData() + ConfigMessage::size, config.bytes.begin());

        // A configuration message carries the fixed header F0 1D 03 00 4E 4E.
        if (config[1] == 0x1D && config[2] == 0x03 && config[3] == 0x00 && config[4] == 0x4E && config[5] == 0x4E)
            return config;

        return std::nullopt;
    }

    std::optional<ConfigMessage> SimulatedController::getLastConfiguration() const
    {
        const std::lock_guard<std::mutex> lock (receivedLock);

        // Searched from the newest back, passing over other system-exclusive messages that came
        // after the last configuration.
        for (auto it = receivedSysEx.rbegin(); it != receivedSysEx.rend(); ++it)
            if (auto config = asConfiguration (*it))
                return config;

        return std::nullopt;
    }

    int SimulatedController::getNumConfigurations() const
    {
        const std::lock_guard<std::mutex> lock (receivedLock);
        return (int) std::count_if (receivedSysEx.begin(), receivedSysEx.end(),
                                    [] (const juce::MidiMessage& m) { return asConfiguration (m).has_value(); });
    }

    bool SimulatedController::isInUpgradeMode() const
    {
        const std::lock_guard<std::recursive_mutex> lock (stateLock);
        return upgradeMode;
    }

    void SimulatedController::press (int button)
    {
        footSwitchDown (button);
        footSwitchUp (button);
    }

    void SimulatedController::footSwitchDown (int button) { sendFromFootSwitch (true, button); }
    void SimulatedController::footSwitchUp (int button)   { sendFromFootSwitch (false, button); }

    bool SimulatedController::isFootSwitchLatched (int button) const
    {
        const std::lock_guard<std::recursive_mutex> lock (stateLock);
        return footSwitches.isLatched (button);
    }

    ConfigMessage SimulatedController::getPlayedConfiguration() const
    {
        if (auto config = getLastConfiguration())
            return *config;

        // Until a configuration arrives, the switches play the GTR template.
        return *configTemplates[(size_t) Mode::GTR];
    }

    void SimulatedController::sendFromFootSwitch (bool down, int button)
    {
        // Fetched before stateLock is taken. It needs receivedLock, which is released again on
        // return, so the two are not nested here.
        const auto config = getPlayedConfiguration();
        const std::lock_guard<std::recursive_mutex> lock (stateLock);

        if (upgradeMode)
            return;

        // Queued under the lock, so two threads pressing never reorder a switch's on and off.
        for (const auto& message : down ? footSwitches.switchDown (config, button) : footSwitches.switchUp (config, button))
            service.sendToInput (normalInputId, message);
    }

    void SimulatedController::enterUpgradeMode()
    {
        // The mutex is recursive because handleNormalMessage() calls this while already holding
        // it. The request is cleared even when the mode does not change, so a half-seen one is not
        // carried over.
        const std::lock_guard<std::recursive_mutex> lock (stateLock);
        upgradeRequest.reset();

        if (upgradeMode)
            return;

        // The device must exist before its port shows, so nothing sent to it is lost.
        if (upgradeDevice == nullptr && factory != nullptr)
            upgradeDevice = factory (service, upgradeInputId, *this);

        // The device is made once and kept through later mode changes, so its state, such as a
        // written image, is still there the next time.
        upgradeMode = true;
        showMode (true);
    }

    // May be called from inside the upgrade device's own handleMessage(), as the simulated
    // bootloader does after a reset. The device is therefore left alive here; destroying it would
    // free an object whose method is still running.
    void SimulatedController::returnToNormalMode()
    {
        // Answers already sent leave before the ports go, as they would on the wire. Waited for
        // without the lock, since an input callback may ask the controller for its state.
        service.waitUntilDelivered();

        const std::lock_guard<std::recursive_mutex> lock (stateLock);
        upgradeRequest.reset();

        if (! upgradeMode)
            return;

        upgradeMode = false;
        showMode (false);
    }

    int SimulatedController::addExtraInput (const juce::String& name)
    {
        const auto id = service.addInput (name);
        const std::lock_guard<std::recursive_mutex> lock (stateLock);
        // The number is kept so that the destructor can remove the port.
        extraPorts.push_back (id);
        return id;
    }

    int SimulatedController::addExtraOutput (const juce::String& name)
    {
        const auto id = service.addOutput (name);
        const std::lock_guard<std::recursive_mutex> lock (stateLock);
        extraPorts.push_back (id);
        return id;
    }

    // Drops the present device with all it holds. In upgrade mode its successor is made at once,
    // otherwise on the next switch to that mode. With an empty factory there is no device, and
    // messages to the upgrade output are ignored.
    void SimulatedController::setUpgradeDeviceFactory (UpgradeDeviceFactory newFactory)
    {
        const std::lock_guard<std::recursive_mutex> lock (stateLock);
        factory = std::move (newFactory);
        upgradeDevice.reset();

        if (upgradeMode && factory != nullptr)
            upgradeDevice = factory (service, upgradeInputId, *this);
    }

    // Null until upgrade mode is first entered. The pointer is good only until the factory is
    // replaced or the controller is destroyed.
    VirtualMidiDevice* SimulatedController::getUpgradeDevice() const
    {
        const std::lock_guard<std::recursive_mutex> lock (stateLock);
        return upgradeDevice.get();
    }

    void SimulatedController::setUpgradeModeCode (int code)
    {
        const std::lock_guard<std::recursive_mutex> lock (stateLock);
        upgradeModeCode = code;
    }

    // Sorts messages by the output they were sent to; extra outputs are registered without a
    // receiver and have no handling here.
    void SimulatedController::handleMessage (int outputPortId, const juce::MidiMessage& message)
    {
        if (outputPortId == normalOutputId)
        {
            handleNormalMessage (message);
            return;
        }

        if (outputPortId != upgradeOutputId)
            return;

        // Picked under the lock but used after it is released. In normal mode it stays null, so
        // anything sent to the hidden upgrade output is dropped.
        VirtualMidiDevice* device = nullptr;

        {
            const std::lock_guard<std::recursive_mutex> lock (stateLock);

            if (upgradeMode)
                device = upgradeDevice.get();
        }

        // Called without the lock: the device may switch the controller back to normal mode.
        if (device != nullptr)
            device->handleMessage (outputPortId, message);
    }

    void SimulatedController::handleNormalMessage (const juce::MidiMessage& message)
    {
        const std::lock_guard<std::recursive_mutex> lock (stateLock);

        if (upgradeMode)
            return;

        // Recorded before the request check below, so the message that completes a request is in
        // the list too if it is system-exclusive.
        if (message.isSysEx())
        {
            const std::lock_guard<std::mutex> received (receivedLock);
            receivedSysEx.push_back (message);
        }

        // A new configuration starts every switch off, as the unit restarts its logic.
        if (asConfiguration (message).has_value())
            footSwitches.reset();

        // Each message in normal mode passes through here, as the request is made of several
        // messages and the object keeps track of how far it has come.
        if (upgradeRequest.isCompletedBy (message, upgradeModeCode))
            enterUpgradeMode();
    }

    // Ports are hidden rather than removed, so their numbers stay the same through every mode
    // change. The caller sets upgradeMode itself.
    void SimulatedController::showMode (bool upgrade)
    {
        const int normal[] { normalInputId, normalOutputId };
        const int upgradePorts[] { upgradeInputId, upgradeOutputId };

        // Hide before show, so the old and the new pair are never listed together.
        for (auto id : upgrade ? normal : upgradePorts)
            service.setPortHidden (id, true);

        for (auto id : upgrade ? upgradePorts : normal)
            service.setPortHidden (id, false);
    }
}
