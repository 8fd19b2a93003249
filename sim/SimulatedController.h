#pragma once

#include "FootSwitches.h"
#include "UpgradeModeRequest.h"
#include "VirtualMidiService.h"

#include <model/ConfigMessage.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace zelmo::sim
{
    /** The simulated V-Larno behind the MIDI seam. In normal mode it shows an input and an
        output port named "V-Larno MIDI 1" and keeps every system-exclusive message it receives.
        The enter-upgrade-mode message followed by the lead-in message switches it to upgrade
        mode: the normal ports vanish and a pair named "Orvex firmware upgrade" appears, whose
        output leads to the upgrade device (the bootloader) made by the upgrade device factory.

        Removes every port it made when destroyed; the service must outlive it. */
    class SimulatedController : public VirtualMidiDevice
    {
    public:
        /** Makes the upgrade device. It answers with service.sendToInput (upgradeInputPortId, ...)
            and may call controller.returnToNormalMode() from inside its own handleMessage. */
        using UpgradeDeviceFactory = std::function<std::unique_ptr<VirtualMidiDevice> (VirtualMidiService&,
                                                                                      int upgradeInputPortId,
                                                                                      SimulatedController&)>;

        static constexpr const char* normalPortName = "V-Larno MIDI 1";
        static constexpr const char* upgradePortName = "Orvex firmware upgrade";

        /** The V-Larno's code in the enter-upgrade-mode message. */
        static constexpr int vLarnoUpgradeModeCode = 85;

        /** unit numbers the controller among identical ones: its ports' identifiers, card, USB
            path and serial follow from it, as a system's would for another unit plugged in. */
        explicit SimulatedController (VirtualMidiService&, bool startInUpgradeMode = false, int unit = 1);
        ~SimulatedController() override;

        VirtualMidiService& getService() const noexcept { return service; }

        /** Every system-exclusive message received in normal mode, in order. Thread-safe. */
        std::vector<juce::MidiMessage> getReceivedSysEx() const;

        /** The last 40-byte configuration message received, if any: what the device holds. */
        std::optional<ConfigMessage> getLastConfiguration() const;

        /** How many of the received messages were configuration messages. */
        int getNumConfigurations() const;

        /** The message as a configuration (40 bytes with the fixed header), if it is one. */
        static std::optional<ConfigMessage> asConfiguration (const juce::MidiMessage&);

        bool isInUpgradeMode() const;

        /** Foot switch 1..8 pressed and let go, as a user taps it: sends what the configuration
            it last received says (before any, the GTR default a unit leaves the factory with) on
            its input "V-Larno MIDI 1". Switches send nothing in upgrade mode. Any thread. */
        void press (int button);

        /** The same in two steps, for a switch held down. */
        void footSwitchDown (int button);
        void footSwitchUp (int button);

        /** Toggle mode: whether the switch's note or controller is on now. */
        bool isFootSwitchLatched (int button) const;

        /** What the foot switches play: the last configuration received, else the GTR template. */
        ConfigMessage getPlayedConfiguration() const;

        /** Normal ports vanish, "Orvex firmware upgrade" input and output appear. The upgrade
            device is made on the first call and kept for the controller's lifetime. */
        void enterUpgradeMode();

        /** The reverse, once every message already sent to an input has been delivered.
            Safe to call from inside the upgrade device's handleMessage; not from an input callback. */
        void returnToNormalMode();

        /** Ports of other devices, for the choosers' filters; their output swallows everything. */
        int addExtraInput (const juce::String& name);
        int addExtraOutput (const juce::String& name);

        /** Replaces the factory and drops any upgrade device made so far; in upgrade mode a new
            one is made at once. Meant to be called before anything was sent to the device. */
        void setUpgradeDeviceFactory (UpgradeDeviceFactory);

        /** Null until upgrade mode was first entered. */
        VirtualMidiDevice* getUpgradeDevice() const;

        /** The code whose enter-upgrade-mode message it obeys (85, the V-Larno's, by default). */
        void setUpgradeModeCode (int code);

        /** Port ids, stable for the controller's lifetime (hidden while their mode is not active). */
        int getNormalInputPortId() const noexcept   { return normalInputId; }
        int getNormalOutputPortId() const noexcept  { return normalOutputId; }
        int getUpgradeInputPortId() const noexcept  { return upgradeInputId; }
        int getUpgradeOutputPortId() const noexcept { return upgradeOutputId; }

        /** The default factory's device swallows everything (defined in DefaultUpgradeDevice.cpp). */
        static UpgradeDeviceFactory makeDefaultUpgradeDeviceFactory();

        void handleMessage (int outputPortId, const juce::MidiMessage&) override;

    private:
        VirtualMidiService& service;
        const int normalInputId;
        const int normalOutputId;
        const int upgradeInputId;
        const int upgradeOutputId;

        mutable std::recursive_mutex stateLock;   // the factory may call back into the controller
        bool upgradeMode = false;
        UpgradeModeRequest upgradeRequest;
        int upgradeModeCode = vLarnoUpgradeModeCode;
        UpgradeDeviceFactory factory;
        std::unique_ptr<VirtualMidiDevice> upgradeDevice;
        std::vector<int> extraPorts;

        FootSwitches footSwitches;                // guarded by stateLock

        mutable std::mutex receivedLock;
        std::vector<juce::MidiMessage> receivedSysEx;

        void showMode (bool upgrade);
        void handleNormalMessage (const juce::MidiMessage&);
        void sendFromFootSwitch (bool down, int button);

        JUCE_DECLARE_NON_COPYABLE (SimulatedController)
    };
}
