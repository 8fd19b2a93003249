#include "SimulatedController.h"

namespace
{
    class SilentUpgradeDevice final : public VirtualMidiDevice
    {
    public:
        void handleMessage (int, const juce::MidiMessage&) override {}
    };
}

SimulatedController::UpgradeDeviceFactory SimulatedController::makeDefaultUpgradeDeviceFactory()
{
    return [] (VirtualMidiService&, int, SimulatedController&) -> std::unique_ptr<VirtualMidiDevice>
    {
        return std::make_unique<SilentUpgradeDevice>();
    };
}
